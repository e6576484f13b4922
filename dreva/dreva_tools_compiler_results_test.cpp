// The readers of the document compiler's results: the result XML and the
// result archive (written here with libzip), the choice by extension, and
// the caps on what an outside archive may make the reader hold.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zip.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "dreva/dreva_result_limits.h"
#include "dreva/dreva_tools_test_util.h"
#include "foundation/vx_conversion.h"
#include "foundation/zip_limits.h"
#include "platform/rtl/exception.h"
#include "platform/sysutils/number_convert.h"
#include "platform/text/text_convert.h"
#include "platform/xml/xml_document.h"
#include "testing/cpu_time_test_util.h"
#include "testing/file_test_util.h"
#include "testing/peak_memory_test_util.h"
#include "testing/process_settings_test_util.h"
#include "testing/temp_dir_test_util.h"

namespace {

using vx::utf16_to_utf8;
using vx::utf8_to_utf16;

using ZipMembers = std::vector<std::pair<std::string, std::string>>;

// An archive of the members in this order (their bytes stay with the
// caller until the archive is closed).
void write_result_zip(const std::string& path, const ZipMembers& members) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(archive, nullptr);
  for (const auto& [name, bytes] : members) {
    zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
    ASSERT_NE(source, nullptr);
    ASSERT_GE(zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE), 0);
  }
  ASSERT_EQ(zip_close(archive), 0);
}

std::string font_member(const std::vector<std::string>& fonts) {
  std::string xml = "<FontTable><Fonts>";
  for (const std::string& f : fonts) xml += "<F>" + f + "</F>";
  return xml + "</Fonts></FontTable>";
}

// A page file of one page.
std::string page_member(int pages, int id, int height, const std::string& zones = "", const std::string& text = "t") {
  return "<Document Pages=\"" + std::to_string(pages) + "\"><Page Id=\"" + std::to_string(id) +
         "\" Unit=\"Twips\" Width=\"11906\" Height=\"" + std::to_string(height) + "\"><Text>" + text +
         "</Text><Zones>" + zones + "</Zones></Page></Document>";
}

std::string repeated(const std::string& piece, int count) {
  std::string text;
  text.reserve(piece.size() * static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) text += piece;
  return text;
}

std::vector<std::u16string> list_texts(const TStrings& list) {
  std::vector<std::u16string> texts;
  for (int32_t i = 0; i < list.Count(); ++i) texts.push_back(list.Strings(i));
  return texts;
}

}  // namespace

class DrevaCompilerResults : public DrevaToolsTest {
 protected:
  std::u16string zip_path(const std::string& name, const ZipMembers& members) {
    const std::string path = work_ / name;
    write_result_zip(path, members);
    return utf8_to_utf16(path);
  }
  std::u16string xml_path(const std::string& name, const std::string& xml) {
    const std::string path = work_ / name;
    EXPECT_TRUE(vx::test::write_file(path, xml));
    return utf8_to_utf16(path);
  }

  vx::test::ProcessSettingsSaver saver_;
  vx::test::TempDir work_;
  TvxDrevaPages pages_;
  TStringList fonts_;
};

TEST_F(DrevaCompilerResults, TheExtensionChoosesTheReader) {
  const std::u16string zip = zip_path("RESULT.ZIP", {{"Additional/vxDrevaFontTable.xml", font_member({"Arial"})},
                                                     {"Data/p1.xml", page_member(1, 1, 100)}});
  EXPECT_TRUE(tools().LoadDrevaDocCompilerResults(zip, pages_, fonts_, false));
  EXPECT_EQ(pages_.size(), 1u);
  EXPECT_EQ(list_texts(fonts_), std::vector<std::u16string>{u"Arial"});
  try {
    tools().LoadDrevaDocCompilerResults(u"/tmp/x.txt", pages_, fonts_, false);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(utf16_to_utf8(e.Message()), "unsupported filetype (.txt)");
  }
}

TEST_F(DrevaCompilerResults, ResultXmlPagesAndZones) {
  // A text with one CR LF (a character reference survives the parser's line
  // end normalisation) stays; a text of bare LF gets CR LF.
  const std::u16string path =
      xml_path("result.xml",
               "<Result><FontTable><a>Courier</a><b>Arial</b></FontTable>"
               "<Page Unit=\"Twips\" Width=\"100\" Height=\"x\"><Text>one\ntwo\nthree</Text><Zones>"
               "<Z Area=\"10,20,30,40\" Type=\"Barcode\" SubType=\"QRCODE-LONGER\" Size=\"9,5\" Font=\"1\">v1</Z>"
               "<Z Area=\"1,2,3,4\" Confidence=\"55.5\" Font=\"7\">v2</Z></Zones></Page>"
               "<Other/><Page><Text>a&#13;\nb\nc</Text></Page></Result>");
  fonts_.Add(u"Arial");
  ASSERT_TRUE(tools().LoadDrevaDocCompilerXML(path, pages_, fonts_, false)) << utf16_to_utf8(tools().Message);
  ASSERT_EQ(pages_.size(), 2u);
  EXPECT_EQ(list_texts(fonts_), (std::vector<std::u16string>{u"Arial", u"Courier"}));
  const TvxDrevaPage& first = pages_[0];
  EXPECT_EQ(first.PageContent, u"one\r\ntwo\r\nthree");
  EXPECT_EQ(first.PageWidth, 100);
  EXPECT_EQ(first.PageHeight, -1);
  EXPECT_EQ(first.DocumentId, 1);
  EXPECT_EQ(first.SourceBlobId, -1);
  ASSERT_EQ(first.Zones.size(), 2u);
  const TvxDrevaZone& barcode = first.Zones[0];
  EXPECT_EQ(barcode.Rect.Right, 40);
  EXPECT_EQ(barcode.ZoneType, vxRZT_Barcode);
  EXPECT_EQ(barcode.SubType, "QRCODE-LON");
  EXPECT_EQ(barcode.Size, 9.5);
  EXPECT_EQ(barcode.Confidence, 100);  // none given
  EXPECT_EQ(barcode.FontName, u"Arial");
  EXPECT_EQ(barcode.Font, 0);  // the index in the font table, not in the file
  EXPECT_EQ(barcode.Value.to_string(), u"v1");
  const TvxDrevaZone& other = first.Zones[1];
  EXPECT_EQ(other.ZoneType, vxRZT_Object);
  EXPECT_EQ(other.Confidence, 55.5);
  EXPECT_EQ(other.Font, -1);
  EXPECT_EQ(other.FontName, u"");
  EXPECT_EQ(pages_[1].PageContent, u"a\r\nb\nc");
  EXPECT_EQ(pages_[1].Units, vxRU_Twips);

  // Appending keeps the pages read before.
  ASSERT_TRUE(tools().LoadDrevaDocCompilerXML(path, pages_, fonts_, true));
  EXPECT_EQ(pages_.size(), 4u);
}

