/*
 * Checks the XML form of the configuration list from both ends: what the writer produces, and what
 * the reader makes of it. Most cases fill one TvxConfigTools, build the text, sometimes edit it,
 * and parse it with a second object, so no state of the writer can hide a reading error. Some
 * compare the exact XML, others run the same list through plain and compressed forms, whose
 * results differ for some values. The remaining cases cover malformed input, older format
 * versions, reading time, files, and the hash that depends on the current key ring.
 */
#include <gtest/gtest.h>

#include "foundation/vx_base64.h"
#include "foundation/vx_strings.h"
#include "foundation/vx_types.h"
#include "platform/text/text_convert.h"
#include "runtime/config_tools.h"
#include "runtime/key_ring_test_util.h"
#include "testing/cpu_time_test_util.h"

namespace {

using vx::test::KeyRingTest;

// The declaration exactly as the writer emits it, needed where a whole document is compared or put
// together by hand.
constexpr char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// The worked example: Server, Port, Options/Timeout with Unit, 2nd Name.
void fill_example(TvxConfigTools& tools) {
  // The four parameters cover a text, a number, a path with an attribute, and a name that cannot
  // be an element name. The first flag of AddConfigParam marks a value as binary; the id it
  // returns is what AddAttribute needs.
  tools.AddConfigParam(u"Server", Variant(u"db01"), false, false);
  tools.AddConfigParam(u"Port", Variant(int32_t{1433}), false, false);
  int32_t id = tools.AddConfigParam(u"Options/Timeout", Variant(int32_t{30}), false, false);
  tools.AddAttribute(id, u"Unit", Variant(u"s"));
  tools.AddConfigParam(u"2nd Name", Variant(u"x"), false, false);
}

std::vector<std::u16string> written_names(const TvxConfigList& list) {
  std::vector<std::u16string> names;
  for (const TvxConfigPart& p : list)
    if (p.Active) names.push_back(p.Param);
  return names;
}

// Compares the full name exactly, unlike GetConfigParam, which also finds "xmlCode" when asked for
// "xmlcode". The pointer leads into the list and is good only while the list stays unchanged; it
// is null when no active part has the name.
const TvxConfigPart* find(const TvxConfigList& list, const std::u16string& name) {
  for (const TvxConfigPart& p : list)
    if (p.Active && p.Param == name) return &p;
  return nullptr;
}

// Replaces the first match only. A pattern that is not found is recorded as a failure, since a
// case that meant to alter the text would otherwise go on with the unaltered one.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(ConfigStrings, WorkedExampleWritesExactly) {
  TvxConfigTools tools;
  fill_example(tools);
  // The comparison of the whole text also fixes the order of attributes: Name, then Type, then the
  // parameter's own, as in Type="INT" Unit="s".
  EXPECT_EQ(tools.BuiltConfigString(u"Settings", false, true, false),
            std::string(kDeclaration) +
                "<Settings FormatVersion=\"2.0\" Compressed=\"false\" Encoding=\"none\">"
                "<Server Type=\"UCS4STR\">db01</Server><Port Type=\"INT\">1433</Port>"
                "<Options><Timeout Type=\"INT\" Unit=\"s\">30</Timeout></Options>"
                "<_2nd_Name Name=\"2nd Name\" Type=\"UCS4STR\">x</_2nd_Name></Settings>");
  std::string compressed = tools.BuiltConfigString(u"Settings", true, true, false);
  EXPECT_NE(compressed.find("<Settings FormatVersion=\"2.0\" Compressed=\"true\" Encoding=\"Base64\">"),
            std::string::npos);
  EXPECT_NE(compressed.find("<Port Type=\"INT\">"), std::string::npos);
  // 17 is the length of <Port Type="INT">, so `start` is the first character of the packed value,
  // which runs up to the next angle bracket.
  size_t start = compressed.find("<Port Type=\"INT\">") + 17;
  std::string port = compressed.substr(start, compressed.find('<', start) - start);
  // The value is unpacked before it is compared, so the check does not depend on the exact bytes
  // the compressor produces.
  EXPECT_EQ(TvxStrings::DecompressString(TvxBase64::Base64ToStr(port)), "1433");
}

