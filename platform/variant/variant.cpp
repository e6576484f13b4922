/*
 * Keeps one value together with a type code and converts it between numbers, texts, dates,
 * currency, BCD and arrays. The factories pair a code with a matching payload, and the conversions
 * rely on that pairing when they read the payload by code. A conversion starts from the target of
 * any reference, switches on the code and falls back to the parsing helpers for texts; as_type()
 * chooses the conversion by target code. Arrays are shared between copies and duplicated before a
 * write. Releasing and comparing nested arrays use work lists instead of recursion. Failures are
 * raised as errors that name the source and target types.
 */
#include "platform/variant/variant.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string_view>
#include <tuple>
#include <utility>

#include "platform/sysutils/date_time_format.h"
#include "platform/sysutils/date_time_scan.h"
#include "platform/sysutils/format_settings.h"
#include "platform/sysutils/number_convert.h"
#include "platform/text/text_convert.h"
#include "platform/text/trim.h"

namespace {

// Currency is held as a whole number of ten-thousandths: 1.5 is stored as 15000.
constexpr int64_t kCurrencyScale = 10000;
// Valid date-time range: 1 January 0001 to 31 December 9999.
constexpr double kMinDate = -693593.0;
// Exclusive bound: 2958465.75 is still a time on the last day, 2958466 is already refused.
constexpr double kMaxDate = 2958466.0;

// text_of() relies on this list: a variant with one of these codes holds either wide or ANSI text.
// A code added here needs one of those payloads too.
bool is_text_code(uint16_t code) {
  return code == varOleStr || code == varStrArg || code == varUStrArg || code == varString ||
         code == varUString;
}

// Widens byte by byte, so it is right for ASCII only; the callers pass digits, signs, points and
// exponent letters.
std::u16string ascii_to_utf16(std::string_view text) { return {text.begin(), text.end()}; }

bool equals_ascii_ignore_case(std::u16string_view text, std::string_view ascii) {
  if (text.size() != ascii.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    // Only a to z are folded, which keeps the comparison independent of the locale.
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    char a = ascii[i];
    if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 32);
    if (c != static_cast<unsigned char>(a)) return false;
  }
  return true;
}

// A decimal integer ("-12", "+7") or a hexadecimal one ("$1F", "0x1F"),
// blanks around it allowed. False on anything else or on overflow.
bool parse_integer(std::u16string_view text, int64_t& out) {
  // The sign comes before the base prefix: "-$10" gives -16, while "$-10" fails at the minus as a
  // digit.
  text = vx::trim_view(text);
  bool negative = false;
  if (!text.empty() && (text[0] == u'-' || text[0] == u'+')) {
    negative = text[0] == u'-';
    text.remove_prefix(1);
  }
  int base = 10;
  if (!text.empty() && text[0] == u'$') {
    base = 16;
    text.remove_prefix(1);
  } else if (text.size() >= 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  // Refuses an empty text as well as a bare "-", "$" or "0x".
  if (text.empty()) return false;
  uint64_t magnitude = 0;
  for (char16_t c : text) {
    int digit;
    if (c >= u'0' && c <= u'9') digit = c - u'0';
    else if (base == 16 && c >= u'a' && c <= u'f') digit = c - u'a' + 10;
    else if (base == 16 && c >= u'A' && c <= u'F') digit = c - u'A' + 10;
    else return false;
    // Tested before the multiplication, which could wrap. For 18446744073709551616 the last digit
    // is 6: (max - 6) / 10 is 1844674407370955160, the magnitude so far is 1844674407370955161, so
    // the text is refused.
    if (magnitude > (std::numeric_limits<uint64_t>::max() - digit) / base) return false;
    magnitude = magnitude * base + digit;
  }
  if (base == 10) {
    // The negative side reaches one further: 9223372036854775808 is accepted with a minus only.
    // The negation is done unsigned because that magnitude has no positive int64_t.
    uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
    if (magnitude > limit) return false;
    out = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  } else {
    // Hexadecimal texts give the bit pattern, as the library does ("$FFFFFFFFFFFFFFFF" is -1).
    out = static_cast<int64_t>(negative ? 0 - magnitude : magnitude);
  }
  return true;
}

// A real: blanks around it, optional sign, digits with an optional decimal
// separator, optional exponent. False on anything else or out of range.
bool parse_real(std::u16string_view text, double& out) {
  text = vx::trim_view(text);
  const char16_t separator = vx::variant_decimal_separator();
  // The number is rebuilt in ASCII with "." as its separator, since from_chars() knows no other.
  // The sign stays out of it, because from_chars() does not accept a leading plus.
  std::string ascii;
  ascii.reserve(text.size());
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  size_t digits = 0;
  while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') ascii.push_back(static_cast<char>(text[i++])), ++digits;
  if (i < text.size() && text[i] == separator) {
    ascii.push_back('.');
    ++i;
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') ascii.push_back(static_cast<char>(text[i++])), ++digits;
  }
  // One digit on either side of the separator is enough: "5." and ".5" pass, a lone separator does
  // not.
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
    ascii.push_back('e');
    ++i;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) ascii.push_back(static_cast<char>(text[i++]));
    size_t exponent_digits = 0;
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') ascii.push_back(static_cast<char>(text[i++])), ++exponent_digits;
    // An "e" must be followed by digits, so "1e" and "1e+" are refused.
    if (exponent_digits == 0) return false;
  }
  if (i != text.size()) return false;
  double value = 0;
  auto [end, error] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
  if (error == std::errc::result_out_of_range) {
    // Too small reads as 0; too large does not convert. The digits before
    // the exponent decide which: a magnitude of 1 or more cannot underflow.
    size_t mantissa_end = ascii.find('e');
    std::string_view mantissa(ascii.data(), mantissa_end);
    size_t first = mantissa.find_first_of("123456789");
    size_t point = mantissa.find('.');
    if (point == std::string_view::npos) point = mantissa.size();
    long exponent = std::strtol(ascii.c_str() + mantissa_end + 1, nullptr, 10);
    long magnitude = first < point ? static_cast<long>(point - first) : -static_cast<long>(first - point);
    if (exponent + magnitude > 0) return false;
    value = 0.0;
  } else if (error != std::errc() || end != ascii.data() + ascii.size()) {
    return false;
  }
  out = negative ? -value : value;
  return true;
}