// The zone attributes read as the general readings of their texts read
// them: each case is one zone, its values side by side with what those
// readings give, zones of changing and repeating type and subtype in turn.
TEST_F(DrevaCompilerResults, ZoneAttributesReadAsTheGeneralReadingsReadThem) {
  struct Case {
    std::string area, type, sub_type, size, confidence, font;
  };
  const Case cases[] = {
      {"10,20,30,40", "Text", "WORD", "10,5", "97.25", "0"},
      {"10.5,20.25,850.5,180", "Text", "WORD", "10.5", "97", "1"},
      {"1,2,3", "Barcode", "QR", "007.50", "0.1", "01"},  // three numbers only
      {"1,2,3,4,5", "Barcode", "QR", "1,2,3", "1.5.", "+1"},
      {"-1,2,3,4", "Text", "WORD", "-2", ".5", "-1"},
      {"1e3,2,3,4", "text", "ÄÖÜ-LONGER-SUB", "123456789012345", "1234567890123456", "x1"},
      {" 3,4,5,6", "", "", "1 ", "1,000.5", "2"},
      {"3 ,4,5,6", "Bogus", "WORD", "1.000,5", "", "99999999999999999999"},
      {"1.5,2,,4", "Text", "", "99999999999999.9", "1e2", "0x1"},
  };
  std::string zones;
  for (const Case& c : cases)
    zones += "<Zone Area=\"" + c.area + "\" Type=\"" + c.type + "\" SubType=\"" + c.sub_type + "\" Size=\"" + c.size +
             "\" Confidence=\"" + c.confidence + "\" Font=\"" + c.font + "\">z</Zone>";
  const std::u16string path = zip_path("general.zip", {{"Additional/vxDrevaFontTable.xml", font_member({"A", "B", "C"})},
                                                        {"Data/p1.xml", page_member(1, 1, 100, zones)}});
  ASSERT_TRUE(tools().LoadDrevaDocCompilerZIP(path, pages_, fonts_, false)) << utf16_to_utf8(tools().Message);
  ASSERT_EQ(pages_.size(), 1u);
  ASSERT_EQ(pages_[0].Zones.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.area + " " + c.type + " " + c.size + " " + c.confidence + " " + c.font);
    const TvxDrevaZone& zone = pages_[0].Zones[i];
    EXPECT_EQ(zone.Rect, tools().ParseDrevaZoneStr(utf8_to_utf16(c.area)));
    EXPECT_EQ(zone.ZoneType, tools().GetDrevaZoneTypeFromStr(utf8_to_utf16(c.type), vxRZT_Object));
    EXPECT_EQ(zone.SubType, vx::utf16_to_ansi(utf8_to_utf16(c.sub_type).substr(0, 10)));
    EXPECT_EQ(zone.Size, TvxConversion::StrToReal(utf8_to_utf16(c.size), false, 0));
    EXPECT_EQ(zone.Confidence, TvxConversion::StrToReal(utf8_to_utf16(c.confidence), false, 0));
    int64_t font = -1;
    if (!TryStrToInt64(utf8_to_utf16(c.font), font) || font < 0 || font > 2) font = -1;
    EXPECT_EQ(zone.Font, font);
  }
}

TEST_F(DrevaCompilerResults, ZoneAttributesMissingOrRepeated) {
  const std::string zones = "<Zone>a</Zone>";
  const std::u16string path = zip_path("missing.zip", {{"Additional/vxDrevaFontTable.xml", font_member({"A", "B"})},
                                                        {"Data/p1.xml", page_member(1, 1, 100, zones)}});
  ASSERT_TRUE(tools().LoadDrevaDocCompilerZIP(path, pages_, fonts_, false)) << utf16_to_utf8(tools().Message);
  ASSERT_EQ(pages_[0].Zones.size(), 1u);
  const TvxDrevaZone& bare = pages_[0].Zones[0];
  EXPECT_EQ(bare.Rect, TRelRect{});
  EXPECT_EQ(bare.ZoneType, vxRZT_Object);
  EXPECT_EQ(bare.SubType, "");
  EXPECT_EQ(bare.Size, 0);
  EXPECT_EQ(bare.Confidence, 0);  // an archive's zone without one
  EXPECT_EQ(bare.Font, -1);
  // A repeated attribute is not well-formed XML: the member is refused.
  const std::u16string repeated = zip_path(
      "repeated.zip", {{"Additional/vxDrevaFontTable.xml", font_member({"A", "B"})},
                       {"Data/p1.xml", page_member(1, 1, 100, "<Zone Area=\"1,2,3,4\" Area=\"5,6,7,8\">b</Zone>")}});
  EXPECT_FALSE(tools().LoadDrevaDocCompilerZIP(repeated, pages_, fonts_, false));
  EXPECT_NE(utf16_to_utf8(tools().Message).find("Data/p1.xml (duplicate attribute \"Area\""), std::string::npos)
      << utf16_to_utf8(tools().Message);
}

