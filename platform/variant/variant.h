// The class library's variant: a tagged value, a 16-bit type code plus a
// value of that kind, with the library's standard conversions between kinds.
// Used by the shared records, the tagged-value helpers and the script layer.
// A Variant is a value: copies share only immutable array storage, so
// distinct Variants may be used on distinct threads freely.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <ostream>
#include <span>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/rtl/exception.h"

// The code of the BCD number kind (FMTBcd). Like every kind the library adds
// beyond the fixed codes, it is assigned when the kind is first used (once,
// thread-safely) and stays the same for the life of the process.
uint16_t VarFMTBcd();

// Type codes. The low twelve bits are the base type; varArray and varByRef
// are flags on top of it.
inline constexpr uint16_t varEmpty = 0x0000;
inline constexpr uint16_t varNull = 0x0001;
inline constexpr uint16_t varSmallint = 0x0002;
inline constexpr uint16_t varInteger = 0x0003;
inline constexpr uint16_t varSingle = 0x0004;
inline constexpr uint16_t varDouble = 0x0005;
inline constexpr uint16_t varCurrency = 0x0006;
inline constexpr uint16_t varDate = 0x0007;
inline constexpr uint16_t varOleStr = 0x0008;
inline constexpr uint16_t varDispatch = 0x0009;
inline constexpr uint16_t varError = 0x000A;
inline constexpr uint16_t varBoolean = 0x000B;
inline constexpr uint16_t varVariant = 0x000C;
inline constexpr uint16_t varUnknown = 0x000D;
inline constexpr uint16_t varShortInt = 0x0010;
inline constexpr uint16_t varByte = 0x0011;
inline constexpr uint16_t varWord = 0x0012;
inline constexpr uint16_t varLongWord = 0x0013;
inline constexpr uint16_t varInt64 = 0x0014;
inline constexpr uint16_t varUInt64 = 0x0015;
inline constexpr uint16_t varStrArg = 0x0048;
inline constexpr uint16_t varUStrArg = 0x004A;
inline constexpr uint16_t varString = 0x0100;
inline constexpr uint16_t varAny = 0x0101;
inline constexpr uint16_t varUString = 0x0102;
inline constexpr uint16_t varTypeMask = 0x0FFF;
inline constexpr uint16_t varArray = 0x2000;
inline constexpr uint16_t varByRef = 0x4000;

namespace vx {

// The integer kinds up to 64 bits, signed and unsigned, that the system's
// conversions treat as whole numbers: Smallint, Integer, ShortInt, Byte,
// Word, LongWord and Int64 (not UInt64, Boolean or Error).
constexpr bool is_integer_var_code(uint16_t code) {
  return code == varSmallint || code == varInteger || code == varShortInt || code == varByte ||
         code == varWord || code == varLongWord || code == varInt64;
}

// The position (from 1) of T among Kinds; 0 when it is none of them.
template <class T, class... Kinds>
constexpr uint8_t variant_kind_index() {
  uint8_t position = 0, found = 0;
  ((++position, found = (found == 0 && std::is_same_v<T, Kinds>) ? position : found), ...);
  return found;
}

}  // namespace vx

// Base class of the variant errors.
class EVariantError : public Exception {
 public:
  using Exception::Exception;
};

// "Could not convert variant of type (String) into type (Double)".
class EVariantTypeCastError : public EVariantError {
 public:
  using EVariantError::EVariantError;
};

// "Overflow while converting variant of type (Double) into type (Currency)".
class EVariantOverflowError : public EVariantError {
 public:
  using EVariantError::EVariantError;
};

// An operation the operands' kinds do not support ("invalid variant operation").
class EVariantInvalidOpError : public EVariantError {
 public:
  using EVariantError::EVariantError;
};

// An array index outside the array's bounds ("variant array index out of bounds").
class EVariantBadIndexError : public EVariantError {
 public:
  using EVariantError::EVariantError;
};

// An array that cannot be made or resized, a negative element count among
// them ("Error creating variant or safe array").
class EVariantArrayCreateError : public EVariantError {
 public:
  using EVariantError::EVariantError;
};

class Variant {
 public:
  // Unassigned (varEmpty).
  Variant() noexcept = default;

