/*
 * Checks the splitting and quoting of Windows command lines against fixed tables. One test feeds
 * literal lines to split_command_line and compares the resulting vectors; the other joins vectors,
 * splits the line again and expects the starting vector, then pins one exact joined line. Both
 * compare through show, so a failure prints readable words.
 */
#include "platform/process/command_line.h"

#include <gtest/gtest.h>

#include "platform/text/text_convert.h"

namespace vx {
namespace {

// The brackets keep word boundaries visible: {"a", ""} gives "[a][]" and an empty vector gives "",
// so a lost empty argument changes the text.
std::string show(const std::vector<std::u16string>& argv) {
  std::string out;
  for (const auto& a : argv) out += "[" + utf16_to_utf8(a) + "]";
  return out;
}

TEST(SplitCommandLine, FollowsTheWindowsRuntimeRules) {
  struct Case {
    std::u16string line;
    std::vector<std::u16string> argv;
  } cases[] = {
      {u"", {}},
      {u" \t ", {}},
      {u"prog", {u"prog"}},
      {u"\"prog\" ", {u"prog"}},  // the starters' line with empty parameters
      {u"\"C:\\Program Files\\x.exe\" a", {u"C:\\Program Files\\x.exe", u"a"}},
      {u"\"abc\" d e", {u"abc", u"d", u"e"}},
      {u"p a\\\\\\b d\"e f\"g h", {u"p", u"a\\\\\\b", u"de fg", u"h"}},
      {u"p a\\\\\\\"b c d", {u"p", u"a\\\"b", u"c", u"d"}},
      {u"p a\\\\\\\\\"b c\" d e", {u"p", u"a\\\\b c", u"d", u"e"}},
      {u"p a\"b\"\" c d", {u"p", u"ab\" c d"}},           // "" inside quotes
      {u"p \"\" x", {u"p", u"", u"x"}},                     // empty argument
      {u"p \"a b\\\\\"", {u"p", u"a b\\"}},                 // backslash before closing quote
      {u"p \\\\server\\share\\", {u"p", u"\\\\server\\share\\"}},
      {u"p\ta\t\tb  ", {u"p", u"a", u"b"}},
      {u"p \"unterminated arg", {u"p", u"unterminated arg"}},
      // Backslashes in the program name are literal, even before a quote.
      {u"C:\\dir\\\" a", {u"C:\\dir\\ a"}},
      {u"a\"b c\"d e", {u"ab cd", u"e"}},
      {u"p \u00E4\u4E2D \"\U0001F600 x\"", {u"p", u"\u00E4\u4E2D", u"\U0001F600 x"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(show(split_command_line(c.line)), show(c.argv)) << utf16_to_utf8(c.line);
  }
}

TEST(JoinCommandLine, SplitsBackIntoTheSameVector) {
  // These vectors hold what quoting can break: an empty argument, a backslash at the end of a
  // quoted word, a lone quote and a tab.
  std::vector<std::vector<std::u16string>> vectors = {
      {u"prog"},
      {u"/usr/bin/my prog", u"a b", u"", u"x"},
      {u"p", u"a\\\"b", u"c\\", u"with space\\", u"\"", u"\\\\", u"tab\there"},
      {u"p", u"ab\" c d", u"\\\\server\\share\\"},
  };
  for (const auto& argv : vectors) {
    std::u16string line = join_command_line(argv);
    EXPECT_EQ(show(split_command_line(line)), show(argv)) << utf16_to_utf8(line);
  }
  // The round trip would also pass with needless quotes, so the exact text is checked here: plain
  // stays bare.
  EXPECT_EQ(join_command_line({u"my prog", u"a b", u"plain", u"q\"t"}),
            u"\"my prog\" \"a b\" plain \"q\\\"t\"");
}

}  // namespace
}  // namespace vx
