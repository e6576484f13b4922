/*
 * Checks the path between registry keys and JSON documents in both directions, in an empty
 * registry folder per test. Some tests write keys with TRegistry and read them through
 * GetJsonValue; others write documents through SetJsonValue and inspect the result with TRegistry,
 * so that one direction does not vouch for the other. The last test imports files created in the
 * same temporary folder. Several expectations compare member order too, so the order of the writes
 * matters.
 */
#include <cstdint>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "foundation/registry_test_util.h"
#include "foundation/vx_conversion.h"
#include "foundation/vx_registry.h"
#include "platform/registry/registry.h"
#include "platform/text/text_convert.h"

namespace {

constexpr HKEY kUser = 4;  // the system's code for HKEY_CURRENT_USER

std::string json(const TgoBsonDocument& document) { return document.ToJsonUtf8(); }

using TvxRegistryJsonTest = RegistryFolderTest;

// Writes values of the given kinds in this order with the platform class.
void write_values(const std::u16string& key, std::initializer_list<std::pair<const char16_t*, Variant>> values) {
  TRegistry reg;
  reg.SetRootKey(HKEY_CURRENT_USER);
  // ASSERT_TRUE leaves only this helper, so a failed open does not stop the calling test.
  ASSERT_TRUE(reg.OpenKey(key, true));
  for (const auto& [name, value] : values) {
    // Only varInteger is stored as a number; any other kind goes in as text.
    if (value.VarType() == varInteger)
      reg.WriteInteger(name, value.to_int32());
    else
      reg.WriteString(name, value.to_string());
  }
}

TEST_F(TvxRegistryJsonTest, KeyBecomesAnObjectOfValuesThenSubKeys) {
  write_values(u"Software\\App", {{u"Name", Variant(u"demo")}, {u"Count", Variant(int32_t{3})}});
  write_values(u"Software\\App\\Sub", {{u"X", Variant(u"x")}});
  {
    // This block ends before the read, so reg is destroyed by then.
    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKey(u"Software\\App", false));
    reg.WriteMultiString(u"Multi", {u"a", u"b"});
    reg.WriteBinaryData(u"Bin", "ab\xE9", 3);
  }
  TgoBsonDocument expected;
  expected.Add(u"Name", u"demo");
  expected.Add(u"Count", int64_t{3});
  // Each string of the multi-string is followed by CR LF, the last one too.
  expected.Add(u"Multi", u"a\r\nb\r\n");
  expected.Add(u"Bin", u"ab\u00e9");  // bytes as ANSI text
  TgoBsonDocument sub;
  sub.Add(u"X", u"x");
  expected.Add(u"Sub", sub);

  TgoBsonDocument got = TvxRegistry::GetJsonValue(kUser, u"Software\\App");
  EXPECT_EQ(got, expected) << json(got);
  ASSERT_EQ(got.Count(), 5);
  // Count was written as a 32-bit integer and comes back as Int64.
  EXPECT_EQ(got.Values(1).BsonType(), TgoBsonType::Int64);

  // A missing key gives an empty document and no exception.
  EXPECT_EQ(TvxRegistry::GetJsonValue(kUser, u"Software\\Missing").Count(), 0);
}

// The List run is ended by the name Plain. The Item run consists of sub-keys and is ended by take
// after the last of them.
TEST_F(TvxRegistryJsonTest, BracketedNamesInARunBecomeOneArray) {
  write_values(u"Software\\App", {{u"List[0]", Variant(u"a")},
                                  {u"List[1]", Variant(int32_t{2})},
                                  {u"List[2]", Variant(u"c")},
                                  {u"Plain", Variant(u"p")}});
  write_values(u"Software\\App\\Item[0]", {{u"x", Variant(int32_t{1})}});
  write_values(u"Software\\App\\Item[1]", {{u"x", Variant(int32_t{2})}});
  TgoBsonDocument got = TvxRegistry::GetJsonValue(kUser, u"Software\\App");
  EXPECT_EQ(json(got), R"({ "List" : ["a", 2, "c"], "Plain" : "p", "Item" : [{ "x" : 1 }, { "x" : 2 }] })");
}

// B closes the array begun by A[0], so A[1] has to open a new one. Members of one name are not
// merged, and A stands three times in the result.
TEST_F(TvxRegistryJsonTest, AnInterruptedRunGivesTwoMembersOfOneName) {
  write_values(u"Software\\App", {{u"A[0]", Variant(u"first")}, {u"B", Variant(u"b")}, {u"A[1]", Variant(u"second")}});
  // A value run and a sub-key run of one name stay apart as well.
  write_values(u"Software\\App\\A[0]", {{u"k", Variant(u"v")}});
  TgoBsonDocument got = TvxRegistry::GetJsonValue(kUser, u"Software\\App");
  EXPECT_EQ(json(got), R"({ "A" : ["first"], "B" : "b", "A" : ["second"], "A" : [{ "k" : "v" }] })");
}

