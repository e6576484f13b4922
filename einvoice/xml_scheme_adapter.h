// Scheme adapters: for each canonical prefix of a syntax ("ram:", "rsm:",
// ...) its namespace URI and the prefix a loaded document declares for it
// (TSchemeNameAdapter, TSchemeAdapter), and the adapter of the CII
// marshaller (TSchemeNameAdapterHandler::GenerateCEFACT2Adapter). Used by
// the marshallers through TXMLDocumentHelper. Plain values; stateless
// builder, safe on any thread.
#pragma once

#include <string>
#include <vector>

struct TSchemeNameAdapter {
  std::u16string elementShortName;  // canonical prefix with its colon, "ram:"
  std::u16string adaptedShortName;  // prefix the document declares, no colon
  std::u16string path;              // the namespace URI
  bool changed = false;             // a declaration was found
};

using TSchemeAdapter = std::vector<TSchemeNameAdapter>;

class TSchemeNameAdapterHandler {
 public:
  // The six CII prefixes ram, udt, xs, qdt, rsm and a with their URIs.
  static TSchemeAdapter GenerateCEFACT2Adapter();
};

namespace vx {

// Namespace URIs the e-invoice XML layer knows.
inline constexpr char16_t kCiiRamNamespace[] =
    u"urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100";
inline constexpr char16_t kCiiUdtNamespace[] = u"urn:un:unece:uncefact:data:standard:UnqualifiedDataType:100";
inline constexpr char16_t kCiiQdt10Namespace[] = u"urn:un:unece:uncefact:data:standard:QualifiedDataType:10";
inline constexpr char16_t kCiiQdt100Namespace[] = u"urn:un:unece:uncefact:data:standard:QualifiedDataType:100";
inline constexpr char16_t kCiiRsmNamespace[] = u"urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100";
inline constexpr char16_t kXmlSchemaNamespace[] = u"http://www.w3.org/2001/XMLSchema";

}  // namespace vx
