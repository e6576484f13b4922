/*
 * Converts between a UTF-16 command line and an argument vector by the quoting rules of Windows
 * command lines. The first word, the program, has simpler rules than the rest: backslashes are
 * plain there and a quote cannot be escaped. Joining writes what splitting reads back as the same
 * arguments, except that quotes inside the program name are dropped.
 */
#include "platform/process/command_line.h"

namespace vx {
namespace {

bool is_blank(char16_t c) { return c == u' ' || c == u'\t'; }

}  // namespace

std::vector<std::u16string> split_command_line(std::u16string_view line) {
  std::vector<std::u16string> argv;
  size_t i = 0;
  const size_t n = line.size();
  while (i < n && is_blank(line[i])) ++i;
  if (i == n) return argv;

  // The program: quotes toggle, nothing is escaped.
  std::u16string word;
  bool quoted = false;
  for (; i < n; ++i) {
    char16_t c = line[i];
    if (c == u'"') {
      quoted = !quoted;
    } else if (!quoted && is_blank(c)) {
      break;
    } else {
      word.push_back(c);
    }
  }
  argv.push_back(std::move(word));

  for (;;) {
    while (i < n && is_blank(line[i])) ++i;
    if (i == n) break;
    word.clear();
    quoted = false;
    while (i < n) {
      size_t backslashes = 0;
      while (i < n && line[i] == u'\\') {
        ++backslashes;
        ++i;
      }
      if (i < n && line[i] == u'"') {
        // Backslashes count as escapes only in front of a quote: three of them and a quote give
        // one backslash and a literal quote, two give one backslash and a quote that opens or
        // closes.
        word.append(backslashes / 2, u'\\');
        if (backslashes % 2 == 1) {
          word.push_back(u'"');
          ++i;
        } else if (quoted && i + 1 < n && line[i + 1] == u'"') {
          // Inside quotes a doubled quote stands for one and quoting goes on: "a""b" gives a"b.
          word.push_back(u'"');
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
        continue;
      }
      word.append(backslashes, u'\\');
      if (i == n || (!quoted && is_blank(line[i]))) break;
      word.push_back(line[i]);
      ++i;
    }
    // Reached for a bare "" too, which yields an empty argument.
    argv.push_back(std::move(word));
  }
  return argv;
}

std::u16string join_command_line(const std::vector<std::u16string>& argv) {
  std::u16string line;
  for (size_t k = 0; k < argv.size(); ++k) {
    const std::u16string& arg = argv[k];
    if (k > 0) line.push_back(u' ');
    bool needs_quotes = arg.empty() ||
                        arg.find_first_of(k == 0 ? std::u16string_view(u" \t")
                                                 : std::u16string_view(u" \t\"")) !=
                            std::u16string::npos;
    if (k == 0) {
      if (needs_quotes) line.push_back(u'"');
      for (char16_t c : arg)
        if (c != u'"') line.push_back(c);
      if (needs_quotes) line.push_back(u'"');
      continue;
    }
    if (!needs_quotes) {
      line += arg;
      continue;
    }
    line.push_back(u'"');
    size_t backslashes = 0;
    for (char16_t c : arg) {
      if (c == u'\\') {
        ++backslashes;
        continue;
      }
      if (c == u'"') {
        line.append(backslashes * 2 + 1, u'\\');
      } else {
        line.append(backslashes, u'\\');
      }
      backslashes = 0;
      line.push_back(c);
    }
    line.append(backslashes * 2, u'\\');
    line.push_back(u'"');
  }
  return line;
}

}  // namespace vx
