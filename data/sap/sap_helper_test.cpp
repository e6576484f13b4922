/*
 * Checks the conversions between variants and the texts of the RFC library: what is sent, what a
 * received text becomes, and which variant type an RFC type maps to. The first three tests run
 * over a table of inputs with their expected results. They use EXPECT checks that print the case,
 * so one failure does not hide those after it. The last test chains the type mapping and the text
 * conversion.
 */
#include "data/sap/sap_helper.h"

#include <gtest/gtest.h>

#include "data/sap/sap_rfc_api.h"
#include "foundation/vx_types.h"
#include "platform/datetime/date_time.h"
#include "platform/text/text_convert.h"
#include "testing/basic_test_util.h"

namespace {

using vx::test::u8;

// Reals are padded or rounded: 2.0 gives "2.00" and 1.23456 gives "1.2346". False, empty and null
// share the empty text, so the text alone cannot tell them apart again.
TEST(SapHelper, VarToSapStrGivesTheTextThatIsSent) {
  struct Case {
    Variant value;
    std::u16string text;
  };
  const Case cases[] = {
      {Variant(int32_t(-42)), u"-42"},
      {Variant(int64_t(9000000000)), u"9000000000"},
      {Variant(uint8_t(200)), u"200"},
      {Variant(2.0), u"2.00"},
      {Variant(1.5), u"1.50"},
      {Variant(1.23456), u"1.2346"},
      {Variant::FromCurrency(3.1), u"3.10"},
      // A date-time keeps only its date.
      {Variant::FromDate(EncodeDate(2024, 1, 31) + EncodeTime(14, 30, 5, 0)), u"20240131"},
      {Variant(true), u"X"},
      {Variant(false), u""},
      {Variant(), u""},
      {Variant::Null(), u""},
      {Variant(u"text"), u"text"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(u8(TvxSapHelper::VarToSapStr(c.value)), u8(c.text)) << u8(c.value.to_string());
}

TEST(SapHelper, SapStrToVarReadsEachVariantType) {
  struct Case {
    std::u16string text;
    uint16_t var_type;
    int32_t rfc_type;
    Variant value;
  };
  // A smallint takes the low 16 bits of the number read, so 70000 gives 70000 - 65536 = 4464 and
  // not the -1 of a text that does not convert.
  const Case cases[] = {
      {u"123  \t", varInteger, RFCTYPE_INT, Variant(int32_t(123))},
      {u"abc", varInteger, RFCTYPE_INT, Variant(int32_t(-1))},
      {u"70000", varSmallint, RFCTYPE_INT2, Variant(int16_t(4464))},
      {u"9000000000", varInt64, RFCTYPE_INT8, Variant(int64_t(9000000000))},
      {u"2.5", varDouble, RFCTYPE_FLOAT, Variant(2.5)},
      {u"x2", varDouble, RFCTYPE_FLOAT, Variant(0.0)},
      {u"1.23456", varCurrency, RFCTYPE_CHAR, Variant::FromCurrency(1.2346)},
      {u"00000000", varDate, RFCTYPE_DATE, Variant::Null()},
      {u"20240131", varDate, RFCTYPE_DATE, Variant::FromDate(EncodeDate(2024, 1, 31))},
      {u"143005", varDate, RFCTYPE_TIME, Variant::FromDate(EncodeTime(14, 30, 5, 0))},
      {u"X", varBoolean, RFCTYPE_CHAR, Variant(true)},
      {u"x", varBoolean, RFCTYPE_CHAR, Variant(true)},
      {u"", varBoolean, RFCTYPE_CHAR, Variant(false)},
      {u"\u00e9t\u00e9 ", varByte, RFCTYPE_BYTE, Variant(vx::utf16_to_ansi(u"\u00e9t\u00e9"))},
      {u"some text  ", varUString, RFCTYPE_STRING, Variant(u"some text")},
      {u"12.50", GetFMTBcdVarType(), RFCTYPE_BCD, Variant::FromBcd(12.5)},
      {u"twelve", GetFMTBcdVarType(), RFCTYPE_BCD, Variant::Null()},
      // Beyond the type's range: the result of a text that does not convert.
      {u"1e20", varCurrency, RFCTYPE_BCD, Variant::FromCurrency(0)},
      {u"-1e300", varCurrency, RFCTYPE_FLOAT, Variant::FromCurrency(0)},
      {u"10000000000000000000.0", varInt64, RFCTYPE_INT8, Variant(int64_t(-1))},
      {u"-90000000000000000000.0", varInteger, RFCTYPE_INT, Variant(int32_t(-1))},
  };
  for (const Case& c : cases) {
    Variant value = TvxSapHelper::SapStrToVar(c.text, c.var_type, c.rfc_type);
    // The type is checked apart from the value, so the right number in the wrong variant type
    // still fails.
    EXPECT_EQ(value.VarType(), c.value.VarType()) << u8(c.text);
    EXPECT_TRUE(value == c.value) << u8(c.text) << " gave " << u8(value.to_string());
  }
}

// Dates and times share varDate, which is why SapStrToVar needs the RFC type as well.
TEST(SapHelper, RfcTypesMapToVariantTypes) {
  struct Case {
    int32_t rfc_type;
    uint16_t var_type;
  };
  const Case cases[] = {
      {RFCTYPE_DATE, varDate},          {RFCTYPE_TIME, varDate},
      {RFCTYPE_BCD, GetFMTBcdVarType()}, {RFCTYPE_DECF16, GetFMTBcdVarType()},
      {RFCTYPE_DECF34, GetFMTBcdVarType()}, {RFCTYPE_BYTE, varByte},
      {RFCTYPE_FLOAT, varDouble},       {RFCTYPE_INT, varInteger},
      {RFCTYPE_INT2, varSmallint},      {RFCTYPE_INT1, varSmallint},
      {RFCTYPE_INT8, varInt64},         {RFCTYPE_CHAR, varUString},
      {RFCTYPE_NUM, varUString},        {RFCTYPE_STRING, varUString},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TvxNwSapHelper::GetVarTypeFromNwSapClientType(c.rfc_type), c.var_type) << c.rfc_type;
}

// 200 is above 127, the largest signed byte, so the type must be wider than one byte to keep it.
TEST(SapHelper, AOneByteIntegerOf200ComesBackAs200) {
  // The library's one-byte integer is unsigned.
  const uint16_t type = TvxNwSapHelper::GetVarTypeFromNwSapClientType(RFCTYPE_INT1);
  Variant value = TvxSapHelper::SapStrToVar(u"200", type, RFCTYPE_INT1);
  EXPECT_EQ(value.VarType(), varSmallint);
  EXPECT_EQ(value.to_int32(), 200);
  // -1 lies outside 0 to 255, so a failed text cannot be taken for a real one-byte value.
  EXPECT_EQ(TvxSapHelper::SapStrToVar(u"??", type, RFCTYPE_INT1).to_int32(), -1);
}

}  // namespace