TEST(ConfigStrings, WorkedExampleReadsBack) {
  TvxConfigTools writer;
  fill_example(writer);
  std::string xml = writer.BuiltConfigString(u"Settings", false, true, false);
  TvxConfigTools reader;
  std::u16string root;
  ASSERT_TRUE(reader.ParseConfigString(xml, root, false)) << std::string(reader.Message.begin(), reader.Message.end());
  EXPECT_EQ(root, u"Settings");
  EXPECT_EQ(reader.RootNodeName, u"Settings");
  std::vector<std::u16string> names;
  // Inactive slots are not skipped here, so the comparison also shows that the reader left no
  // spare slots behind. Options appears as a parameter of its own, although the writer never added
  // it.
  for (const TvxConfigPart& p : reader.ConfigList) names.push_back(p.Param);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Server", u"Port", u"Options", u"Options/Timeout", u"2nd Name"}));
  EXPECT_EQ(reader.GetConfigParam(u"Server"), Variant(u"db01"));
  EXPECT_EQ(reader.GetConfigParam(u"Port"), Variant(int64_t{1433}));
  // The container has no text of its own, only the Timeout element, and therefore reads as empty.
  EXPECT_EQ(TvxTypes::VarToStr(reader.GetConfigParam(u"Options")), u"");
  EXPECT_EQ(reader.GetConfigParam(u"Options/Timeout"), Variant(int64_t{30}));
  EXPECT_EQ(reader.GetAttribute(u"Options/Timeout", u"Unit", Variant(), false), Variant(u"s"));
  EXPECT_EQ(reader.GetConfigParam(u"2nd Name"), Variant(u"x"));
}

// A blank is not allowed in an XML name, names beginning with "xml" are reserved, and a digit
// cannot come first. The element name is changed in each case, and the Name attribute brings the
// parameter name back.
TEST(ConfigStrings, NamesThatAreNoElementNames) {
  TvxConfigTools tools;
  tools.AddConfigParam(u"a b", Variant(u"v"), false, false);
  tools.AddConfigParam(u"xmlCode", Variant(u"c"), false, false);
  tools.AddConfigParam(u"7", Variant(u"s"), false, false);
  std::string xml = tools.BuiltConfigString(u"r", false, false, false);
  EXPECT_NE(xml.find("<a_b Name=\"a b\">v</a_b><_xmlCode Name=\"xmlCode\">c</_xmlCode><_7 Name=\"7\">s</_7>"),
            std::string::npos)
      << xml;
  TvxConfigTools reader;
  ASSERT_TRUE(reader.ParseConfigString(xml));
  EXPECT_EQ(reader.ConfigList[0].Param, u"a b");
  EXPECT_EQ(reader.ConfigList[1].Param, u"xmlCode");
  EXPECT_EQ(reader.ConfigList[2].Param, u"7");

  // In attribute mode the parameters share the element name Field and differ only in Name, so the
  // names need no changing.
  std::string by_attribute = tools.BuiltConfigString(u"r", false, false, true);
  EXPECT_NE(by_attribute.find("<Field Name=\"a b\">v</Field><Field Name=\"xmlCode\">c</Field>"), std::string::npos)
      << by_attribute;
  ASSERT_TRUE(reader.ParseConfigString(by_attribute));
  // The look-up ignores case: "xmlcode" finds the parameter stored as "xmlCode".
  EXPECT_EQ(reader.GetConfigParam(u"xmlcode"), Variant(u"c"));
  EXPECT_EQ(reader.ConfigList[2].Param, u"7");

  // One path among the parameters is enough to make the attribute form refuse the whole list.
  tools.AddConfigParam(u"p/q", Variant(u"x"), false, false);
  // The exception comes before the assignment, so the variable must still hold this text
  // afterwards.
  std::string result = "unchanged";
  try {
    result = tools.BuiltConfigString(u"r", false, false, true);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "node paths and nodenamebyattribute is not supported");
  }
  EXPECT_EQ(result, "unchanged");
  EXPECT_EQ(tools.Message, u"node paths and nodenamebyattribute is not supported");
}

