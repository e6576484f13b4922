// Small helpers of the CII reader (cii_reader*.cpp): the element paths it
// starts from, the first element along a path, trimmed texts and the
// case-insensitive comparison of names and codes. Internal; stateless.
#pragma once
#include <string>

#include "einvoice/xml_document_helper.h"
#include "foundation/case_copy.h"
#include "platform/text/trim.h"
#include "platform/xml/xml_element.h"

namespace vx::cii {

inline constexpr char16_t kAgreement[] = u"rsm:SupplyChainTradeTransaction/ram:ApplicableHeaderTradeAgreement";
inline constexpr char16_t kSettlement[] = u"rsm:SupplyChainTradeTransaction/ram:ApplicableHeaderTradeSettlement";
inline constexpr char16_t kDelivery[] = u"rsm:SupplyChainTradeTransaction/ram:ApplicableHeaderTradeDelivery";

inline XmlElement first(const std::u16string& path, XmlElement start) {
  return TXMLDocumentHelper::GetFirstNode(path, start);
}

// The element's text without surrounding blanks; empty for no element.
inline std::u16string trimmed_text(XmlElement element) {
  return element ? trim_copy(element.text()) : std::u16string();
}

// Equal after trimming and case folding.
inline bool same_text(const std::u16string& a, const std::u16string& b) {
  return LowerCaseCopy(trim_copy(a)) == LowerCaseCopy(trim_copy(b));
}

}  // namespace vx::cii
