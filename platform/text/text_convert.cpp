#include "platform/text/text_convert.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>
#include <unicode/utf16.h>

namespace vx {
namespace {

// Windows-1252 bytes 0x80-0x9F; the five unassigned ones map to the C1
// control of the same value so that every byte round-trips.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// A single-byte code page as a table both ways.
struct ByteTable {
  std::array<char16_t, 256> to_unicode{};
  std::unordered_map<char16_t, unsigned char> from_unicode;

  void index() {
    for (int b = 255; b >= 0; --b) from_unicode[to_unicode[b]] = static_cast<unsigned char>(b);
  }
};

const ByteTable& cp1252() {
  static const ByteTable table = [] {
    ByteTable t;
    for (int b = 0; b < 256; ++b) t.to_unicode[b] = static_cast<char16_t>(b);
    for (int b = 0; b < 32; ++b) t.to_unicode[0x80 + b] = kCp1252High[b];
    t.index();
    return t;
  }();
  return table;
}

// IBM 850 from ICU's own mapping table; every byte is assigned there.
const ByteTable& cp850() {
  static const ByteTable table = [] {
    ByteTable t;
    UErrorCode status = U_ZERO_ERROR;
    UConverter* conv = ucnv_open("ibm-850", &status);
    for (int b = 0; b < 256; ++b) {
      char byte = static_cast<char>(b);
      UChar out[4] = {};
      UErrorCode st = U_ZERO_ERROR;
      int32_t n = conv ? ucnv_toUChars(conv, out, 4, &byte, 1, &st) : 0;
      t.to_unicode[b] = (U_SUCCESS(st) && n == 1) ? static_cast<char16_t>(out[0])
                                                  : static_cast<char16_t>(b);
    }
    if (conv) ucnv_close(conv);
    t.index();
    return t;
  }();
  return table;
}

const ByteTable& table_for(CodePage page) {
  return page == CodePage::ibm_850 ? cp850() : cp1252();
}

std::atomic<CodePage> g_ansi_page{CodePage::windows_1252};

// Best-fit for a Latin letter outside the code page: its ASCII base letter
// as ICU's Latin-ASCII transliteration gives it, when that is one character.
int best_fit_latin(UChar32 c) {
  UErrorCode status = U_ZERO_ERROR;
  if (uscript_getScript(c, &status) != USCRIPT_LATIN || U_FAILURE(status)) return -1;
  thread_local std::unique_ptr<icu::Transliterator> latin_ascii = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> t(icu::Transliterator::createInstance(
        "Latin-ASCII", UTRANS_FORWARD, status));
    return U_SUCCESS(status) ? std::move(t) : nullptr;
  }();
  if (!latin_ascii) return -1;
  icu::UnicodeString s(c);
  latin_ascii->transliterate(s);
  if (s.length() != 1) return -1;
  char16_t r = s.charAt(0);
  return r < 0x80 ? r : -1;
}

// Decodes the multi-byte sequence whose lead byte is s[i] (s[i] >= 0x80).
// Returns its length and sets `cp`, or 0 when the sequence is malformed,
// truncated, overlong, a surrogate or above U+10FFFF.
int decode_utf8_sequence(const unsigned char* s, size_t n, size_t i, uint32_t& cp) {
  unsigned char b = s[i];
  int len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
  if (len == 0 || b >= 0xF5 || b == 0xC0 || b == 0xC1 || i + len > n) return 0;
  cp = len == 4 ? (b & 0x07) : len == 3 ? (b & 0x0F) : (b & 0x1F);
  for (int k = 1; k < len; ++k) {
    if ((s[i + k] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (s[i + k] & 0x3F);
  }
  static constexpr uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

}  // namespace

std::u16string utf8_to_utf16(std::string_view text) {
  // Short ASCII texts (names, numbers, words) are most of what comes here:
  // widened byte for byte, without sizing and cutting the output.
  if (text.size() <= 16 && std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; }))
    return std::u16string(text.begin(), text.end());
  // Every unit written takes at least one byte of the input: the output is
  // sized once and cut to what was written.
  std::u16string out(text.size(), u'\0');
  char16_t* o = out.data();
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  size_t n = text.size(), i = 0;
  while (i < n) {
    unsigned char b = s[i];
    if (b < 0x80) {
      *o++ = b;
      ++i;
      continue;
    }
    uint32_t cp = 0;
    int len = decode_utf8_sequence(s, n, i, cp);
    if (len == 0) {
      *o++ = 0xFFFD;
      ++i;
      continue;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      *o++ = static_cast<char16_t>(0xD800 + (cp >> 10));
      *o++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      *o++ = static_cast<char16_t>(cp);
    }
    i += len;
  }
  out.resize(static_cast<size_t>(o - out.data()));
  return out;
}

namespace {

// Writes the code units of src[i, stop) (and the second half of a pair that
// starts before stop) as UTF-8 to dst; returns the end of what was written.
// Unpaired surrogates become U+FFFD. At most three bytes per code unit.
char* encode_utf8(const char16_t* src, size_t& i, size_t stop, size_t n, char* dst) {
  constexpr uint64_t kNotAscii = 0xFF80FF80FF80FF80ull;
  while (i < stop) {
    // Runs of ASCII four code units at a time.
    while (i + 4 <= stop) {
      uint64_t w;
      std::memcpy(&w, src + i, sizeof w);
      if (w & kNotAscii) break;
      const uint32_t bytes = pack_ascii4(w);
      std::memcpy(dst, &bytes, 4);
      dst += 4;
      i += 4;
    }
    if (i >= stop) break;
    const char16_t c = src[i++];
    if (c < 0x80) {
      *dst++ = static_cast<char>(c);
    } else if (c < 0x800) {
      dst[0] = static_cast<char>(0xC0 | (c >> 6));
      dst[1] = static_cast<char>(0x80 | (c & 0x3F));
      dst += 2;
    } else if (!U16_IS_SURROGATE(c)) {
      dst[0] = static_cast<char>(0xE0 | (c >> 12));
      dst[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      dst[2] = static_cast<char>(0x80 | (c & 0x3F));
      dst += 3;
    } else if (U16_IS_SURROGATE_LEAD(c) && i < n && U16_IS_TRAIL(src[i])) {
      const uint32_t cp = U16_GET_SUPPLEMENTARY(c, src[i]);
      ++i;
      dst[0] = static_cast<char>(0xF0 | (cp >> 18));
      dst[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      dst[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      dst[3] = static_cast<char>(0x80 | (cp & 0x3F));
      dst += 4;
    } else {
      dst[0] = '\xEF';
      dst[1] = '\xBF';
      dst[2] = '\xBD';
      dst += 3;
    }
  }
  return dst;
}

}  // namespace

std::string utf16_to_utf8(std::u16string_view text) {
  std::string out;
  utf16_to_utf8(text, out);
  return out;
}

void utf16_to_utf8(std::u16string_view text, std::string& out) {
  // Encoded in slices, the output grown by the most a slice can need, so the
  // result never holds much more room than its text.
  constexpr size_t kSlice = 4096;
  const char16_t* src = text.data();
  const size_t n = text.size();
  out.clear();
  size_t used = 0, i = 0;
  while (i < n) {
    const size_t stop = std::min(n, i + kSlice);
    out.resize(used + 3 * (stop - i) + 1);
    used = static_cast<size_t>(encode_utf8(src, i, stop, n, out.data() + used) - out.data());
  }
  out.resize(used);
}

bool is_valid_utf8(std::string_view text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  size_t n = text.size(), i = 0;
  while (i < n) {
    if (s[i] < 0x80) {
      ++i;
      continue;
    }
    uint32_t cp = 0;
    int len = decode_utf8_sequence(s, n, i, cp);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

CodePage ansi_code_page() { return g_ansi_page.load(std::memory_order_relaxed); }

void set_ansi_code_page(CodePage page) { g_ansi_page.store(page, std::memory_order_relaxed); }

std::u16string bytes_to_utf16(std::string_view bytes, CodePage page) {
  const ByteTable& t = table_for(page);
  std::u16string out(bytes.size(), u'\0');
  for (size_t i = 0; i < bytes.size(); ++i)
    out[i] = t.to_unicode[static_cast<unsigned char>(bytes[i])];
  return out;
}

namespace {

std::string utf16_to_code_page(std::u16string_view text, CodePage page, bool best_fit) {
  const ByteTable& t = table_for(page);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (page == CodePage::windows_1252 && (c < 0x80 || (c >= 0xA0 && c <= 0xFF))) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    auto it = t.from_unicode.find(c);
    if (it != t.from_unicode.end()) {
      out.push_back(static_cast<char>(it->second));
      continue;
    }
    UChar32 cp = c;
    if (U16_IS_LEAD(c) && i + 1 < text.size() && U16_IS_TRAIL(text[i + 1])) {
      cp = U16_GET_SUPPLEMENTARY(c, text[i + 1]);
      ++i;
    }
    const int fit = best_fit ? best_fit_latin(cp) : -1;
    out.push_back(fit >= 0 ? static_cast<char>(fit) : '?');
  }
  return out;
}

}  // namespace

std::string utf16_to_bytes(std::u16string_view text, CodePage page) { return utf16_to_code_page(text, page, true); }

std::u16string ansi_to_utf16(std::string_view bytes) { return bytes_to_utf16(bytes, ansi_code_page()); }
std::string utf16_to_ansi(std::u16string_view text) { return utf16_to_bytes(text, ansi_code_page()); }
std::string utf16_to_ansi_strict(std::u16string_view text) {
  return utf16_to_code_page(text, ansi_code_page(), false);
}
std::u16string oem_to_utf16(std::string_view bytes) { return bytes_to_utf16(bytes, CodePage::ibm_850); }
std::string utf16_to_oem(std::u16string_view text) { return utf16_to_bytes(text, CodePage::ibm_850); }

std::u16string decode_text_file(std::string_view bytes) {
  auto starts = [&](std::string_view bom) { return bytes.substr(0, bom.size()) == bom; };
  if (starts("\xEF\xBB\xBF")) return utf8_to_utf16(bytes.substr(3));
  bool le = starts("\xFF\xFE"), be = starts("\xFE\xFF");
  if (le || be) {
    std::u16string out;
    out.reserve(bytes.size() / 2);
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
      auto lo = static_cast<unsigned char>(bytes[le ? i : i + 1]);
      auto hi = static_cast<unsigned char>(bytes[le ? i + 1 : i]);
      out.push_back(static_cast<char16_t>(lo | (hi << 8)));
    }
    return out;
  }
  return is_valid_utf8(bytes) ? utf8_to_utf16(bytes) : ansi_to_utf16(bytes);
}

}  // namespace vx
