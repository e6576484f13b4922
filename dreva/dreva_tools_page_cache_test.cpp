// The page cache: where a document's file lies, and what a page keeps
// through SaveDrevaPagesToXML and LoadDrevaPagesToXML.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dreva/dreva_tools_test_util.h"
#include "platform/text/text_convert.h"
#include "platform/variant/variant.h"
#include "testing/file_test_util.h"
#include "testing/temp_dir_test_util.h"

namespace {

using vx::utf16_to_utf8;
using vx::utf8_to_utf16;

// Builds a zone in which some fields are set only to show that the cache doesn't carry them: Text,
// FontName and UsedByTraining must all differ after loading.
TvxDrevaZone cache_zone(int32_t font, TvxDrevaZoneType type, Variant value) {
  TvxDrevaZone zone;
  zone.Rect = vx::test::zone_of(10, 20, 30.5, 40);
  zone.ZoneType = type;
  // An Object zone gets no sub type, since the writer leaves the attribute out for that type.
  zone.SubType = type == vxRZT_Object ? "" : "EAN13";
  zone.Text = u"before saving";
  zone.Value = std::move(value);
  zone.Font = font;
  zone.FontName = u"ignored";
  // 10.1 and 97.3 have no exact binary form, so the detour through single precision shows in the
  // loaded values.
  zone.Size = 10.1;
  zone.Line = 7;
  zone.Confidence = 97.3;
  zone.DataType = TvxElementSubDataType::vxDT_Identifier_IBAN;
  zone.UsedByTraining = true;
  return zone;
}

}  // namespace

class DrevaPageCache : public DrevaToolsTest {
 protected:
  // Gives the path of a file in the test's own folder as the UTF-16 text the cache methods take.
  std::u16string file(const std::string& name) const { return utf8_to_utf16(work_ / name); }
  vx::test::TempDir work_;
};

TEST_F(DrevaPageCache, CachePathSpreadsByTheIdsFirstTwoCharacters) {
  const std::u16string folder = utf8_to_utf16(work_.folder());
  const std::u16string id = u"3F0123456789ABCDEF0123456789ABCD";
  // The folder text is joined directly with "3F/", so it has to end with a separator itself.
  EXPECT_EQ(tools().GetXMLCachePath(folder, id), folder + u"3F/" + id + u".xml");
  EXPECT_TRUE(std::filesystem::is_directory(work_ / "3F"));
  // "3F.x" begins with two allowed characters and fails only at the dot, which shows that the
  // whole id is checked and not just the part that names the folder.
  for (const char16_t* bad : {u"../x", u"", u"a/b", u"3F.x"}) {
    EXPECT_EQ(tools().GetXMLCachePath(folder, bad), u"") << utf16_to_utf8(bad);
  }
  // Nothing but the first folder was made.
  std::vector<std::string> made;
  // The walk goes into subfolders, so a folder made deeper down by a refused id would be found as
  // well.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(work_.path()))
    made.push_back(entry.path().lexically_relative(work_.path()));
  EXPECT_EQ(made, std::vector<std::string>{"3F"});
}

