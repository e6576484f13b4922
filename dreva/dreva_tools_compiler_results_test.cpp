// The readers of the document compiler's results: the result XML and the
// result archive (written here with libzip), the choice by extension, and
// the caps on what an outside archive may make the reader hold.
#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "dreva/dreva_tools_test_util.h"
#include "foundation/vx_conversion.h"
#include "foundation/zip_limits.h"
#include "platform/rtl/exception.h"
#include "platform/sysutils/number_convert.h"
#include "platform/text/text_convert.h"
#include "platform/xml/xml_document.h"
#include "testing/file_test_util.h"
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
  // pugixml takes a repeated attribute; its first value counts.
  const std::string zones =
      "<Zone>a</Zone>"
      "<Zone Area=\"1,2,3,4\" Area=\"5,6,7,8\" Size=\"2\" Size=\"3\" Font=\"1\" Font=\"0\" "
      "Type=\"Barcode\" Type=\"Text\">b</Zone>";
  const std::u16string path = zip_path("missing.zip", {{"Additional/vxDrevaFontTable.xml", font_member({"A", "B"})},
                                                        {"Data/p1.xml", page_member(1, 1, 100, zones)}});
  ASSERT_TRUE(tools().LoadDrevaDocCompilerZIP(path, pages_, fonts_, false)) << utf16_to_utf8(tools().Message);
  ASSERT_EQ(pages_[0].Zones.size(), 2u);
  const TvxDrevaZone& bare = pages_[0].Zones[0];
  EXPECT_EQ(bare.Rect, TRelRect{});
  EXPECT_EQ(bare.ZoneType, vxRZT_Object);
  EXPECT_EQ(bare.SubType, "");
  EXPECT_EQ(bare.Size, 0);
  EXPECT_EQ(bare.Confidence, 0);  // an archive's zone without one
  EXPECT_EQ(bare.Font, -1);
  const TvxDrevaZone& repeated = pages_[0].Zones[1];
  EXPECT_EQ(repeated.Rect, tools().ParseDrevaZoneStr(u"1,2,3,4"));
  EXPECT_EQ(repeated.Size, 2);
  EXPECT_EQ(repeated.Font, 1);
  EXPECT_EQ(repeated.ZoneType, vxRZT_Barcode);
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
