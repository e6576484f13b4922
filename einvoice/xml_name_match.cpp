#include "einvoice/xml_name_match.h"

#include <string>

#include "foundation/case_copy.h"
#include "foundation/vx_strings.h"
#include "platform/text/text_convert.h"
#include "platform/text/trim.h"

namespace vx {
namespace {

enum class Match { kEqual, kDifferent, kNotAscii };

// Both sides trimmed. Up to the first non-ASCII unit on either side the two
// run in step (one byte, one unit per character), so an ASCII mismatch
// there, or one side ending while the other goes on in ASCII, decides.
// Beyond ASCII the folding tables can map a letter onto an ASCII one (the
// Kelvin sign onto "k"): such names go the full way.
Match ascii_match(std::string_view a, std::u16string_view b) {
  const size_t common = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < common; ++i) {
    const auto ca = static_cast<unsigned char>(a[i]);
    if (ca >= 0x80 || b[i] >= 0x80) return Match::kNotAscii;
    if (NameMatcher::ascii_lower(ca) != NameMatcher::ascii_lower(b[i])) return Match::kDifferent;
  }
  if (a.size() == b.size()) return Match::kEqual;
  const bool rest_ascii = a.size() > b.size() ? static_cast<unsigned char>(a[common]) < 0x80 : b[common] < 0x80;
  return rest_ascii ? Match::kDifferent : Match::kNotAscii;
}

}  // namespace

std::u16string_view local_part(std::u16string_view name) {
  size_t colon = name.rfind(u':');
  return colon == std::u16string_view::npos ? name : name.substr(colon + 1);
}

bool name_equals(std::string_view utf8_name, std::u16string_view name) {
  const std::string_view a = trim_view(utf8_name);
  const std::u16string_view b = trim_view(name);
  const Match match = ascii_match(a, b);
  if (match != Match::kNotAscii) return match == Match::kEqual;
  return TvxStrings::EqualsW(utf8_to_utf16(a), std::u16string(b), true, true);
}

NameMatcher::NameMatcher(std::u16string_view name) : name_(trim_view(name)) {
  // One pass without branches: matchers are made for every lookup.
  unsigned any = 0, colons = 0;
  for (char16_t c : name_) {
    any |= c;
    colons += c == u':';
  }
  ascii_ = any < 0x80;
  if (ascii_ && !name_.empty()) last_folded_ = static_cast<unsigned>(name_.back()) | 0x20;
  plain_local_ = ascii_ && !name_.empty() && colons == 0;
}

NameMatcher::NameMatcher(std::u16string_view name, bool ascii) : name_(trim_view(name)), ascii_(ascii) {
  if (ascii_ && !name_.empty()) last_folded_ = static_cast<unsigned>(name_.back()) | 0x20;
  plain_local_ = ascii_ && !name_.empty();
}

bool NameMatcher::matches_local_part(std::string_view qualified) const {
  const size_t colon = qualified.rfind(':');
  return matches(colon == std::string_view::npos ? qualified : qualified.substr(colon + 1));
}

bool NameMatcher::matches_trimmed(std::string_view utf8_name) const {
  const std::string_view a = trim_view(utf8_name);
  if (!ascii_) return name_equals(a, name_);
  // An ASCII name of n units equals only names of n UTF-16 units. UTF-8
  // takes at least one byte per unit, and a character beyond ASCII at least
  // two: a shorter name differs, and so does one of n bytes that is not all
  // ASCII. A longer one all in ASCII differs too; a longer one with other
  // characters can still fold onto the name (the Kelvin sign onto "K").
  const size_t n = name_.size();
  if (a.size() < n) return false;
  if (a.size() == n) {
    // From the end: sibling names often share a long beginning.
    for (size_t i = n; i-- > 0;) {
      const auto c = static_cast<unsigned char>(a[i]);
      if (c >= 0x80 || ascii_lower(c) != ascii_lower(name_[i])) return false;
    }
    return true;
  }
  for (char c : a)
    if (static_cast<unsigned char>(c) >= 0x80) return name_equals(a, name_);
  return false;
}

bool name_equals_lower(std::string_view utf8_name, std::u16string_view name) {
  const std::string_view a = trim_view(utf8_name);
  const std::u16string_view b = trim_view(name);
  const Match match = ascii_match(a, b);
  if (match != Match::kNotAscii) return match == Match::kEqual;
  return LowerCaseCopy(utf8_to_utf16(a)) == LowerCaseCopy(std::u16string(b));
}

}  // namespace vx