TEST_F(DrevaCompilerResults, ArchivePagesArePlacedByIdWithTheArchiveFonts) {
  const std::string zone = "<Zone Area=\"1,1,5,5\" Font=\"1\">w</Zone><Zone Area=\"2,2,5,5\" Font=\"9\">x</Zone>";
  const std::u16string path = zip_path("r.zip", {{"Data/b.xml", page_member(3, 3, 300, zone)},
                                                 {"Additional/vxDrevaFontTable.xml", font_member({"Arial", "Sans"})},
                                                 {"Data/deeper/ignored.xml", "not xml"},
                                                 {"Data/a.xml", page_member(3, 1, 100, "", "line1\nline2")},
                                                 {"Other.xml", "not xml"}});
  ASSERT_TRUE(tools().LoadDrevaDocCompilerZIP(path, pages_, fonts_, false)) << utf16_to_utf8(tools().Message);
  ASSERT_EQ(pages_.size(), 3u);
  EXPECT_EQ(pages_[0].PageHeight, 100);
  EXPECT_EQ(pages_[0].PageContent, u"line1\r\nline2");
  EXPECT_EQ(pages_[1].PageHeight, 0);  // no page file named it
  EXPECT_EQ(pages_[1].DocumentId, 0);
  EXPECT_EQ(pages_[2].PageHeight, 300);
  ASSERT_EQ(pages_[2].Zones.size(), 2u);
  EXPECT_EQ(pages_[2].Zones[0].Confidence, 0);
  EXPECT_EQ(pages_[2].Zones[0].Font, 1);
  EXPECT_EQ(pages_[2].Zones[0].FontName, u"Sans");
  EXPECT_EQ(pages_[2].Zones[1].Font, -1);
}

TEST_F(DrevaCompilerResults, AppendingAnArchiveReplacesTheFontTable) {
  const std::string zone = "<Zone Area=\"1,1,5,5\" Font=\"1\">w</Zone>";
  const std::u16string first = zip_path("1.zip", {{"Additional/vxDrevaFontTable.xml", font_member({"Arial", "Sans"})},
                                                  {"Data/a.xml", page_member(1, 1, 100, zone)}});
  const std::u16string second = zip_path("2.zip", {{"Additional/vxDrevaFontTable.xml", font_member({"Mono"})},
                                                   {"Data/a.xml", page_member(2, 2, 100)},
                                                   {"Data/b.xml", page_member(2, 1, 100)}});
  ASSERT_TRUE(tools().LoadDrevaDocCompilerZIP(first, pages_, fonts_, false));
  ASSERT_TRUE(tools().LoadDrevaDocCompilerZIP(second, pages_, fonts_, true));
  EXPECT_EQ(pages_.size(), 3u);
  EXPECT_EQ(list_texts(fonts_), std::vector<std::u16string>{u"Mono"});
  // The first archive's zone keeps an index that the table no longer has.
  EXPECT_EQ(pages_[0].Zones.at(0).Font, 1);
  EXPECT_EQ(pages_[0].Zones.at(0).FontName, u"Sans");
}

TEST_F(DrevaCompilerResults, ArchivesThatGiveFalse) {
  const std::string fonts = font_member({"Arial"});
  struct Case {
    const char* what;
    ZipMembers members;
    std::string message;  // empty: Message is not set
  } cases[] = {
      {"page id 0",
       {{"Additional/vxDrevaFontTable.xml", fonts}, {"Data/a.xml", page_member(1, 0, 100)}},
       "invalid page id (-1) found in compiler result xml"},
      {"page id beyond the count",
       {{"Additional/vxDrevaFontTable.xml", fonts}, {"Data/a.xml", page_member(1, 2, 100)}},
       "invalid page id (1) found in compiler result xml"},
      {"first page of height 0",
       {{"Additional/vxDrevaFontTable.xml", fonts},
        {"Data/a.xml", page_member(2, 1, 0)},
        {"Data/b.xml", page_member(2, 2, 100)}},
       ""},
      {"no page file", {{"Additional/vxDrevaFontTable.xml", fonts}}, ""},
      {"the lowest 64-bit page id",
       {{"Additional/vxDrevaFontTable.xml", fonts},
        {"Data/a.xml",
         "<Document Pages=\"1\"><Page Id=\"-9223372036854775808\" Width=\"1\" Height=\"1\"/></Document>"}},
       "invalid page id (-9223372036854775808) found in compiler result xml"},
      {"a page count above the cap",
       {{"Additional/vxDrevaFontTable.xml", fonts}, {"Data/a.xml", page_member(10000000, 1, 100)}},
       "page count 10000000 above the limit of 100000 pages in compiler result xml"},
      {"a member above the xml size cap",
       {{"Additional/vxDrevaFontTable.xml", fonts}, {"Data/a.xml", page_member(1, 1, 100, "", std::string(5000, 'x'))}},
       "compiler result member Data/a.xml: zip extraction limit exceeded"},
  };
  vx::XmlLimits limits = vx::xml_limits();
  limits.max_bytes = 4096;
  vx::ProcessSetting<vx::XmlLimits>::Scoped small_xml(vx::xml_limits_setting(), limits);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tools().Message = u"unset";
    pages_.clear();
    EXPECT_FALSE(tools().LoadDrevaDocCompilerZIP(zip_path("f.zip", c.members), pages_, fonts_, false));
    EXPECT_EQ(utf16_to_utf8(tools().Message), c.message.empty() ? "unset" : c.message);
  }
  // The first page of height 0 still loads every page.
  EXPECT_FALSE(tools().LoadDrevaDocCompilerZIP(zip_path("h.zip", cases[2].members), pages_, fonts_, false));
  ASSERT_EQ(pages_.size(), 2u);
  EXPECT_EQ(pages_[1].PageHeight, 100);
}

