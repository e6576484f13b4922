#include "einvoice/lookalike_html_to_text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

#include "foundation/constant_tables.h"
#include "foundation/vx_tools.h"
#include "platform/text/text_convert.h"
#include "platform/text/trim.h"

namespace {

// The elements whose content never reaches the text.
constexpr std::array<std::string_view, 8> kHtmlDroppedElements = {"script", "iframe", "applet",  "object",
                                                                  "param",  "style",  "noembed", "embed"};

char html_ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

std::string html_lower_copy(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = html_ascii_lower(c);
  return lower;
}

bool html_dropped_element(std::string_view name) {
  for (std::string_view dropped : kHtmlDroppedElements)
    if (name == dropped) return true;
  return false;
}

// The name of the tag in Tag (which starts with "<", or with the text
// before the first tag of the input): after the first character, up to the
// first blank when the tag holds one, else up to the first ">".
std::string html_tag_name(std::string_view tag) {
  std::string_view rest = tag.substr(1);
  const size_t end = rest.find(tag.find(' ') != std::string_view::npos ? ' ' : '>');
  return html_lower_copy(rest.substr(0, end));
}

// The named references of the table, ASCII both sides, found by their
// exact text and by their lower-case text; where the table holds a name
// twice (in any case), its first row wins.
class HtmlNamedReferences {
 public:
  HtmlNamedReferences() {
    for (const THTMLEntityRow& row : HTMLEntityTable) {
      const std::string named = vx::utf16_to_ansi(row.Named);
      const std::string decimal = vx::utf16_to_ansi(row.Decimal);
      longest_ = std::max(longest_, named.size());
      exact_.emplace(named, decimal);
      by_lower_.emplace(html_lower_copy(named), decimal);
    }
  }

  // The decimal reference of the named reference `named` ("&name;"), taken
  // in its exact case first, then in any case; null when the table has none.
  const std::string* find(std::string_view named) const {
    if (auto it = exact_.find(std::string(named)); it != exact_.end()) return &it->second;
    if (auto it = by_lower_.find(html_lower_copy(named)); it != by_lower_.end()) return &it->second;
    return nullptr;
  }

  size_t longest() const { return longest_; }

