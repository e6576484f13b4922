/*
 * Exercises the variant's constructors, conversions, array access, sharing and references against
 * known results, most of them in tables of input and expected output that a loop walks through.
 * Conversions depend on the process-wide default format settings, so a global environment fixes
 * those before the first test runs, and a scoped object swaps in German settings for part of a
 * test and puts the fixed ones back. The loops stream the printed input into their messages, since
 * the line number alone would not tell which row failed. Expected values are compared by the
 * variant's own identity comparison, so a result of the right value under the wrong type code
 * fails too.
 */
#include "platform/variant/variant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/datetime/date_time.h"
#include "platform/sysutils/format_settings.h"
#include "platform/text/text_convert.h"

namespace {

// A UTF-16 string cannot be streamed into a narrow gtest message, so texts pass through here
// before they are compared or printed.
std::string utf8(const std::u16string& text) { return vx::utf16_to_utf8(text); }

// The conversions follow the default format settings; these tests fix them
// to "." and ISO dates, and the locale tests set their own.
TFormatSettings iso_settings() {
  // Starts from the invariant settings, so that results do not depend on the locale of the
  // machine, and overrides just what the expected texts rely on.
  TFormatSettings fs = TFormatSettings::Invariant();
  fs.DateSeparator = u'-';
  // The slash stands for DateSeparator, not for itself: with the "-" set above, day 45356 is
  // written as 2024-03-05.
  fs.ShortDateFormat = u"yyyy/mm/dd";
  fs.LongTimeFormat = u"hh:nn:ss";
  return fs;
}

// gtest calls SetUp once before the first test and TearDown once after the last, so the fixed
// settings cover the whole run of this program.
class IsoSettingsEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { SetDefaultFormatSettings(iso_settings()); }
  void TearDown() override { ResetDefaultFormatSettings(); }
};
// Initialising this constant registers the environment before main runs the tests. gtest takes
// ownership of the object, so it must not be deleted here.
const ::testing::Environment* const iso_environment =
    ::testing::AddGlobalTestEnvironment(new IsoSettingsEnvironment);

// Sets other default format settings for one test.
class ScopedFormatSettings {
 public:
  // The settings are global to the process, so the change also reaches variants made earlier in
  // the test: the separator is looked up at conversion time, not stored in the value.
  explicit ScopedFormatSettings(const TFormatSettings& settings) { SetDefaultFormatSettings(settings); }
  // Goes back to the ISO settings of this program rather than to whatever was set before, so
  // scopes must not be nested: the end of an inner one would also end the outer one's settings. As
  // a destructor it also runs when a failed ASSERT leaves the test early.
  ~ScopedFormatSettings() { SetDefaultFormatSettings(iso_settings()); }
};

// The integer code follows from width and signedness, not from the name of the C++ type. That is
// why both int64_t and long long are listed: they may be different types of the same size, and
// both have to give varInt64.
TEST(Variant, ConstructorsPickTheTypeCodeOfTheValue) {
  struct Case {
    Variant value;
    uint16_t code;
  } cases[] = {
      {Variant(), varEmpty},
      {Null(), varNull},
      {Variant(true), varBoolean},
      {Variant(int8_t{-1}), varShortInt},
      {Variant(uint8_t{1}), varByte},
      {Variant(int16_t{1}), varSmallint},
      {Variant(uint16_t{1}), varWord},
      {Variant(1), varInteger},
      {Variant(1u), varLongWord},
      {Variant(int64_t{1}), varInt64},
      {Variant(1LL), varInt64},
      {Variant(uint64_t{1}), varUInt64},
      {Variant(1.5f), varSingle},
      {Variant(1.5), varDouble},
      {Variant(u"x"), varUString},
      {Variant("x"), varString},
      {Variant::FromCurrency(1.5), varCurrency},
      {Variant::FromDate(1.5), varDate},
      {Variant::FromText(u"x", varOleStr), varOleStr},
      {Variant::FromAnsiText("x", varStrArg), varStrArg},
      {Variant::FromBytes("ab"), varArray | varByte},
      {Variant::FromArray({1, 2}), varArray | varVariant},
  };
  for (const auto& c : cases) EXPECT_EQ(VarType(c.value), c.code) << ::testing::PrintToString(c.value);
}