  Variant(bool value) noexcept : type_(varBoolean), value_(static_cast<int64_t>(value)) {}
  // Integers take the type code of their width and signedness: int8_t
  // varShortInt, uint8_t varByte, int16_t varSmallint, uint16_t varWord,
  // int32_t varInteger, uint32_t varLongWord, int64_t varInt64, uint64_t
  // varUInt64. Character types are not integers here.
  template <class T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char> &&
             !std::is_same_v<T, char8_t> && !std::is_same_v<T, char16_t> &&
             !std::is_same_v<T, char32_t> && !std::is_same_v<T, wchar_t>)
  Variant(T value) noexcept : type_(integer_code<T>()) {
    if constexpr (std::is_same_v<T, unsigned long> || std::is_same_v<T, unsigned long long>)
      value_ = static_cast<uint64_t>(value);
    else
      value_ = static_cast<int64_t>(value);
  }
  Variant(float value) noexcept : type_(varSingle), value_(static_cast<double>(value)) {}
  Variant(double value) noexcept : type_(varDouble), value_(value) {}
  // UTF-16 text: varUString.
  Variant(std::u16string value) noexcept : type_(varUString), value_(std::move(value)) {}
  Variant(const char16_t* value) : Variant(std::u16string(value)) {}
  // 8-bit text in the ANSI code page: varString.
  Variant(std::string value) noexcept : type_(varString), value_(std::move(value)) {}
  Variant(const char* value) : Variant(std::string(value)) {}

  static Variant Null() noexcept;
  static Variant Unassigned() noexcept { return Variant(); }
  // Currency from its scaled form (value * 10000).
  static Variant FromCurrencyScaled(int64_t scaled) noexcept;
  // Currency from a real, rounded to four decimals (ties to even); raises
  // EVariantOverflowError outside the currency range.
  static Variant FromCurrency(double value);
  // A date-time: days since 30 December 1899, the fraction the time of day.
  static Variant FromDate(double value) noexcept;
  static Variant FromError(int32_t code) noexcept;
  // UTF-16 text under one of the UTF-16 codes (varOleStr, varUStrArg,
  // varUString); any other code raises EVariantTypeCastError.
  static Variant FromText(std::u16string value, uint16_t code);
  // 8-bit text under varString or varStrArg; any other code raises.
  static Variant FromAnsiText(std::string value, uint16_t code);
  // An object reference (varDispatch or varUnknown); the variant does not
  // own or keep the object alive.
  static Variant FromObject(void* object, uint16_t code = varUnknown);
  // A byte array (varArray | varByte), low bound 0.
  static Variant FromBytes(std::string bytes);
  // A one-dimensional array of variants (varArray | varVariant).
  static Variant FromArray(std::vector<Variant> items, int32_t low_bound = 0);
  // An object kept alive by the variant: copies share the handle (varDispatch
  // or varUnknown). object() gives its address.
  static Variant FromHandle(std::shared_ptr<void> handle, uint16_t code = varDispatch);
  // An array of variants of one or more dimensions, each given as its
  // (low, high) bounds; elements are stored with the last index varying
  // fastest, all Empty.
  static Variant FromArrayBounds(std::span<const std::pair<int32_t, int32_t>> bounds);
  // A reference to another variant. Its type word is the target's with
  // varByRef set (varByRef | varArray | varVariant for a reference to an
  // array of variants), read when asked, so it follows later writes to the
  // target. The target must outlive the reference; conversions follow it.
  static Variant Ref(Variant& target) noexcept;
  // A BCD number (VarFMTBcd()): an exact decimal of at most 64 digits. From a
  // real (its shortest exact decimal form) or from a text (optional sign,
  // digits with at most one decimal separator of the default format
  // settings, blanks around it). Raises EVariantOverflowError for more
  // digits or a real that is not finite, EVariantTypeCastError for a text
  // that is no such number.
  static Variant FromBcd(double value);
  static Variant FromBcd(const std::u16string& value);

  [[gnu::always_inline]] uint16_t VarType() const noexcept { return (type_ & varByRef) ? ref_type() : type_; }
  bool is_empty() const noexcept { return type_ == varEmpty; }
  bool is_null() const noexcept { return type_ == varNull; }
  bool is_array() const noexcept { return (type_ & varArray) != 0; }
  [[gnu::always_inline]] bool is_ref() const noexcept { return (type_ & varByRef) != 0; }

  // Follows references to the variant they end at.
  [[gnu::always_inline]] const Variant& deref() const noexcept { return (type_ & varByRef) ? deref_chain() : *this; }
  // The variant a reference ends at, writable; this variant itself when it
  // is no reference.
  [[gnu::always_inline]] Variant& deref_target() noexcept { return const_cast<Variant&>(deref()); }

  // The accessors evaluators use on every step are always inlined: in large
  // translation units the compiler's growth limits would otherwise leave
  // them as calls.
  // Fast access for evaluators: the whole-number payload of the integer
  // kinds (and Booleans, 0 or 1), the real payload of Single, Double and
  // Date; nullptr for other kinds.
  [[gnu::always_inline]] const int64_t* int_payload() const noexcept { return value_.get_if<int64_t>(); }
  [[gnu::always_inline]] const double* real_payload() const noexcept { return value_.get_if<double>(); }
  // The integer of a variant that is itself a varInteger or varInt64 (no
  // reference to one): those codes always hold a whole-number payload, so
  // evaluators test the code once and read the payload without a second test.
  [[gnu::always_inline]] bool is_plain_int() const noexcept { return type_ == varInteger || type_ == varInt64; }
  [[gnu::always_inline]] int64_t plain_int() const noexcept { return value_.int_word(); }
  // Replaces the integer of a variant that is_plain_int() by `value` under
  // `code` (varInteger or varInt64): its payload is a whole number already.
  [[gnu::always_inline]] void replace_plain_int(uint16_t code, int64_t value) noexcept {
    type_ = code;
    value_.set_int_word(value);
  }
  // Stores an integer of the given integer code without reallocating.
  [[gnu::always_inline]] void set_integer(uint16_t code, int64_t value) noexcept {
    type_ = code;
    value_.set_int(value);
  }
  // The UTF-16 or 8-bit text held, writable in place (texts are held by
  // value, so appending to them is linear); nullptr for other kinds.
  std::u16string* mutable_text() noexcept { return value_.get_if<std::u16string>(); }
  std::string* mutable_ansi_text() noexcept { return value_.get_if<std::string>(); }
  // The handle of an object made by FromHandle; nullptr otherwise.
  const std::shared_ptr<void>* handle() const noexcept { return value_.get_if<std::shared_ptr<void>>(); }

  // Raw access; each returns nullptr (empty span) when the kind differs.
  const std::u16string* text() const noexcept { return value_.get_if<std::u16string>(); }
  const std::string* ansi_text() const noexcept { return value_.get_if<std::string>(); }
  void* object() const noexcept;
  // Elements of a variant array (low bound first) or the bytes of a byte
  // array (as one std::string).
  std::span<const Variant> array_items() const noexcept;
  const std::string* bytes() const noexcept;
  int32_t array_low_bound() const noexcept;
  int32_t array_high_bound() const noexcept;  // low bound - 1 when empty
  // Dimensions of an array (1 for byte arrays and FromArray) and the bounds
  // of dimension `dim` (1-based); (0, -1) for a dimension it does not have.
  int32_t array_dim_count() const noexcept;
  std::pair<int32_t, int32_t> array_bounds(int32_t dim) const noexcept;
  // The element at `indexes` (one per dimension) of a variant array; raises
  // EVariantBadIndexError outside the bounds, EVariantInvalidOpError for a
  // variant that is no variant array or the wrong count of indexes.
  const Variant& array_element(std::span<const int32_t> indexes) const;
  // The same, writable: storage shared with other copies is copied first.
  Variant& array_element_mut(std::span<const int32_t> indexes);
  // All elements, writable (shared storage is copied first); empty for a
  // variant that is no variant array.
  std::span<Variant> array_items_mut();
  // The element at `index` of a variant array of one dimension, in place;
  // nullptr for any other variant or an index outside the bounds (where
  // array_element raises).
  const Variant* vector_element(int32_t index) const noexcept;
  // The same, writable: storage shared with other copies is copied first.
  Variant* vector_element_mut(int32_t index);
  // The element at (`row`, `column`) of a variant array of two dimensions,
  // in place; nullptr for any other variant or indexes outside the bounds.
  const Variant* matrix_element(int32_t row, int32_t column) const noexcept;
  // The same, writable: storage shared with other copies is copied first.
  Variant* matrix_element_mut(int32_t row, int32_t column);
  // The scaled currency value (value * 10000) of a varCurrency.
  int64_t currency_scaled() const noexcept;
  // The decimal digits of a BCD number ("-12.5", "." as the separator);
  // nullptr for any other kind.
  const std::string* bcd_digits() const noexcept;

  // The standard conversions. Each raises EVariantTypeCastError when the
  // kind has no such form (null, objects, arrays, texts that are no number)
  // and follows references first.
  // Texts are read, and numbers and dates written, with the decimal
  // separator and the date formats of DefaultFormatSettings().
  //  - to integers: reals, dates, currency and BCD numbers round to the
  //    nearest integer, ties to even; integers narrow by keeping their low bits; true is -1;
  //    texts are read as an integer, else as a real and rounded; empty is 0.
  //    A rounded value outside the target's range (32 or 64 bits; NaN
  //    too) raises EVariantOverflowError "Overflow while converting variant
  //    of type (Double) into type (Integer)".
  int32_t to_int32() const;
  int64_t to_int64() const;
  // The same for an integer kind of the range [lo, hi] (`target` names it
  // in messages): rounded values outside it raise; integers come as they
  // are, for the caller to narrow.
  int64_t to_integer_in(int64_t lo, int64_t hi, uint16_t target) const;
  //  - to double: true is -1, currency is scaled down, dates as they are.
  double to_double() const;
  //  - to bool: numbers are true when not 0; texts "True"/"False" (any case)
  //    or a number; empty is false.
  bool to_bool() const;
  //  - to text: empty gives ""; integers in decimal; reals in the shortest
  //    form that reads back to the same value; currency with up to four
  //    decimals; BCD numbers with all their digits; Booleans "True"/"False";
  //    dates by DateTimeToStr (the short date, and the long time when the
  //    time is not 00:00:00).
  std::u16string to_string() const;
  //  - the same as 8-bit text in the ANSI code page (varString as it is).
  std::string to_ansi_string() const;
  //  - to currency (scaled by 10000); EVariantOverflowError out of range.
  int64_t to_currency_scaled() const;
  //  - to a date-time: numbers as days; texts by StrToDateTime.
  double to_date() const;

  // The value converted to the kind of `code` (a base code of the table
  // above, varEmpty and varNull included, or VarFMTBcd()); raises as the
  // conversions do.
  Variant as_type(uint16_t code) const;

  // The type code of the integer type T (int32_t: varInteger, ...).
  template <class T>
  static constexpr uint16_t integer_code() {
    if constexpr (std::is_signed_v<T>) {
      if constexpr (sizeof(T) == 1) return varShortInt;
      else if constexpr (sizeof(T) == 2) return varSmallint;
      else if constexpr (sizeof(T) == 4) return varInteger;
      else return varInt64;
    } else {
      if constexpr (sizeof(T) == 1) return varByte;
      else if constexpr (sizeof(T) == 2) return varWord;
      else if constexpr (sizeof(T) == 4) return varLongWord;
      else return varUInt64;
    }
  }

  // Identity: same type code and same value (arrays element by element,
  // references by target, objects by address). Not the library's loose
  // comparison between kinds.
  friend bool operator==(const Variant& a, const Variant& b) noexcept;

 private:
  struct Array {
    int32_t low_bound = 0;
    std::vector<Variant> items;
    // Bounds of every dimension for arrays of more than one; empty otherwise.
    std::vector<std::pair<int32_t, int32_t>> bounds;
  };
  size_t element_offset(const Array& array, std::span<const int32_t> indexes) const;
  // Canonical decimal text: no leading zeros, no trailing decimal zeros, "0"
  // for zero.
  struct Bcd {
    std::string digits;
    friend bool operator==(const Bcd&, const Bcd&) = default;
  };
  // The payload: empty, or one value of the kinds below, tagged by its
  // position in that list. The plain kinds (numbers and pointers) are copied,
  // moved and dropped inline; texts, handles, arrays and BCD numbers, which
  // own memory, go through the out-of-line members in variant.cpp. Copy and
  // move behave as std::variant's would (a moved-from text is an empty text
  // of the same kind).
  class Storage {
   public:
    // The tag of kind T: 1 for int64_t ... 11 for Bcd; 0 for no kind.
    template <class T>
    static constexpr uint8_t index_of =
        vx::variant_kind_index<T, int64_t, uint64_t, double, void*, const Variant*, std::u16string, std::string,
                               std::shared_ptr<void>, std::shared_ptr<const Array>,
                               std::shared_ptr<const std::string>, Bcd>();
    // Kinds from this position on own memory.
    static constexpr uint8_t kFirstOwning = 6;

    // User-provided, so that a const object holding a Variant may be
    // default-initialised (the members' initialisers still apply).
    Storage() noexcept {}
    template <class T>
      requires(index_of<std::remove_cvref_t<T>> != 0)
    Storage(T&& value) noexcept(std::is_nothrow_constructible_v<std::remove_cvref_t<T>, T&&>) {
      using U = std::remove_cvref_t<T>;
      ::new (static_cast<void*>(raw_.bytes)) U(std::forward<T>(value));
      index_ = index_of<U>;
    }
    Storage(const Storage& other) {
      if (other.index_ < kFirstOwning) copy_plain(other);
      else copy_owning(other);
    }
    Storage(Storage&& other) noexcept {
      if (other.index_ < kFirstOwning) copy_plain(other);
      else move_owning(other);
    }
    Storage& operator=(const Storage& other) {
      if (index_ < kFirstOwning && other.index_ < kFirstOwning) copy_plain(other);
      else if (this != &other) assign_owning(other);
      return *this;
    }
    Storage& operator=(Storage&& other) noexcept {
      if (index_ < kFirstOwning && other.index_ < kFirstOwning) copy_plain(other);
      else if (this != &other) move_assign_owning(other);
      return *this;
    }
    ~Storage() {
      if (index_ >= kFirstOwning) destroy_owning();
    }

    template <class T>
    [[gnu::always_inline]] T* get_if() noexcept {
      return index_ == index_of<T> ? std::launder(reinterpret_cast<T*>(raw_.bytes)) : nullptr;
    }
    template <class T>
    [[gnu::always_inline]] const T* get_if() const noexcept {
      return index_ == index_of<T> ? std::launder(reinterpret_cast<const T*>(raw_.bytes)) : nullptr;
    }
    // The value of a kind known to be held; raises std::bad_variant_access otherwise.
    template <class T>
    const T& get() const {
      if (index_ != index_of<T>) throw std::bad_variant_access();
      return *get_if<T>();
    }
    // The payload word read as a whole number, whatever the kind.
    [[gnu::always_inline]] int64_t int_word() const noexcept {
      int64_t word;
      std::memcpy(&word, raw_.bytes, sizeof word);
      return word;
    }
    // The payload word of a whole-number kind replaced.
    [[gnu::always_inline]] void set_int_word(int64_t value) noexcept { std::memcpy(raw_.bytes, &value, sizeof value); }
    // Holds `value` from now on, without allocating.
    [[gnu::always_inline]] void set_int(int64_t value) noexcept {
      if (index_ >= kFirstOwning) destroy_owning();
      ::new (static_cast<void*>(raw_.bytes)) int64_t(value);
      index_ = index_of<int64_t>;
    }
    // Same kind and equal value; NaN differs from itself.
    bool same_as(const Storage& other) const noexcept;

   private:
    // Through a local word, so that copying a value onto itself is no
    // overlapping memcpy.
    void copy_plain(const Storage& other) noexcept {
      uint64_t word;
      std::memcpy(&word, other.raw_.bytes, sizeof word);
      std::memcpy(raw_.bytes, &word, sizeof word);
      index_ = other.index_;
    }
    void copy_owning(const Storage& other);
    void move_owning(Storage& other) noexcept;
    void assign_owning(const Storage& other);
    void move_assign_owning(Storage& other) noexcept;
    void destroy_owning() noexcept;
    // Releases `array` (left empty). The last holder of an array takes the
    // arrays nested in it apart from a work list, so a chain of arrays in
    // arrays of any depth is released without native recursion per level.
    static void release_array(std::shared_ptr<const Array>& array) noexcept;
    template <class F>
    static void with_owning_kind(uint8_t index, F&& f);

    union Raw {
      uint64_t word = 0;  // an empty value starts as zeros
      alignas(std::u16string) unsigned char bytes[sizeof(std::u16string)];
    } raw_;
    uint8_t index_ = 0;
  };

  const Variant& deref_chain() const noexcept;
  uint16_t ref_type() const noexcept;
  Variant(uint16_t type, Storage value) noexcept : type_(type), value_(std::move(value)) {}
  [[noreturn]] void cast_error(uint16_t target) const;

  uint16_t type_ = varEmpty;
  Storage value_;
};

