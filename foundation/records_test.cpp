/*
 * Pins down how TIdType cuts, converts and compares its text, what freshly built records hold, and
 * that an engine entry point can be called through either function type. The tests are
 * independent; only the last one uses fake_engine.
 */
#include "foundation/records.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace {

// Writes data only when fSize is positive, but ends Msg unconditionally, so a caller must pass
// room for at least one character there.
extern "C" int32_t fake_engine(int32_t fCode, char* fData, int32_t fSize, char* Msg) {
  if (fSize > 0) fData[0] = 'x';
  Msg[0] = '\0';
  return fCode + 1;
}

TEST(TIdType, KeepsTheFirst32CharactersOfAnyText) {
  // The emoji row counts characters: the leading surrogate pair becomes one "?", the 31 letters
  // fill up to 32, and the last pair is cut off.
  struct Case {
    TIdType id;
    std::string expected;
  } cases[] = {
      {TIdType(std::string(40, 'A')), std::string(32, 'A')},
      {TIdType(u"0123456789ABCDEF0123456789ABCDEF01234567"), "0123456789ABCDEF0123456789ABCDEF"},
      {TIdType(u""), ""},
      {TIdType(""), ""},
      {TIdType(u"\u00C4\u20AC\u0141"), "\xC4\x80L"},  // ANSI code page, best fit
      {TIdType(u"\U0001F600" + std::u16string(31, u'b') + u"\U0001F600"), "?" + std::string(31, 'b')},
      {TIdType(std::string("a\0b", 3)), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) EXPECT_EQ(c.id.str(), c.expected);
  EXPECT_EQ(TIdType(u"\u00C4b").text(), u"\u00C4b");
  static_assert(std::is_trivially_copyable_v<TIdType>);
}

TEST(TIdType, ComparesLengthIncluded) {
  EXPECT_EQ(TIdType("AB"), TIdType(u"AB"));
  EXPECT_FALSE(TIdType("AB") == TIdType("AB "));
  EXPECT_TRUE(TIdType().empty());
  EXPECT_FALSE(TIdType(" ").empty());
}

TEST(Records, NewRecordsStartAtZeroAndTheFirstMember) {
  TvxBlob blob;
  EXPECT_EQ(blob.State, vxQS_Import);
  EXPECT_EQ(blob.Encryption, vxCM_None);
  EXPECT_EQ(blob.PageCount, 0);
  EXPECT_FALSE(blob.Compressed);
  TvxDocumentBlob document_blob;
  EXPECT_FALSE(document_blob.Active);
  EXPECT_EQ(document_blob.Origin, vxDO_Database);
  TvxMetaField field;
  EXPECT_TRUE(field.VarValue.is_empty());
  EXPECT_EQ(field.Zone, TRelRect{});
  TvxTextObjectW text_object;
  EXPECT_TRUE(text_object.Style.empty());
  TvxMetaTableData table;
  EXPECT_TRUE(table.Header.empty() && table.Rows.empty());
}

TEST(Records, EngineEntryPointsAreCFunctions) {
  TAEngineFunc entry = &fake_engine;
  TASTDCALLEngineFunc stdcall_entry = entry;
  char data[4] = {};
  // Starts non-zero so that the final check proves the call wrote the terminator.
  char message[4] = {'m'};
  EXPECT_EQ(stdcall_entry(41, data, 4, message), 42);
  EXPECT_EQ(data[0], 'x');
  EXPECT_EQ(message[0], '\0');
}

}  // namespace
