/*
 * Checks the conversion of zones from percent of a page to twips, and the reset of a page record.
 * The first test calls the conversion directly with page sizes picked for their rounding. The next
 * two build a project and a page list by hand and run the calculation over them, which reads the
 * zone definitions and writes separate compiled members. The last one fills a page and looks at
 * what a reset leaves.
 */
#include <gtest/gtest.h>

#include "dreva/dreva_project.h"
#include "dreva/dreva_tools_test_util.h"

namespace {

using DrevaDynamicZones = DrevaToolsTest;

using vx::test::zone_of;

TEST_F(DrevaDynamicZones, PercentBecomesWholeTwipsWithHalvesToEven) {
  TvxDrevaTools& t = tools();
  // Both ties are needed: plain rounding up would also give 500 here, but 499 for the 498.5 of the
  // next line.
  EXPECT_EQ(t.DynamicToTwips(zone_of(50, 0, 0, 0), 999, 1000).Left, 500);  // 499.5
  EXPECT_EQ(t.DynamicToTwips(zone_of(50, 0, 0, 0), 997, 1000).Left, 498);  // 498.5
  // Left and width scale with the page width, top and height with its height: 10% of 12000 is
  // 1200, 25% of 16000 is 4000.
  EXPECT_EQ(t.DynamicToTwips(zone_of(10, 25, 50, 12.5), 12000, 16000), zone_of(1200, 4000, 6000, 2000));
  // Right and bottom come from the rounded values, not from the percent ones.
  EXPECT_EQ(t.DynamicToTwips(zone_of(50, 50, 50, 50), 999, 997), zone_of(500, 498, 500, 498));
  EXPECT_EQ(t.DynamicToTwips(TFloatPoint{50, 50}, 999, 997), (TFloatPoint{500, 498}));
}

TEST_F(DrevaDynamicZones, WithoutPagesNothingChanges) {
  TvxDrevaProject project;
  project.Forms.resize(1);
  project.Forms[0].Fields.resize(1);
  project.Forms[0].Fields[0].ZoneArea = zone_of(1, 2, 3, 4);
  TvxDrevaPages pages;
  // An empty page list gives no size to scale by, so the result is false and the compiled zone
  // keeps its default.
  EXPECT_FALSE(tools().CalculateDynamicZones(project, pages));
  EXPECT_EQ(project.Forms[0].Fields[0].CompiledZoneArea, TRelRect{});
}

TEST_F(DrevaDynamicZones, CompiledZonesAreInTwipsOfTheFirstPage) {
  TvxDrevaProject project;
  project.Forms.resize(2);
  project.Forms[0].Fields.resize(1);
  // The reference stays valid because Forms gets its final size before it is taken.
  TvxDrevaField& twips = project.Forms[0].Fields[0];
  twips.CoordinatesMode = vxRCM_Twips;
  twips.ZoneArea = zone_of(100, 200, 300, 400);
  twips.ExtractionZone = zone_of(5, 6, 7, 8);
  twips.RelZoneAnchorPoint = TFloatPoint{9, 10};
  project.Forms[1].Fields.resize(1);
  TvxDrevaField& dynamic = project.Forms[1].Fields[0];
  dynamic.Active = false;  // inactive fields are computed too
  dynamic.CoordinatesMode = vxRCM_Dynamic;
  dynamic.ZoneArea = zone_of(10, 20, 50, 25);
  dynamic.ExtractionZone = zone_of(0, 50, 100, 50);
  dynamic.RelZoneAnchorPoint = TFloatPoint{50, 10};

  TvxDrevaPages pages(2);
  pages[0].PageWidth = 12000;
  pages[0].PageHeight = 16000;
  // The second page differs in size, so scaling by it would show: 10% of 100 is 10, not 1200.
  pages[1].PageWidth = 100;
  pages[1].PageHeight = 100;
  ASSERT_TRUE(tools().CalculateDynamicZones(project, pages));
  // Twips definitions are copied unscaled, whatever the page size.
  EXPECT_EQ(twips.CompiledZoneArea, twips.ZoneArea);
  EXPECT_EQ(twips.CompiledExtractionZone, twips.ExtractionZone);
  EXPECT_EQ(twips.CompiledRelZoneAnchorPoint, twips.RelZoneAnchorPoint);
  EXPECT_EQ(dynamic.CompiledZoneArea, zone_of(1200, 3200, 6000, 4000));
  EXPECT_EQ(dynamic.CompiledExtractionZone, zone_of(0, 8000, 12000, 8000));
  EXPECT_EQ(dynamic.CompiledRelZoneAnchorPoint, (TFloatPoint{6000, 1600}));
  EXPECT_EQ(dynamic.ZoneArea, zone_of(10, 20, 50, 25));  // the definition stays in percent
}

TEST_F(DrevaDynamicZones, InitPageEmptiesAllButTheTable) {
  TvxDrevaPage page;
  page.PageContent = u"text";
  page.Zones.resize(2);
  page.BlockGroups.resize(1);
  page.Units = vxRU_Twips;
  page.PageHeight = 16000;
  page.PageWidth = 12000;
  page.DocumentId = 7;
  page.SourceBlobId = 3;
  page.Language = u"de";
  page.LangConfidence = 0.9;
  page.Separator = true;
  page.Table.HeaderZone = TRect{1, 2, 3, 4};
  page.Table.Columns.resize(2);
  page.Table.Columns[1].Name = u"Amount";

  EXPECT_TRUE(tools().InitPage(page));
  EXPECT_TRUE(page.PageContent.empty());
  EXPECT_TRUE(page.Zones.empty());
  EXPECT_TRUE(page.BlockGroups.empty());
  EXPECT_EQ(page.Units, vxRU_Unknown);
  EXPECT_EQ(page.PageHeight, 0);
  EXPECT_EQ(page.PageWidth, 0);
  // A reset is not plain zeroing: the document number restarts at 1 and the blob id at -1.
  EXPECT_EQ(page.DocumentId, 1);
  EXPECT_EQ(page.SourceBlobId, -1);
  EXPECT_TRUE(page.Language.empty());
  EXPECT_EQ(page.LangConfidence, 0);
  EXPECT_FALSE(page.Separator);
  EXPECT_EQ(page.Table.HeaderZone, (TRect{1, 2, 3, 4}));
  ASSERT_EQ(page.Table.Columns.size(), 2u);
  EXPECT_EQ(page.Table.Columns[1].Name, u"Amount");
}

}  // namespace