// Names from documents (field names, column titles) hold characters that
// no XML name may hold; each must come back as it was, in every form.
TEST(ConfigStrings, NamesWithCharactersOutsideXmlNamesReadBack) {
  const std::u16string names[] = {u"Total (EUR)", u"a&b", u"#1", u"x=y", u"-x", u"a,b", u"\U0001F600 ok", u"Größe:m²"};
  TvxConfigTools tools;
  // Plain values: a value's characters outside the basic plane have rules
  // of their own (two replacements in uncompressed strings).
  const auto value_of = [](size_t i) { return u"v" + std::u16string(1, static_cast<char16_t>(u'0' + i)); };
  // The values run from v0 to v7 and match the position of the name, so two swapped parameters
  // would show.
  for (size_t i = 0; i < std::size(names); ++i) tools.AddConfigParam(names[i], Variant(value_of(i)), false, false);
  for (bool compress : {false, true}) {
    for (bool enhanced : {false, true}) {
      SCOPED_TRACE(testing::Message() << "compress " << compress << ", enhanced " << enhanced);
      std::string xml = tools.BuiltConfigString(u"r", compress, enhanced, false);
      TvxConfigTools reader;
      ASSERT_TRUE(reader.ParseConfigString(xml)) << std::string(reader.Message.begin(), reader.Message.end()) << xml;
      // Has to hold before the loop below indexes the list. It also shows that names with similar
      // element names were not merged into one.
      ASSERT_EQ(reader.GetListSize(), static_cast<int32_t>(std::size(names))) << xml;
      for (size_t i = 0; i < std::size(names); ++i) {
        EXPECT_EQ(reader.ConfigList[i].Param, names[i]) << xml;
        // By position: "a&b" and "a,b" share their look-up key, as "a b" and "a_b" do.
        EXPECT_EQ(TvxTypes::VarToStr(reader.ConfigList[i].Value), value_of(i)) << xml;
      }
    }
  }
  // "-x" has index 4 and therefore the value v4. An XML name cannot begin with a hyphen, so an
  // underscore is put in front.
  EXPECT_NE(tools.BuiltConfigString(u"r", false, false, false).find("<_-x Name=\"-x\">v4</_-x>"), std::string::npos);
}

// A blank segment of a path ("a/ /b") is written as "_" with its Name
// attribute; it once made an empty element name, and the write raised.
TEST(ConfigStrings, BlankPathSegmentsReadBack) {
  TvxConfigTools tools;
  tools.AddConfigParam(u"a/ /b", Variant(u"1"), false, false);
  // The middle segment is two control characters, so its element name is two underscores, one for
  // each.
  tools.AddConfigParam(u"p/\x1a\t/r", Variant(u"2"), false, false);
  std::string xml = tools.BuiltConfigString(u"r", false, false, false);
  EXPECT_NE(xml.find("<a><_ Name=\" \"><b>1</b></_></a>"), std::string::npos) << xml;
  TvxConfigTools reader;
  ASSERT_TRUE(reader.ParseConfigString(xml)) << xml;
  // A control character XML does not allow is written as a blank.
  EXPECT_EQ(written_names(reader.ConfigList),
            (std::vector<std::u16string>{u"a", u"a/ ", u"a/ /b", u"p", u"p/ \t", u"p/ \t/r"}));
  EXPECT_EQ(reader.GetConfigParam(u"a/ /b"), Variant(u"1"));
  // The stored name now has a blank where \x1a was, yet the look-up with the first spelling still
  // finds the parameter.
  EXPECT_EQ(reader.GetConfigParam(u"p/\x1a\t/r"), Variant(u"2"));
}

// A long answer (200,000 parameters, 12 MB) reads in time that grows with
// the text: each slot is found from where the last one was taken, not by a
// search from the list's start (which took minutes here). The bound is far
// beyond what the reading takes under the sanitizers on a busy machine.
TEST(ConfigStrings, LongStringsReadInTimeLinearInTheText) {
  constexpr int kParameters = 200000;
  // The text is put together by hand, so the time and the result depend on the reader alone.
  std::string xml = std::string(kDeclaration) + "<r FormatVersion=\"2.0\" Compressed=\"false\" Encoding=\"none\">";
  for (int i = 0; i < kParameters; ++i) {
    const std::string n = std::to_string(i);
    // Each element carries two attributes and an escaped ampersand, so attribute storage and
    // entity decoding are part of the measured work.
    xml += "<R" + n + " Id=\"" + n + "\" LId=\"de\">subject " + n + " &amp; more</R" + n + ">";
  }
  xml += "</r>";
  TvxConfigTools reader;
  // CPU time of this thread is measured rather than elapsed time, so waiting for other processes
  // does not count.
  const double start = vx::test::thread_cpu_seconds();
  ASSERT_TRUE(reader.ParseConfigString(xml));
  EXPECT_LT(vx::test::thread_cpu_seconds() - start, 60.0);
  ASSERT_EQ(reader.GetListSize(), kParameters);
  const TvxConfigPart& last = reader.ConfigList.back();
  // Numbering starts at 0, so the last of the 200,000 parameters is R199999.
  EXPECT_EQ(last.Param, u"R199999");
  EXPECT_EQ(TvxTypes::VarToStr(last.Value), u"subject 199999 & more");
  ASSERT_EQ(last.Attributes.size(), 2u);
  EXPECT_EQ(TvxTypes::VarToStr(last.Attributes[0].Value), u"199999");
}