// Currency (value * 10000) rounded to a whole number, ties to even.
int64_t round_currency(int64_t scaled) {
  int64_t whole = scaled / kCurrencyScale;
  int64_t rest = scaled % kCurrencyScale;
  // The step follows the sign of the whole value, since the quotient may be 0: -7000 has quotient
  // 0 and must become -1. With ties, 25000 stays at 2 because 2 is even, 35000 goes from 3 to 4,
  // and -15000 goes from -1 to -2.
  int64_t step = scaled < 0 ? -1 : 1;
  int64_t rest_abs = rest < 0 ? -rest : rest;
  if (rest_abs > kCurrencyScale / 2 || (rest_abs == kCurrencyScale / 2 && (whole % 2) != 0))
    whole += step;
  return whole;
}

bool real_to_currency(double value, int64_t& scaled) {
  // 1.23456 becomes about 12345.6 and is stored as 12346. The range test is a negated comparison
  // so that NaN, which fails every comparison, is refused as well.
  double product = value * kCurrencyScale;
  // 2^63 is the first value outside; anything from there on overflows.
  if (!(product > -9223372036854775808.0 && product < 9223372036854775808.0)) return false;
  scaled = vx::round_half_even(product);
  return true;
}

std::u16string currency_text(int64_t scaled) {
  bool negative = scaled < 0;
  // Negated as unsigned, so the smallest int64_t has a magnitude too.
  uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(scaled) : static_cast<uint64_t>(scaled);
  std::string text = std::to_string(magnitude / kCurrencyScale);
  uint64_t fraction = magnitude % kCurrencyScale;
  if (fraction != 0) {
    char digits[5];
    // Four places with leading zeros: 10050 leaves the fraction 50, written "0050" and trimmed to
    // "005", which gives "1.005". The trimming ends because a fraction other than 0 has a digit
    // other than 0.
    std::snprintf(digits, sizeof digits, "%04u", static_cast<unsigned>(fraction));
    std::string_view tail(digits, 4);
    while (tail.back() == '0') tail.remove_suffix(1);
    text += '.';
    text += tail;
  }
  std::u16string result = ascii_to_utf16(text);
  // The separator is put in after widening, as it may be a character outside ASCII.
  if (fraction != 0) result[result.find(u'.')] = vx::variant_decimal_separator();
  if (negative) result.insert(result.begin(), u'-');
  return result;
}

constexpr size_t kMaxBcdDigits = 64;

// Canonical BCD digits of a decimal text with "." as separator; false when
// the text is no plain decimal number. Raises when it has too many digits.
bool canonical_bcd(std::u16string_view text, char16_t separator, std::string& out) {
  while (!text.empty() && text.front() == u' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == u' ') text.remove_suffix(1);
  // Only U+0020 has been removed at the ends, so a tab there still makes the text no number.
  bool negative = false;
  if (!text.empty() && (text[0] == u'-' || text[0] == u'+')) {
    negative = text[0] == u'-';
    text.remove_prefix(1);
  }
  std::string whole, fraction;
  bool seen_separator = false;
  for (char16_t c : text) {
    if (c >= u'0' && c <= u'9') {
      (seen_separator ? fraction : whole).push_back(static_cast<char>(c));
    } else if (c == separator && !seen_separator) {
      seen_separator = true;
    } else {
      return false;
    }
  }
  if (whole.empty() && fraction.empty()) return false;
  // Brings equal numbers to one spelling: "007.50" becomes "7.5", and "-0.00" becomes "0" without
  // a sign. to_bool() depends on this, as it recognises zero by comparing the digits with "0".
  size_t first = whole.find_first_not_of('0');
  whole = first == std::string::npos ? "0" : whole.substr(first);
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  // A whole part of zero does not count, so "0." followed by 64 digits still fits.
  if ((whole == "0" ? 0 : whole.size()) + fraction.size() > kMaxBcdDigits)
    throw EVariantOverflowError("BCD overflow");
  // The output is touched only after the text has been accepted; a refused text leaves it as it
  // was.
  out.clear();
  if (negative && !(whole == "0" && fraction.empty())) out.push_back('-');
  out += whole;
  if (!fraction.empty()) {
    out.push_back('.');
    out += fraction;
  }
  return true;
}

double bcd_to_double(const std::string& digits) {
  // The digits always use ".", whatever the format settings say, so they can be read directly.
  // With at most 64 of them the value stays within the range of a double.
  double value = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return value;
}

}  // namespace

uint16_t VarFMTBcd() {
  // The first code after the fixed ones; the BCD kind is the only kind
  // added at run time.
  static const uint16_t code = [] {
    constexpr uint16_t kFirstAddedKind = 0x010F;
    return kFirstAddedKind;
  }();
  return code;
}

namespace vx {

char16_t variant_decimal_separator() noexcept { return DefaultFormatSettings()->DecimalSeparator; }

// Returns the smallest int64_t for NaN and for values outside 64 bits, where round_half_even_in()
// raises.
int64_t round_half_even(double value) noexcept {
  if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0))
    return std::numeric_limits<int64_t>::min();
  double rounded = std::round(value);  // half away from zero
  // A tie is decided by halving, rounding and doubling: 2.5 gives 1.25, then 1, then 2; 3.5 gives
  // 1.75, then 2, then 4. The fraction of a tie is exactly 0.5 in binary, so the comparison needs
  // no tolerance.
  if (std::fabs(value - std::trunc(value)) == 0.5) rounded = 2.0 * std::round(value / 2.0);
  if (rounded >= 9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(rounded);
}

int64_t round_half_even_in(double value, int64_t lo, int64_t hi, uint16_t source, uint16_t target) {
  // NaN and the infinities skip the block and reach the throw below.
  if (std::isfinite(value)) {
    double rounded = std::round(value);  // half away from zero
    if (std::fabs(value - std::trunc(value)) == 0.5) rounded = 2.0 * std::round(value / 2.0);
    // Compared as reals first: the conversion of a real outside 64 bits is undefined.
    if (rounded >= -9223372036854775808.0 && rounded < 9223372036854775808.0) {
      const auto whole = static_cast<int64_t>(rounded);
      // The range applies to the rounded number: for varShortInt 127.4 passes as 127, while 127.5
      // rounds to 128 and raises.
      if (whole >= lo && whole <= hi) return whole;
    }
  }
  throw EVariantOverflowError("Overflow while converting variant of type (" + VarTypeAsText(source) +
                              ") into type (" + VarTypeAsText(target) + ")");
}