TEST_F(DrevaCompilerResults, ArchiveBudgetCoversAllMembersTogether) {
  vx::ZipLimits limits = vx::zip_limits();
  const std::string page = page_member(2, 1, 100);
  const std::string fonts = font_member({"Arial"});
  limits.max_extracted_bytes = fonts.size() + page.size() + 10;
  vx::ProcessSetting<vx::ZipLimits>::Scoped small_zip(vx::zip_limits_setting(), limits);
  const std::u16string path = zip_path(
      "b.zip",
      {{"Additional/vxDrevaFontTable.xml", fonts}, {"Data/a.xml", page}, {"Data/b.xml", page_member(2, 2, 100)}});
  EXPECT_FALSE(tools().LoadDrevaDocCompilerZIP(path, pages_, fonts_, false));
  EXPECT_EQ(utf16_to_utf8(tools().Message), "compiler result member Data/b.xml: zip extraction limit exceeded");
}

// A page id met twice: the later element gives the page its zones, as it
// gives its size and text.
TEST_F(DrevaCompilerResults, ARepeatedPageIdTakesTheLaterElementsZones) {
  const std::string first = "<Zone Area=\"1,1,5,5\">a</Zone><Zone Area=\"2,2,5,5\">b</Zone>";
  const std::string second = "<Zone Area=\"3,3,5,5\">c</Zone><Zone Area=\"4,4,5,5\">d</Zone>";
  const std::u16string path = zip_path("r.zip", {{"Additional/vxDrevaFontTable.xml", font_member({"Arial"})},
                                                 {"Data/a.xml", page_member(1, 1, 100, first)},
                                                 {"Data/b.xml", page_member(1, 1, 200, second)}});
  ASSERT_TRUE(tools().LoadDrevaDocCompilerZIP(path, pages_, fonts_, false)) << utf16_to_utf8(tools().Message);
  ASSERT_EQ(pages_.size(), 1u);
  EXPECT_EQ(pages_[0].PageHeight, 200);
  ASSERT_EQ(pages_[0].Zones.size(), 2u);
  EXPECT_EQ(pages_[0].Zones[0].Text, u"c");
  EXPECT_EQ(pages_[0].Zones[1].Text, u"d");
}

// The zones of a page and of a whole result are capped; a result over a cap
// gives false with a message that names the file or member.
TEST_F(DrevaCompilerResults, ZoneCapsPerPageAndPerResult) {
  const auto zones = [](int count) { return repeated("<Zone Area=\"1,1,5,5\">w</Zone>", count); };
  const std::string fonts = font_member({"Arial"});
  struct Case {
    const char* what;
    ZipMembers members;
    std::string message;  // empty: loads
  } cases[] = {
      {"a page at the page cap, the result at the document cap",
       {{"Additional/vxDrevaFontTable.xml", fonts},
        {"Data/a.xml", page_member(2, 1, 100, zones(3))},
        {"Data/b.xml", page_member(2, 2, 100, zones(2))}},
       ""},
      {"a page above the page cap",
       {{"Additional/vxDrevaFontTable.xml", fonts}, {"Data/a.xml", page_member(1, 1, 100, zones(4))}},
       "compiler result member Data/a.xml: a page of 4 zones, above the limit of 3 zones per page"},
      {"pages of two members above the document cap",
       {{"Additional/vxDrevaFontTable.xml", fonts},
        {"Data/a.xml", page_member(2, 1, 100, zones(3))},
        {"Data/b.xml", page_member(2, 2, 100, zones(3))}},
       "compiler result member Data/b.xml: more zones than the limit of 5 zones per document"},
      {"a repeated page counts every element it had",
       {{"Additional/vxDrevaFontTable.xml", fonts},
        {"Data/a.xml", page_member(1, 1, 100, zones(3))},
        {"Data/b.xml", page_member(1, 1, 100, zones(3))}},
       "compiler result member Data/b.xml: more zones than the limit of 5 zones per document"},
      {"a member of more elements than the caps allow, refused before it is parsed",
       {{"Additional/vxDrevaFontTable.xml", fonts}, {"Data/a.xml", page_member(1, 1, 100, repeated("<Z/>", 1010))}},
       "compiler result member Data/a.xml: 1014 elements, more than the limits of 5 zones per document and 3 per "
       "page allow"},
  };
  vx::ProcessSetting<vx::DrevaResultLimits>::Scoped small(vx::dreva_result_limits_setting(), {3, 5});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tools().Message = u"unset";
    pages_.clear();
    EXPECT_EQ(tools().LoadDrevaDocCompilerZIP(zip_path("c.zip", c.members), pages_, fonts_, false),
              c.message.empty());
    EXPECT_EQ(utf16_to_utf8(tools().Message), c.message.empty() ? "unset" : c.message);
  }

  // The result XML: the same caps, the file named.
  const std::string page = "<Page Width=\"1\" Height=\"1\"><Zones>";
  const std::u16string at_caps =
      xml_path("ok.xml", "<R>" + page + zones(3) + "</Zones></Page>" + page + zones(2) + "</Zones></Page></R>");
  EXPECT_TRUE(tools().LoadDrevaDocCompilerXML(at_caps, pages_, fonts_, false)) << utf16_to_utf8(tools().Message);
  const std::u16string wide = xml_path("wide.xml", "<R>" + page + zones(4) + "</Zones></Page></R>");
  EXPECT_FALSE(tools().LoadDrevaDocCompilerXML(wide, pages_, fonts_, false));
  EXPECT_EQ(tools().Message, u"compiler result " + wide + u": a page of 4 zones, above the limit of 3 zones per page");
  const std::u16string many =
      xml_path("many.xml", "<R>" + page + zones(3) + "</Zones></Page>" + page + zones(3) + "</Zones></Page></R>");
  EXPECT_FALSE(tools().LoadDrevaDocCompilerXML(many, pages_, fonts_, false));
  EXPECT_EQ(tools().Message, u"compiler result " + many + u": more zones than the limit of 5 zones per document");
}