TEST_F(TvxRegistryJsonTest, SetJsonValueWritesValuesSubKeysAndIndexedNames) {
  TgoBsonDocument inner;
  inner.Add(u"x", int32_t{1});
  TgoBsonDocument document;
  document.Add(u"Flag", true);
  document.Add(u"Text", u"t");
  document.Add(u"Real", 1.5);
  document.Add(u"Small", int64_t{-5});
  document.Add(u"Big", int64_t{1} << 40);                          // does not fit: not written
  document.Add(u"Nothing", TgoBsonValue());                         // null: skipped
  document.Add(u"When", TgoBsonDateTime(int64_t{0}));               // date-time: skipped
  document.Add(u"L", TgoBsonArray{int32_t{1}, int32_t{2}});
  document.Add(u"O", TgoBsonArray{inner});
  // Recursion appends one index per level, giving Grid[0][0] and Grid[0][1].
  document.Add(u"Grid", TgoBsonArray{TgoBsonArray{u"a", u"b"}});
  document.Add(u"Empty", TgoBsonDocument());
  TgoBsonValue value(document);
  // The skipped members do not turn the result to false.
  ASSERT_TRUE(TvxRegistry::SetJsonValue(kUser, u"Software", u"Cfg", value));

  TRegistry reg;
  reg.SetRootKey(HKEY_CURRENT_USER);
  ASSERT_TRUE(reg.OpenKeyReadOnly(u"Software\\Cfg"));
  std::vector<std::u16string> names;
  reg.GetValueNames(names);
  const std::vector<std::u16string> expected_names{u"Flag", u"Text", u"Real", u"Small", u"L[0]",
                                                   u"L[1]", u"Grid[0][0]", u"Grid[0][1]"};
  // O is missing from this list because its item is a document and so became a sub-key. Big,
  // Nothing and When left no value at all.
  EXPECT_EQ(names, expected_names);
  // A Boolean is stored as a number.
  EXPECT_EQ(reg.ReadInteger(u"Flag"), 1);
  EXPECT_EQ(reg.ReadString(u"Real"), vx::ansi_to_utf16(TvxConversion::RealToStr(1.5, -1)));
  EXPECT_EQ(reg.ReadInteger(u"Small"), -5);
  EXPECT_EQ(reg.ReadInteger(u"L[1]"), 2);
  EXPECT_EQ(reg.ReadString(u"Grid[0][1]"), u"b");
  reg.GetKeyNames(names);
  EXPECT_EQ(names, std::vector<std::u16string>{u"O[0]"});  // the empty document made no key
  // The leading backslash makes the path start at the root key, since Software\Cfg is still open.
  ASSERT_TRUE(reg.OpenKeyReadOnly(u"\\Software\\Cfg\\O[0]"));
  EXPECT_EQ(reg.ReadInteger(u"x"), 1);

  // Back as JSON: a Boolean comes back as 1, the real as its text.
  TgoBsonDocument back = TvxRegistry::GetJsonValue(kUser, u"Software\\Cfg");
  EXPECT_EQ(back.Get(u"Flag", TgoBsonValue()), TgoBsonValue(int64_t{1})) << json(back);
  EXPECT_TRUE(back.Get(u"Real", TgoBsonValue()).IsString()) << json(back);
  EXPECT_EQ(back.Get(u"L", TgoBsonValue()).ToJson(), u"[1, 2]");
  EXPECT_EQ(back.Get(u"O", TgoBsonValue()).ToJson(), u"[{ \"x\" : 1 }]");
}

// The refused kinds reach the default branch, which returns before SetValue. The empty document is
// accepted, yet its loop has nothing to write, so not even Software is created.
TEST_F(TvxRegistryJsonTest, SetJsonValueRefusesKindsItDoesNotWrite) {
  TgoBsonValue null_value;
  TgoBsonValue date_value(TgoBsonDateTime(int64_t{0}));
  TgoBsonValue binary(TgoBsonBinaryData("ab"));
  TgoBsonValue empty_document(TgoBsonDocument{});
  EXPECT_FALSE(TvxRegistry::SetJsonValue(kUser, u"Software", u"N", null_value));
  EXPECT_FALSE(TvxRegistry::SetJsonValue(kUser, u"Software", u"D", date_value));
  EXPECT_FALSE(TvxRegistry::SetJsonValue(kUser, u"Software", u"B", binary));
  EXPECT_TRUE(TvxRegistry::SetJsonValue(kUser, u"Software", u"E", empty_document));
  EXPECT_FALSE(TvxRegistry::KeyExists(kUser, u"Software"));
}

TEST_F(TvxRegistryJsonTest, ImportFromFileTakesJsonFilesOnly) {
  // The upper-case extension shows that case does not matter.
  const std::string file = base_ + "/settings.JSON";
  std::ofstream(file) << R"({"Server":"::1","Port":8080,"Hosts":["a","b"]})";
  ASSERT_TRUE(TvxRegistry::ImportFromFile(kUser, u"Software\\App", u"Net", vx::utf8_to_utf16(file)));
  EXPECT_EQ(json(TvxRegistry::GetJsonValue(kUser, u"Software\\App\\Net")),
            R"({ "Server" : "::1", "Port" : 8080, "Hosts" : ["a", "b"] })");

  const std::string text_file = base_ + "/settings.txt";
  // The content is valid JSON, so the exception can only come from the extension.
  std::ofstream(text_file) << "{}";
  try {
    TvxRegistry::ImportFromFile(kUser, u"Software\\App", u"Txt", vx::utf8_to_utf16(text_file));
    ADD_FAILURE() << "no exception for .txt";
  } catch (const Exception& e) {
    // Compared letter by letter, so it has to change together with the message in ImportFromFile.
    EXPECT_STREQ(e.what(), "unsupprted file type");
  }
  // A dot in a folder name is no extension.
  EXPECT_THROW(TvxRegistry::ImportFromFile(kUser, u"Software", u"X", vx::utf8_to_utf16(base_ + "/a.json/file")),
               Exception);

  const std::string broken = base_ + "/broken.json";
  // The text ends after the colon, where a value is required. The parser's exception passes
  // through ImportFromFile unchanged.
  std::ofstream(broken) << R"({"a":)";
  EXPECT_THROW(TvxRegistry::ImportFromFile(kUser, u"Software", u"B", vx::utf8_to_utf16(broken)), EgoJsonParserError);
  EXPECT_FALSE(TvxRegistry::KeyExists(kUser, u"Software\\Txt"));
}

}  // namespace