// Rounding looks at ties as well as direction: 2.5 goes to 2 and 3.5 to 4, while -1.5001 lies past
// the tie and goes to -2. Texts are tried as an integer first, which admits blanks and the "$"
// hexadecimal form, and then as a real, so "1e3" gives 1000.
TEST(Variant, ToIntegerRoundsHalfToEvenAndReadsTexts) {
  struct Case {
    Variant value;
    int32_t expected;
  } cases[] = {
      {Variant(2.5), 2},
      {Variant(3.5), 4},
      {Variant(-2.5), -2},
      {Variant(2.4999), 2},
      {Variant(1.5f), 2},
      {Variant::FromDate(45356.5), 45356},
      {Variant::FromCurrencyScaled(25000), 2},   // 2.5
      {Variant::FromCurrencyScaled(35000), 4},   // 3.5
      {Variant::FromCurrencyScaled(-15001), -2},  // -1.5001
      {Variant(u" 12 "), 12},
      {Variant(u"-7"), -7},
      {Variant(u"$1F"), 31},
      {Variant(u"2.5"), 2},
      {Variant(u"1e3"), 1000},
      {Variant("42"), 42},
      {Variant(true), -1},
      {Variant(false), 0},
      {Variant(), 0},
      {Variant(0xFFFFFFFFu), -1},              // narrowing keeps the low bits
      {Variant(int64_t{0x100000005}), 5},
  };
  for (const auto& c : cases) {
    // An exception from one row is turned into a failure naming that row, so the remaining rows
    // still run.
    try {
      EXPECT_EQ(c.value.to_int32(), c.expected) << ::testing::PrintToString(c.value);
    } catch (const Exception& e) {
      ADD_FAILURE() << ::testing::PrintToString(c.value) << ": " << e.what();
    }
  }
  // Shows that integer texts do not pass through a double: the nearest double to this number is
  // 2^63, which is out of range and would raise.
  EXPECT_EQ(Variant(u"9223372036854775807").to_int64(), std::numeric_limits<int64_t>::max());
  // The range is checked after rounding. This value exceeds the maximum but rounds down to it,
  // whereas 2147483647.5 in the next test is a tie that goes to the even 2147483648 and raises.
  EXPECT_EQ(Variant(2147483647.4).to_int32(), 2147483647);
  // This is -(2^63 - 1024), the double next to -2^63 on the side of zero, so it converts exactly
  // close to the lower limit.
  EXPECT_EQ(Variant(-9223372036854774784.0).to_int64(), -9223372036854774784);
}

// A rounded value outside the target's range raises instead of wrapping.
TEST(Variant, RoundingConversionsCheckTheTargetsRange) {
  // The second row's literal cannot be held by a double and becomes 2^63, one more than the
  // largest int64_t, so a check that compares against the maximum converted to double with
  // "greater than" would let it through. NaN fails ordinary range comparisons and needs to be
  // caught as well.
  struct Case {
    Variant value;
    uint16_t target;  // varInteger: to_int32; varInt64: to_int64; others: as_type
    std::string message;
  } cases[] = {
      {Variant(1e300), varInt64, "Overflow while converting variant of type (Double) into type (Int64)"},
      {Variant(9223372036854775807.0), varInt64, "Overflow while converting variant of type (Double) into type (Int64)"},
      {Variant(std::nan("")), varInt64, "Overflow while converting variant of type (Double) into type (Int64)"},
      {Variant(u"9.3e18"), varInt64, "Overflow while converting variant of type (UnicodeString) into type (Int64)"},
      {Variant(3e9), varInteger, "Overflow while converting variant of type (Double) into type (Integer)"},
      {Variant(2147483647.5), varInteger, "Overflow while converting variant of type (Double) into type (Integer)"},
      {Variant::FromDate(-3e9), varInteger, "Overflow while converting variant of type (Date) into type (Integer)"},
      {Variant::FromCurrencyScaled(int64_t{30000000000000}), varInteger,
       "Overflow while converting variant of type (Currency) into type (Integer)"},
      {Variant::FromBcd(u"10000000000"), varInteger, "Overflow while converting variant of type (FMTBcd) into type (Integer)"},
      {Variant(300.0), varByte, "Overflow while converting variant of type (Double) into type (Byte)"},
      {Variant(-1.0), varWord, "Overflow while converting variant of type (Double) into type (Word)"},
  };
  for (const auto& c : cases) {
    try {
      if (c.target == varInteger) c.value.to_int32();
      else if (c.target == varInt64) c.value.to_int64();
      else c.value.as_type(c.target);
      // Reached when the conversion returned a value. An exception of another class is not caught
      // below and fails the test as a whole.
      ADD_FAILURE() << "no error for " << ::testing::PrintToString(c.value) << " -> " << c.target;
    } catch (const EVariantOverflowError& e) {
      EXPECT_EQ(e.what(), c.message) << ::testing::PrintToString(c.value);
    }
  }
  // Integers still narrow by keeping their low bits.
  EXPECT_EQ(Variant(300).as_type(varByte), Variant(uint8_t{44}));
  // 0x100000005 is 2^32 + 5, so dropping the upper 32 bits leaves 5. A real of the same size would
  // raise instead, because the range check applies to rounded values.
  EXPECT_EQ(Variant(int64_t{0x100000005}).to_int32(), 5);
}