std::pair<int64_t, int64_t> integer_code_range(uint16_t code) noexcept {
  switch (code) {
    case varSmallint: return {INT16_MIN, INT16_MAX};
    case varInteger: return {INT32_MIN, INT32_MAX};
    case varShortInt: return {INT8_MIN, INT8_MAX};
    case varByte: return {0, UINT8_MAX};
    case varWord: return {0, UINT16_MAX};
    case varLongWord: return {0, UINT32_MAX};
    // The upper end is what an int64_t can carry, since to_integer_in() returns one.
    case varUInt64: return {0, INT64_MAX};
    default: return {INT64_MIN, INT64_MAX};
  }
}

std::u16string shortest_real_text(double value, bool single_precision) {
  if (std::isnan(value)) return u"NAN";
  if (std::isinf(value)) return value < 0 ? u"-INF" : u"INF";
  // Also catches negative zero, which would otherwise be written with a minus.
  if (value == 0) return u"0";
  char buffer[64];
  // Gives the fewest digits that read back as the same value. Single precision has to go in as a
  // float: the float nearest to 0.1 gives "0.1", but widened to a double it would need many more
  // digits.
  std::to_chars_result written =
      single_precision
          ? std::to_chars(buffer, buffer + sizeof buffer, static_cast<float>(value), std::chars_format::scientific)
          : std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string_view scientific(buffer, written.ptr - buffer);
  // scientific is "-d.ddde+xx": collect the digits and the exponent.
  bool negative = scientific.front() == '-';
  if (negative) scientific.remove_prefix(1);
  size_t e = scientific.find('e');
  std::string digits;
  for (char c : scientific.substr(0, e))
    if (c != '.') digits.push_back(c);
  int exponent = 0;
  // from_chars() refuses a plus sign, so it is stepped over; a minus is left for it to read.
  std::from_chars(scientific.data() + e + 1 + (scientific[e + 1] == '+'), scientific.data() + scientific.size(), exponent);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  const char separator = '.';
  std::string text;
  // Plain notation for exponents from -4 to 14. 1234.5 has the digits 12345 and exponent 3, so
  // four digits go before the separator. 0.00012 has the digits 12 and exponent -4, so three zeros
  // follow "0.". 1e15 lies outside and becomes "1E15".
  if (exponent >= -4 && exponent <= 14) {
    if (exponent < 0) {
      text = "0.";
      text.append(static_cast<size_t>(-exponent - 1), '0');
      text += digits;
    } else if (digits.size() <= static_cast<size_t>(exponent) + 1) {
      text = digits;
      // Fills up to the units place: 1200 has the digits 12 and exponent 3, so two zeros are
      // added.
      text.append(static_cast<size_t>(exponent) + 1 - digits.size(), '0');
    } else {
      text = digits.substr(0, static_cast<size_t>(exponent) + 1);
      text += separator;
      text += digits.substr(static_cast<size_t>(exponent) + 1);
    }
  } else {
    text = digits.substr(0, 1);
    if (digits.size() > 1) {
      text += separator;
      text += digits.substr(1);
    }
    text += 'E';
    text += std::to_string(exponent);
  }
  std::u16string result = ascii_to_utf16(text);
  if (text.find('.') != std::string::npos) {
    const char16_t decimal = variant_decimal_separator();
    for (char16_t& c : result)
      if (c == u'.') c = decimal;
  }
  if (negative) result.insert(result.begin(), u'-');
  return result;
}

}  // namespace vx

// ---- storage ---------------------------------------------------------------

static_assert(sizeof(void*) == sizeof(uint64_t) && sizeof(double) == sizeof(uint64_t));

// Calls `f` with a null pointer of the owning kind at `index`.
template <class F>
void Variant::Storage::with_owning_kind(uint8_t index, F&& f) {
  // The null pointer only carries the type: the callers pass generic lambdas that take T from it
  // and leave the pointer alone. The index must belong to an owning kind. Whatever has no case of
  // its own is treated as Bcd, so a new owning kind needs a case here.
  switch (index) {
    case index_of<std::u16string>: f(static_cast<std::u16string*>(nullptr)); return;
    case index_of<std::string>: f(static_cast<std::string*>(nullptr)); return;
    case index_of<std::shared_ptr<void>>: f(static_cast<std::shared_ptr<void>*>(nullptr)); return;
    case index_of<std::shared_ptr<const Array>>: f(static_cast<std::shared_ptr<const Array>*>(nullptr)); return;
    case index_of<std::shared_ptr<const std::string>>:
      f(static_cast<std::shared_ptr<const std::string>*>(nullptr));
      return;
    default: f(static_cast<Bcd*>(nullptr)); return;
  }
}

// Builds a copy in the raw bytes, which must hold no live object at that point. The index is set
// last, so a copy that throws does not mark an object that was never built.
void Variant::Storage::copy_owning(const Storage& other) {
  with_owning_kind(other.index_, [&]<class T>(T*) {
    static_assert(sizeof(T) <= sizeof(Raw) && alignof(T) <= alignof(Raw));
    ::new (static_cast<void*>(raw_.bytes)) T(*other.get_if<T>());
  });
  index_ = other.index_;
}

// The source keeps its index and a moved-from object, which it still has to destroy itself.
void Variant::Storage::move_owning(Storage& other) noexcept {
  with_owning_kind(other.index_, [&]<class T>(T*) {
    static_assert(std::is_nothrow_move_constructible_v<T>);
    ::new (static_cast<void*>(raw_.bytes)) T(std::move(*other.get_if<T>()));
  });
  index_ = other.index_;
}

void Variant::Storage::destroy_owning() noexcept {
  // release_array() leaves the pointer empty, so the destructor call that follows finds no array
  // to release recursively.
  if (auto* array = get_if<std::shared_ptr<const Array>>()) release_array(*array);
  with_owning_kind(index_, [&]<class T>(T*) { get_if<T>()->~T(); });
  index_ = 0;
}