Variant Null() noexcept;
Variant Unassigned() noexcept;
uint16_t VarType(const Variant& V) noexcept;
// The library's type name of a code for messages: "Integer", "String",
// "UnicodeString", "Array Byte", ...; "$XXXX" for unknown codes.
std::string VarTypeAsText(uint16_t code);

[[gnu::always_inline]] inline const Variant* Variant::vector_element(int32_t index) const noexcept {
  auto* array = value_.get_if<std::shared_ptr<const Array>>();
  if (!array || !(*array)->bounds.empty()) return nullptr;
  const Array& a = **array;
  auto offset = static_cast<uint64_t>(static_cast<int64_t>(index) - a.low_bound);  // below the bound: wraps above
  return offset < a.items.size() ? &a.items[offset] : nullptr;
}

[[gnu::always_inline]] inline Variant* Variant::vector_element_mut(int32_t index) {
  const Variant* item = vector_element(index);
  if (!item) return nullptr;
  const auto& array = *value_.get_if<std::shared_ptr<const Array>>();
  auto offset = static_cast<size_t>(item - array->items.data());
  if (array.use_count() > 1) return &array_items_mut()[offset];
  return const_cast<Variant*>(item);  // unshared storage made by this class
}

[[gnu::always_inline]] inline const Variant* Variant::matrix_element(int32_t row, int32_t column) const noexcept {
  auto* array = value_.get_if<std::shared_ptr<const Array>>();
  if (!array || (*array)->bounds.size() != 2) return nullptr;
  const Array& a = **array;
  const auto [row_low, row_high] = a.bounds[0];
  const auto [column_low, column_high] = a.bounds[1];
  if (row < row_low || row > row_high || column < column_low || column > column_high) return nullptr;
  const auto columns = static_cast<size_t>(static_cast<int64_t>(column_high) - column_low + 1);
  return &a.items[static_cast<size_t>(static_cast<int64_t>(row) - row_low) * columns +
                  static_cast<size_t>(static_cast<int64_t>(column) - column_low)];
}

