// Fuzz target: regular expressions. The first byte selects the modes, the
// rest is UTF-8: the pattern up to the first line feed, then the subject.
// Every match of the walk and a replace run under the engine's limits; a
// limit hit must end the walk with a message, never hang or crash.
#include <string>
#include <string_view>

#include "fuzz/fuzz_target.h"
#include "platform/regex/regex.h"
#include "platform/text/text_convert.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  vx::RegexOptions options;
  options.ignore_case = data[0] & 1;
  options.multi_line = data[0] & 2;
  options.dot_all = !(data[0] & 4);
  options.extended = data[0] & 8;
  options.greedy = !(data[0] & 16);
  const std::u16string text = vx::utf8_to_utf16(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  const size_t split = text.find(u'\n');
  const std::u16string_view pattern = std::u16string_view(text).substr(0, split);
  const std::u16string_view subject =
      split == std::u16string::npos ? std::u16string_view() : std::u16string_view(text).substr(split + 1);

  const vx::Regex regex(pattern, options);
  vx::RegexMatcher matcher(regex, subject);
  for (bool found = matcher.exec(1); found; found = matcher.exec_next()) {
    fuzz_check(matcher.match_pos() >= 1 && matcher.match_len() >= 0 &&
                   size_t(matcher.match_pos() - 1 + matcher.match_len()) <= subject.size(),
               "match inside the subject");
    for (int32_t group = 1; group <= matcher.group_count(); ++group) (void)matcher.match_view(group);
  }
  if (!regex.ok()) fuzz_check(!matcher.error().empty(), "a failed compile gives its message");
  std::u16string error;
  (void)regex.replace(subject, u"<$1|$&>", true, &error);
  return 0;
}
