#include "einvoice/lookalike_html_to_text.h"

#include <array>
#include <cstdint>
#include <string_view>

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

// ASCII-only case folding is exact here: every pattern is ASCII, and no
// byte above 0x7F folds onto an ASCII letter in the 8-bit code pages.
size_t html_find_ignoring_case(std::string_view text, std::string_view pattern, size_t from) {
  if (pattern.empty() || text.size() < pattern.size()) return std::string_view::npos;
  // Every pattern here starts with "&", which has no case: jump between them.
  const bool caseless_first = html_ascii_lower(pattern[0]) == pattern[0] && (pattern[0] < 'a' || pattern[0] > 'z');
  for (size_t i = from; i + pattern.size() <= text.size(); ++i) {
    if (caseless_first && (i = text.find(pattern[0], i)) == std::string_view::npos) break;
    if (i + pattern.size() > text.size()) break;
    size_t k = 0;
    while (k < pattern.size() && html_ascii_lower(text[i + k]) == html_ascii_lower(pattern[k])) ++k;
    if (k == pattern.size()) return i;
  }
  return std::string_view::npos;
}

// Replaces every occurrence, scanning left to right past each replacement.
void html_replace_all(std::string& text, std::string_view pattern, std::string_view replacement, bool ignore_case) {
  std::string out;
  size_t from = 0;
  for (;;) {
    const size_t at = ignore_case ? html_find_ignoring_case(text, pattern, from) : text.find(pattern, from);
    if (at == std::string::npos) break;
    if (out.empty() && from == 0) out.reserve(text.size());
    out.append(text, from, at - from);
    out.append(replacement);
    from = at + pattern.size();
  }
  if (from == 0) return;
  out.append(text, from, std::string::npos);
  text.swap(out);
}

// The named references of the table, ASCII both sides.
struct HtmlNamedReference {
  std::string named;
  std::string decimal;
};

const std::array<HtmlNamedReference, HTMLEntityTable.size()>& html_named_references() {
  static const auto table = [] {
    std::array<HtmlNamedReference, HTMLEntityTable.size()> rows;
    for (size_t i = 0; i < HTMLEntityTable.size(); ++i)
      rows[i] = {vx::utf16_to_ansi(HTMLEntityTable[i].Named), vx::utf16_to_ansi(HTMLEntityTable[i].Decimal)};
    return rows;
  }();
  return table;
}

// The UTF-8 bytes of one UTF-16 code unit (a lone surrogate included).
std::string html_utf8_of_unit(uint16_t unit) {
  std::string bytes;
  if (unit < 0x80) {
    bytes += static_cast<char>(unit);
  } else if (unit < 0x800) {
    bytes += static_cast<char>(0xC0 | (unit >> 6));
    bytes += static_cast<char>(0x80 | (unit & 0x3F));
  } else {
    bytes += static_cast<char>(0xE0 | (unit >> 12));
    bytes += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
    bytes += static_cast<char>(0x80 | (unit & 0x3F));
  }
  return bytes;
}

// Resolves the numeric references, always the first "&#" of the text, until
// none is left; sets utf8 when one above 255 was met.
void html_resolve_numeric_references(std::string& text, bool& utf8) {
  size_t search_from = 0;
  for (size_t at; (at = text.find("&#", search_from)) != std::string::npos;) {
    const size_t semicolon = text.find(';', at);
    const std::string reference = semicolon == std::string::npos
                                      ? std::string()
                                      : html_lower_copy(std::string_view(text).substr(at, semicolon - at));
    // The reference with its ";", or the "&" alone.
    text.erase(at, reference.size() + 1);
    std::string insert;
    if (reference.size() >= 4) {
      const bool hex = reference[2] == 'x';
      const int64_t value =
          hex ? StrToInt64Percent("$" + reference.substr(3), 0, 0) : StrToInt64Percent(reference.substr(2), 0, 0);
      if (value > 255) {
        insert = html_utf8_of_unit(static_cast<uint16_t>(value & 0xFFFF));
        utf8 = true;
      } else if (value >= 32) {
        insert = vx::utf16_to_ansi(std::u16string(1, static_cast<char16_t>(value)));
      }
    }
    text.insert(at, insert);
    // Starting again from the beginning finds the same first "&#": the text
    // before `at` is unchanged, and only a "&" just before it can pair with
    // an inserted "#".
    search_from = at == 0 ? 0 : at - 1;
  }
}

}  // namespace

std::u16string HTMLToText(const std::string& Text) {
  std::string tag;
  std::string content;
  std::string text;
  std::string last_tag;
  bool in_content = false;
  bool utf8 = false;

  for (char c : Text) {
    if (c == '<') {
      const std::string_view trimmed = vx::trim_view(content);
      if (!trimmed.empty() && !html_dropped_element(last_tag)) {
        text.append(trimmed);
        text += ' ';
      }
      content.clear();
      in_content = false;
    }
    (in_content ? content : tag) += c;
    if (c == '>') {
      if (!tag.empty()) {
        last_tag = html_tag_name(tag);
        if (last_tag == "meta") {
          const std::string lower = html_lower_copy(tag);
          if (lower.find("content-type") != std::string::npos && lower.find("utf-8") != std::string::npos) utf8 = true;
        }
      }
      tag.clear();
      in_content = true;
    }
  }
  const std::string_view rest = vx::trim_view(content);
  if (!rest.empty()) {
    text.append(rest);
    text += ' ';
  }

  html_replace_all(text, "&nbsp;", " ", true);
  if (text.find('&') != std::string::npos) {
    for (bool ignore_case : {false, true})
      for (const HtmlNamedReference& row : html_named_references())
        html_replace_all(text, row.named, row.decimal, ignore_case);
  }
  html_resolve_numeric_references(text, utf8);

  while (text.find("  ") != std::string::npos) html_replace_all(text, "  ", " ", false);
  html_replace_all(text, "\r\n", " ", false);
  text = vx::trim_copy(text);
  return utf8 ? vx::utf8_to_utf16(text) : vx::ansi_to_utf16(text);
}