// Empties the pointer without recursing once per nesting level, which could exhaust the stack on
// deeply nested arrays. Nested arrays that nobody else holds are moved to a list and released one
// after another.
void Variant::Storage::release_array(std::shared_ptr<const Array>& array) noexcept {
  using ArrayPtr = std::shared_ptr<const Array>;
  // Another holder keeps the array and what it holds.
  if (array.use_count() != 1) {
    array.reset();
    return;
  }
  // An element's array that only this array holds would be released from
  // within this release, and its elements' from within that one.
  auto held_here = [](const Variant& item) -> ArrayPtr* {
    // Called only for items of an array with a single holder, so taking the pointer out of a const
    // item changes nothing that another holder could see.
    auto* nested = const_cast<Storage&>(item.value_).get_if<ArrayPtr>();
    return nested && nested->use_count() == 1 ? nested : nullptr;
  };
  // A flat array takes the short way and needs no list.
  bool nested = false;
  for (const Variant& item : array->items) nested = nested || held_here(item);
  if (!nested) {
    array.reset();
    return;
  }
  // Each array leaves this list only after its elements' arrays have joined
  // it: its own release recurses no further than one level.
  std::vector<ArrayPtr> pending;
  try {
    pending.push_back(std::move(array));
    while (!pending.empty()) {
      // This holder ends with the round. By then the nested pointers have been moved out of its
      // items, so its own release finds them empty.
      ArrayPtr current = std::move(pending.back());
      pending.pop_back();
      if (current.use_count() != 1) continue;
      for (const Variant& item : current->items)
        if (ArrayPtr* inner = held_here(item)) pending.push_back(std::move(*inner));
    }
  } catch (const std::bad_alloc&) {
    // Without room for the list, what is left goes by the ordinary release.
  }
  array.reset();
}

void Variant::Storage::assign_owning(const Storage& other) {
  // With the same kind on both sides the live object is assigned to, not destroyed and rebuilt.
  if (index_ == other.index_) {
    with_owning_kind(index_, [&]<class T>(T*) {
      if constexpr (std::is_same_v<T, std::shared_ptr<const Array>>) {
        // The old array goes after the copy: `other` may be one of its elements.
        T old = std::move(*get_if<T>());
        *get_if<T>() = *other.get_if<T>();
        release_array(old);
      } else {
        *get_if<T>() = *other.get_if<T>();
      }
    });
    return;
  }
  Storage copy(other);  // a failed copy leaves this value as it was
  // This step cannot throw, so the old value is given up only once the copy exists.
  move_assign_owning(copy);
}

void Variant::Storage::move_assign_owning(Storage& other) noexcept {
  if (index_ == other.index_) {
    with_owning_kind(index_, [&]<class T>(T*) {
      if constexpr (std::is_same_v<T, std::shared_ptr<const Array>>) {
        T old = std::move(*get_if<T>());
        *get_if<T>() = std::move(*other.get_if<T>());
        release_array(old);
      } else {
        *get_if<T>() = std::move(*other.get_if<T>());
      }
    });
    return;
  }
  // Either side may hold a plain kind here: only an owning old value has to be destroyed, and only
  // an owning new one has to be moved.
  if (index_ >= kFirstOwning) destroy_owning();
  if (other.index_ < kFirstOwning) copy_plain(other);
  else move_owning(other);
}

bool Variant::Storage::same_as(const Storage& other) const noexcept {
  if (index_ != other.index_) return false;
  switch (index_) {
    case 0: return true;
    case index_of<int64_t>: return *get_if<int64_t>() == *other.get_if<int64_t>();
    case index_of<uint64_t>: return *get_if<uint64_t>() == *other.get_if<uint64_t>();
    case index_of<double>: return *get_if<double>() == *other.get_if<double>();
    case index_of<void*>: return *get_if<void*>() == *other.get_if<void*>();
    // References are the same when they point to the same variant; the values there are not
    // compared.
    case index_of<const Variant*>: return *get_if<const Variant*>() == *other.get_if<const Variant*>();
    // Texts compare by content, but the shared kinds compare by pointer. operator== therefore
    // handles arrays and byte blocks itself and does not ask here about them.
    default: {
      bool same = false;
      with_owning_kind(index_, [&]<class T>(T*) { same = *get_if<T>() == *other.get_if<T>(); });
      return same;
    }
  }
}

// ---- construction --------------------------------------------------------

Variant Variant::Null() noexcept {
  Variant null;
  null.type_ = varNull;
  return null;
}

Variant Variant::FromCurrencyScaled(int64_t scaled) noexcept { return Variant(varCurrency, scaled); }

Variant Variant::FromCurrency(double value) {
  int64_t scaled = 0;
  // A value too large for currency, or NaN, raises here.
  if (!real_to_currency(value, scaled))
    throw EVariantOverflowError("Overflow while converting variant of type (Double) into type (Currency)");
  return FromCurrencyScaled(scaled);
}

Variant Variant::FromDate(double value) noexcept { return Variant(varDate, value); }

Variant Variant::FromError(int32_t code) noexcept { return Variant(varError, static_cast<int64_t>(code)); }

Variant Variant::FromText(std::u16string value, uint16_t code) {
  // Refusing other codes keeps the code and the payload in step: text_of() and the conversions
  // read the payload that the code promises.
  if (code != varOleStr && code != varUStrArg && code != varUString)
    throw EVariantTypeCastError("Could not convert variant of type (UnicodeString) into type (" +
                                VarTypeAsText(code) + ")");
  return Variant(code, std::move(value));
}

Variant Variant::FromAnsiText(std::string value, uint16_t code) {
  if (code != varString && code != varStrArg)
    throw EVariantTypeCastError("Could not convert variant of type (String) into type (" +
                                VarTypeAsText(code) + ")");
  return Variant(code, std::move(value));
}

// Stores the bare pointer and takes no ownership, so the object must stay alive as long as the
// variant or a copy is used to reach it. FromHandle() shares ownership instead.
Variant Variant::FromObject(void* object, uint16_t code) {
  if (code != varDispatch && code != varUnknown)
    throw EVariantTypeCastError("Could not convert variant of type (Unknown) into type (" +
                                VarTypeAsText(code) + ")");
  return Variant(code, object);
}

// The bytes sit in one constant block that copies of the variant share. Indexes into it start at
// 0.
Variant Variant::FromBytes(std::string bytes) {
  return Variant(varArray | varByte, std::make_shared<const std::string>(std::move(bytes)));
}

