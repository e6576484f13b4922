// TvxStrings: text normalisation and decoding (flat identifier texts, OCR
// clean-up, script string literals, quoted-printable, HTML to plain text).
#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "platform/text/trim.h"
#include "foundation/vx_strings.h"
#include "platform/html/html_text.h"

namespace {

bool is_flat_char(uint32_t c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// The written-out form of an umlaut (ANSI code page and UTF-16 share the
// codes), or nullptr.
const char* umlaut_spelling(uint32_t c) {
  switch (c) {
    case 0xF6: return "oe";
    case 0xFC: return "ue";
    case 0xE4: return "ae";
    case 0xD6: return "OE";
    case 0xDC: return "UE";
    case 0xC4: return "AE";
    case 0xDF: return "ss";
    default: return nullptr;
  }
}

// One pass doing the three steps in order: a blank becomes the delimiter,
// which may itself be an umlaut to write out; what is then not a letter,
// digit or "_" becomes the delimiter.
template <class String>
String flat_string(const String& str, typename String::value_type delimiter, bool convert_umlauts) {
  using Char = typename String::value_type;
  using Unsigned = std::make_unsigned_t<Char>;
  String result;
  result.reserve(str.size() + 8);
  for (Char ch : str) {
    Char c = ch == Char(' ') ? delimiter : ch;
    uint32_t code = static_cast<Unsigned>(c);
    if (convert_umlauts) {
      if (const char* spelled = umlaut_spelling(code)) {
        result += Char(spelled[0]);
        result += Char(spelled[1]);
        continue;
      }
    }
    result += is_flat_char(code) ? c : delimiter;
  }
  return result;
}

bool is_ocr_char(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == 0xE4 || c == 0xF6 ||
         c == 0xFC || c == 0xC4 || c == 0xD6 || c == 0xDC || c == 0xDF || c == ' ';
}

// Every "blank, c, blank" replaced by one blank, left to right, without
// searching the replaced text again.
void remove_lone(std::string& text, char c) {
  const char pattern[3] = {' ', c, ' '};
  std::string_view needle(pattern, 3);
  size_t p = text.find(needle);
  if (p == std::string::npos) return;
  std::string result;
  result.reserve(text.size());
  size_t done = 0;
  while (p != std::string::npos) {
    result.append(text, done, p - done);
    result += ' ';
    done = p + 3;
    p = text.find(needle, done);
  }
  result.append(text, done);
  text.swap(result);
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The decoding table of the simple decoder, in the order it is applied.
struct QpCode {
  char code[4];
  char decoded[2];  // decoded[1] != 0 marks "decodes to nothing"
};

struct QpTable {
  std::array<QpCode, 256> entries{};
  size_t count = 0;
};

QpTable make_qp_table() {
  QpTable table;
  auto add = [&](int value, int decoded) {
    static const char digits[] = "0123456789ABCDEF";
    QpCode& e = table.entries[table.count++];
    e.code[0] = '=';
    e.code[1] = digits[value >> 4];
    e.code[2] = digits[value & 15];
    e.code[3] = 0;
    e.decoded[0] = static_cast<char>(decoded < 0 ? 0 : decoded);
    e.decoded[1] = decoded < 0 ? 1 : 0;
  };
  for (int v = 0; v < 0x20; ++v) add(v, -1);
  add(0x20, -1);
  add(0x2C, -1);
  add(0x2E, '.');
  add(0x3D, '=');
  add(0x7E, '~');
  for (int v = 0x7F; v <= 0xFF; ++v)
    if (v != 0xDD && v != 0xED && v != 0xFD) add(v, v);
  return table;
}

}  // namespace

std::string TvxStrings::FlatString(const std::string& Str, char Delimiter, bool ConvertUmlauts) {
  return flat_string(Str, Delimiter, ConvertUmlauts);
}

std::u16string TvxStrings::FlatStringW(const std::u16string& Str, char16_t Delimiter, bool ConvertUmlauts) {
  return flat_string(Str, Delimiter, ConvertUmlauts);
}

std::string TvxStrings::PrepareOCRText(const std::string& Str) {
  // Control bytes and everything outside the allowed set become blanks.
  std::string cleaned(Str.size(), ' ');
  for (size_t i = 0; i < Str.size(); ++i)
    if (is_ocr_char(static_cast<unsigned char>(Str[i]))) cleaned[i] = Str[i];

  // Every run of four equal characters becomes one, in one pass per
  // character: a run of length L keeps L / 4 + L % 4 of them.
  std::string text;
  text.reserve(cleaned.size() + 2);
  text += ' ';
  for (size_t i = 0; i < cleaned.size();) {
    size_t j = i;
    while (j < cleaned.size() && cleaned[j] == cleaned[i]) ++j;
    size_t run = j - i;
    text.append(run / 4 + run % 4, cleaned[i]);
    i = j;
  }
  text += ' ';

  // Characters standing alone between blanks go, code by code in ascending
  // order; removing only ever takes characters away, so codes that do not
  // occur now are skipped.
  bool present[256] = {};
  for (char c : text) present[static_cast<unsigned char>(c)] = true;
  for (int code = 32; code <= 255; ++code)
    if (present[code]) remove_lone(text, static_cast<char>(code));

  std::string result;
  result.reserve(text.size());
  for (char c : text)
    if (!(c == ' ' && !result.empty() && result.back() == ' ')) result += c;
  return vx::trim_copy(result);
}

std::u16string TvxStrings::StringToJScriptString(const std::u16string& AValue) {
  static const char16_t digits[] = u"0123456789ABCDEF";
  std::u16string result;
  result.reserve(AValue.size() + 8);
  for (char16_t c : AValue) {
    switch (c) {
      case 8: result += u"\\b"; continue;
      case 9: result += u"\\t"; continue;
      case 10: result += u"\\n"; continue;
      case 12: result += u"\\f"; continue;
      case 13: result += u"\\r"; continue;
      case u'"': case u'/': case u'\\':
        result += u'\\';
        result += c;
        continue;
      default:
        break;
    }
    if (c < 32 || c >= 128) {
      result += u"\\u";
      for (int shift = 12; shift >= 0; shift -= 4) result += digits[(c >> shift) & 15];
    } else {
      result += c;
    }
  }
  return result;
}

std::string TvxStrings::ReplaceQuotedPrintableSimple(const std::string& Content) {
  static const QpTable table = make_qp_table();
  // The entries one after the other, each over the whole result so far (a
  // "=" made by =3D can start a code that a later entry decodes).
  std::string text = Content;
  for (size_t i = 0; i < table.count && text.find('=') != std::string::npos; ++i) {
    const QpCode& e = table.entries[i];
    std::string decoded = e.decoded[1] ? std::string() : std::string(1, e.decoded[0]);
    text = ReplaceA(text, e.code, decoded, true);
  }
  return FastReplaceA(text, "=\r\n", "");
}

std::string TvxStrings::ReplaceQuotedPrintable(const std::string& Content) {
  std::string text = FastReplaceA(Content, "=\r\n", "");
  text = FastReplaceA(text, "=\n", "");
  text = FastReplaceA(text, "=\r", "");
  std::string result;
  result.reserve(text.size());
  size_t done = 0;
  for (size_t p = text.find('='); p != std::string::npos; p = text.find('=', done)) {
    result.append(text, done, p - done);
    if (p + 2 < text.size()) {
      int high = hex_value(text[p + 1]), low = hex_value(text[p + 2]);
      if (high >= 0 && low >= 0) result += static_cast<char>(high * 16 + low);
    }
    done = std::min(p + 3, text.size());
  }
  result.append(text, done);
  return result;
}

std::u16string TvxStrings::HtmlToText(const std::u16string& _html) { return vx::html_to_text(_html); }