// An archive of 16 KB whose one page holds four million empty zones: refused
// with the member named, without the records (nearly 300 bytes each) or the
// parsed tree of the member ever being built.
TEST_F(DrevaCompilerResults, ZoneBombIsRefusedWithoutBuildingIt) {
  std::string bomb = "<D Pages=\"1\"><Page Id=\"1\" Width=\"10\" Height=\"10\"><Zones>" +
                     repeated("<Z/>", 4000000) + "</Zones></Page></D>";
  const std::u16string path =
      zip_path("bomb.zip", {{"Additional/vxDrevaFontTable.xml", font_member({"Arial"})}, {"Data/p1.xml", bomb}});
  EXPECT_LT(std::filesystem::file_size(utf16_to_utf8(path)), 64u << 10);
  bomb = std::string();
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  const long start_kb = usage.ru_maxrss;
  EXPECT_FALSE(tools().LoadDrevaDocCompilerZIP(path, pages_, fonts_, false));
  EXPECT_NE(tools().Message.find(u"compiler result member Data/p1.xml: "), std::u16string::npos)
      << utf16_to_utf8(tools().Message);
  getrusage(RUSAGE_SELF, &usage);
  // The member's 16 MB of bytes are read; nothing near its records' 1.1 GB
  // or its tree's 250 MB.
#if defined(__SANITIZE_THREAD__)
  const long bound_kb = 320 << 10;  // the thread sanitizer's shadow of every byte touched
#else
  const long bound_kb = 64 << 10;
#endif
  EXPECT_LT(usage.ru_maxrss - start_kb, bound_kb);
}

// The texts of zones and pages count together against the text cap of a
// result, as the result holds them (a reference is the character it
// stands for); over it the reader gives false naming the file or member.
TEST_F(DrevaCompilerResults, TextCapCoversZoneAndPageTextsOfTheWholeResult) {
  const std::string fonts = font_member({"Arial"});
  const auto zone = [](const std::string& text) { return "<Zone Area=\"1,1,5,5\">" + text + "</Zone>"; };
  struct Case {
    const char* what;
    ZipMembers members;
    std::string message;  // empty: loads
  } cases[] = {
      {"zone and page texts at the cap, a reference counted as its character",
       {{"Additional/vxDrevaFontTable.xml", fonts},
        {"Data/a.xml", page_member(2, 1, 100, zone("12345") + zone("&amp;&#65;"), "123")},
        {"Data/b.xml", page_member(2, 2, 100, "", "12345678")}},
       ""},
      {"one zone above the cap",
       {{"Additional/vxDrevaFontTable.xml", fonts}, {"Data/a.xml", page_member(1, 1, 100, zone(repeated("a", 19)))}},
       "compiler result member Data/a.xml: more text than the limit of 18 bytes per document"},
      {"page texts of two members above the cap together",
       {{"Additional/vxDrevaFontTable.xml", fonts},
        {"Data/a.xml", page_member(2, 1, 100, "", repeated("a", 10))},
        {"Data/b.xml", page_member(2, 2, 100, "", repeated("b", 9))}},
       "compiler result member Data/b.xml: more text than the limit of 18 bytes per document"},
  };
  vx::DrevaResultLimits limits;
  limits.max_text_bytes = 18;
  vx::ProcessSetting<vx::DrevaResultLimits>::Scoped small(vx::dreva_result_limits_setting(), limits);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tools().Message = u"unset";
    pages_.clear();
    EXPECT_EQ(tools().LoadDrevaDocCompilerZIP(zip_path("t.zip", c.members), pages_, fonts_, false),
              c.message.empty());
    EXPECT_EQ(utf16_to_utf8(tools().Message), c.message.empty() ? "unset" : c.message);
  }
  ASSERT_TRUE(tools().LoadDrevaDocCompilerZIP(zip_path("t.zip", cases[0].members), pages_, fonts_, false));
  EXPECT_EQ(pages_.at(0).Zones.at(1).Text, u"&A");
  EXPECT_EQ(pages_.at(0).Zones.at(1).Value.to_string(), u"&A");

  // The result XML: the same cap, the file named.
  const std::u16string wide =
      xml_path("text.xml", "<R><Page><Text>" + repeated("p", 10) + "</Text><Zones>" + zone(repeated("z", 9)) +
                               "</Zones></Page></R>");
  EXPECT_FALSE(tools().LoadDrevaDocCompilerXML(wide, pages_, fonts_, false));
  EXPECT_EQ(tools().Message, u"compiler result " + wide + u": more text than the limit of 18 bytes per document");
}

// An archive of some kilobytes whose one zone holds 32 MiB of text, above
// the text cap: refused with the member named, at a peak below twice the
// member (its bytes are parsed where they stand and the text is refused
// before it is converted), and the pages keep nothing of it.
TEST_F(DrevaCompilerResults, AZoneTextAboveTheCapIsRefusedBeforeItIsConverted) {
  constexpr size_t kText = size_t{32} << 20;
  std::string member = page_member(1, 1, 100, "<Zone Area=\"1,1,5,5\">" + std::string(kText, 'a') + "</Zone>");
  const size_t member_size = member.size();
  const std::u16string path =
      zip_path("text.zip", {{"Additional/vxDrevaFontTable.xml", font_member({"Arial"})}, {"Data/p1.xml", member}});
  member = std::string();
  EXPECT_LT(std::filesystem::file_size(utf16_to_utf8(path)), 256u << 10);
  vx::DrevaResultLimits limits;
  limits.max_text_bytes = 1 << 20;
  vx::ProcessSetting<vx::DrevaResultLimits>::Scoped small(vx::dreva_result_limits_setting(), limits);
  const int64_t growth = vx::test::peak_growth_bytes([&] {
    EXPECT_FALSE(tools().LoadDrevaDocCompilerZIP(path, pages_, fonts_, false));
  });
  EXPECT_EQ(utf16_to_utf8(tools().Message),
            "compiler result member Data/p1.xml: more text than the limit of 1048576 bytes per document");
  for (const TvxDrevaPage& page : pages_) {
    EXPECT_LT(page.PageContent.size(), 16u);
    EXPECT_TRUE(page.Zones.empty());
  }
#if defined(__SANITIZE_THREAD__)
  const int64_t bound = static_cast<int64_t>(8 * member_size);  // the thread sanitizer's shadow of every byte touched
#else
  const int64_t bound = static_cast<int64_t>(2 * member_size);
#endif
  ASSERT_GE(growth, 0) << "no peak reset";
  EXPECT_LT(growth, bound) << "member of " << member_size << " bytes";
}