// The list of bounds stays empty, which marks a one-dimensional array: its upper bound then
// follows from the low bound and the number of items.
Variant Variant::FromArray(std::vector<Variant> items, int32_t low_bound) {
  auto array = std::make_shared<Array>();
  array->low_bound = low_bound;
  array->items = std::move(items);
  return Variant(varArray | varVariant, std::shared_ptr<const Array>(std::move(array)));
}

Variant Variant::FromHandle(std::shared_ptr<void> handle, uint16_t code) {
  if (code != varDispatch && code != varUnknown)
    throw EVariantTypeCastError("Could not convert variant of type (Unknown) into type (" +
                                VarTypeAsText(code) + ")");
  return Variant(code, std::move(handle));
}

Variant Variant::FromArrayBounds(std::span<const std::pair<int32_t, int32_t>> bounds) {
  auto array = std::make_shared<Array>();
  // The item count is the product of the dimension sizes: bounds 0 to 2 and 1 to 4 give 3 * 4 = 12
  // empty variants. A dimension whose upper bound lies below its lower one makes the product 0.
  size_t count = bounds.empty() ? 0 : 1;
  for (const auto& [low, high] : bounds) count *= high >= low ? static_cast<size_t>(high - low + 1) : 0;
  array->items.resize(count);
  // One dimension needs only its low bound. The full list is kept from two dimensions on, and the
  // other methods take an empty list to mean a single dimension.
  if (!bounds.empty()) array->low_bound = bounds[0].first;
  if (bounds.size() > 1) array->bounds.assign(bounds.begin(), bounds.end());
  return Variant(varArray | varVariant, std::shared_ptr<const Array>(std::move(array)));
}

// Keeps only the address: the target must outlive the reference and its copies, and later changes
// to the target show through.
Variant Variant::Ref(Variant& target) noexcept {
  return Variant(varByRef | varVariant, static_cast<const Variant*>(&target));
}

Variant Variant::FromBcd(double value) {
  if (!std::isfinite(value)) throw EVariantOverflowError("BCD overflow");
  char buffer[400];
  // Fixed notation, because canonical_bcd() knows no exponent. 1e70 turns into 71 digits and
  // raises there as an overflow.
  auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (written.ec != std::errc()) throw EVariantOverflowError("BCD overflow");
  std::u16string text = ascii_to_utf16(std::string_view(buffer, written.ptr - buffer));
  Bcd bcd;
  // The result needs no check: the text is a plain decimal with ".", and too many digits raise.
  canonical_bcd(text, u'.', bcd.digits);
  return Variant(VarFMTBcd(), std::move(bcd));
}

Variant Variant::FromBcd(const std::u16string& value) {
  Bcd bcd;
  // Texts use the separator of the format settings: where that is a comma, "1,50" is stored as the
  // digits "1.5".
  if (!canonical_bcd(value, vx::variant_decimal_separator(), bcd.digits))
    throw EVariantTypeCastError("Could not convert variant of type (UnicodeString) into type (" +
                                VarTypeAsText(VarFMTBcd()) + ")");
  return Variant(VarFMTBcd(), std::move(bcd));
}

// ---- access --------------------------------------------------------------

const Variant& Variant::deref_chain() const noexcept {
  // Follows references to references down to the first variant that is none. The chain must end,
  // so references must not form a ring.
  const Variant* v = this;
  while (const Variant* const* target = v->value_.get_if<const Variant*>()) v = *target;
  return *v;
}

uint16_t Variant::ref_type() const noexcept { return static_cast<uint16_t>(deref_chain().type_ | varByRef); }

void* Variant::object() const noexcept {
  // The object may be held as a bare pointer or as a shared handle; both codes allow either form.
  if (void* const* p = value_.get_if<void*>()) return *p;
  if (auto* h = handle()) return h->get();
  return nullptr;
}

int32_t Variant::array_dim_count() const noexcept {
  if (auto* array = value_.get_if<std::shared_ptr<const Array>>())
    return (*array)->bounds.empty() ? 1 : static_cast<int32_t>((*array)->bounds.size());
  return bytes() ? 1 : 0;
}

std::pair<int32_t, int32_t> Variant::array_bounds(int32_t dim) const noexcept {
  // Dimensions count from 1. A dimension that does not exist, or a value that is no array, gives 0
  // to -1, an empty range over which a loop does nothing.
  if (auto* array = value_.get_if<std::shared_ptr<const Array>>(); array && !(*array)->bounds.empty()) {
    if (dim < 1 || dim > static_cast<int32_t>((*array)->bounds.size())) return {0, -1};
    return (*array)->bounds[dim - 1];
  }
  if (dim != 1 || !is_array()) return {0, -1};
  return {array_low_bound(), array_high_bound()};
}

size_t Variant::element_offset(const Array& array, std::span<const int32_t> indexes) const {
  if (array.bounds.empty()) {
    if (indexes.size() != 1) throw EVariantInvalidOpError("invalid variant operation");
    // Computed in 64 bits, as the difference of two 32-bit numbers may not fit in 32.
    int64_t offset = static_cast<int64_t>(indexes[0]) - array.low_bound;
    if (offset < 0 || offset >= static_cast<int64_t>(array.items.size()))
      throw EVariantBadIndexError("variant array index out of bounds");
    return static_cast<size_t>(offset);
  }
  if (indexes.size() != array.bounds.size()) throw EVariantInvalidOpError("invalid variant operation");
  // The last index varies fastest. With bounds 0 to 2 and 1 to 4, the indexes (2, 3) give 0 * 3 +
  // 2 = 2, then 2 * 4 + (3 - 1) = 10.
  size_t offset = 0;
  for (size_t i = 0; i < indexes.size(); ++i) {
    auto [low, high] = array.bounds[i];
    // Each index is checked against its own dimension: a wrong one could still add up to an offset
    // inside the items.
    if (indexes[i] < low || indexes[i] > high) throw EVariantBadIndexError("variant array index out of bounds");
    offset = offset * static_cast<size_t>(high - low + 1) + static_cast<size_t>(indexes[i] - low);
  }
  return offset;
}

const Variant& Variant::array_element(std::span<const int32_t> indexes) const {
  auto* array = value_.get_if<std::shared_ptr<const Array>>();
  if (!array) throw EVariantInvalidOpError("invalid variant operation");
  return (*array)->items[element_offset(**array, indexes)];
}