TEST(ConfigStrings, ValueTexts) {
  TvxConfigTools tools;
  // U+0001 and U+001F are not allowed in XML 1.0 and come out as blanks in the plain form, while
  // the tab stays.
  tools.AddConfigParam(u"ctrl", Variant(u"a\u0001b\tc\u001Fd"), false, false);
  tools.AddConfigParam(u"crlf", Variant(u"1\r\n2"), false, false);
  tools.AddConfigParam(u"lf", Variant(u"1\n2"), false, false);
  // The first character takes two UTF-16 units and becomes two blanks. With the blank that follows
  // it, three blanks stand before the euro sign in the plain form.
  tools.AddConfigParam(u"wide", Variant(u"\U0001F600 €"), false, false);
  tools.AddConfigParam(u"flag", Variant(true), false, false);
  tools.AddConfigParam(u"real", Variant(2.5), false, false);
  std::string plain = tools.BuiltConfigString(u"r", false, false, false);
  EXPECT_NE(plain.find("<ctrl>a b\tc d</ctrl>"), std::string::npos) << plain;
  EXPECT_NE(plain.find("<flag>true</flag><real>2.5</real>"), std::string::npos) << plain;
  for (bool compress : {false, true}) {
    std::string xml = tools.BuiltConfigString(u"r", compress, false, false);
    TvxConfigTools reader;
    ASSERT_TRUE(reader.ParseConfigString(xml)) << compress;
    // A text that already has CR LF comes back the same from both forms.
    EXPECT_EQ(reader.GetConfigParam(u"crlf"), Variant(u"1\r\n2")) << compress;
    // Bare line feeds become CR LF in plain values; compressed ones keep them.
    EXPECT_EQ(reader.GetConfigParam(u"lf"), Variant(compress ? u"1\n2" : u"1\r\n2")) << compress;
    // A character beyond the basic plane: two blanks in plain values; the
    // compressed form keeps it.
    EXPECT_EQ(reader.GetConfigParam(u"wide"), Variant(compress ? u"\U0001F600 €" : u"   €")) << compress;
  }
}

TEST(ConfigStrings, BinaryValuesRoundTrip) {
  std::string bytes;
  // 7 and 256 have no common factor, so the first 256 steps yield every byte value once, zero
  // included, and the other 44 repeat some. A zero byte would cut the value short if it were
  // handled as a C string.
  for (int i = 0; i < 300; ++i) bytes.push_back(static_cast<char>(i * 7));
  TvxConfigTools tools;
  tools.AddConfigParam(u"blob", Variant(bytes), true, false);
  for (bool compress : {false, true}) {
    std::string xml = tools.BuiltConfigString(u"r", compress, false, false);
    // Enhanced is off in this call; the type is written all the same, because the reader needs it
    // to return bytes.
    EXPECT_NE(xml.find("<blob Type=\"BINARY\">"), std::string::npos) << xml;
    TvxConfigTools reader;
    ASSERT_TRUE(reader.ParseConfigString(xml));
    EXPECT_TRUE(reader.ConfigList[0].Binary);
    EXPECT_EQ(reader.GetConfigParam(u"blob"), Variant(bytes)) << compress;
  }
}

