// Small helpers of the FatturaPA writer (fatturapa_writer*.cpp): numbers
// with the writer's own format settings, the two date forms, the VAT number
// split, the cut of a long Causale and the appending of text elements.
// Internal; stateless, safe on any thread.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/datetime/date_time.h"
#include "platform/xml/xml_element.h"

namespace vx::fatturapa {

// value rounded to decimals places (2, 4 or 7), "." as separator, no
// grouping, whatever the process's regional settings.
std::u16string fixed(double value, int decimals);
// yyyy-mm-dd, or yyyy-mm-ddThh:nn:ss with long_form; the time separator is
// always ":".
std::u16string date_text(TDateTime date, bool long_form);
// The date in the process's regional short form, for trace lines.
std::u16string regional_date(TDateTime date);

// Splits a VAT number before its first digit into country (at most two
// characters; the rest of the letters go to the code) and code; a text
// without a digit gives two empty parts.
void split_vat_number(const std::u16string& text, std::u16string& country, std::u16string& code);

// The parts of a Causale text, each of 1 to 200 characters: a longer text
// is cut at the last blank within the first 201 characters (the blank is
// dropped), else after 200 characters.
std::vector<std::u16string> causale_parts(const std::u16string& text);

// A new last child named name holding text.
XmlElement append_text_element(XmlElement parent, std::u16string_view name, std::u16string_view text);
// The same when text is not blank.
void append_if_filled(XmlElement parent, std::u16string_view name, const std::u16string& text);

}  // namespace vx::fatturapa