// A result XML of 16 MB made of four million empty zones: refused by its
// element count before its parse, at a peak below twice the file.
TEST_F(DrevaCompilerResults, ResultXmlOfTooManyElementsIsRefusedBeforeItsParse) {
  std::string xml = "<R><Page Width=\"1\" Height=\"1\"><Zones>" + repeated("<Z/>", 4000000) + "</Zones></Page></R>";
  const size_t size = xml.size();
  const std::u16string path = xml_path("bomb.xml", xml);
  xml = std::string();
  const int64_t growth = vx::test::peak_growth_bytes([&] { EXPECT_FALSE(tools().LoadDrevaDocCompilerXML(path, pages_, fonts_, false)); });
  EXPECT_EQ(tools().Message, u"compiler result " + path +
                                 u": 4000003 elements, more than the limits of 1000000 zones per document and "
                                 u"100000 per page allow");
#if defined(__SANITIZE_THREAD__)
  const int64_t bound = static_cast<int64_t>(8 * size);
#else
  const int64_t bound = static_cast<int64_t>(2 * size);
#endif
  ASSERT_GE(growth, 0) << "no peak reset";
  EXPECT_LT(growth, bound) << "file of " << size << " bytes";
}

// The font table is bounded as the pages are, in either form: its elements
// and attributes counted before its parse against the zone caps, its names
// against a budget of the text cap's size, each refused naming the member
// or file. A zone with all six of its attributes at the caps still reads.
TEST_F(DrevaCompilerResults, FontTableAndAttributesCountedBeforeTheParse) {
  std::vector<std::string> many_fonts(1009, "");
  const std::string six = "<Zone Area=\"1,1,5,5\" Type=\"Text\" SubType=\"s\" Size=\"9\" Confidence=\"5\" Font=\"0\">w</Zone>";
  std::string crowded = "<Zone";
  for (int i = 0; i < 6100; ++i) crowded += " a" + std::to_string(i) + "=\"\"";
  crowded += "/>";
  struct Case {
    const char* what;
    ZipMembers members;
    std::string message;  // empty: loads
  } cases[] = {
      {"zones with all six attributes at the caps, fonts at the name budget",
       {{"Additional/vxDrevaFontTable.xml", font_member({"Arial", "12345678901234567890"})},
        {"Data/a.xml", page_member(2, 1, 100, repeated(six, 3))},
        {"Data/b.xml", page_member(2, 2, 100, repeated(six, 2))}},
       ""},
      {"a font member of more elements than the caps allow",
       {{"Additional/vxDrevaFontTable.xml", font_member(many_fonts)}, {"Data/a.xml", page_member(1, 1, 100)}},
       "compiler result member Additional/vxDrevaFontTable.xml: 1011 elements, more than the limits of 5 zones per "
       "document and 3 per page allow"},
      {"font names above the name budget",
       {{"Additional/vxDrevaFontTable.xml", font_member({"Arial", repeated("n", 21)})},
        {"Data/a.xml", page_member(1, 1, 100)}},
       "compiler result member Additional/vxDrevaFontTable.xml: more font name text than the limit of 25 bytes per "
       "document"},
      {"a zone of more attributes than the caps allow",
       {{"Additional/vxDrevaFontTable.xml", font_member({"Arial"})},
        {"Data/a.xml", page_member(1, 1, 100, crowded)}},
       "compiler result member Data/a.xml: 6105 attributes, more than the limits of 5 zones per document and 3 per "
       "page allow"},
  };
  vx::DrevaResultLimits limits{3, 5, 25};
  vx::ProcessSetting<vx::DrevaResultLimits>::Scoped small(vx::dreva_result_limits_setting(), limits);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tools().Message = u"unset";
    pages_.clear();
    EXPECT_EQ(tools().LoadDrevaDocCompilerZIP(zip_path("f.zip", c.members), pages_, fonts_, false),
              c.message.empty());
    EXPECT_EQ(utf16_to_utf8(tools().Message), c.message.empty() ? "unset" : c.message);
  }
  ASSERT_TRUE(tools().LoadDrevaDocCompilerZIP(zip_path("f.zip", cases[0].members), pages_, fonts_, false));
  EXPECT_EQ(pages_.at(0).Zones.at(2).FontName, u"Arial");
  EXPECT_EQ(pages_.at(0).Zones.at(2).Size, 9);

  // The result XML: its font names and attributes, the file named.
  const std::u16string names = xml_path("names.xml", "<R><FontTable><f>" + repeated("n", 26) + "</f></FontTable></R>");
  EXPECT_FALSE(tools().LoadDrevaDocCompilerXML(names, pages_, fonts_, false));
  EXPECT_EQ(tools().Message,
            u"compiler result " + names + u": more font name text than the limit of 25 bytes per document");
  const std::u16string attributes = xml_path("attributes.xml", "<R><Page><Zones>" + crowded + "</Zones></Page></R>");
  EXPECT_FALSE(tools().LoadDrevaDocCompilerXML(attributes, pages_, fonts_, false));
  EXPECT_EQ(tools().Message, u"compiler result " + attributes +
                                 u": 6100 attributes, more than the limits of 5 zones per document and 3 per page "
                                 u"allow");
}