// The text does carry a Type, but the compressed branch of the reader looks only for BINARY. Any
// other value comes back as text, here "42" and not the number.
TEST(ConfigStrings, CompressedEnhancedIntegersReadBackAsText) {
  TvxConfigTools tools;
  tools.AddConfigParam(u"n", Variant(int32_t{42}), false, false);
  std::string xml = tools.BuiltConfigString(u"r", true, true, false);
  TvxConfigTools reader;
  ASSERT_TRUE(reader.ParseConfigString(xml));
  EXPECT_EQ(reader.GetConfigParam(u"n"), Variant(u"42"));
}

TEST(ConfigStrings, OlderFormatVersions) {
  TvxConfigTools writer;
  fill_example(writer);
  std::string xml = writer.BuiltConfigString(u"Settings", false, true, false);
  struct Case {
    std::string version;
    std::u16string timeout_name;
    bool attributes;
  };
  // 1.5 has attributes but no paths, 1.2 has neither, and 2.1 has both. 9.9 is not in the table
  // and must read like the newest.
  for (const Case& c : {Case{"1.5", u"Timeout", true}, Case{"1.2", u"Timeout", false}, Case{"2.1", u"Options/Timeout", true},
                        Case{"9.9", u"Options/Timeout", true}}) {
    // Only the version label is changed, so differences in the result come from the reader's
    // version rules and not from the content.
    std::string text = replaced(xml, "FormatVersion=\"2.0\"", "FormatVersion=\"" + c.version + "\"");
    TvxConfigTools reader;
    ASSERT_TRUE(reader.ParseConfigString(text)) << c.version;
    const TvxConfigPart* timeout = find(reader.ConfigList, c.timeout_name);
    ASSERT_NE(timeout, nullptr) << c.version;
    EXPECT_EQ(timeout->Value, Variant(int64_t{30}));
    // The one attribute is Unit; Type is also in the text but is not kept as an attribute.
    EXPECT_EQ(timeout->Attributes.size(), c.attributes ? 1u : 0u) << c.version;
    EXPECT_NE(find(reader.ConfigList, u"Options"), nullptr) << c.version;
    // The Name attribute only counts from 1.4 on.
    EXPECT_NE(find(reader.ConfigList, c.version == "1.2" ? u"_2nd_Name" : u"2nd Name"), nullptr) << c.version;
  }
  EXPECT_EQ(TvxConfigTools::GetConfigFormatVersion(u"1.8"), vxFV_18);
  EXPECT_EQ(TvxConfigTools::GetConfigFormatVersion(u"2.0 "), vxFV_Unknown);
}

TEST(ConfigStrings, CompressedFlagWords) {
  TvxConfigTools writer;
  writer.AddConfigParam(u"v", Variant(u"text"), false, false);
  std::string packed = writer.BuiltConfigString(u"r", true, false, false);
  std::string plain = writer.BuiltConfigString(u"r", false, false, false);
  // The flag is read as a boolean word, so these spellings must lead to decompression just as
  // "true" does. The Encoding attribute stays as written, and the reader does not look at it.
  for (const std::string word : {"yes", "1", "TRUE"}) {
    TvxConfigTools reader;
    std::string text = replaced(packed, "Compressed=\"true\"", "Compressed=\"" + word + "\"");
    ASSERT_TRUE(reader.ParseConfigString(text)) << word;
    EXPECT_EQ(reader.GetConfigParam(u"v"), Variant(u"text")) << word;
  }
  for (const std::string word : {"false", "no", ""}) {
    TvxConfigTools reader;
    // The empty word stands for a document without the attribute, which must be read as not
    // compressed.
    std::string text = word.empty() ? replaced(plain, " Compressed=\"false\"", "")
                                    : replaced(plain, "Compressed=\"false\"", "Compressed=\"" + word + "\"");
    ASSERT_TRUE(reader.ParseConfigString(text)) << word;
    EXPECT_EQ(reader.GetConfigParam(u"v"), Variant(u"text")) << word;
  }
}