TEST_F(DrevaPageCache, APageRoundTrips) {
  TvxDrevaPage page;
  tools().InitPage(page);
  page.PageContent = u"first line\r\nsecond line";
  page.Units = vxRU_Twips;
  page.PageWidth = 11906;
  page.PageHeight = 16838;
  // The blob and document numbers are set to values the cache doesn't store; they are expected
  // back as 0 and 1.
  page.SourceBlobId = 3;
  page.DocumentId = 7;
  page.Language = u"deu";
  page.LangConfidence = 0.1;
  page.Table.HeaderZone = TRect{1, 2, 3, 4};
  // The last rectangle is the column's own zone. It isn't written, so an empty one is expected
  // later.
  page.Table.Columns.push_back(TvxDrevaColumn{u"Amount", TRect{5, 6, 7, 8}, TRect{9, 9, 9, 9}});
  // The three font numbers cover the writer's cases: 0 is left out, 2 is written, and -1 is
  // written so that it doesn't turn into the first font.
  page.Zones.push_back(cache_zone(0, vxRZT_Text, Variant(u"text value")));
  page.Zones.push_back(cache_zone(2, vxRZT_Barcode, Variant(12.5)));
  page.Zones.push_back(cache_zone(-1, vxRZT_Object, Variant(int32_t(42))));
  TvxDrevaBlockGroup group;
  group.Rect = vx::test::zone_of(0, 0, 100, 50);
  group.Blocks.push_back(TvxDrevaBlock{4, vx::test::zone_of(1, 1, 10, 10), vxAL_Center, u"centred"});
  page.BlockGroups.push_back(group);
  TvxDrevaPages pages{page};
  TStringArray fonts{u"Arial", u"Sans", u"Mono"};

  ASSERT_TRUE(tools().SaveDrevaPagesToXML(file("cache.xml"), pages, fonts)) << utf16_to_utf8(tools().Message);
  TvxDrevaPages read;
  // The old entry must disappear, which shows that loading replaces the font table instead of
  // adding to it.
  TStringArray read_fonts{u"stale"};
  ASSERT_TRUE(tools().LoadDrevaPagesToXML(file("cache.xml"), read, read_fonts)) << utf16_to_utf8(tools().Message);
  EXPECT_EQ(read_fonts, fonts);
  ASSERT_EQ(read.size(), 1u);
  const TvxDrevaPage& back = read[0];
  // The CR LF survives only because the writer puts the CR out as a character reference; a raw one
  // would be read back as a single LF.
  EXPECT_EQ(back.PageContent, u"first line\r\nsecond line");
  EXPECT_EQ(back.PageWidth, 11906);
  EXPECT_EQ(back.PageHeight, 16838);
  EXPECT_EQ(back.SourceBlobId, 0);
  EXPECT_EQ(back.DocumentId, 1);
  EXPECT_EQ(back.Language, u"deu");
  // "0.10" is read in single precision, so the expected value is 0.1f widened to double, which
  // isn't equal to 0.1.
  EXPECT_EQ(back.LangConfidence, static_cast<double>(0.1f));
  EXPECT_EQ(back.Table.HeaderZone, (TRect{1, 2, 3, 4}));
  ASSERT_EQ(back.Table.Columns.size(), 1u);
  EXPECT_EQ(back.Table.Columns[0].Name, u"Amount");
  EXPECT_EQ(back.Table.Columns[0].ColumnHeaderZone, (TRect{5, 6, 7, 8}));
  EXPECT_EQ(back.Table.Columns[0].ColumnZone, TRect{});

  ASSERT_EQ(back.Zones.size(), 3u);
  // The texts are the formatted values, not the "before saving" of cache_zone: 12.5 comes back as
  // "12.50". The zone with font -1 has no font name.
  struct Expected {
    int32_t font;
    std::u16string font_name;
    TvxDrevaZoneType type;
    std::string sub_type;
    std::u16string text;
  } expected[] = {
      {0, u"Arial", vxRZT_Text, "EAN13", u"text value"},
      {2, u"Mono", vxRZT_Barcode, "EAN13", u"12.50"},
      {-1, u"", vxRZT_Object, "", u"42"},
  };
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const TvxDrevaZone& zone = back.Zones[i];
    EXPECT_EQ(zone.Font, expected[i].font);
    EXPECT_EQ(zone.FontName, expected[i].font_name);
    EXPECT_EQ(zone.ZoneType, expected[i].type);
    EXPECT_EQ(zone.SubType, expected[i].sub_type);
    EXPECT_EQ(zone.Text, expected[i].text);
    EXPECT_EQ(zone.Rect.Width, 30.5);
    EXPECT_EQ(zone.Line, 7);
    EXPECT_EQ(zone.Size, static_cast<double>(10.1f));
    EXPECT_EQ(zone.Confidence, static_cast<double>(97.3f));
    EXPECT_EQ(zone.DataType, TvxElementSubDataType::vxDT_Identifier_IBAN);
    EXPECT_FALSE(zone.UsedByTraining);
  }
  // The stored type name makes the barcode value a real again; the text "12.50" alone could have
  // stayed a string.
  EXPECT_EQ(back.Zones[1].Value.VarType(), varDouble);
  EXPECT_EQ(back.Zones[1].Value.to_double(), 12.5);
  EXPECT_EQ(back.Zones[2].Value.to_int64(), 42);

  ASSERT_EQ(back.BlockGroups.size(), 1u);
  ASSERT_EQ(back.BlockGroups[0].Blocks.size(), 1u);
  EXPECT_EQ(back.BlockGroups[0].Rect.Width, 100);
  EXPECT_EQ(back.BlockGroups[0].Blocks[0].Alignment, vxAL_Center);
  EXPECT_EQ(back.BlockGroups[0].Blocks[0].Text, u"centred");

  // What the writer leaves out.
  const std::string xml = vx::test::read_file(work_ / "cache.xml");
  // Both searches must stop at the same place, so the first zone starts with exactly this text.
  // "Size" follows "Confidence" directly, which shows that font 0 was left out.
  EXPECT_EQ(xml.find("<Zone Area=\"10,20,30.500,40\" Line=\"7\" Confidence=\"97.30\" Size"), xml.find("<Zone ")) << xml;
  EXPECT_NE(xml.find("Font=\"2\""), std::string::npos);
  EXPECT_NE(xml.find("Font=\"-1\""), std::string::npos);
  EXPECT_EQ(xml.find("Type=\"Object\""), std::string::npos);
}