// The message names the source and target kinds, so both are part of the contract. A text too
// large for a double, such as "1e400", counts as a text that is no number and gives the cast
// error, not the overflow error.
TEST(Variant, FailingConversionsRaiseWithTheLibrarysMessage) {
  // Serves just as an address. The variant does not own the object, so a local variable will do as
  // long as it outlives the table.
  int object = 0;
  struct Case {
    Variant value;
    uint16_t target;
    std::string message;
  } cases[] = {
      {Variant("abc"), varDouble, "Could not convert variant of type (String) into type (Double)"},
      {Variant(u"abc"), varInteger, "Could not convert variant of type (UnicodeString) into type (Integer)"},
      {Variant(u"1,5"), varDouble, "Could not convert variant of type (UnicodeString) into type (Double)"},
      {Variant(u"1e400"), varDouble, "Could not convert variant of type (UnicodeString) into type (Double)"},
      {Variant(u"maybe"), varBoolean, "Could not convert variant of type (UnicodeString) into type (Boolean)"},
      {Null(), varInteger, "Could not convert variant of type (Null) into type (Integer)"},
      {Null(), varUString, "Could not convert variant of type (Null) into type (UnicodeString)"},
      {Variant::FromObject(&object), varUString, "Could not convert variant of type (Unknown) into type (UnicodeString)"},
      {Variant::FromObject(&object, varDispatch), varDouble, "Could not convert variant of type (Dispatch) into type (Double)"},
      {Variant::FromBytes("ab"), varInteger, "Could not convert variant of type (Array Byte) into type (Integer)"},
      {Variant::FromArray({1}), varString, "Could not convert variant of type (Array Variant) into type (String)"},
      {Variant::FromDate(1e9), varUString, "Could not convert variant of type (Date) into type (UnicodeString)"},
  };
  for (const auto& c : cases) {
    try {
      c.value.as_type(c.target);
      ADD_FAILURE() << "no error for " << ::testing::PrintToString(c.value) << " -> " << c.target;
    } catch (const EVariantTypeCastError& e) {
      EXPECT_EQ(e.what(), c.message);
    }
  }
  EXPECT_THROW(Variant(u"x").to_currency_scaled(), EVariantTypeCastError);
  // Currency is a 64-bit integer scaled by 10000, which limits values to about 9.22E14 either way.
  EXPECT_THROW(Variant::FromCurrency(1e20), EVariantOverflowError);
  EXPECT_THROW(Variant(1e20).to_currency_scaled(), EVariantOverflowError);
  // 2^62 fits in 64 bits as it stands; it is the multiplication by 10000 that overflows and has to
  // be detected.
  EXPECT_THROW(Variant(int64_t{1} << 62).to_currency_scaled(), EVariantOverflowError);
}

