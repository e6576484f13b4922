// Small helpers of the CII writer (cii_writer*.cpp): the number forms with
// the writer's own format settings (fixed with 2, 4 or 7 decimals, general;
// also used by the FatturaPA writer), the eight-digit date, the text tests
// of the write tables, the end of the CII skeletons and the three ways of
// creating section elements by path. Internal; stateless, safe on any
// thread (a document belongs to one thread at a time).
#pragma once
#include <string>
#include <string_view>

#include "platform/classes/string_list.h"
#include "platform/datetime/date_time.h"
#include "platform/xml/xml_element.h"

namespace vx::cii {

inline constexpr char16_t kTransaction[] = u"rsm:SupplyChainTradeTransaction";
inline constexpr char16_t kAgreementPath[] = u"rsm:SupplyChainTradeTransaction/ram:ApplicableHeaderTradeAgreement";
inline constexpr char16_t kDeliveryPath[] = u"rsm:SupplyChainTradeTransaction/ram:ApplicableHeaderTradeDelivery";
inline constexpr char16_t kSettlementPath[] = u"rsm:SupplyChainTradeTransaction/ram:ApplicableHeaderTradeSettlement";

// value rounded to decimals places (2, 4 or 7; 2 for any other count), "."
// as separator, no grouping.
std::u16string fixed_number(double value, int decimals);
// The shortest form with up to 15 significant digits; fixed notation from a
// magnitude of 0.00001 up, exponent notation below.
std::u16string general_number(double value);
// The date as yyyymmdd.
std::u16string date_digits(TDateTime date);

// Appends the end of a CII skeleton, from the end of the document context
// to the end of the root: the empty document and transaction sections.
void add_skeleton_end(TStringList& lines);

// Not empty after removing surrounding blanks.
bool filled(const std::u16string& text);
// Equal after removing surrounding blanks, without regard to case.
bool equals(const std::u16string& a, const std::u16string& b);

// The element at path below start, the missing steps created.
XmlElement reuse(const std::u16string& path, XmlElement start);
// The missing steps above created, the last step created anew.
XmlElement create_new(const std::u16string& path, XmlElement start, bool use_last = false);
// The last two steps created anew below the element two levels up.
XmlElement create_pair(const std::u16string& path, XmlElement start, bool use_last = false);

// A new last child named name holding text (no text node for an empty text);
// no element when parent is none.
XmlElement append_text(XmlElement parent, std::u16string_view name, std::u16string_view text);
// Sets the attribute when there is an element; returns the element.
XmlElement with_attribute(XmlElement element, std::u16string_view name, std::u16string_view value);

}  // namespace vx::cii