TEST_F(DrevaPageCache, HandMadeFilesReadWithTheDefaults) {
  // The zone has only an area and a text, one block has no alignment and the other no area or
  // text, and an element of another name follows the page.
  ASSERT_TRUE(vx::test::write_file(
      work_ / "hand.xml",
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Document><Fonts><Font>Arial</Font></Fonts>"
      "<Page Width=\"10\" Height=\"20\"><Text>t</Text><Zones><Zone Area=\"1,2,3,4\">v</Zone></Zones>"
      "<Blocks><Group Area=\"0,0,5,5\"><Block Area=\"1,1,1,1\">b</Block><Block Align=\"vxAL_Right\"/>"
      "</Group></Blocks></Page><Other/></Document>"));
  TvxDrevaPages pages;
  TStringArray fonts;
  ASSERT_TRUE(tools().LoadDrevaPagesToXML(file("hand.xml"), pages, fonts)) << utf16_to_utf8(tools().Message);
  // "Other" isn't counted as a page.
  ASSERT_EQ(pages.size(), 1u);
  ASSERT_EQ(pages[0].Zones.size(), 1u);
  const TvxDrevaZone& zone = pages[0].Zones[0];
  EXPECT_EQ(zone.Confidence, 100);
  EXPECT_EQ(zone.Font, 0);
  // A missing "Font" means index 0, so the zone also gets the name of the first font in the table.
  EXPECT_EQ(zone.FontName, u"Arial");
  EXPECT_EQ(zone.ZoneType, vxRZT_Object);
  EXPECT_EQ(zone.DataType, TvxElementSubDataType::vxDT_Undefined);
  EXPECT_EQ(zone.Value.to_string(), u"v");
  const TvxDrevaBlocks& blocks = pages[0].BlockGroups.at(0).Blocks;
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].Alignment, vxAL_Left);
  // The name is accepted with its prefix, though the first block shows that a missing one gives
  // Left.
  EXPECT_EQ(blocks[1].Alignment, vxAL_Right);

  EXPECT_FALSE(tools().LoadDrevaPagesToXML(file("missing.xml"), pages, fonts));
  EXPECT_NE(tools().Message, u"");
  // The page list still held the page of the hand-made file, so it is empty only because loading
  // clears it before opening the missing one.
  EXPECT_TRUE(pages.empty());
}