// The rows sit on both sides of the switch to scientific form: 123456789012345 has decimal
// exponent 14 and stays plain, 1e15 does not; 0.0001 has exponent -4 and stays plain, 0.00001 does
// not. The Single 0.1 must be shortened as a float, since its payload is widened to double and
// would otherwise show about 17 digits. In a negative date the fraction still counts forward:
// -1.25 is the day before 30 December 1899, at 06:00.
TEST(Variant, ToStringWritesNumbersInTheirShortestForm) {
  struct Case {
    Variant value;
    std::u16string expected;
  } cases[] = {
      {Variant(0.1), u"0.1"},
      {Variant(1.0 / 3), u"0.3333333333333333"},
      {Variant(100.0), u"100"},
      {Variant(-0.0), u"0"},
      {Variant(123456789012345.0), u"123456789012345"},
      {Variant(1e15), u"1E15"},
      {Variant(1.5e20), u"1.5E20"},
      {Variant(0.0001), u"0.0001"},
      {Variant(0.00001), u"1E-5"},
      {Variant(-2.5e-7), u"-2.5E-7"},
      {Variant(0.1f), u"0.1"},
      {Variant(std::nan("")), u"NAN"},
      {Variant(-HUGE_VAL), u"-INF"},
      {Variant::FromCurrency(-2.5), u"-2.5"},
      {Variant::FromCurrencyScaled(12345), u"1.2345"},
      {Variant::FromCurrencyScaled(std::numeric_limits<int64_t>::min()), u"-922337203685477.5808"},
      {Variant(std::numeric_limits<int64_t>::min()), u"-9223372036854775808"},
      {Variant(std::numeric_limits<uint64_t>::max()), u"18446744073709551615"},
      {Variant(true), u"True"},
      {Variant(), u""},
      {Variant::FromDate(45356.0), u"2024-03-05"},
      {Variant::FromDate(45356.5), u"2024-03-05 12:00:00"},
      {Variant::FromDate(0.75), u"1899-12-30 18:00:00"},
      {Variant::FromDate(-1.25), u"1899-12-29 06:00:00"},
      {Variant::FromDate(-693593.0), u"0001-01-01"},
      {Variant("\xE4"), u"\u00E4"},
  };
  for (const auto& c : cases) {
    try {
      EXPECT_EQ(utf8(c.value.to_string()), utf8(c.expected)) << ::testing::PrintToString(c.value);
    } catch (const Exception& e) {
      ADD_FAILURE() << ::testing::PrintToString(c.value) << ": " << e.what();
    }
  }
  // The euro sign becomes the single byte 80, as in Windows-1252, and U+00E4 becomes E4: two
  // bytes, where UTF-8 would take five.
  EXPECT_EQ(Variant(u"\u00E4\u20AC").to_ansi_string(), "\xE4\x80");
}

TEST(Variant, RealsReadBackFromTheirText) {
  // Includes the smallest positive double, 5e-324, and 0.30000000000000004, which needs 17
  // significant digits: a text cut to 15 or 16 digits would read back as a different number.
  for (double value : {0.1, -1.0 / 3, 1e300, 5e-324, 123456.789, 1e-5, 2.5e15, 0.30000000000000004}) {
    Variant text(Variant(value).to_string());
    // Exact equality is meant here; a tolerance would hide a lost last digit.
    EXPECT_EQ(text.to_double(), value) << utf8(text.to_string());
  }
  // Underflow is not an error: a text too small for a double reads as zero, unlike "1e400", which
  // raises.
  EXPECT_EQ(Variant(u"1e-400").to_double(), 0.0);
  EXPECT_EQ(Variant(u".5").to_double(), 0.5);
  EXPECT_EQ(Variant(u"5.").to_double(), 5.0);
}

// 0.5 is true although it would round to 0 as an integer, so truth has to be tested on the value
// itself and not by way of an integer conversion. The same goes for the smallest currency step,
// 0.0001.
TEST(Variant, ToBoolAcceptsNumbersAndTrueFalseWords) {
  struct Case {
    Variant value;
    bool expected;
  } cases[] = {
      {Variant(u"TRUE"), true}, {Variant(u"false"), false}, {Variant(u"0"), false},
      {Variant(u"0.5"), true},  {Variant(0.5), true},        {Variant(0), false},
      {Variant(), false},       {Variant::FromCurrencyScaled(1), true},
  };
  for (const auto& c : cases) EXPECT_EQ(c.value.to_bool(), c.expected) << ::testing::PrintToString(c.value);
}

// The two currency reals are exact in binary, so scaling them gives true ties: 312.5 goes down to
// 312 and 937.5 up to 938. Compare 3.7 and 300 to varByte: the real is rounded to 4, the integer
// 300 (hex 12C) keeps its low byte, 2C or 44. Conversion to varNull or varEmpty drops the value
// without an error.
TEST(Variant, AsTypeConvertsToTheRequestedKind) {
  struct Case {
    Variant value;
    uint16_t code;
    Variant expected;
  } cases[] = {
      {Variant(u"42"), varInteger, Variant(42)},
      {Variant(3.7), varByte, Variant(uint8_t{4})},
      {Variant(300), varByte, Variant(uint8_t{44})},
      {Variant(-1), varWord, Variant(uint16_t{0xFFFF})},
      {Variant(7), varDouble, Variant(7.0)},
      {Variant(u"2.5"), varCurrency, Variant::FromCurrencyScaled(25000)},
      {Variant(0.03125), varCurrency, Variant::FromCurrencyScaled(312)},  // 312.5: ties to even
      {Variant(0.09375), varCurrency, Variant::FromCurrencyScaled(938)},
      {Variant(2), varDate, Variant::FromDate(2.0)},
      {Variant(1), varBoolean, Variant(true)},
      {Variant(1.5), varUString, Variant(u"1.5")},
      {Variant(u"\u00E4"), varString, Variant("\xE4")},
      {Variant(1.5), varOleStr, Variant::FromText(u"1.5", varOleStr)},
      {Variant(5), varNull, Null()},
      {Variant(5), varEmpty, Variant()},
  };
  for (const auto& c : cases) {
    try {
      EXPECT_EQ(c.value.as_type(c.code), c.expected) << ::testing::PrintToString(c.value) << " -> " << c.code;
    } catch (const Exception& e) {
      ADD_FAILURE() << ::testing::PrintToString(c.value) << " -> " << c.code << ": " << e.what();
    }
  }
}

