/*
 * Reads and changes single values in INI text while leaving the other lines untouched. The text is
 * split into lines that remember their own line ends, and the lookup and the change classify each
 * line through the same parser, so they agree on what a section or an entry is. Changing a value
 * first finds the line to replace or the place to insert, then joins the lines again. The file
 * functions wrap this with decoding and with a replacing write. Lines are views, so the text must
 * outlive them.
 */
#include "foundation/profile_text.h"

#include <cerrno>
#include <vector>

#include "foundation/tools_files.h"
#include "platform/files/file_io.h"
#include "platform/text/case_fold.h"
#include "platform/text/text_convert.h"
#include "platform/text/trim.h"

namespace vx {
namespace {

constexpr size_t kMaxProfileValue = 2047;  // characters the profile reader returns

// One line of the text: what it holds and how it ends ("\r\n", "\n", "\r",
// or nothing for a last line without a line end).
struct RawLine {
  std::u16string_view content;
  std::u16string_view end;
};

// Contents and ends joined in order give back the input exactly, which the unchanged lines in
// set_profile_value depend on. "a\r\nb" gives "a" with "\r\n" and "b" with no end; a final line
// end adds no empty line, and an empty text has no lines.
std::vector<RawLine> split_raw_lines(std::u16string_view text) {
  std::vector<RawLine> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t stop = text.find_first_of(u"\r\n", start);
    if (stop == std::u16string_view::npos) stop = text.size();
    size_t next = stop;
    // CR LF counts as one end of two characters; a CR alone, also as the last character, counts as
    // one.
    if (next < text.size()) next += (text[next] == u'\r' && next + 1 < text.size() && text[next + 1] == u'\n') ? 2 : 1;
    lines.push_back({text.substr(start, stop - start), text.substr(stop, next - stop)});
    start = next;
  }
  return lines;
}

// What a line means to the reader: blanks and ";" comments are nothing, "["
// opens a section (up to "]" or the line's end), "name=value" is an entry.
struct ProfileLine {
  enum Kind { other, section, entry } kind = other;
  std::u16string_view name;
  std::u16string_view value;
};

// Trims before looking at the first character, so indented headers and comments are recognised
// too.
ProfileLine parse_line(std::u16string_view raw) {
  const std::u16string_view line = trim_view(raw);
  if (line.empty() || line.front() == u';') return {};
  if (line.front() == u'[') {
    const size_t close = line.find(u']');
    // For "[Sec]" the bracket is at 4, so 3 characters are taken from position 1; anything after
    // the bracket is ignored.
    return {ProfileLine::section, trim_view(line.substr(1, close == line.npos ? line.npos : close - 1)), {}};
  }
  // Splits at the first "=", so "a=b=c" is the name "a" with the value "b=c".
  const size_t eq = line.find(u'=');
  if (eq == line.npos) return {};
  return {ProfileLine::entry, trim_view(line.substr(0, eq)), trim_view(line.substr(eq + 1))};
}

}  // namespace

std::optional<std::u16string> find_profile_value(std::u16string_view text, std::u16string_view section,
                                                 std::u16string_view key) {
  const std::u16string want_section = upper_copy(section), want_key = upper_copy(key);
  bool in_section = false;
  for (const RawLine& raw : split_raw_lines(text)) {
    const ProfileLine line = parse_line(raw.content);
    // Decided anew at each header, so a later section of the same name is searched as well.
    if (line.kind == ProfileLine::section) in_section = upper_copy(line.name) == want_section;
    if (line.kind != ProfileLine::entry || !in_section || upper_copy(line.name) != want_key) continue;
    std::u16string_view value = line.value;
    // The length check keeps a lone quote from counting as both opening and closing. Blanks inside
    // the quotes survive, since trimming came earlier.
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    return std::u16string(value.substr(0, kMaxProfileValue));
  }
  // Differs from a key that is present without a value: "k=" returns an empty string.
  return std::nullopt;
}

// Drops the read status, so a caller cannot tell a missing file from an empty one.
// write_profile_value needs that difference and therefore reads the file itself.
std::u16string read_profile_file(const std::string& path) {
  std::string bytes;
  read_whole_file(path, bytes);
  return decode_text_file(bytes);
}

std::u16string set_profile_value(std::u16string_view text, std::u16string_view section, std::u16string_view key,
                                 std::u16string_view value) {
  const std::vector<RawLine> lines = split_raw_lines(text);
  std::u16string_view eol = u"\n";
  // A first line without an end is the whole text and shows no style, so LF stays.
  if (!lines.empty() && !lines.front().end.empty()) eol = lines.front().end;
  const std::u16string entry = std::u16string(key) + u"=" + std::u16string(value);

  // The line to replace, else the line to insert after (in the first section
  // of that name: its header or its last non-blank line).
  const std::u16string want_section = upper_copy(section), want_key = upper_copy(key);
  // The line count serves as "not found" in both variables, being one past the last valid index.
  size_t replace = lines.size(), insert_after = lines.size();
  bool in_section = false, in_first = false;
  for (size_t i = 0; i < lines.size() && replace == lines.size(); ++i) {
    const ProfileLine line = parse_line(lines[i].content);
    if (line.kind == ProfileLine::section) {
      in_section = upper_copy(line.name) == want_section;
      // True only for the first matching section, as insert_after is set from its header line
      // onwards. In "[A]", "x=1", "", "[B]" it moves from 0 to 1, skips the blank line and stops
      // at "[B]", so a new key lands after "x=1".
      in_first = in_section && insert_after == lines.size();
    }
    if (in_first && !trim_view(lines[i].content).empty()) insert_after = i;
    // Tests in_section rather than in_first, so an existing key in a repeated section is replaced
    // instead of being added to the first one.
    if (line.kind == ProfileLine::entry && in_section && upper_copy(line.name) == want_key) replace = i;
  }

  const std::u16string header = u"[" + std::u16string(section) + u"]";
  std::vector<RawLine> out_lines;
  for (size_t i = 0; i < lines.size(); ++i) {
    // The new entry takes over the old line's end, including none at all on a last line.
    out_lines.push_back(i == replace ? RawLine{entry, lines[i].end} : lines[i]);
    // Inserts only when no line is replaced; otherwise the key would appear twice.
    if (i == insert_after && replace == lines.size()) out_lines.push_back({entry, eol});
  }
  if (replace == lines.size() && insert_after == lines.size()) {
    out_lines.push_back({header, eol});
    out_lines.push_back({entry, eol});
  }
  // A line without a line end gets one when another line follows it now.
  std::u16string out;
  for (size_t k = 0; k < out_lines.size(); ++k) {
    out += out_lines[k].content;
    // Keeps an appended header from running into the old last line: "[A]\nx=1" plus section B
    // needs a break after "x=1".
    out += out_lines[k].end.empty() && k + 1 < out_lines.size() ? eol : out_lines[k].end;
  }
  return out;
}

bool write_profile_value(const std::string& path, std::u16string_view section, std::u16string_view key,
                         std::u16string_view value) {
  std::string bytes;
  const Status read = read_whole_file(path, bytes);
  // Only a missing file may count as empty text. Going on after another read error would replace
  // the existing content with this single entry.
  if (!read && read.code() != ENOENT) return read.SetErrno();
  const std::u16string text = read ? decode_text_file(bytes) : std::u16string();
  return replace_keeping_mode(path, utf16_to_utf8(set_profile_value(text, section, key, value)));
}

}  // namespace vx