// Gives write access to the items and first makes a private copy if the storage is shared. Fetch
// the span again after copying the variant: the copy shares the storage, so a write through the
// old span would change both.
std::span<Variant> Variant::array_items_mut() {
  auto* array = value_.get_if<std::shared_ptr<const Array>>();
  if (!array) return {};
  // Copies one level: arrays nested in the items remain shared until they are written through this
  // method themselves.
  if (array->use_count() > 1) *array = std::make_shared<Array>(**array);
  // Unshared storage made by this class: writing it changes no other copy.
  return const_cast<Array&>(**array).items;
}

Variant& Variant::array_element_mut(std::span<const int32_t> indexes) {
  auto* array = value_.get_if<std::shared_ptr<const Array>>();
  if (!array) throw EVariantInvalidOpError("invalid variant operation");
  // The indexes are checked before the storage is unshared, so a bad one raises without a needless
  // copy.
  size_t offset = element_offset(**array, indexes);
  return array_items_mut()[offset];
}

std::span<const Variant> Variant::array_items() const noexcept {
  if (auto* array = value_.get_if<std::shared_ptr<const Array>>()) return (*array)->items;
  return {};
}

const std::string* Variant::bytes() const noexcept {
  if (auto* bytes = value_.get_if<std::shared_ptr<const std::string>>()) return bytes->get();
  return nullptr;
}

int32_t Variant::array_low_bound() const noexcept {
  if (auto* array = value_.get_if<std::shared_ptr<const Array>>()) return (*array)->low_bound;
  return 0;
}

int32_t Variant::array_high_bound() const noexcept {
  if (auto* array = value_.get_if<std::shared_ptr<const Array>>()) {
    // With several dimensions this is the upper bound of the first one.
    if (!(*array)->bounds.empty()) return (*array)->bounds[0].second;
    // An array without items gets an upper bound one below the lower one.
    return (*array)->low_bound + static_cast<int32_t>((*array)->items.size()) - 1;
  }
  if (const std::string* b = bytes()) return static_cast<int32_t>(b->size()) - 1;
  return -1;
}

const std::string* Variant::bcd_digits() const noexcept {
  const Bcd* bcd = value_.get_if<Bcd>();
  return bcd ? &bcd->digits : nullptr;
}

int64_t Variant::currency_scaled() const noexcept {
  // Other types also use an int64_t payload, but theirs is not scaled by 10000.
  if (type_ != varCurrency) return 0;
  return value_.get<int64_t>();
}

// ---- conversions ---------------------------------------------------------

void Variant::cast_error(uint16_t target) const {
  // Throws on every call, so the conversions can end with it instead of returning a value.
  throw EVariantTypeCastError("Could not convert variant of type (" + VarTypeAsText(type_) +
                              ") into type (" + VarTypeAsText(target) + ")");
}

namespace {

// The text of a variant of a text kind as UTF-16.
const std::u16string& text_of(const Variant& v, std::u16string& scratch) {
  // Wide text is returned by reference without a copy; ANSI text is converted into the scratch
  // string. The result is therefore valid only while both the variant and the scratch string live.
  if (const std::u16string* wide = v.text()) return *wide;
  scratch = vx::ansi_to_utf16(*v.ansi_text());
  return scratch;
}

}  // namespace

int64_t Variant::to_int64() const {
  return to_integer_in(std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), varInt64);
}

// Turns any convertible value into an integer; the target code serves only for the error message.
// The limits apply to values that are rounded, such as reals, currency and BCD. Integer sources
// and integer texts are returned as they are, and the callers cut them to their own width.
int64_t Variant::to_integer_in(int64_t lo, int64_t hi, uint16_t target) const {
  const Variant& v = deref();
  auto rounded = [&](double real) { return vx::round_half_even_in(real, lo, hi, v.type_, target); };
  switch (v.type_) {
    case varEmpty:
      return 0;
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
    case varError:
      return v.value_.get<int64_t>();
    case varUInt64:
      // Keeps the bit pattern: the largest unsigned value comes out as -1.
      return static_cast<int64_t>(v.value_.get<uint64_t>());
    case varBoolean:
      // True counts as -1 here and in to_double().
      return v.value_.get<int64_t>() ? -1 : 0;
    case varSingle:
    case varDouble:
    case varDate:
      return rounded(v.value_.get<double>());
    case varCurrency: {
      const int64_t whole = round_currency(v.value_.get<int64_t>());
      // Called only for its exception. A whole currency amount is at most 922337203685477, which a
      // double holds exactly, so a number outside the limits is still outside them after the cast.
      if (whole < lo || whole > hi) rounded(static_cast<double>(whole));  // raises
      return whole;
    }
    default:
      break;
  }
  if (const std::string* bcd = v.bcd_digits()) return rounded(bcd_to_double(*bcd));
  if (is_text_code(v.type_)) {
    std::u16string scratch;
    const std::u16string& text = text_of(v, scratch);
    int64_t integer = 0;
    // Integers are tried first because a double would round those beyond 53 bits, and because only
    // this parser knows hexadecimal. "2.5" fails here, is read as a real and rounds to 2; "1e3"
    // gives 1000.
    if (parse_integer(text, integer)) return integer;
    double real = 0;
    if (parse_real(text, real)) return rounded(real);
  }
  // Null, objects, arrays and unreadable texts end here.
  v.cast_error(target);
}

int32_t Variant::to_int32() const {
  const int64_t whole =
      to_integer_in(std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), varInteger);
  // Keeps the low 32 bits of an integer that came back unchecked: 4294967295, or the text
  // "$FFFFFFFF", gives -1.
  return static_cast<int32_t>(static_cast<uint32_t>(whole));
}

double Variant::to_double() const {
  const Variant& v = deref();
  switch (v.type_) {
    case varEmpty:
      return 0;
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
    case varError:
      return static_cast<double>(v.value_.get<int64_t>());
    case varUInt64:
      return static_cast<double>(v.value_.get<uint64_t>());
    case varBoolean:
      return v.value_.get<int64_t>() ? -1.0 : 0.0;
    case varSingle:
    case varDouble:
    case varDate:
      return v.value_.get<double>();
    case varCurrency:
      // 15000 becomes 1.5.
      return static_cast<double>(v.value_.get<int64_t>()) / kCurrencyScale;
    default:
      break;
  }
  if (const std::string* bcd = v.bcd_digits()) return bcd_to_double(*bcd);
  if (is_text_code(v.type_)) {
    std::u16string scratch;
    double real = 0;
    // Hexadecimal texts are not read here: "$10" converts to an integer but not to a real.
    if (parse_real(text_of(v, scratch), real)) return real;
  }
  v.cast_error(varDouble);
}