 private:
  std::unordered_map<std::string, std::string> exact_;
  std::unordered_map<std::string, std::string> by_lower_;
  size_t longest_ = 0;
};

const HtmlNamedReferences& html_named_references() {
  static const HtmlNamedReferences table;
  return table;
}

bool html_nbsp(std::string_view named) {
  static constexpr std::string_view kNbsp = "&nbsp;";
  if (named.size() != kNbsp.size()) return false;
  for (size_t i = 0; i < named.size(); ++i)
    if (html_ascii_lower(named[i]) != kNbsp[i]) return false;
  return true;
}

// "&nbsp;" in any case becomes a blank, every other named reference of the
// table its decimal reference. A name holds neither "&" nor ";", so a
// reference is the text from an "&" through the next ";", and what one
// replacement writes never forms another.
std::string html_replace_named_references(const std::string& text) {
  const HtmlNamedReferences& table = html_named_references();
  std::string out;
  out.reserve(text.size());
  size_t done = 0;
  for (size_t at = text.find('&'); at != std::string::npos; at = text.find('&', at + 1)) {
    const size_t reach = std::min(text.size(), at + table.longest());
    size_t semicolon = at + 1;
    while (semicolon < reach && text[semicolon] != ';' && text[semicolon] != '&') ++semicolon;
    if (semicolon >= reach || text[semicolon] != ';') continue;
    const std::string_view named = std::string_view(text).substr(at, semicolon + 1 - at);
    const std::string* decimal = nullptr;
    if (!html_nbsp(named) && !(decimal = table.find(named))) continue;
    out.append(text, done, at - done);
    out.append(decimal ? std::string_view(*decimal) : std::string_view(" "));
    done = semicolon + 1;
    at = semicolon;
  }
  if (done == 0) return text;
  out.append(text, done, std::string::npos);
  return out;
}

// The value of a numeric reference ("&#..." without its ";") made of
// digits alone, as StrToInt64Percent reads it: up to 18 decimal digits, or
// "x" and up to 15 hexadecimal ones; false for every other form, which
// goes the long way.
bool html_plain_reference_value(std::string_view reference, int64_t& value) {
  const bool hex = reference.size() > 2 && (reference[2] == 'x' || reference[2] == 'X');
  const std::string_view digits = reference.substr(hex ? 3 : 2);
  if (digits.empty() || digits.size() > (hex ? 15u : 18u)) return false;
  value = 0;
  for (char c : digits) {
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (hex && c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      return false;
    value = value * (hex ? 16 : 10) + digit;
  }
  return true;
}

// The text of the references to 32..255 in the ANSI code page, made once
// per conversion as they are met.
class HtmlAnsiCharacters {
 public:
  std::string_view of(int64_t value) {
    std::string& text = texts_[static_cast<size_t>(value)];
    if (!made_[static_cast<size_t>(value)]) {
      text = vx::utf16_to_ansi(std::u16string(1, static_cast<char16_t>(value)));
      made_[static_cast<size_t>(value)] = true;
    }
    return text;
  }

 private:
  std::array<std::string, 256> texts_;
  std::array<bool, 256> made_{};
};

// What one numeric reference ("&#...", without its ";") stands for, written
// to `out` (at most three bytes); sets utf8 when its value is above 255.
// Returns the number of bytes.
size_t html_numeric_reference_text(std::string_view reference, bool& utf8, HtmlAnsiCharacters& ansi, char* out) {
  if (reference.size() < 4) return 0;
  int64_t value = 0;
  if (!html_plain_reference_value(reference, value)) {
    const std::string lower = html_lower_copy(reference);
    value = lower[2] == 'x' ? StrToInt64Percent("$" + lower.substr(3), 0, 0) : StrToInt64Percent(lower.substr(2), 0, 0);
  }
  if (value > 255) {
    utf8 = true;
    const auto unit = static_cast<uint16_t>(value & 0xFFFF);
    if (unit < 0x80) {
      out[0] = static_cast<char>(unit);
      return 1;
    }
    if (unit < 0x800) {
      out[0] = static_cast<char>(0xC0 | (unit >> 6));
      out[1] = static_cast<char>(0x80 | (unit & 0x3F));
      return 2;
    }
    out[0] = static_cast<char>(0xE0 | (unit >> 12));
    out[1] = static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (unit & 0x3F));
    return 3;
  }
  if (value < 32) return 0;
  const std::string_view text = ansi.of(value);
  const size_t size = std::min<size_t>(text.size(), 3);
  text.copy(out, size);
  return size;
}

// Resolves the numeric references left to right until none is left; sets
// utf8 when one above 255 was met. A reference runs from "&#" through the
// next ";" (without one, it is the "&" alone, which goes), and what it
// becomes is read again, together with an "&" just before it: "&#38;#65;"
// is "A". Done in place in one pass: text[0, done) is finished,
// text[rest, size) still to read; what a reference becomes (at most three
// bytes) is never longer than the reference, so it fits in front of the
// rest.
void html_resolve_numeric_references(std::string& text, bool& utf8) {
  HtmlAnsiCharacters ansi;
  size_t done = 0, rest = 0;
  bool semicolon_left = true;  // false once a search found no ";" after the rest's start
  while (rest < text.size()) {
    if (done > 0 && text[done - 1] == '&' && text[rest] == '#') {
      text[--rest] = '&';  // the "&" joins the reference written in front of the rest
      --done;
    } else {
      const size_t at = text.find("&#", rest);
      if (at == std::string::npos) break;
      if (done != rest) std::memmove(text.data() + done, text.data() + rest, at - rest);
      done += at - rest;
      rest = at;
    }
    const size_t semicolon = semicolon_left ? text.find(';', rest) : std::string::npos;
    if (semicolon == std::string::npos) semicolon_left = false;
    const std::string_view reference =
        semicolon == std::string::npos ? std::string_view() : std::string_view(text).substr(rest, semicolon - rest);
    char replacement[3];
    const size_t size = html_numeric_reference_text(reference, utf8, ansi, replacement);
    rest += reference.size() + 1 - size;
    std::memcpy(text.data() + rest, replacement, size);
  }
  std::memmove(text.data() + done, text.data() + rest, text.size() - rest);
  text.resize(done + text.size() - rest);
}

// Every run of blanks as one blank, then every CR LF as a blank.
std::string html_fold_blanks(const std::string& text) {
  std::string folded;
  folded.reserve(text.size());
  for (char c : text)
    if (c != ' ' || folded.empty() || folded.back() != ' ') folded += c;
  std::string out;
  out.reserve(folded.size());
  for (size_t i = 0; i < folded.size(); ++i) {
    if (folded[i] == '\r' && i + 1 < folded.size() && folded[i + 1] == '\n') {
      out += ' ';
      ++i;
    } else {
      out += folded[i];
    }
  }
  return out;
}

}  // namespace

std::u16string HTMLToText(const std::string& Text) {
  // A tag runs from its "<" (or from the start of the input) through the
  // next ">", a "<" inside it included; the content after it runs to the
  // next "<", a ">" inside it included.
  std::string text;
  std::string last_tag;
  bool utf8 = false;
  const std::string_view input(Text);
  size_t start = 0;  // where the current tag or content begins
  bool in_content = false;
  for (;;) {
    if (!in_content) {
      const size_t close = input.find('>', start);
      if (close == std::string_view::npos) break;
      const std::string_view tag = input.substr(start, close + 1 - start);
      last_tag = html_tag_name(tag);
      if (last_tag == "meta") {
        const std::string lower = html_lower_copy(tag);
        if (lower.find("content-type") != std::string::npos && lower.find("utf-8") != std::string::npos) utf8 = true;
      }
      start = close + 1;
      in_content = true;
    } else {
      const size_t open = input.find('<', start);
      const std::string_view trimmed =
          vx::trim_view(input.substr(start, open == std::string_view::npos ? std::string_view::npos : open - start));
      if (open == std::string_view::npos) {
        // The content at the end is kept whatever the last tag was.
        if (!trimmed.empty()) {
          text.append(trimmed);
          text += ' ';
        }
        break;
      }
      if (!trimmed.empty() && !html_dropped_element(last_tag)) {
        text.append(trimmed);
        text += ' ';
      }
      start = open;
      in_content = false;
    }
  }

  text = html_replace_named_references(text);
  html_resolve_numeric_references(text, utf8);
  text = vx::trim_copy(html_fold_blanks(text));
  return utf8 ? vx::utf8_to_utf16(text) : vx::ansi_to_utf16(text);
}