// 100,000 distinct fonts, each named by a zone, in both forms: found by a
// hash (a scan per name took 47 s), with the table's own rule: the first
// entry of a name, without regard to case unless the list says otherwise.
TEST_F(DrevaCompilerResults, ManyFontsAreFoundAsTheTableFindsThem) {
  constexpr int kFonts = 100000;
  std::vector<std::string> names;
  std::string zones, table;
  for (int i = 0; i < kFonts; ++i) {
    names.push_back("Font " + std::to_string(i));
    table += "<f>" + names.back() + "</f>";
  }
  for (int i = 0; i < kFonts; i += 997)
    zones += "<Zone Area=\"1,1,5,5\" Font=\"" + std::to_string(i) + "\">w</Zone>";
  const std::u16string archive = zip_path("fonts.zip", {{"Additional/vxDrevaFontTable.xml", font_member(names)},
                                                        {"Data/a.xml", page_member(1, 1, 100, zones)}});
  const std::u16string xml =
      xml_path("fonts.xml", "<R><FontTable>" + table + "</FontTable><Page><Zones>" + zones + "</Zones></Page></R>");
  const double start = vx::test::thread_cpu_seconds();
  ASSERT_TRUE(tools().LoadDrevaDocCompilerZIP(archive, pages_, fonts_, false)) << utf16_to_utf8(tools().Message);
  ASSERT_EQ(fonts_.Count(), kFonts);
  EXPECT_EQ(pages_.at(0).Zones.at(5).Font, 5 * 997);
  EXPECT_EQ(pages_.at(0).Zones.at(5).FontName, u"Font 4985");
  // The XML form adds a name only when the table holds none equal to it.
  fonts_.Clear();
  fonts_.Add(u"FONT 997");
  fonts_.Add(u"font 997");
  ASSERT_TRUE(tools().LoadDrevaDocCompilerXML(xml, pages_, fonts_, false)) << utf16_to_utf8(tools().Message);
  EXPECT_EQ(fonts_.Count(), kFonts + 1);
  EXPECT_EQ(fonts_.Strings(2), u"Font 0");
  EXPECT_EQ(pages_.at(0).Zones.at(1).Font, 0);  // the first entry equal to "Font 997"
  EXPECT_EQ(pages_.at(0).Zones.at(1).FontName, u"Font 997");
  EXPECT_EQ(pages_.at(0).Zones.at(2).Font, 2 * 997 + 1);
  EXPECT_LT(vx::test::thread_cpu_seconds() - start, 20.0);

  // A case-sensitive list keeps both spellings; a sorted one finds by its
  // own search.
  TStringList exact;
  exact.SetCaseSensitive(true);
  exact.Add(u"FONT 0");
  const std::u16string small =
      xml_path("small.xml", "<R><FontTable><f>Font 0</f><f>FONT 0</f></FontTable><Page><Zones>"
                            "<Zone Font=\"0\">w</Zone><Zone Font=\"1\">w</Zone></Zones></Page></R>");
  ASSERT_TRUE(tools().LoadDrevaDocCompilerXML(small, pages_, exact, false));
  EXPECT_EQ(list_texts(exact), (std::vector<std::u16string>{u"FONT 0", u"Font 0"}));
  EXPECT_EQ(pages_.at(0).Zones.at(0).Font, 1);
  EXPECT_EQ(pages_.at(0).Zones.at(1).Font, 0);
  TStringList sorted;
  sorted.SetSorted(true);
  sorted.Add(u"Zeta");
  ASSERT_TRUE(tools().LoadDrevaDocCompilerXML(small, pages_, sorted, false));
  EXPECT_EQ(list_texts(sorted), (std::vector<std::u16string>{u"Font 0", u"Zeta"}));
  EXPECT_EQ(pages_.at(0).Zones.at(0).Font, 0);
  EXPECT_EQ(pages_.at(0).Zones.at(1).Font, 0);
}

