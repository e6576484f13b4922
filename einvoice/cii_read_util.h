// Small helpers of the CII reader (cii_reader*.cpp), also used by the UBL and
// FatturaPA readers: the element paths it starts from, the first element
// along a path, trimmed texts and numbers, the case-insensitive
// comparison of names and codes and the date of a date text (also of the
// ZUGFeRD 1.0 reader). Internal; stateless.
#pragma once
#include <string>
#include <string_view>

#include "einvoice/xml_document_helper.h"
#include "einvoice/xml_name_match.h"
#include "foundation/vx_conversion.h"
#include "platform/datetime/date_time.h"
#include "platform/text/case_fold.h"
#include "platform/text/trim.h"
#include "platform/xml/xml_element.h"

namespace vx::cii {

inline constexpr char16_t kAgreement[] = u"rsm:SupplyChainTradeTransaction/ram:ApplicableHeaderTradeAgreement";
inline constexpr char16_t kSettlement[] = u"rsm:SupplyChainTradeTransaction/ram:ApplicableHeaderTradeSettlement";
inline constexpr char16_t kDelivery[] = u"rsm:SupplyChainTradeTransaction/ram:ApplicableHeaderTradeDelivery";

inline XmlElement first(std::u16string_view path, XmlElement start) {
  return TXMLDocumentHelper::GetFirstNode(path, start);
}

// The element's text without surrounding blanks; empty for no element.
inline std::u16string trimmed_text(XmlElement element) {
  if (!element) return std::u16string();
  std::u16string text = element.text();
  const std::u16string_view trimmed = trim_view(text);
  if (trimmed.size() != text.size()) text = std::u16string(trimmed);
  return text;
}

// The element's trimmed text as a number; fallback for no element or no
// number.
inline double number(XmlElement element, double fallback) {
  return TvxConversion::StrToReal(trimmed_text(element), false, fallback);
}

// target := the number of the element when there is the element.
inline void assign_number(XmlElement element, double& target, double fallback = 0) {
  if (element) target = number(element, fallback);
}

inline void assign_number(std::u16string_view path, XmlElement start, double& target, double fallback = 0) {
  assign_number(first(path, start), target, fallback);
}

// target := the trimmed text of the first element along path, when it is
// there and not blank.
inline bool read_text(const std::u16string& path, XmlElement start, std::u16string& target) {
  const std::u16string text = trimmed_text(first(path, start));
  if (text.empty()) return false;
  target = text;
  return true;
}

// Equal after trimming and case folding (LowerCaseCopy on both).
inline bool same_text(std::u16string_view a, std::u16string_view b) { return lower_equal(trim_view(a), trim_view(b)); }

// The element's local name equals local_name as same_text compares them,
// without converting the element's name.
inline bool is_named(XmlElement element, std::u16string_view local_name) {
  return name_equals_lower(element.local_name_utf8(), local_name);
}

// Reads the piece of len code units at pos of a date text as an integer;
// false when it does not read.
using DatePieceReader = bool (*)(const std::u16string& content, size_t pos, size_t len, int32_t& value);

// The date of a CII-family date text (trimmed): yyyymmdd for the format
// "102", yyyy-mm-dd for any other, each piece read by read_piece. A text
// whose pieces do not read gives 1 January 1899; a zero year, month or day
// counts as 1899, January or the 1st; a date that does not exist raises
// EConvertError.
TDateTime date_from_text(const std::u16string& Content, const std::u16string& Format, DatePieceReader read_piece);

}  // namespace vx::cii
