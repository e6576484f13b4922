// Comparing element names of the XML node layer with the names of the
// e-invoice paths without converting each element's name: the UTF-8 name
// as the document holds it against a UTF-16 name, with an ASCII case fold
// when both are ASCII and the full comparison of the string helpers for
// anything else. Used by the path functions, the namespace converter and
// the CII reader. Stateless, safe on any thread.
#pragma once

#include <string_view>

namespace vx {

// The part after the last ":" (the whole name without one).
std::u16string_view local_part(std::u16string_view name);

// Equal after removing surrounding blanks, without regard to case, as
// TvxStrings::EqualsW(..., true, true) compares the two as UTF-16.
bool name_equals(std::string_view utf8_name, std::u16string_view name);

// name_equals against one name, prepared once for many element names.
class NameMatcher {
 public:
  // name must outlive the matcher.
  explicit NameMatcher(std::u16string_view name);
  // Most element names differ already in their length, last letter or by
  // being longer in plain ASCII: those are told apart here, without a call;
  // the rest goes the full way.
  bool matches(std::string_view utf8_name) const {
    if (ascii_ && !utf8_name.empty()) {
      const auto first = static_cast<unsigned char>(utf8_name.front());
      const auto last = static_cast<unsigned char>(utf8_name.back());
      if (first > 0x20 && last > 0x20) {  // nothing to trim
        if (utf8_name.size() < name_.size()) return false;
        if (utf8_name.size() == name_.size()) {
          if ((last | 0x20) != last_folded_) return false;
        } else {
          // Longer: only a name with characters beyond ASCII can still fold
          // onto this one.
          unsigned char any = 0;
          for (char c : utf8_name) any |= static_cast<unsigned char>(c);
          if (any < 0x80) return false;
        }
      }
    }
    return matches_trimmed(utf8_name);
  }

 private:
  bool matches_trimmed(std::string_view utf8_name) const;

  std::u16string_view name_;  // trimmed
  bool ascii_ = true;
  // The last unit of an ASCII name with bit 0x20 set: equal for a letter in
  // either case, and no byte beyond ASCII maps onto it. 0 for an empty name.
  unsigned last_folded_ = 0;
};

// Equal after removing surrounding blanks and folding both to lower case,
// as the CII reader compares names and codes (LowerCaseCopy on both).
bool name_equals_lower(std::string_view utf8_name, std::u16string_view name);

}  // namespace vx
