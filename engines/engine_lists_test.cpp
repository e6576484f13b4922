// The field and blob lists and the blob name templates of the engine
// manager.
#include <string>

#include "engines/engine_jobs_test_util.h"
#include "engines/vx_engine_manager.h"
#include "foundation/vx_strings.h"
#include "platform/files/file_attributes.h"
#include "platform/files/file_search.h"
#include "testing/basic_test_util.h"

namespace vx::test {
namespace {

using EngineLists = EngineJobTest;

// Checks that field lists take named entries only, that blob slots are filled, freed, reused and
// squeezed out, and how name templates expand. The tests work on local lists handed to the
// manager, except the template test, which sets the manager's own template, prefix and field list
// and so depends on the order of its steps.
TEST_F(EngineLists, AddIndexAppendsNamedFieldsOnly) {
  TvxEngineManager& m = manager();
  TvxDocumentFields fields;
  EXPECT_TRUE(m.AddIndex(fields, u"", Variant(1), 3, 50));
  EXPECT_TRUE(fields.empty());
  const TRelRect zone{1, 2, 3, 4, 5, 6};
  EXPECT_TRUE(m.AddIndex(fields, u"A", Variant(u"x"), 8, 90, 2, zone));
  // The same name again makes a second entry instead of replacing the first; without page and zone
  // the entry gets page 0 and a zeroed zone.
  EXPECT_TRUE(m.AddIndex(fields, u"A", Variant(u"y"), 8, 80));
  ASSERT_EQ(fields.size(), 2u);
  EXPECT_EQ(fields[0].Value.to_string(), u"x");
  EXPECT_EQ(fields[0].Page, 2);
  EXPECT_EQ(fields[0].Zone, zone);
  EXPECT_EQ(fields[1].Value.to_string(), u"y");
  EXPECT_EQ(fields[1].Page, 0);
  EXPECT_EQ(fields[1].Zone, TRelRect{});
}

TEST_F(EngineLists, AddBlobDerivesItsPropertiesFromFileOrData) {
  TvxEngineManager& m = manager();
  const std::u16string scan = put_test_file("in/scan.tif", std::string(1234, 'x'));
  const int32_t attributes = FileGetAttr(scan);
  // With empty data, size and attributes come from the file on disk (1234 bytes); with ten bytes
  // of data they are 10 and 0, although the file exists.
  struct Case {
    std::string data;
    uint32_t size;
    uint16_t attributes;
  } cases[] = {{"", 1234, static_cast<uint16_t>(attributes)}, {"0123456789", 10, 0}};
  for (const Case& c : cases) {
    TvxDocumentBlobs blobs;
    ASSERT_TRUE(m.AddBlob(blobs, scan, u"", c.data, vxDO_TempData));
    ASSERT_EQ(blobs.size(), 1u);
    const TvxDocumentBlob& blob = blobs[0];
    EXPECT_TRUE(blob.Active);
    EXPECT_EQ(blob.Name, u"scan");
    EXPECT_EQ(blob.Extension, u".TIF");
    EXPECT_EQ(blob.MimeType, u"IMAGE/TIFF");
    EXPECT_EQ(blob.Size, c.size) << c.data;
    EXPECT_EQ(blob.Attributes, c.attributes) << c.data;
    EXPECT_EQ(blob.Origin, vxDO_TempData);
    EXPECT_EQ(blob.DocType, u"");
  }
  // Shows that the file's attributes are not 0, so the two cases above really differ.
  EXPECT_TRUE((attributes & vx::faArchive) != 0);
}

TEST_F(EngineLists, RemovedSlotsAreReusedAndSqueezedOut) {
  TvxEngineManager& m = manager();
  TvxDocumentBlobs blobs;
  for (const char16_t* name : {u"a", u"b", u"c"})
    ASSERT_TRUE(m.AddBlob(blobs, u"", name, u"Invoice", "x", vxDO_Database));
  // A marker value: removal resets name, size and origin but leaves attributes and document type
  // as they were.
  blobs[1].Attributes = 7;
  ASSERT_TRUE(m.RemoveBlob(blobs, 1));
  EXPECT_FALSE(blobs[1].Active);
  EXPECT_EQ(blobs[1].Name, u"");
  EXPECT_EQ(blobs[1].Size, 0u);
  EXPECT_EQ(blobs[1].Origin, vxDO_Unknown);
  EXPECT_EQ(blobs[1].DocType, u"Invoice");
  EXPECT_EQ(blobs[1].Attributes, 7);
  // Only 0 to 2 are slots of this list.
  EXPECT_FALSE(m.RemoveBlob(blobs, 3));
  EXPECT_FALSE(m.RemoveBlob(blobs, -1));

  // Condensing works on a copy, because the last step needs the free slot 1 in the original list.
  TvxDocumentBlobs condensed = blobs;
  EXPECT_TRUE(m.CondenseBlobList(condensed));
  ASSERT_EQ(condensed.size(), 2u);
  EXPECT_EQ(condensed[0].Name, u"a");
  EXPECT_EQ(condensed[1].Name, u"c");

  ASSERT_TRUE(m.AddBlob(blobs, u"", u"d", "x", vxDO_Database));
  // Still three entries: d went into slot 1 instead of being appended.
  ASSERT_EQ(blobs.size(), 3u);
  EXPECT_EQ(blobs[1].Name, u"d");
  EXPECT_TRUE(blobs[1].Active);
}

TEST_F(EngineLists, BlobNameTemplates) {
  TvxEngineManager& m = manager();
  const std::u16string today = TvxStrings::CheckDefaultPlaceHolders(u"%date", u"", u"");
  m.DefaultBlobViewNameTemplate = u"%firstviewname-%date";
  m.BlobNamePrefix = u"P-";
  // Index 1 is the second file, so its number is 2, and the prefix goes in front of the view name.
  EXPECT_EQ(m.GetBlobViewName(1, u"/x/scan.tif", u"Inv"), u"P-Inv-2-" + today);
  // The first file of a loop keeps its names; no view name gives none.
  EXPECT_EQ(m.GetBlobViewName(0, u"/x/scan.tif", u"Inv"), u"Inv-" + today);
  m.DefaultBlobViewNameTemplate = u"%firstfilename";
  // Index 2 gives the number 3; the file name gets no prefix although one is still set.
  EXPECT_EQ(m.GetBlobViewName(2, u"/x/scan.tif", u""), u"scan-3");
  m.DefaultBlobViewNameTemplate = u"";
  EXPECT_EQ(m.GetBlobViewName(1, u"/x/scan.tif", u"Inv"), u"");

  // Longer names are replaced first, so a field named like the start of
  // a built-in placeholder does not spoil it; names match in any case.
  m.BlobNameFields.clear();
  ASSERT_TRUE(m.AddIndex(m.BlobNameFields, u"firstfile", Variant(u"X"), 8, 0));
  ASSERT_TRUE(m.AddIndex(m.BlobNameFields, u"Amount", Variant(12.5), 5, 0));
  // Were firstfile replaced first, %FIRSTFILENAME would turn into XNAME.
  EXPECT_EQ(m.ExpandBlobNameTemplate(u"%FIRSTFILENAME_%firstfile_%amount", u"scan", u"Inv"), u"scan_X_12.50");
  ASSERT_EQ(m.BlobNamePlaceholders.size(), 4u);
  // The list runs from long names to short ones: firstfilename has 13 letters, Amount has six and
  // comes last.
  EXPECT_EQ(m.BlobNamePlaceholders[0], u"firstfilename=scan");
  EXPECT_EQ(m.BlobNamePlaceholders[3], u"Amount=12.50");
}

}  // namespace
}  // namespace vx::test
