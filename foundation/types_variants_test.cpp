/*
 * Checks the TvxTypes conversions between variants and type names, numbers, display texts, JSON
 * texts and BSON values, plus a few format and type-code functions beside them. Most tests are
 * tables: each row holds an input and its expected result, and a loop feeds the rows to the method
 * under test. The conversions read the default format settings, which are shared state, so both
 * fixtures install invariant settings before a test and reset them afterwards. Tests on dates run
 * once per time zone, with the zone held by the fixture.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "foundation/vx_date_time.h"
#include "foundation/vx_types.h"
#include "platform/datetime/scoped_time_zone.h"
#include "platform/sysutils/format_settings.h"
#include "platform/text/text_convert.h"
#include "testing/utf16_test_util.h"

namespace {

using vx::test::u8;

// English settings; the tests that need other ones set them.
class TaggedValues : public ::testing::Test {
 protected:
  // Some tests install German settings in their body. Setting the default here and resetting it in
  // TearDown, which gtest also runs after a failed assertion, keeps those settings from reaching
  // the next test.
  void SetUp() override { SetDefaultFormatSettings(TFormatSettings::Invariant()); }
  void TearDown() override { ResetDefaultFormatSettings(); }
};

// The date conversions under a time zone east of UTC and under UTC: none of
// them may shift the value.
class TaggedDates : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    zone_ = std::make_unique<vx::ScopedTimeZone>(GetParam());
    SetDefaultFormatSettings(TFormatSettings::Invariant());
  }
  // Undoes SetUp in reverse order: the settings go first, then the zone, which ends here and not
  // only when gtest destroys the fixture.
  void TearDown() override {
    ResetDefaultFormatSettings();
    zone_.reset();
  }
  // Held by pointer because the zone can be built only in SetUp, from the test parameter, and must
  // last for the whole test body.
  std::unique_ptr<vx::ScopedTimeZone> zone_;
};
// Berlin is one hour ahead of UTC on the March dates used below and two hours ahead on the July
// date, so a conversion that went through local time would show up as a shift. Under UTC alone
// such a shift would be zero and stay hidden.
INSTANTIATE_TEST_SUITE_P(Zones, TaggedDates, ::testing::Values("Europe/Berlin", "UTC"));

// The two directions are not fully symmetric: code 13 has no name and gives "UNKNOWN", yet the
// name "UNKNOWN" reads as 13.
TEST_F(TaggedValues, TypeNamesAndCodes) {
  EXPECT_EQ(TvxTypes::GetVarTypeStr(258), u"UCS4STR");
  EXPECT_EQ(TvxTypes::GetVarTypeStr(8), u"UCS2STR");
  EXPECT_EQ(TvxTypes::GetVarTypeStr(4095), u"TYPEMASK");
  // 0x2008 and 0x400C are the plain codes 8 and 12 with the array or by-reference flag added. The
  // lookup takes the whole number, so a flagged code does not fall back to the name of its base
  // type.
  for (uint16_t unnamed : {uint16_t{13}, uint16_t{21}, uint16_t{0x2008}, uint16_t{0x400C}, uint16_t{999}})
    EXPECT_EQ(TvxTypes::GetVarTypeStr(unnamed), u"UNKNOWN") << unnamed;
  // The second argument, 99, is the result for a name that is not known, including the empty one.
  // Case and surrounding white space do not matter, and several names may share a code: "real" and
  // "float" both give 5.
  struct Case {
    std::u16string name;
    uint16_t expected;
  } cases[] = {
      {u" real ", 5}, {u"float", 5}, {u"Bool", 11}, {u"time", 7}, {u"UNKNOWN", 13}, {u"\tint64\n", 20},
      {u"byref", 16384}, {u"TEXT", 99}, {u"", 99}, {u"INTEGER", 99},
  };
  for (const Case& c : cases) EXPECT_EQ(TvxTypes::GetVarTypeFromStr(c.name, 99), c.expected) << u8(c.name);
  EXPECT_EQ(TvxTypes::GetVarTypeFromStr(u" real ", 0), 5);
  // Every name reads back to its code.
  for (uint16_t code : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 16, 17, 18, 19, 20, 72, 74, 256, 257, 258})
    EXPECT_EQ(TvxTypes::GetVarTypeFromStr(TvxTypes::GetVarTypeStr(code), 999), code);

  EXPECT_EQ(TvxTypes::GetVarTypeFromFieldDataType(vxFDT_Date), 7);
  EXPECT_EQ(TvxTypes::GetVarTypeFromFieldDataType(vxFDT_Currency), 6);
  // A numeric field maps to the text code 8, not to a floating-point code as one might expect.
  EXPECT_EQ(TvxTypes::GetVarTypeFromFieldDataType(vxFDT_Numeric), 8);
  // An array's type is the array flag combined with its element type.
  EXPECT_EQ(TvxTypes::GetVarType(Variant::FromBytes("ab")), varArray | varByte);
}

// A reference to a text matches none of the kind tests, because they compare the variant's own
// type code and do not follow the reference. VarIsType, at the end, does follow it.
TEST_F(TaggedValues, KindTestsLookAtTheFullCode) {
  Variant text(u"x");
  Variant ref = Variant::Ref(text);
  struct Case {
    const char* name;
    Variant value;
    // Numeric covers the integer kinds only. Math adds floats, currency and dates, but not
    // booleans. Initial is true for both Null and an unassigned variant, but not for an empty text
    // or an empty array.
    bool is_string, is_numeric, is_math, is_float, is_date, is_boolean, is_array, is_initial;
  } cases[] = {
      {"int", Variant(0), false, true, true, false, false, false, false, false},
      {"uint64", Variant(uint64_t{1}), false, true, true, false, false, false, false, false},
      {"double", Variant(1.5), false, false, true, true, false, false, false, false},
      {"currency", Variant::FromCurrencyScaled(1), false, false, true, true, false, false, false, false},
      {"date", Variant::FromDate(1), false, false, true, false, true, false, false, false},
      {"bool", Variant(false), false, false, false, false, false, true, false, false},
      {"empty text", Variant(u""), true, false, false, false, false, false, false, false},
      {"ansi", Variant(""), true, false, false, false, false, false, false, false},
      {"olestr", Variant::FromText(u"", varOleStr), true, false, false, false, false, false, false, false},
      {"reference", ref, false, false, false, false, false, false, false, false},
      {"bytes", Variant::FromBytes("a"), false, false, false, false, false, false, true, false},
      {"empty array", Variant::FromArray({}), false, false, false, false, false, false, true, false},
      {"null", Null(), false, false, false, false, false, false, false, true},
      {"empty", Variant(), false, false, false, false, false, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TvxTypes::IsStringVariant(c.value), c.is_string);
    EXPECT_EQ(TvxTypes::IsNumericVariant(c.value), c.is_numeric);
    EXPECT_EQ(TvxTypes::IsMathVariant(c.value), c.is_math);
    EXPECT_EQ(TvxTypes::IsFloatVariant(c.value), c.is_float);
    EXPECT_EQ(TvxTypes::IsDateVariant(c.value), c.is_date);
    EXPECT_EQ(TvxTypes::IsBooleanVariant(c.value), c.is_boolean);
    EXPECT_EQ(TvxTypes::IsArrayVariant(c.value), c.is_array);
    EXPECT_EQ(TvxTypes::VarIsInitial(c.value), c.is_initial);
  }
  // The test by code is stricter than the test by variant: IsMathVariant accepts a date in the
  // table above, while IsMathVarType rejects the date code 7.
  EXPECT_FALSE(TvxTypes::IsMathVarType(7));
  EXPECT_TRUE(TvxTypes::IsMathVarType(6));
  EXPECT_TRUE(TvxTypes::IsMathVarType(21));
  EXPECT_FALSE(TvxTypes::IsMathVarType(varArray | varInteger));

  // VarIsType goes through both references to the text, so varUString matches and the reference
  // type itself does not. An empty list of types matches nothing.
  Variant ref_of_ref = Variant::Ref(ref);
  EXPECT_TRUE(TvxTypes::VarIsType(ref_of_ref, {3, varUString}));
  EXPECT_FALSE(TvxTypes::VarIsType(ref_of_ref, {varByRef | varVariant}));
  EXPECT_FALSE(TvxTypes::VarIsType(Variant(1), {}));
}

// Lenient reading means that the longest leading number counts and the rest is ignored: "12abc"
// gives 12, and "abc" gives 0 without an error. It does not extend to a text stored under
// varUStrArg, which raises at the end of this test.
TEST_F(TaggedValues, IntegerConversionsRoundAndReadTextsLeniently) {
  int object = 0;
  struct Case {
    Variant value;
    // Fractions round to the nearest integer, ties to the even one: 2.5 gives 2, but -3.5 gives
    // -4. An int64 source is not range-checked like a float: 0x100000005 comes out as 5, its low
    // 32 bits, while the real column keeps the full 4294967301.
    int32_t integer;
    double real;
  } cases[] = {
      {Variant(u"1,5"), 2, 1.5},
      {Variant(u"2,5"), 2, 2.5},  // ties to even
      {Variant(u"12abc"), 12, 12},
      {Variant(u"abc"), 0, 0},
      {Variant(u"true"), 0, 0},
      {Variant(u"  -3.5e1x"), -35, -35},
      {Variant(u"1,5,7"), 2, 1.5},       // only the first comma counts
      {Variant(u"1.5,2"), 2, 1.5},       // "1.5.2": the number stops at the second point
      {Variant(u"7e"), 7, 7},
      {Variant(u".5"), 0, 0.5},
      {Variant(u"\t5"), 0, 0},           // only blanks are skipped
      {Variant("3,75"), 4, 3.75},
      {Variant(true), 1, 1},
      {Variant(false), 0, 0},
      {Null(), 0, 0},
      {Variant(), 0, 0},
      {Variant(2.5), 2, 2.5},
      {Variant(-3.5), -4, -3.5},
      {Variant::FromCurrencyScaled(35000), 4, 3.5},
      {Variant::FromDate(45356.5), 45356, 45356.5},
      {Variant(uint8_t{200}), 200, 200},
      {Variant(int64_t{0x100000005}), 5, 4294967301.0},
      {Variant::FromObject(&object), 0, 0},
      {Variant::FromObject(&object, varDispatch), 0, 0},
      {Variant::FromError(7), 7, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.value));
    // An unexpected exception is caught per row, so it fails that row only and the remaining rows
    // still run.
    try {
      EXPECT_EQ(TvxTypes::VarToInteger(c.value), c.integer);
      // Exact comparison works because each expected value in the table has an exact binary
      // representation.
      EXPECT_EQ(TvxTypes::VarToFloat(c.value), c.real);
    } catch (const Exception& e) {
      ADD_FAILURE() << e.what();
    }
  }
  EXPECT_EQ(TvxTypes::VarToInt64(Variant(int64_t{0x100000005})), 0x100000005);
  EXPECT_EQ(TvxTypes::VarToInt64(Variant(uint32_t{0xFFFFFFFF})), -1);  // through a 32-bit integer
  EXPECT_EQ(TvxTypes::VarToInt64(Variant(u"123456789012")), 123456789012);
  // A text beyond the range of a double becomes infinity here, while the same text raises an
  // overflow in VarToInteger below.
  EXPECT_EQ(TvxTypes::VarToFloat(Variant(u"1e999")), HUGE_VAL);

  // A rounded value outside the integer's range raises instead of wrapping.
  struct Overflow {
    Variant value;
    // Picks the target: VarToInt64 when true, VarToInteger when false. The expected message names
    // both the source and the target type.
    bool to_int64;
    std::string message;
  } overflows[] = {
      {Variant(u"9223372036854775807"), true, "Overflow while converting variant of type (UnicodeString) into type (Int64)"},
      {Variant(1e300), true, "Overflow while converting variant of type (Double) into type (Int64)"},
      {Variant(u"1e999"), false, "Overflow while converting variant of type (UnicodeString) into type (Integer)"},
      {Variant(3e9), false, "Overflow while converting variant of type (Double) into type (Integer)"},
      {Variant::FromDate(-2147483649.0), false, "Overflow while converting variant of type (Date) into type (Integer)"},
  };
  for (const Overflow& c : overflows) {
    try {
      if (c.to_int64) TvxTypes::VarToInt64(c.value);
      else TvxTypes::VarToInteger(c.value);
      // Reached only when the conversion returned normally. An exception of another type passes
      // the handler below and fails the whole test.
      ADD_FAILURE() << "no error for " << ::testing::PrintToString(c.value);
    } catch (const EVariantOverflowError& e) {
      EXPECT_EQ(e.what(), c.message);
    }
  }
  // This is 2^63 - 1024, the largest double below 2^63, so it still fits. The text
  // 9223372036854775807 in the table above raises because the nearest double is 2^63 itself, one
  // past the int64 maximum.
  EXPECT_EQ(TvxTypes::VarToInt64(Variant(u"9223372036854774784")), 9223372036854774784);

  // What the variant cannot convert still raises.
  EXPECT_THROW(TvxTypes::VarToInteger(Variant::FromText(u"abc", varUStrArg)), EVariantTypeCastError);
  EXPECT_THROW(TvxTypes::VarToFloat(Variant::FromArray({1})), EVariantTypeCastError);
}

TEST_F(TaggedValues, BooleansObjectsAndArrays) {
  struct Case {
    Variant value;
    // The results agree with VarToInteger followed by a comparison with zero: "true" reads as 0
    // and is false, 0.5 rounds to 0 and is false, 1.5 rounds to 2 and is true.
    bool expected;
  } cases[] = {
      {Variant(u"true"), false}, {Variant(u"1"), true}, {Variant(0.5), false},
      {Variant(1.5), true},      {Variant(true), true}, {Null(), false},
  };
  for (const Case& c : cases) EXPECT_EQ(TvxTypes::VarToBoolean(c.value), c.expected) << ::testing::PrintToString(c.value);

  TObject object;
  // The variant holds just the address as an int64. It does not own the object or keep it alive,
  // so the object has to outlive each use of the holder.
  Variant holder = TvxTypes::ObjectToVar(&object);
  EXPECT_EQ(holder.VarType(), varInt64);
  EXPECT_EQ(TvxTypes::VarToObject(holder), &object);
  EXPECT_EQ(TvxTypes::VarToIntObject(holder), reinterpret_cast<intptr_t>(&object));

  EXPECT_EQ(TvxTypes::VarArrayAsStringArray(Variant::FromArray({Variant(1), Null(), Variant(u"x"), Variant(true)}, 3)),
            (TWideStringArray{u"1", u"", u"x", u"True"}));
  // Bytes are read as unsigned, so 0xFF becomes "255" and not "-1".
  EXPECT_EQ(TvxTypes::VarArrayAsStringArray(Variant::FromBytes("\x01\xFF")), (TWideStringArray{u"1", u"255"}));
  EXPECT_TRUE(TvxTypes::VarArrayAsStringArray(Variant::FromArray({})).empty());
  // Written out with try and catch because the message matters here, not only the fact that a text
  // is refused.
  try {
    TvxTypes::VarArrayAsStringArray(Variant(u"a"));
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "invalid array dimension");
  }

  Variant target(u"12");
  EXPECT_EQ(TvxTypes::VarToStr(Variant::Ref(target)), u"12");
  EXPECT_EQ(TvxTypes::VarToStr(Null()), u"");
  // VarToStr lets the cast error through, whereas VarToStrExt in the next test turns such an error
  // into an empty text.
  EXPECT_THROW(TvxTypes::VarToStr(Variant::FromObject(&object)), EVariantTypeCastError);
}

// The form of a date depends on its parts. A whole day prints without a time, a pure fraction such
// as 0.5 prints as a time alone, and 0 prints as its day, 1899-12-30. A value too large for a
// date, such as 1e9, gives an empty text.
TEST_P(TaggedDates, FixedTextFormsOfEveryKind) {
  struct Case {
    Variant value;
    std::u16string text;
    // Differs from the plain text only when a value has both a date and a time: then it has "T",
    // milliseconds and "Z". The clock time stays as stored in both zones, and the plain text drops
    // the 250 milliseconds.
    std::u16string json;
  } cases[] = {
      {Variant::FromDate(EncodeDate(2024, 3, 5)), u"2024-03-05", u"2024-03-05"},
      {Variant::FromDate(0.5), u"12:00:00", u"12:00:00"},
      {Variant::FromDate(EncodeDateTime(2024, 3, 5, 12, 30, 0, 0)), u"2024-03-05 12:30:00",
       u"2024-03-05T12:30:00.000Z"},
      {Variant::FromDate(EncodeDateTime(2024, 3, 5, 12, 30, 15, 250)), u"2024-03-05 12:30:15",
       u"2024-03-05T12:30:15.250Z"},
      {Variant::FromDate(0), u"1899-12-30", u"1899-12-30"},
      {Variant::FromDate(EncodeDateTime(1899, 12, 29, 6, 0, 0, 0)), u"1899-12-29 06:00:00",
       u"1899-12-29T06:00:00.000Z"},
      {Variant::FromDate(1e9), u"", u""},
      {Variant(3.0), u"3.00", u"3.00"},
      {Variant::FromCurrency(2.5), u"2.50", u"2.50"},
      {Variant::FromCurrencyScaled(12345), u"1.2345", u"1.2345"},
      {Variant(0.123456789), u"0.1234568", u"0.1234568"},
      {Variant(-12), u"-12", u"-12"},
      {Variant(uint8_t{7}), u"7", u"7"},
      {Variant(std::numeric_limits<uint64_t>::max()), u"18446744073709551615", u"18446744073709551615"},
      {Variant(true), u"True", u"True"},
      {Variant(u"abc"), u"abc", u"abc"},
      {Null(), u"", u""},
      {Variant(), u"", u""},
      {Variant::FromArray({1}), u"", u""},  // no text form: the error gives ""
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.value));
    EXPECT_EQ(u8(TvxTypes::VarToStrExt(c.value)), u8(c.text));
    EXPECT_EQ(u8(TvxTypes::VarToJSONStrExt(c.value)), u8(c.json));
  }

  // Numbers keep "." under a locale with a decimal comma; the time
  // separator is the locale's.
  TFormatSettings dotted = TFormatSettings::FromLocaleName(u"de-DE");
  // With a separator other than ":" the result 12.30.00 shows that the time part follows the
  // settings, while the date keeps its fixed hyphens.
  dotted.TimeSeparator = u'.';
  SetDefaultFormatSettings(dotted);
  EXPECT_EQ(TvxTypes::VarToStrExt(Variant(1.5)), u"1.50");
  EXPECT_EQ(TvxTypes::VarToStrExt(Variant::FromDate(EncodeDateTime(2024, 3, 5, 12, 30, 0, 0))), u"2024-03-05 12.30.00");
  EXPECT_EQ(TvxTypes::VarToStrExt(Variant::FromBcd(u"1,25")), u"1,25");  // BCD: the variant's own text
}

TEST_F(TaggedValues, TextsToRequestedKinds) {
  struct Case {
    std::u16string text;
    // Each kind has its own fallback. For the integer codes, unreadable text gives -1, empty text
    // 0 and an out-of-range number null; for code 5, junk gives 0.0. Codes 0 and 1 turn an empty
    // text into null, and code 21 leaves "7" as text.
    uint16_t code;
    Variant expected;
  } cases[] = {
      {u"42", 3, Variant(int64_t{42})},
      {u"x", 3, Variant(int64_t{-1})},
      {u"3.0", 17, Variant(int64_t{3})},
      {u"", 2, Variant(int64_t{0})},
      {u"", 1, Null()},
      {u"", 0, Null()},
      {u"a", 0, Variant(u"a")},
      {u"1.234,56", 6, Variant(1234.56)},
      {u"junk", 5, Variant(0.0)},
      {u"Ja", 11, Variant(true)},
      {u"nein", 11, Variant(false)},
      {u"abc", 8, Variant(u"abc")},
      {u"7", 21, Variant(u"7")},
      {u"1.0e30", 3, Null()},  // a whole number beyond the 64-bit range: the error gives null
  };
  for (const Case& c : cases)
    EXPECT_EQ(TvxTypes::StrToVarExt(c.text, c.code), c.expected) << u8(c.text) << " " << c.code;

  // The type may be given by name, with or without the "CDT_" prefix and in either case. An
  // unknown name leaves the text unchanged, which is also what happens to " CDT_INT", whose
  // leading blank keeps the prefix from being recognised.
  struct NamedCase {
    std::u16string text;
    std::u16string type;
    Variant expected;
  } named[] = {
      {u"Ja", u"CDT_BOOLEAN", Variant(true)},
      {u"abc", u"NOSUCHTYPE", Variant(u"abc")},
      {u"42", u"int", Variant(int64_t{42})},
      {u"42", u" CDT_INT", Variant(u"42")},  // the prefix only at the very start
      {u"1,5", u"CDT_real", Variant(1.5)},
  };
  for (const NamedCase& c : named)
    EXPECT_EQ(TvxTypes::StrToVarExt(c.text, c.type), c.expected) << u8(c.text) << " " << u8(c.type);
}

// Text that is no date gives 0, which is the day 1899-12-30, and not null. The form
// "#738950#45000000" is a day number, counted with 1 January 0001 as day 1, and the milliseconds
// since midnight: 45000000 / 3600000 = 12.5 hours, so 12:30.
TEST_P(TaggedDates, TextsToDates) {
  struct Case {
    std::u16string text;
    TDateTime expected;
  } cases[] = {
      {u"05.03.2024", EncodeDate(2024, 3, 5)},
      {u"2024-03-05", EncodeDate(2024, 3, 5)},
      {u"2024-03-05 12:30:15", EncodeDateTime(2024, 3, 5, 12, 30, 15, 0)},
      {u"3/5/2024", EncodeDate(2024, 3, 5)},  // the locale's short date
      {u"#738950#45000000", EncodeDateTime(2024, 3, 5, 12, 30, 0, 0)},
      {u"no date", 0},
      {u"5th March", 0},  // an "h", but no time stamp either
  };
  for (const Case& c : cases) {
    Variant value = TvxTypes::StrToVarExt(c.text, varDate);
    EXPECT_EQ(value, Variant::FromDate(c.expected)) << u8(c.text);
  }
  EXPECT_EQ(TvxTypes::StrToVarExt(u"2024-03-05", u"CDT_DATE"), Variant::FromDate(EncodeDate(2024, 3, 5)));
  // Month first, as in the invariant short date: 3/5/2024 is 5 March.
  EXPECT_EQ(TvxTypes::VarToDateTime(Variant(u"3/5/2024")), EncodeDate(2024, 3, 5));
}

TEST_P(TaggedDates, TaggedValuesToBson) {
  const TDateTime when = EncodeDateTime(2024, 3, 5, 12, 30, 15, 250);
  Variant date = Variant::FromDate(when);
  // The second argument picks the form of a date: false gives a BSON date-time, true a string in
  // the JSON form.
  TgoBsonValue as_date = TvxTypes::VarToBsonValue(date, false);
  // ASSERT rather than EXPECT, because the next line reads the value as a date-time and makes no
  // sense for another type.
  ASSERT_TRUE(as_date.IsBsonDateTime());
  // 19787 days and 45015 seconds after 1 January 1970, plus 250 milliseconds. Treating the value
  // as Berlin local time would give 3600000 less.
  EXPECT_EQ(as_date.AsBsonDateTime().MillisecondsSinceEpoch(), 1709641815250);  // taken as UTC
  EXPECT_EQ(TvxTypes::VarToBsonValue(date, true), TgoBsonValue(u"2024-03-05T12:30:15.250Z"));
  EXPECT_EQ(TvxTypes::VarToBsonValueByRef(date, true), TgoBsonValue(u"2024-03-05T12:30:15.250Z"));
  EXPECT_EQ(TvxTypes::VarToBsonValue(Variant::FromDate(EncodeDate(2024, 3, 5)), true), TgoBsonValue(u"2024-03-05"));

  struct Case {
    Variant value;
    // Signed integers and uint32 widen to int64, and currency becomes a double. BSON's plain
    // integers are signed, and a uint64 is passed on as text even when it is as small as 5.
    TgoBsonValue expected;
  } cases[] = {
      {Variant(), TgoBsonValue()},
      {Null(), TgoBsonValue()},
      {Variant(int16_t{-3}), TgoBsonValue(int64_t{-3})},
      {Variant(uint32_t{7}), TgoBsonValue(int64_t{7})},
      {Variant(1.5f), TgoBsonValue(1.5)},
      {Variant::FromCurrencyScaled(25000), TgoBsonValue(2.5)},
      {Variant(true), TgoBsonValue(true)},
      {Variant(u"abc"), TgoBsonValue(u"abc")},
      {Variant(uint64_t{5}), TgoBsonValue(u"5")},
      {Variant::FromArray({1}), TgoBsonValue()},  // no text form: the error gives null
  };
  for (const Case& c : cases)
    EXPECT_EQ(TvxTypes::VarToBsonValue(c.value, false), c.expected) << ::testing::PrintToString(c.value);
}

// Documents and arrays have no variant form here and give null, while a string that should be a
// date but is none gives day 0.
TEST_P(TaggedDates, BsonToTaggedValues) {
  TgoBsonDocument document;
  document.Add(u"a", 1);
  struct Case {
    const char* name;
    TgoBsonValue value;
    // The wanted type matters for the strings: the same "2024-03-05" becomes a date with 7 and
    // stays text with 8. The other rows pass 0 and take their type from the BSON value. A
    // timestamp keeps only its seconds, so the increment 9 is lost.
    uint16_t code;
    Variant expected;
  } cases[] = {
      {"document", TgoBsonValue(document), 0, Null()},
      {"array", TgoBsonValue(TgoBsonArray{1, 2}), 0, Null()},
      {"null", TgoBsonValue(), 0, Null()},
      {"date string", TgoBsonValue(u"2024-03-05"), 7, Variant::FromDate(EncodeDate(2024, 3, 5))},
      {"ISO date-time", TgoBsonValue(u"2024-03-05T12:30:15.250Z"), 7,
       Variant::FromDate(EncodeDateTime(2024, 3, 5, 12, 30, 15, 250))},
      {"no date", TgoBsonValue(u"soon"), 7, Variant::FromDate(0)},
      {"string", TgoBsonValue(u"2024-03-05"), 8, Variant(u"2024-03-05")},
      {"double", TgoBsonValue(2.5), 0, Variant(2.5)},
      {"int32", TgoBsonValue(int32_t{-4}), 0, Variant(int32_t{-4})},
      {"int64", TgoBsonValue(int64_t{1} << 40), 0, Variant(int64_t{1} << 40)},
      {"timestamp", TgoBsonValue(TgoBsonTimestamp(1709641815, 9)), 0, Variant(int32_t{1709641815})},
      {"date-time", TgoBsonValue(TgoBsonDateTime(1709641815250)), 0,
       Variant::FromDate(EncodeDateTime(2024, 3, 5, 12, 30, 15, 250))},
      {"boolean", TgoBsonValue(true), 0, Variant(true)},
      {"binary", TgoBsonValue(TgoBsonBinaryData(std::string("\0\x01", 2))), 0,
       Variant::FromBytes(std::string("\0\x01", 2))},
      {"object id", TgoBsonValue(TgoObjectId::Parse(u"0123456789ABCDEF01234567")), 0,
       Variant(u"0123456789abcdef01234567")},
  };
  for (Case& c : cases) {
    EXPECT_EQ(TvxTypes::BsonValueToVariant(c.value, c.code), c.expected) << c.name;
    EXPECT_EQ(TvxTypes::BsonValueToVariantByRef(c.value, c.code), c.expected) << c.name;
  }
  // A date round-trips through BSON unchanged in either form.
  Variant date = Variant::FromDate(EncodeDateTime(2024, 7, 1, 23, 59, 59, 999));
  // A BSON date-time carries its own type, so code 0 is enough to get the date back. The string
  // form on the next line needs code 7, or it would come back as text.
  EXPECT_EQ(TvxTypes::BsonValueToVariant(TvxTypes::VarToBsonValue(date, false), 0), date);
  // The last millisecond of a summer day is a sharp case: a shift of two hours, or rounding up to
  // the next second, would land on the next day.
  EXPECT_EQ(TvxTypes::BsonValueToVariant(TvxTypes::VarToBsonValue(date, true), 7), date);
}

TEST_F(TaggedValues, LocaleFormatsAndTheBcdCode) {
  TFormatSettings german = TFormatSettings::FromLocaleName(u"de-DE");
  // The added letter U+00E4 lies outside ASCII, so the check below proves a real conversion to the
  // ANSI code page, where it is the single byte E4.
  german.LongDateFormat = u"dddd, d. MMMM yyyy \u00E4";
  SetDefaultFormatSettings(german);
  EXPECT_EQ(GetLocaleShortDateFormat(), vx::utf16_to_ansi(german.ShortDateFormat));
  EXPECT_EQ(GetLocaleLongDateFormat(), "dddd, d. MMMM yyyy \xE4");
  EXPECT_EQ(GetLocaleShortTimeFormat(), vx::utf16_to_ansi(german.ShortTimeFormat));
  EXPECT_EQ(GetLocaleLongTimeFormat(), vx::utf16_to_ansi(german.LongTimeFormat));

  std::vector<uint16_t> seen(8);
  std::vector<std::thread> threads;
  // Eight threads ask for the code at once and must agree. Each writes only its own element, so no
  // lock is needed, but the vector must keep its size while they run. The index is captured by
  // value because the loop goes on changing it.
  for (size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&seen, i] { seen[i] = GetFMTBcdVarType(); });
  // Joining comes before reading: it makes the threads' writes visible and ends their use of the
  // vector.
  for (std::thread& t : threads) t.join();
  for (uint16_t code : seen) EXPECT_EQ(code, VarFMTBcd());
  EXPECT_NE(GetFMTBcdVarType(), 0);
  // The BCD code is valid and not zero, but the name lookup has no entry for it.
  EXPECT_EQ(TvxTypes::GetVarTypeStr(GetFMTBcdVarType()), u"UNKNOWN");
  // Runs under the German settings, so "2,5" is two and a half, and the tie rounds to the even 2.
  EXPECT_EQ(TvxTypes::VarToInteger(Variant::FromBcd(u"2,5")), 2);
}

}  // namespace
