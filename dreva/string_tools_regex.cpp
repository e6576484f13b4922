// TvxStringTools: the regular-expression checks and the collection of all
// matches, on platform/regex.
#include <string>

#include "dreva/vx_string_tools.h"
#include "foundation/case_copy.h"
#include "platform/console/terminal.h"
#include "platform/regex/regex.h"
#include "platform/text/text_convert.h"

namespace {

// The first match of `regex` in the (upper-cased) test text is the whole
// text. A pattern that does not compile writes its line and gives false.
bool first_match_is_whole(const vx::Regex& regex, const std::u16string& test_string, bool upper_case_test,
                          const std::u16string& error_line_tail, const char* error_class) {
  // The line names the error class, then the regex error and the caller's tail. The caller sees
  // the same false as for a text that does not match.
  if (!regex.ok()) {
    vx::write_stdout_line(std::string(error_class) + " - " + vx::utf16_to_utf8(regex.error() + error_line_tail));
    return false;
  }
  // Only the text is upper-cased, so a pattern used with this flag must be written for capitals.
  const std::u16string subject = upper_case_test ? UpperCaseCopy(test_string) : test_string;
  vx::RegexMatcher matcher(regex, subject);
  // Only the first match counts: "[0-9]+" finds "12" in "12a", which is shorter than the text, so
  // the result is false.
  return matcher.exec() && matcher.match_view() == subject;
}

}  // namespace

// The tail adds the pattern in parentheses to the error line.
bool TvxStringTools::ValidateStringByTRegEx(const std::u16string& RegEx, const std::u16string& TestString,
                                            bool UpperCaseTest) {
  return first_match_is_whole(vx::Regex::cached(RegEx), TestString, UpperCaseTest, u" (" + RegEx + u")",
                              kTRegExErrorClass);
}

bool TvxStringTools::ValidateStringByPerlRegEx(const std::u16string& RegEx, const std::u16string& TestString,
                                               bool UpperCaseTest) {
  vx::RegexOptions pcre_defaults;
  // Makes "." stop at a line break, unlike the default options used by ValidateStringByTRegEx.
  pcre_defaults.dot_all = false;
  return first_match_is_whole(vx::Regex::cached(RegEx, pcre_defaults), TestString, UpperCaseTest, u"",
                              kPerlRegExErrorClass);
}

int32_t TvxStringTools::GetAllRegExResults(const std::u16string& Text, const std::u16string& RegEx,
                                           TStringList& Results) {
  // Cleared before the pattern is checked, so a faulty pattern also leaves an empty list.
  Results.Clear();
  const vx::Regex regex = vx::Regex::cached(RegEx);
  if (!regex.ok()) return 0;
  vx::RegexMatcher matcher(regex, Text);
  int32_t found = 0;
  for (bool more = matcher.exec(); more; more = matcher.exec_next()) {
    // Empty matches are neither added nor counted; the loop relies on exec_next moving past them.
    if (matcher.match_len() == 0) continue;
    Results.Add(matcher.match());
    ++found;
  }
  return found;
}