TEST(Variant, ReferencesAreFollowedAndSeeChangesOfTheTarget) {
  Variant target(u"12");
  Variant ref = Variant::Ref(target);
  Variant ref_of_ref = Variant::Ref(ref);
  EXPECT_EQ(VarType(ref), varByRef | varUString);
  EXPECT_EQ(ref_of_ref.to_int32(), 12);
  // Assignment replaces the contents of the same object, so its address stays valid and both
  // references see the new value and kind.
  target = Variant(2.5);
  // The type word comes from the end of the chain, so a reference to a reference reports varDouble
  // rather than a reference to something else.
  EXPECT_EQ(VarType(ref_of_ref), varByRef | varDouble);
  Variant array = Variant::FromArrayBounds(std::vector<std::pair<int32_t, int32_t>>{{0, 2}});
  // 24588 is hex 600C: varByRef 4000, varArray 2000 and varVariant 000C.
  EXPECT_EQ(VarType(Variant::Ref(array)), 24588);
  EXPECT_EQ(ref_of_ref.to_string(), u"2.5");
  EXPECT_EQ(ref_of_ref.as_type(varInteger), Variant(2));
  // The chain is followed to its end: the result is the target itself, not the intermediate
  // reference and not a copy.
  EXPECT_EQ(&ref_of_ref.deref(), &target);
}

TEST(Variant, CopiesShareArraysAndCompareByContent) {
  Variant array = Variant::FromArray({Variant(1), Variant(u"two"), Null()}, 1);
  Variant copy = array;
  // Equal element addresses prove that the copy shares the storage; comparing contents could not
  // tell sharing from duplication.
  EXPECT_EQ(copy.array_items().data(), array.array_items().data());
  EXPECT_EQ(copy.array_low_bound(), 1);
  EXPECT_EQ(copy.array_high_bound(), 3);
  EXPECT_EQ(Variant::FromArray({Variant(1), Variant(u"two"), Null()}, 1), array);
  // The low bound is part of an array's identity, so the same elements starting at 0 make a
  // different array.
  EXPECT_FALSE(Variant::FromArray({Variant(1), Variant(u"two"), Null()}, 0) == array);
  EXPECT_FALSE(Variant::FromArray({Variant(1), Variant(u"two")}, 1) == array);

  // The length is given explicitly because a string built from the literal alone would end at the
  // embedded zero byte.
  Variant bytes = Variant::FromBytes(std::string("a\0b", 3));
  ASSERT_NE(bytes.bytes(), nullptr);
  EXPECT_EQ(*bytes.bytes(), std::string("a\0b", 3));
  EXPECT_EQ(bytes.array_high_bound(), 2);
  EXPECT_EQ(bytes, Variant::FromBytes(std::string("a\0b", 3)));

  Variant moved = std::move(array);
  EXPECT_EQ(moved.array_items().size(), 3u);
  EXPECT_FALSE(Variant(1) == Variant(int64_t{1}));  // same value, other kind
}

