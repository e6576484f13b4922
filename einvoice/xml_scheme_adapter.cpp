/*
 * Builds the table that pairs six CII prefixes with their namespace URIs; each entry starts with
 * an empty adapted prefix and changed false, as no document has been examined yet.
 */
#include "einvoice/xml_scheme_adapter.h"

TSchemeAdapter TSchemeNameAdapterHandler::GenerateCEFACT2Adapter() {
  const std::pair<const char16_t*, const char16_t*> entries[] = {
      {u"ram:", vx::kCiiRamNamespace},    {u"udt:", vx::kCiiUdtNamespace},
      {u"xs:", vx::kXmlSchemaNamespace},  {u"qdt:", vx::kCiiQdt10Namespace},
      {u"rsm:", vx::kCiiRsmNamespace},    {u"a:", vx::kCiiQdt100Namespace},
  };
  TSchemeAdapter adapter;
  for (const auto& [prefix, uri] : entries) adapter.push_back({prefix, u"", uri, false});
  return adapter;
}
