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
  bool matches(std::string_view utf8_name) const;

 private:
  std::u16string_view name_;  // trimmed
  bool ascii_ = true;
};

// Equal after removing surrounding blanks and folding both to lower case,
// as the CII reader compares names and codes (LowerCaseCopy on both).
bool name_equals_lower(std::string_view utf8_name, std::u16string_view name);

}  // namespace vx