// A list built as L := [Item, L] nests one array per item: comparing,
// replacing and releasing it take no native stack per level.
TEST(Variant, ArraysNestedDeepCompareAndGoWithoutRecursion) {
  // Deep enough that one native call per level, in comparison or in release, could be expected to
  // exhaust an ordinary thread stack.
  constexpr int kDepth = 200000;
  // The parameter ends up in the outermost array, which is built last, while the innermost array
  // is {1, Empty}. With a depth of 3 and 9 as the argument the result would be {9, {2, {1,
  // Empty}}}.
  auto build = [](int last) {
    Variant list;
    // Copying the list into the new array just shares its handle, so a step costs the same at any
    // depth, and replacing the old handle frees nothing because the new array holds it.
    for (int i = 1; i <= kDepth; ++i) list = Variant::FromArray({Variant(i == kDepth ? last : i), list});
    return list;
  };
  // Three separate builds share no storage, so a and b can be found equal only by going through
  // the levels, and c differs from them in its first item.
  Variant a = build(kDepth), b = build(kDepth), c = build(-1);
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a == c);
  // Innermost elements that differ in kind, or hold NaN, make the lists differ.
  Variant nan_a = Variant::FromArray({Variant(std::nan("")), a});
  // Both sides are the same object with the same storage, and still differ because NaN does not
  // equal itself. Comparison therefore cannot treat shared storage as proof of equality.
  EXPECT_FALSE(nan_a == nan_a);
  EXPECT_FALSE(Variant::FromArray({Variant(int64_t{1}), b}) == Variant::FromArray({Variant(1), b}));

  // An element outlives the list it is taken from, also when it replaces it.
  Variant inner = a.array_items()[1];
  // Drops the outermost array while the second level is still held by the variant taken from it,
  // so release must stop at the first array with another holder. The first item there is the one
  // added a step earlier, hence kDepth - 1.
  a = Variant();
  EXPECT_EQ(inner.array_items()[0], Variant(kDepth - 1));
  // The source lies inside the array that this assignment releases, so the new handle has to be
  // secured before the old one is let go; otherwise it would be read from freed memory.
  b = b.array_items()[1];
  EXPECT_EQ(b.array_items()[0], Variant(kDepth - 1));
  EXPECT_TRUE(inner == b);
  // The old chain of c has no other holder, so all 200000 levels are released within this move.
  c = std::move(inner);  // the old c goes
  b = c;                 // the old b goes while c keeps the same chain
  EXPECT_EQ(b.array_items()[0], Variant(kDepth - 1));
}

TEST(Variant, ArraysOfSeveralDimensionsKeepTheirBounds) {
  // Two rows of three columns, with a negative low bound in the second dimension so that offsets
  // cannot be confused with indexes.
  const std::pair<int32_t, int32_t> bounds[] = {{1, 2}, {-1, 1}};
  Variant array = Variant::FromArrayBounds(bounds);
  EXPECT_EQ(array.VarType(), varArray | varVariant);
  EXPECT_EQ(array.array_dim_count(), 2);
  EXPECT_EQ(array.array_bounds(1), std::make_pair(1, 2));
  EXPECT_EQ(array.array_bounds(2), std::make_pair(-1, 1));
  // A dimension the array does not have gives the empty range 0 to -1 instead of an error.
  EXPECT_EQ(array.array_bounds(3), std::make_pair(0, -1));
  EXPECT_EQ(array.array_items().size(), 6u);

  Variant copy = array;
  const int32_t at[] = {2, -1};
  // The storage is shared with the copy at this point, so the write must first give this variant
  // its own elements.
  array.array_element_mut(at) = Variant(7);
  EXPECT_EQ(array.array_element(at), Variant(7));
  EXPECT_TRUE(copy.array_element(at).is_empty());  // the copy's storage is not written
  // With three columns, index (2, -1) lies at (2 - 1) * 3 + (-1 + 1) = 3.
  EXPECT_EQ(array.array_items()[3], Variant(7));   // the last index varies fastest
  EXPECT_FALSE(array == copy);

  // The first index is above its high bound of 2, which is a bad index; a wrong number of indexes
  // is reported as an invalid operation instead.
  const int32_t outside[] = {3, 0};
  const int32_t one[] = {1};
  EXPECT_THROW(array.array_element(outside), EVariantBadIndexError);
  EXPECT_THROW(array.array_element(one), EVariantInvalidOpError);
  EXPECT_THROW(Variant(1).array_element(one), EVariantInvalidOpError);
  // A one-dimensional array: one index against its low bound.
  const Variant list = Variant::FromArray({Variant(1), Variant(2)}, 5);
  // With low bound 5, index 6 is offset 1, the second element.
  const int32_t six[] = {6};
  EXPECT_EQ(list.array_dim_count(), 1);
  EXPECT_EQ(list.array_element(six), Variant(2));
  EXPECT_EQ(list.array_bounds(1), std::make_pair(5, 6));
}