TEST(ConfigStrings, ReaderFailures) {
  TvxConfigTools reader;
  std::string blank = "  \r\n ";
  std::u16string root = u"kept";
  // Blank text is not an error even when exceptions are asked for, and the root name passed in
  // stays as it was.
  EXPECT_TRUE(reader.ParseConfigString(reader.ConfigList, blank, root, true));
  EXPECT_EQ(root, u"kept");
  std::string broken = "<r><a></r>";
  EXPECT_FALSE(reader.ParseConfigString(broken));
  EXPECT_FALSE(reader.Message.empty());
  // The same broken text that gave false above must throw once RaiseExceptions is set.
  EXPECT_THROW(reader.ParseConfigString(reader.ConfigList, broken, root, true), Exception);
  // A document that declares its own entity in a DOCTYPE is refused as a whole.
  std::string dtd = "<!DOCTYPE r [<!ENTITY big \"x\">]><r><a>&big;</a></r>";
  EXPECT_FALSE(reader.ParseConfigString(dtd));
  // Not well-formed: a second document element, a byte that is not UTF-8.
  for (std::string text : {std::string("<r><a>1</a></r><r/>"), std::string("<r><a>\xFC</a></r>")}) {
    EXPECT_FALSE(reader.ParseConfigString(text)) << text;
    // The message must say where in the text the parser stopped.
    EXPECT_NE(vx::utf16_to_utf8(reader.Message).find(" at offset "), std::string::npos) << text;
  }
}

TEST(ConfigStrings, SaveAndLoadFiles) {
  vx::test::TempDir temp("vx_cfgfile_");
  std::u16string file = vx::utf8_to_utf16(temp / "settings.xml");
  TvxConfigTools writer;
  fill_example(writer);
  // Saved compressed, so the timeout is expected below as the text "30" and not as a number.
  EXPECT_TRUE(writer.SaveConfig(file, u"Settings", true, true));
  TvxConfigTools reader;
  EXPECT_TRUE(reader.LoadConfig(file)) << std::string(reader.Message.begin(), reader.Message.end());
  EXPECT_EQ(reader.RootNodeName, u"Settings");
  EXPECT_EQ(reader.GetConfigParam(u"Options/Timeout"), Variant(u"30"));
  // The container of the path has no compressed text and reads as empty.
  EXPECT_EQ(reader.GetConfigParam(u"Options"), Variant(u""));
  // The name leads to no file, so the result is false and nothing is parsed.
  EXPECT_FALSE(reader.LoadConfig(file + u".missing"));
}

// Needs the key ring fixture because the salt of the hash is taken from the ring in use.
TEST_F(KeyRingTest, ChangeProtectionDetectsEveryChange) {
  TvxConfigTools writer;
  writer.ChangeProtection = true;
  writer.AddConfigParam(u"Server", Variant(u"db01"), false, false);
  writer.AddConfigParam(u"Port", Variant(int32_t{1433}), false, false);
  int32_t id = writer.AddConfigParam(u"Timeout", Variant(int32_t{30}), false, false);
  writer.AddAttribute(id, u"Unit", Variant(u"s"));
  std::string xml = writer.BuiltConfigString(u"Settings", false, true, false);
  // Stops the case here if there is no hash, because the position taken below is used to cut the
  // text.
  ASSERT_NE(xml.find(" Hash=\""), std::string::npos);

  TvxConfigTools reader;
  reader.ChangeProtection = true;
  std::string same = xml;
  EXPECT_TRUE(reader.ParseConfigString(same)) << std::string(reader.Message.begin(), reader.Message.end());

  size_t hash_at = xml.find(" Hash=\"");
  // The edits change a value, a name, an attribute, and the hash itself. Both Port tags are
  // renamed together so that the XML stays well-formed. The last edit removes 40 characters: 7 for
  // the blank, Hash, equals sign and quote, 32 digits, and the closing quote.
  const std::string changed[] = {
      replaced(xml, ">db01<", ">db02<"),
      replaced(replaced(xml, "<Port ", "<Pork "), "</Port>", "</Pork>"),
      replaced(xml, "Unit=\"s\"", "Unit=\"ms\""),
      xml.substr(0, hash_at) + xml.substr(hash_at + 40),
  };
  for (std::string text : changed) {
    EXPECT_FALSE(reader.ParseConfigString(text)) << text;
    // The exact message shows that the text was parsed and then refused because of the hash, not
    // because of broken XML.
    EXPECT_EQ(reader.Message, u"change protection hash mismatch") << text;
  }
  // Another ring's salt gives another hash.
  use_ring(vx::test::test_key_ring_json(3));
  // The text is the one accepted above, so only the changed ring can make it fail.
  std::string again = xml;
  EXPECT_FALSE(reader.ParseConfigString(again));
}

}  // namespace
