/*
 * Folds UTF-16 text one code unit at a time, so a result has the length of its input. Units below
 * 0x250 are looked up in two tables filled from ICU on first use, and higher ones ask ICU each
 * time. ANSI text takes the same route by way of UTF-16, while the ASCII functions use plain
 * arithmetic and need neither tables nor ICU.
 */
#include "platform/text/case_fold.h"

#include <array>

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include "platform/text/text_convert.h"

namespace vx {
namespace {

// The first 0x250 code units (Latin scripts) are folded through a table;
// everything else asks ICU.
constexpr size_t kTableSize = 0x250;

struct FoldTables {
  std::array<char16_t, kTableSize> upper{};
  std::array<char16_t, kTableSize> lower{};
  FoldTables() {
    for (size_t c = 0; c < kTableSize; ++c) {
      upper[c] = map(u_toupper(static_cast<UChar32>(c)), c);
      lower[c] = map(u_tolower(static_cast<UChar32>(c)), c);
    }
  }
  // A mapping above 0xFFFF would need two units, so the original unit is kept.
  static char16_t map(UChar32 r, size_t c) {
    return r > 0xFFFF ? static_cast<char16_t>(c) : static_cast<char16_t>(r);
  }
};

// A function-local static is initialized once even when threads arrive together.
const FoldTables& tables() {
  static const FoldTables t;
  return t;
}

}  // namespace

char16_t fold_upper(char16_t c) {
  if (c < kTableSize) return tables().upper[c];
  // Half of a surrogate pair is no character by itself, so characters beyond U+FFFF pass through
  // unchanged.
  if (U16_IS_SURROGATE(c)) return c;
  UChar32 r = u_toupper(c);
  return r > 0xFFFF ? c : static_cast<char16_t>(r);
}

char16_t fold_lower(char16_t c) {
  if (c < kTableSize) return tables().lower[c];
  if (U16_IS_SURROGATE(c)) return c;
  UChar32 r = u_tolower(c);
  return r > 0xFFFF ? c : static_cast<char16_t>(r);
}

// The loops below take the tables once, not once per unit.
std::u16string upper_copy(std::u16string_view text) {
  std::u16string out(text);
  const FoldTables& t = tables();
  for (char16_t& c : out) c = c < kTableSize ? t.upper[c] : fold_upper(c);
  return out;
}

std::u16string lower_copy(std::u16string_view text) {
  std::u16string out(text);
  const FoldTables& t = tables();
  for (char16_t& c : out) c = c < kTableSize ? t.lower[c] : fold_lower(c);
  return out;
}

bool lower_equal(std::u16string_view a, std::u16string_view b) {
  // Folding keeps the length, so texts of different length cannot match.
  if (a.size() != b.size()) return false;
  const FoldTables& t = tables();
  for (size_t i = 0; i < a.size(); ++i) {
    const char16_t x = a[i], y = b[i];
    // Equal units need no lookup. The two sides choose table or ICU separately, as U+212A (Kelvin
    // sign) lies beyond the table but folds to "k" within it.
    if (x != y && (x < kTableSize ? t.lower[x] : fold_lower(x)) != (y < kTableSize ? t.lower[y] : fold_lower(y)))
      return false;
  }
  return true;
}

std::string upper_copy_ansi(std::string_view text) { return utf16_to_ansi(upper_copy(ansi_to_utf16(text))); }
std::string lower_copy_ansi(std::string_view text) { return utf16_to_ansi(lower_copy(ansi_to_utf16(text))); }

// The cases lie 32 apart ('a' is 97, 'A' is 65). Bytes from 0x80 up fall outside the range whether
// char is signed or not.
std::string ascii_upper_copy(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}

std::u16string ascii_upper_copy(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  return out;
}

std::u16string ascii_lower_copy(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  return out;
}

std::string ascii_lower_copy(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

}  // namespace vx