// Members of a few hundred kilobytes zipped whose nodes are no start tags:
// processing instructions (each ending a text run), CDATA sections and
// comments. Every "<" that opens a node is counted before the parse, so
// each is refused naming its member within a second of CPU and below three
// times the member's bytes (the member is read whole, as every member is;
// its tree alone would be hundreds of megabytes, as much again for each
// text run).
TEST_F(DrevaCompilerResults, NodesOtherThanElementsCountedBeforeTheParse) {
  struct Case {
    const char* what;
    std::string piece;
    int count;
  } cases[] = {
      {"text runs ended by processing instructions", "x<?a?>", 4000000},
      {"empty CDATA sections", "<![CDATA[]]>", 2000000},
      {"comments", "<!---->", 3000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string member = page_member(1, 1, 100, "", repeated(c.piece, c.count));
    const size_t member_size = member.size();
    const std::u16string path =
        zip_path("nodes.zip", {{"Additional/vxDrevaFontTable.xml", font_member({"Arial"})}, {"Data/p1.xml", member}});
    member = std::string();
    EXPECT_LT(std::filesystem::file_size(utf16_to_utf8(path)), 512u << 10);
    double cpu = 0;
    const int64_t growth = vx::test::peak_growth_bytes([&] {
      const double start = vx::test::thread_cpu_seconds();
      EXPECT_FALSE(tools().LoadDrevaDocCompilerZIP(path, pages_, fonts_, false));
      cpu = vx::test::thread_cpu_seconds() - start;
    });
    EXPECT_EQ(utf16_to_utf8(tools().Message),
              "compiler result member Data/p1.xml: " + std::to_string(c.count + 4) +
                  " elements, more than the limits of 1000000 zones per document and 100000 per page allow");
    EXPECT_LT(cpu, 1.0);
#if defined(__SANITIZE_THREAD__)
    const int64_t bound = static_cast<int64_t>(8 * member_size);
#else
    const int64_t bound = static_cast<int64_t>(3 * member_size);
#endif
    ASSERT_GE(growth, 0) << "no peak reset";
    EXPECT_LT(growth, bound) << "member of " << member_size << " bytes";
  }
  // The result XML: the same count, the file named.
  const std::u16string xml = xml_path("pi.xml", "<R>" + repeated("x<?a?>", 1200000) + "</R>");
  EXPECT_FALSE(tools().LoadDrevaDocCompilerXML(xml, pages_, fonts_, false));
  EXPECT_EQ(tools().Message, u"compiler result " + xml +
                                 u": 1200001 elements, more than the limits of 1000000 zones per document and "
                                 u"100000 per page allow");
}

// 50,000 font names over "i" and the dotless "ı" (U+0131): distinct for
// the collator, all "IIII..." upper-cased. Each has a bucket of its own, so
// both forms read them in a few seconds of CPU at most, in the sanitizer
// build too (121 s when they shared one).
TEST_F(DrevaCompilerResults, FontNamesThatOnlyUpperCaseAlikeKeepBucketsOfTheirOwn) {
  constexpr int kFonts = 50000;
  std::string names;
  for (int i = 0; i < kFonts; ++i) {
    std::string name;
    for (int bit = 0; bit < 16; ++bit) name += (i >> bit) & 1 ? "\xC4\xB1" : "i";
    names += "<f>" + name + "</f>";
  }
  const std::u16string archive =
      zip_path("i.zip", {{"Additional/vxDrevaFontTable.xml", "<FontTable><Fonts>" + names + "</Fonts></FontTable>"},
                         {"Data/a.xml", page_member(1, 1, 100, "<Zone Area=\"1,1,5,5\" Font=\"3\">w</Zone>")}});
  const std::u16string xml = xml_path(
      "i.xml", "<R><FontTable>" + names + "</FontTable><Page><Zones><Zone Font=\"3\">w</Zone></Zones></Page></R>");
  names = std::string();
  for (bool zipped : {true, false}) {
    SCOPED_TRACE(zipped ? "archive" : "result xml");
    fonts_.Clear();
    const double start = vx::test::thread_cpu_seconds();
    ASSERT_TRUE(zipped ? tools().LoadDrevaDocCompilerZIP(archive, pages_, fonts_, false)
                       : tools().LoadDrevaDocCompilerXML(xml, pages_, fonts_, false))
        << utf16_to_utf8(tools().Message);
    EXPECT_LT(vx::test::thread_cpu_seconds() - start, 5.0);
    ASSERT_EQ(fonts_.Count(), kFonts);
    EXPECT_EQ(pages_.at(0).Zones.at(0).Font, 3);
    EXPECT_EQ(pages_.at(0).Zones.at(0).FontName, u"\u0131\u0131iiiiiiiiiiiiii");
  }
  // Names the list calls equal still find the first entry.
  fonts_.Clear();
  fonts_.Add(u"Iiii");
  const std::u16string equal = xml_path(
      "e.xml", "<R><FontTable><f>iIIi</f></FontTable><Page><Zones><Zone Font=\"0\">w</Zone></Zones></Page></R>");
  ASSERT_TRUE(tools().LoadDrevaDocCompilerXML(equal, pages_, fonts_, false)) << utf16_to_utf8(tools().Message);
  EXPECT_EQ(fonts_.Count(), 1);
  EXPECT_EQ(pages_.at(0).Zones.at(0).Font, 0);
}

// Members of blanks: each within the XML size cap, together past what the
// result caps leave room for. The one budget of the archive, sized from
// those caps, refuses the member that passes it (the font member counted
// too), not the archive layer's limit of gigabytes.
TEST_F(DrevaCompilerResults, OneBudgetOfInflatedBytesSizedFromTheResultCaps) {
  vx::DrevaResultLimits limits;
  limits.max_zones_per_page = 100;
  limits.max_zones_per_document = 1000;
  limits.max_text_bytes = 64 << 10;
  // (1000 + 100 + 1000) elements of 256 bytes and the texts twice over at
  // two bytes each: 799,744 bytes.
  vx::ProcessSetting<vx::DrevaResultLimits>::Scoped small(vx::dreva_result_limits_setting(), limits);
  const std::string blanks(300000, ' ');
  const auto page = [&](int id) { return page_member(4, id, 100) + blanks; };
  const std::u16string pages = zip_path("blanks.zip", {{"Additional/vxDrevaFontTable.xml", font_member({"Arial"})},
                                                       {"Data/a.xml", page(1)},
                                                       {"Data/b.xml", page(2)},
                                                       {"Data/c.xml", page(3)},
                                                       {"Data/d.xml", page(4)}});
  EXPECT_FALSE(tools().LoadDrevaDocCompilerZIP(pages, pages_, fonts_, false));
  EXPECT_EQ(utf16_to_utf8(tools().Message), "compiler result member Data/c.xml: zip extraction limit exceeded");
  const std::u16string fonts = zip_path(
      "fonts.zip",
      {{"Additional/vxDrevaFontTable.xml", font_member({"Arial"}) + blanks + blanks}, {"Data/a.xml", page(1)}});
  EXPECT_FALSE(tools().LoadDrevaDocCompilerZIP(fonts, pages_, fonts_, false));
  EXPECT_EQ(utf16_to_utf8(tools().Message), "compiler result member Data/a.xml: zip extraction limit exceeded");
  // Two members of them read.
  const std::u16string two = zip_path("two.zip", {{"Additional/vxDrevaFontTable.xml", font_member({"Arial"})},
                                                  {"Data/a.xml", page_member(2, 1, 100) + blanks},
                                                  {"Data/b.xml", page_member(2, 2, 100) + blanks}});
  EXPECT_TRUE(tools().LoadDrevaDocCompilerZIP(two, pages_, fonts_, false)) << utf16_to_utf8(tools().Message);
}