// The in-place reads of one and two dimensions find the element the
// general read finds, and nothing where it raises.
TEST(Variant, InPlaceElementsAreTheGeneralReadsElements) {
  const std::pair<int32_t, int32_t> bounds[] = {{-1, 1}, {2, 5}};
  Variant matrix = Variant::FromArrayBounds(bounds);
  for (int32_t i = -1; i <= 1; ++i)
    for (int32_t j = 2; j <= 5; ++j) {
      const int32_t at[] = {i, j};
      // The formula gives a different value for each of the 12 elements, so a wrong offset would
      // show in the contents.
      matrix.array_element_mut(at) = Variant(i * 10 + j);
    }
  // Runs one index past the bounds on both sides in both dimensions: 30 pairs, of which 12 are
  // inside.
  for (int32_t i = -2; i <= 2; ++i)
    for (int32_t j = 1; j <= 6; ++j) {
      const int32_t at[] = {i, j};
      const Variant* in_place = matrix.matrix_element(i, j);
      if (i < -1 || i > 1 || j < 2 || j > 5) {
        EXPECT_EQ(in_place, nullptr) << i << ", " << j;
        EXPECT_THROW(matrix.array_element(at), EVariantBadIndexError);
      } else {
        // Compares addresses, so the fast read has to reach the very same element, not one of
        // equal value.
        EXPECT_EQ(in_place, &matrix.array_element(at)) << i << ", " << j;
      }
    }
  // Arrays of other dimensions and other values have no such element.
  const Variant list = Variant::FromArray({Variant(1), Variant(2)}, 5);
  EXPECT_EQ(list.matrix_element(5, 5), nullptr);
  EXPECT_EQ(Variant(1).matrix_element(0, 0), nullptr);
  // The one-dimensional read refuses the matrix even though 0 would be a valid offset into its
  // elements.
  EXPECT_EQ(matrix.vector_element(0), nullptr);

  // The writable form copies storage a copy shares first.
  Variant copy = matrix;
  // (1, 5) is the last element, at offset (1 + 1) * 4 + (5 - 2) = 11. Because the storage is
  // shared, the pointer returned has to lead into the new storage made for this variant, not into
  // the old one.
  Variant* place = matrix.matrix_element_mut(1, 5);
  ASSERT_NE(place, nullptr);
  *place = Variant(u"x");
  EXPECT_EQ(*matrix.matrix_element(1, 5), Variant(u"x"));
  EXPECT_EQ(*copy.matrix_element(1, 5), Variant(15));
  // The bounds are checked first, so an index outside them gives nullptr and copies nothing.
  EXPECT_EQ(matrix.matrix_element_mut(2, 5), nullptr);
}

TEST(Variant, NumbersUseTheDecimalSeparatorOfTheFormatSettings) {
  // Stays in force until the end of the test; its destructor restores the ISO settings for the
  // tests that follow.
  ScopedFormatSettings german(TFormatSettings::FromLocaleName(u"de-DE"));
  EXPECT_EQ(Variant(1.5).to_string(), u"1,5");
  EXPECT_EQ(Variant(1e20).to_string(), u"1E20");
  EXPECT_EQ(Variant::FromCurrencyScaled(25000).to_string(), u"2,5");
  EXPECT_EQ(Variant(u"1,5").to_double(), 1.5);
  EXPECT_EQ(Variant(u"2,5").to_int32(), 2);
  // The point is no fallback for the separator in force: under a decimal comma the text is
  // rejected rather than read as 1.5 or 15.
  EXPECT_THROW(Variant(u"1.5").to_double(), EVariantTypeCastError);
  EXPECT_EQ(Variant(u"-0,25").as_type(varCurrency), Variant::FromCurrencyScaled(-2500));
}

TEST(Variant, DatesConvertThroughTheDateFormatsOfTheSettings) {
  EXPECT_EQ(Variant(u"2024-03-05 12:30:15").to_date(), EncodeDateTime(2024, 3, 5, 12, 30, 15, 0));
  // A number held as text is not taken as a count of days; that reading is kept for numeric kinds,
  // as in the conversion of 2 to varDate above.
  EXPECT_THROW(Variant(u"45356").to_date(), EVariantTypeCastError);
  // Has the right form but names a day that does not exist, even though 2024 is a leap year.
  EXPECT_THROW(Variant(u"2024-02-30").to_date(), EVariantTypeCastError);

  ScopedFormatSettings german(TFormatSettings::FromLocaleName(u"de-DE"));
  EXPECT_EQ(Variant::FromDate(EncodeDateTime(2024, 3, 5, 12, 30, 0, 0)).to_string(), u"05.03.2024 12:30:00");
  EXPECT_EQ(Variant(u"05.03.2024").as_type(varDate), Variant::FromDate(EncodeDate(2024, 3, 5)));
  // What the variant writes, it reads back.
  Variant noon = Variant::FromDate(EncodeDateTime(1999, 12, 31, 23, 59, 58, 0));
  // Equality is exact because the time has zero milliseconds; the written form goes down to whole
  // seconds, so a finer fraction would be lost on the way.
  EXPECT_EQ(Variant(noon.to_string()).to_date(), noon.to_date());
}