[[gnu::always_inline]] inline Variant* Variant::matrix_element_mut(int32_t row, int32_t column) {
  const Variant* item = matrix_element(row, column);
  if (!item) return nullptr;
  const auto& array = *value_.get_if<std::shared_ptr<const Array>>();
  auto offset = static_cast<size_t>(item - array->items.data());
  if (array.use_count() > 1) return &array_items_mut()[offset];
  return const_cast<Variant*>(item);  // unshared storage made by this class
}

// Shown by test failures.
void PrintTo(const Variant& value, std::ostream* out);

namespace vx {

// The decimal separator of numbers written and read by the variant
// conversions: that of DefaultFormatSettings().
char16_t variant_decimal_separator() noexcept;

// Round to the nearest integer, ties to the even neighbour; NaN and values
// outside the 64-bit range give INT64_MIN (the masked FPU's result, for
// the callers that model it).
int64_t round_half_even(double value) noexcept;

// The same within [lo, hi], the range of the integer kind `target`: NaN and
// values outside raise EVariantOverflowError "Overflow while converting
// variant of type (<source>) into type (<target>)".
int64_t round_half_even_in(double value, int64_t lo, int64_t hi, uint16_t source, uint16_t target);

// The range of the integer kind `code` as far as 64 signed bits reach
// (varUInt64: 0 to INT64_MAX); the 64-bit range for any other code.
std::pair<int64_t, int64_t> integer_code_range(uint16_t code) noexcept;

// The shortest text that reads back to `value` ("0.1", "1E20", "-2.5E-7"):
// plain digits for decimal exponents -4 to 14, else scientific with "E";
// "NAN", "INF", "-INF" for the special values.
std::u16string shortest_real_text(double value, bool single_precision);

}  // namespace vx