bool Variant::to_bool() const {
  const Variant& v = deref();
  if (is_text_code(v.type_)) {
    std::u16string scratch;
    const std::u16string& text = text_of(v, scratch);
    // The words come first, in any case; any other text must be a number, and a number other than
    // 0 is true.
    if (equals_ascii_ignore_case(text, "true")) return true;
    if (equals_ascii_ignore_case(text, "false")) return false;
    double real = 0;
    if (parse_real(text, real)) return real != 0;
    v.cast_error(varBoolean);
  }
  // Canonical digits spell zero in one way, so comparing the text is enough.
  if (const std::string* bcd = v.bcd_digits()) return *bcd != "0";
  switch (v.type_) {
    case varSingle:
    case varDouble:
    case varDate:
      return v.value_.get<double>() != 0;
    case varUInt64:
      return v.value_.get<uint64_t>() != 0;
    case varEmpty:
      return false;
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
    case varError:
    case varBoolean:
    case varCurrency:
      // Currency is tested in its scaled form, so even 0.0001, stored as 1, is true.
      return v.value_.get<int64_t>() != 0;
    default:
      v.cast_error(varBoolean);
  }
}

std::u16string Variant::to_string() const {
  const Variant& v = deref();
  switch (v.type_) {
    case varEmpty:
      return {};
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
    case varError:
      return ascii_to_utf16(std::to_string(v.value_.get<int64_t>()));
    case varUInt64:
      return ascii_to_utf16(std::to_string(v.value_.get<uint64_t>()));
    case varBoolean:
      return v.value_.get<int64_t>() ? u"True" : u"False";
    case varSingle:
      // Single precision is formatted as a float, which avoids the extra digits of the wider type.
      return vx::shortest_real_text(v.value_.get<double>(), true);
    case varDouble:
      return vx::shortest_real_text(v.value_.get<double>(), false);
    case varCurrency:
      return currency_text(v.value_.get<int64_t>());
    case varDate: {
      double date = v.value_.get<double>();
      // The negated test also refuses NaN. It stands before the call so that a value outside the
      // calendar range raises a cast error.
      if (!(date >= kMinDate && date < kMaxDate)) v.cast_error(varUString);
      return DateTimeToStr(date, *DefaultFormatSettings());
    }
    default:
      break;
  }
  if (const std::u16string* wide = v.text()) return *wide;
  if (const std::string* ansi = v.ansi_text()) return vx::ansi_to_utf16(*ansi);
  if (const std::string* bcd = v.bcd_digits()) {
    std::u16string text = ascii_to_utf16(*bcd);
    // Stored digits use "."; the text shown uses the separator of the format settings.
    size_t point = text.find(u'.');
    if (point != std::u16string::npos) text[point] = vx::variant_decimal_separator();
    return text;
  }
  v.cast_error(varUString);
}

std::string Variant::to_ansi_string() const {
  const Variant& v = deref();
  // ANSI text is returned byte for byte, without a detour through UTF-16.
  if (const std::string* ansi = v.ansi_text()) return *ansi;
  try {
    return vx::utf16_to_ansi(v.to_string());
  } catch (const EVariantTypeCastError&) {
    // Raised again so that the message names String, the type asked for, and not the UnicodeString
    // of the inner conversion.
    v.cast_error(varString);
  }
}

int64_t Variant::to_currency_scaled() const {
  const Variant& v = deref();
  if (v.type_ == varCurrency) return v.value_.get<int64_t>();
  // BCD goes through its text and not through a double: 900719925474.0993 scales to
  // 9007199254740993, which a double cannot hold.
  if (const std::string* bcd = v.bcd_digits()) {
    Currency currency;
    if (vx::try_text_to_currency(ascii_to_utf16(*bcd), u'.', currency)) return currency.Scaled;
    throw EVariantOverflowError("Overflow while converting variant of type (" + VarTypeAsText(v.type_) +
                                ") into type (Currency)");
  }
  double real = 0;
  switch (v.type_) {
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
    case varError:
    case varBoolean: {
      int64_t integer = v.to_int64();
      // The largest amount that can be multiplied without overflow is 922337203685477. Checked
      // before the multiplication; larger numbers leave the switch and reach the overflow error
      // below.
      constexpr int64_t limit = std::numeric_limits<int64_t>::max() / kCurrencyScale;
      if (integer > limit || integer < -limit) break;
      return integer * kCurrencyScale;
    }
    default:
      // The remaining kinds, among them reals, dates and texts, go through a double. A failed cast
      // is raised again so that it names Currency and not Double.
      try {
        real = v.to_double();
      } catch (const EVariantTypeCastError&) {
        v.cast_error(varCurrency);
      }
      int64_t scaled = 0;
      if (real_to_currency(real, scaled)) return scaled;
      break;
  }
  throw EVariantOverflowError("Overflow while converting variant of type (" + VarTypeAsText(v.type_) +
                              ") into type (Currency)");
}

double Variant::to_date() const {
  const Variant& v = deref();
  if (v.type_ == varDispatch || v.type_ == varUnknown || v.type_ == varNull || v.is_array()) v.cast_error(varDate);
  // A text is read as a date and time by the format settings, not as a number of days.
  if (is_text_code(v.type_)) {
    std::u16string scratch;
    TDateTime date = 0;
    if (!TryStrToDateTime(text_of(v, scratch), date, *DefaultFormatSettings())) v.cast_error(varDate);
    return date;
  }
  try {
    // Other values count as day numbers, so the integer 2 is day 2.
    return v.to_double();
  } catch (const EVariantTypeCastError&) {
    v.cast_error(varDate);
  }
}