TEST(Variant, BcdNumbersKeepTheirDecimalDigits) {
  const uint16_t bcd = VarFMTBcd();
  // The code is assigned at run time, so tests compare with the function's result and expect just
  // that it lies above the fixed codes.
  EXPECT_GT(bcd, varUString);
  EXPECT_EQ(bcd, VarFMTBcd());
  EXPECT_EQ(VarTypeAsText(bcd), "FMTBcd");
  struct Case {
    Variant value;
    std::string digits;
  } cases[] = {
      {Variant::FromBcd(0.0), "0"},
      {Variant::FromBcd(-0.0), "0"},
      {Variant::FromBcd(0.1), "0.1"},
      {Variant::FromBcd(-2.5), "-2.5"},
      {Variant::FromBcd(1e20), "100000000000000000000"},
      {Variant::FromBcd(u" -007.2500 "), "-7.25"},
      {Variant::FromBcd(u"+.5"), "0.5"},
      {Variant::FromBcd(u"123456789012345678901234567890.123456789"), "123456789012345678901234567890.123456789"},
      {Variant(u"12.50").as_type(bcd), "12.5"},
      {Variant(3).as_type(bcd), "3"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(VarType(c.value), bcd);
    // An ASSERT, since the next line dereferences the pointer and must not run when it is null.
    ASSERT_NE(c.value.bcd_digits(), nullptr);
    EXPECT_EQ(*c.value.bcd_digits(), c.digits);
  }
  Variant value = Variant::FromBcd(u"2.5");
  EXPECT_EQ(value.to_int32(), 2);
  EXPECT_EQ(value.to_double(), 2.5);
  EXPECT_TRUE(value.to_bool());
  EXPECT_FALSE(Variant::FromBcd(0.0).to_bool());
  EXPECT_EQ(value.to_string(), u"2.5");
  EXPECT_EQ(value.as_type(varCurrency), Variant::FromCurrencyScaled(25000));
  // 0.00005 times 10000 is 0.5, a tie between 0 and 1 that goes to the even 0.
  EXPECT_EQ(Variant::FromBcd(u"0.00005").to_currency_scaled(), 0);  // ties to even
  EXPECT_EQ(Variant::FromBcd(u"2.5"), value);

  // Exponents are refused here although the plain text conversions accept them, so "1e5" is a
  // valid real but no BCD text.
  EXPECT_THROW(Variant::FromBcd(u"1e5"), EVariantTypeCastError);
  EXPECT_THROW(Variant::FromBcd(u""), EVariantTypeCastError);
  EXPECT_THROW(Variant::FromBcd(u"1.2.3"), EVariantTypeCastError);
  // One digit more than the 64 allowed. A real as large as 1e300 fails in the same way, as its
  // exact decimal form has 301 digits.
  EXPECT_THROW(Variant::FromBcd(std::u16string(65, u'9')), EVariantOverflowError);
  EXPECT_THROW(Variant::FromBcd(1e300), EVariantOverflowError);
  EXPECT_THROW(Variant::FromBcd(std::nan("")), EVariantOverflowError);

  ScopedFormatSettings german(TFormatSettings::FromLocaleName(u"de-DE"));
  // The value was made under the point and is now written with a comma: the digits are stored with
  // "." whatever the settings, and the separator is put in on output. Reading "1,25" does the
  // reverse.
  EXPECT_EQ(value.to_string(), u"2,5");
  EXPECT_EQ(*Variant::FromBcd(u"1,25").bcd_digits(), "1.25");
}

TEST(VarTypeAsText, NamesFlagsAndUnknownCodes) {
  EXPECT_EQ(VarTypeAsText(varByRef | varVariant), "ByRef Variant");
  EXPECT_EQ(VarTypeAsText(varArray | varByte), "Array Byte");
  // Codes without a name are shown as four hexadecimal digits with the leading zero kept.
  EXPECT_EQ(VarTypeAsText(0x0123), "$0123");
}

}  // namespace
