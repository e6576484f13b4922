#include "einvoice/xml_namespace_converter.h"

#include "einvoice/xml_document_helper.h"
#include "einvoice/xml_load.h"
#include "einvoice/xml_name_match.h"
#include "einvoice/xml_scheme_adapter.h"
#include "foundation/case_copy.h"
#include "foundation/vx_files.h"
#include "foundation/vx_strings.h"
#include "platform/text/case_fold.h"
#include "platform/text/text_convert.h"
#include "platform/xml/xml_document.h"

namespace {

// Recorded for a namespace the document declares as its default one
// (a plain xmlns attribute): names of that namespace carry no prefix there.
// Not empty, which means "not declared", and never a prefix.
constexpr char16_t kNoPrefix[] = u"#default";

// Lower-case namespace URI -> canonical prefix; built once, read-only.
const std::map<std::u16string, std::u16string>& element_table() {
  static const std::map<std::u16string, std::u16string> table = [] {
    const std::pair<const char16_t*, const char16_t*> elements[] = {
        {vx::kCiiQdt100Namespace, u"a"},  {vx::kCiiRsmNamespace, u"rsm"}, {vx::kCiiQdt10Namespace, u"qdt"},
        {vx::kCiiRamNamespace, u"ram"},   {vx::kCiiUdtNamespace, u"udt"}, {vx::kSapProxyNamespace, u"qdt"},
        {vx::kXmlSchemaNamespace, u"xs"},
    };
    std::map<std::u16string, std::u16string> out;
    for (const auto& [uri, prefix] : elements) out[LowerCaseCopy(uri)] = prefix;
    return out;
  }();
  return table;
}

bool is_ascii(std::string_view text) {
  unsigned char any = 0;
  for (char c : text) any |= static_cast<unsigned char>(c);
  return any < 0x80;
}

// lower_equal for an ASCII text and an ASCII key (the table's URIs are):
// folding maps ASCII onto ASCII only.
bool ascii_lower_equal(std::string_view ascii, std::u16string_view key) {
  if (ascii.size() != key.size()) return false;
  for (size_t i = 0; i < ascii.size(); ++i)
    if (vx::NameMatcher::ascii_lower(static_cast<unsigned char>(ascii[i])) != vx::NameMatcher::ascii_lower(key[i]))
      return false;
  return true;
}

}  // namespace

TvxEInvoiceNameSpaceConverter::TvxEInvoiceNameSpaceConverter(const std::u16string& aPathToXML) : FXMLPath(aPathToXML) {
  for (const char16_t* prefix : {u"a", u"rsm", u"qdt", u"ram", u"udt"}) FConvertTable[prefix] = u"";
}

std::u16string TvxEInvoiceNameSpaceConverter::Convert(const std::u16string& ANodeName) const {
  size_t colon = ANodeName.find(u':');
  if (!FActive || colon == std::u16string::npos) return ANodeName;
  auto it = FConvertTable.find(ANodeName.substr(0, colon));
  if (it == FConvertTable.end() || it->second.empty()) return ANodeName;
  if (it->second == kNoPrefix) return ANodeName.substr(colon + 1);
  return it->second + u":" + ANodeName.substr(colon + 1);
}

bool TvxEInvoiceNameSpaceConverter::Equals(const std::u16string& ANodeName, vx::XmlElement ANode) const {
  return vx::name_equals(ANode.local_name_utf8(), vx::local_part(ANodeName));
}

vx::XmlElement TvxEInvoiceNameSpaceConverter::GetChildNotes(const std::u16string& ANodeName,
                                                            vx::XmlElement ANode) const {
  return ANode.child_named(Convert(ANodeName));
}

bool TvxEInvoiceNameSpaceConverter::ReadNamespace(vx::XmlElement AStartNode) {
  const auto& table = element_table();
  for (const vx::XmlElement::AttributeUtf8& attribute : AStartNode.attributes_utf8()) {
    // The keys are in lower case already: the value is compared folded,
    // without a lower-case copy of every attribute value, and without
    // converting it when it is ASCII (as the keys are).
    auto known = table.begin();
    if (is_ascii(attribute.value)) {
      while (known != table.end() && !ascii_lower_equal(attribute.value, known->first)) ++known;
    } else {
      const std::u16string value = vx::utf8_to_utf16(attribute.value);
      while (known != table.end() && !vx::lower_equal(value, known->first)) ++known;
    }
    if (known == table.end()) continue;
    FConvertTable[known->second] = attribute.name == "xmlns"
                                       ? std::u16string(kNoPrefix)
                                       : TXMLDocumentHelper::GetLocalName(vx::utf8_to_utf16(attribute.name));
  }
  FActive = false;
  for (const auto& [canonical, used] : FConvertTable) {
    if (!TvxStrings::EqualsW(canonical, used, false, true)) FActive = true;
  }
  return FActive;
}

bool TvxEInvoiceNameSpaceConverter::ReadNamespace() {
  if (!TvxFiles::FileExists(FXMLPath)) return FActive;
  vx::XmlDocument document;
  std::string error;
  if (!vx::load_einvoice_xml_file(document, FXMLPath, error)) throw vx::EXmlError(error);
  return ReadNamespace(vx::XmlElement(document.document_element()));
}