Variant Variant::as_type(uint16_t code) const {
  const Variant& v = deref();
  // No conversion is needed, but a reference still comes back as a copy of its target.
  if (code == v.type_) return v;
  switch (code) {
    case varEmpty:
      return Variant();
    case varNull:
      return Null();
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
    case varUInt64: {
      // The limits are those of the target type, so a real that rounds beyond them raises. An
      // integer source is not held to them and is narrowed by the casts below: 70000 as
      // varSmallint gives 4464.
      const auto [lo, hi] = vx::integer_code_range(code);
      const int64_t integer = v.to_integer_in(lo, hi, code);
      switch (code) {
        case varSmallint: return Variant(static_cast<int16_t>(integer));
        case varInteger: return Variant(static_cast<int32_t>(integer));
        case varShortInt: return Variant(static_cast<int8_t>(integer));
        case varByte: return Variant(static_cast<uint8_t>(integer));
        case varWord: return Variant(static_cast<uint16_t>(integer));
        case varLongWord: return Variant(static_cast<uint32_t>(integer));
        case varInt64: return Variant(integer);
        default: return Variant(static_cast<uint64_t>(integer));
      }
    }
    case varSingle:
    case varDouble: {
      double real;
      try {
        real = v.to_double();
      } catch (const EVariantTypeCastError&) {
        // The message then names the type asked for, which may be Single.
        v.cast_error(code);
      }
      return code == varSingle ? Variant(static_cast<float>(real)) : Variant(real);
    }
    case varCurrency:
      return FromCurrencyScaled(v.to_currency_scaled());
    case varDate:
      return FromDate(v.to_date());
    case varBoolean:
      return Variant(v.to_bool());
    case varOleStr:
    case varUStrArg:
    case varUString: {
      std::u16string text;
      try {
        text = v.to_string();
      } catch (const EVariantTypeCastError&) {
        v.cast_error(code);
      }
      return FromText(std::move(text), code);
    }
    case varString:
    case varStrArg:
      return FromAnsiText(v.to_ansi_string(), code);
    default:
      // The BCD code comes from a function call and so cannot be a case label.
      if (code == VarFMTBcd()) {
        if (is_text_code(v.type_)) {
          std::u16string scratch;
          // Text is taken over digit by digit, so more digits survive than a double could hold.
          return FromBcd(text_of(v, scratch));
        }
        double real;
        try {
          real = v.to_double();
        } catch (const EVariantTypeCastError&) {
          v.cast_error(code);
        }
        return FromBcd(real);
      }
      v.cast_error(code);
  }
}

bool operator==(const Variant& a, const Variant& b) noexcept {
  using ArrayPtr = std::shared_ptr<const Variant::Array>;
  // Arrays held in arrays are compared from a work list: any depth of
  // nesting without native recursion per level.
  std::vector<std::pair<const Variant*, const Variant*>> pending;
  const Variant* x = &a;
  const Variant* y = &b;
  for (;;) {
    // The type codes must match exactly: the integer 1 and the real 1.0 are different. This test
    // also lets the code below read the payload of the second variant in the form found in the
    // first.
    if (x->type_ != y->type_) return false;
    if (auto* array = x->value_.get_if<ArrayPtr>()) {
      const ArrayPtr& other = y->value_.get<ArrayPtr>();
      const Variant::Array& p = **array;
      const Variant::Array& q = *other;
      // The shapes are compared first, so the loop can use one index for both item lists.
      if (p.low_bound != q.low_bound || p.bounds != q.bounds || p.items.size() != q.items.size()) return false;
      for (size_t i = 0; i < p.items.size(); ++i) {
        const Variant& u = p.items[i];
        const Variant& v = q.items[i];
        // Nested arrays are put off to the list; all other items are decided at once, so a
        // difference among them ends the comparison before any nested array is opened.
        if (u.value_.get_if<ArrayPtr>() && u.type_ == v.type_) pending.emplace_back(&u, &v);
        else if (u.type_ != v.type_ || !(u.bytes() ? *u.bytes() == *v.bytes() : u.value_.same_as(v.value_)))
          return false;
      }
    } else if (const std::string* bytes = x->bytes()) {
      if (*bytes != *y->bytes()) return false;
    } else if (!x->value_.same_as(y->value_)) {
      return false;
    }
    // An empty list means that no pair is left in which a difference could be found.
    if (pending.empty()) return true;
    std::tie(x, y) = pending.back();
    pending.pop_back();
  }
}

// ---- free functions ------------------------------------------------------

Variant Null() noexcept { return Variant::Null(); }

Variant Unassigned() noexcept { return Variant(); }

uint16_t VarType(const Variant& V) noexcept { return V.VarType(); }

std::string VarTypeAsText(uint16_t code) {
  // The position in this table is the type code, so the order must stay; "$000F" fills the place
  // of code 15, which has no name here.
  static constexpr const char* kNames[] = {
      "Empty", "Null",  "Smallint", "Integer", "Single",   "Double",   "Currency", "Date",
      "OleStr", "Dispatch", "Error", "Boolean", "Variant", "Unknown", "Decimal", "$000F",
      "ShortInt", "Byte", "Word", "Cardinal", "Int64", "UInt64"};
  uint16_t base = code & varTypeMask;
  std::string name;
  if (base < std::size(kNames)) name = kNames[base];
  else if (base == varStrArg) name = "StrArg";
  else if (base == varUStrArg) name = "UStrArg";
  else if (base == varString) name = "String";
  else if (base == varAny) name = "Any";
  else if (base == varUString) name = "UnicodeString";
  else if (base == VarFMTBcd()) name = "FMTBcd";
  else {
    char hex[8];
    // The base is a 16-bit code, so "$", four digits and the terminator fit in the buffer.
    std::snprintf(hex, sizeof hex, "$%04X", static_cast<unsigned>(base));
    name = hex;
  }
  // The prefixes are added from the inside out: a code with both flags reads "ByRef Array
  // Variant".
  if (code & varArray) name = "Array " + name;
  if (code & varByRef) name = "ByRef " + name;
  return name;
}

void PrintTo(const Variant& value, std::ostream* out) {
  *out << VarTypeAsText(value.VarType()) << "(";
  // to_string() raises for values without a text form. An array then prints its size, as in "Array
  // Variant(3 items)", and Null prints empty parentheses.
  try {
    *out << vx::utf16_to_utf8(value.to_string());
  } catch (const Exception&) {
    if (value.is_array()) *out << (value.array_high_bound() - value.array_low_bound() + 1) << " items";
  }
  *out << ")";
}
