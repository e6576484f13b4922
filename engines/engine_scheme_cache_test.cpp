// The engine manager's scheme caches: loading the three kinds of scheme from
// the store, the lookups, clears and the marking by ForceUpdate, the order
// of a conversion scheme's blobs and the field mapping of an export step.
#include <string>
#include <vector>

#include "engines/engine_schemes_test_util.h"
#include "engines/vx_engine_manager.h"
#include "platform/rtl/exception.h"

namespace vx::test {
namespace {

using SchemeLoad = SchemeTest;

TEST_F(SchemeLoad, ConversionSchemeReadsItsMappingsPrioritiesAndOrder) {
  // The engines are put into the store only. Loading the scheme is what brings them into the
  // manager, as the checks of EngineId and Initialized show below.
  store_engine(vxET_ConversionEngine, u"ConvA");
  store_engine(vxET_ConversionEngine, u"ConvB");
  const std::u16string node = kConversionSchemes + u"S1";
  // The blanks in the priorities are there on purpose: " .tif ( image/tiff )" has to give ".TIF"
  // and "IMAGE/TIFF". BlobSortOrder is left out to test its default.
  put_values(node, {{u"Steps", u"pdf,rest"},
                    {u"BlobPriority", u" .tif ( image/tiff ),.PDF(application/pdf),junk"},
                    {u"BlobSortAttribute", u"size"}});
  put_values(node + u"/pdf", {{u"SourceExtension", u".pdf"},
                              {u"SourceMimeType", u"application/pdf"},
                              {u"RetainOriginal", u"True"},
                              {u"ConversionEngine", u"ConvA"}});
  // Without a MIME type and RetainOriginal, so this step shows the defaults: an empty type and
  // false.
  put_values(node + u"/rest", {{u"SourceExtension", u"*"}, {u"ConversionEngine", u"ConvB"}});
  TvxEngineManager& m = manager();
  EXPECT_EQ(m.GetConversionSchemeIntId(u"S1"), -1);

  ASSERT_TRUE(m.LoadConversionScheme(u"S1")) << u8(m.Message.get());
  EXPECT_EQ(u8(m.Message.get()), "conversion scheme S1 successfully loaded");
  // Index 0 because it is the first scheme in the cache; the name is trimmed and compared in upper
  // case.
  EXPECT_EQ(m.GetConversionSchemeIntId(u"  s1 "), 0);
  // Each kind has its own cache, so the same name is unknown to the other two.
  EXPECT_EQ(m.GetExportSchemeIntId(u"S1"), -1);
  EXPECT_EQ(m.GetMappingSchemeIntId(u"S1"), -1);
  const TConversionScheme& scheme = m.ConversionSchemes[0];
  EXPECT_TRUE(scheme.Initialized);
  EXPECT_FALSE(scheme.Update);
  EXPECT_EQ(scheme.Name, u"S1");
  EXPECT_EQ(scheme.SORTL, u"S1");
  // Stops the test when a step is missing, since the lines below index into the list.
  ASSERT_EQ(scheme.Mappings.size(), 2u);
  // EngineId is an index into the manager's Engines. The mappings stand in the order of "Steps",
  // which makes the one for "pdf" the first.
  EXPECT_EQ(scheme.Mappings[0].EngineId, m.GetEngineIntId(vxET_ConversionEngine, u"ConvA"));
  EXPECT_EQ(scheme.Mappings[0].SourceExtension, u".PDF");
  EXPECT_EQ(scheme.Mappings[0].MimeType, u"APPLICATION/PDF");
  EXPECT_TRUE(scheme.Mappings[0].RetainOriginal);
  EXPECT_EQ(scheme.Mappings[1].EngineId, m.GetEngineIntId(vxET_ConversionEngine, u"ConvB"));
  EXPECT_EQ(scheme.Mappings[1].SourceExtension, u"*");
  EXPECT_EQ(scheme.Mappings[1].MimeType, u"");
  EXPECT_FALSE(scheme.Mappings[1].RetainOriginal);
  EXPECT_GE(scheme.Mappings[0].EngineId, 0);
  EXPECT_GE(scheme.Mappings[1].EngineId, 0);
  // Loading the scheme also initializes the engines of its steps, not just enters them in the
  // list.
  EXPECT_TRUE(m.Engines[static_cast<size_t>(scheme.Mappings[1].EngineId)].Initialized);
  ASSERT_EQ(scheme.BlobPriorities.size(), 3u);
  EXPECT_EQ(scheme.BlobPriorities[0].Extension, u".TIF");
  EXPECT_EQ(scheme.BlobPriorities[0].MimeType, u"IMAGE/TIFF");
  EXPECT_EQ(scheme.BlobPriorities[1].Extension, u".PDF");
  EXPECT_EQ(scheme.BlobPriorities[1].MimeType, u"APPLICATION/PDF");
  EXPECT_EQ(scheme.BlobPriorities[2].Extension, u"");  // no parentheses: empty parts
  EXPECT_EQ(scheme.BlobPriorities[2].MimeType, u"");
  EXPECT_EQ(scheme.BlobSortAttribute, vxBSA_Size);
  EXPECT_EQ(scheme.BlobSortOrder, vxBSO_Ascending);  // "BlobSortOrder" missing: "ASC"
}

// Each round changes the store, loads once without a mark and once after ForceUpdate; only the
// second load may see the change.
TEST_F(SchemeLoad, ReadsTheStoreAgainOnlyAfterForceUpdate) {
  const std::u16string node = kConversionSchemes + u"Words";
  put_values(node, {{u"BlobSortAttribute", u"BlobName"}});  // no steps: a valid, empty scheme
  TvxEngineManager& m = manager();
  ASSERT_TRUE(m.LoadConversionScheme(u"Words")) << u8(m.Message.get());
  EXPECT_EQ(m.ConversionSchemes[0].BlobSortAttribute, vxBSA_BlobName);
  EXPECT_TRUE(m.ConversionSchemes[0].Mappings.empty());

  struct Case {
    std::u16string attribute, order;
    TBlobSortAttribute expected_attribute;
    TBlobSortOrder expected_order;
  };
  // The attribute is read without regard to case, and an unknown one such as "Color" gives none.
  // For the order, "ASC" in any case means ascending and everything else descending, even an empty
  // value; a missing value, in contrast, counts as "ASC".
  const Case cases[] = {
      {u"FILENAME", u"asc", vxBSA_FileName, vxBSO_Ascending},
      {u"MimeType", u"DESC", vxBSA_MimeType, vxBSO_Descending},
      {u"extension", u"down", vxBSA_Extension, vxBSO_Descending},
      {u"Size", u"", vxBSA_Size, vxBSO_Descending},
      {u"Color", u"ASC", vxBSA_None, vxBSO_Ascending},
      {u"none", u"Asc", vxBSA_None, vxBSO_Ascending},
  };
  for (const Case& c : cases) {
    put_values(node, {{u"BlobSortAttribute", c.attribute}, {u"BlobSortOrder", c.order}});
    // Cached and not marked: nothing is read.
    const TConversionScheme before = m.ConversionSchemes[0];
    // Answers true from the cache. In the first round the store already says "FILENAME" while the
    // scheme still has BlobName.
    ASSERT_TRUE(m.LoadConversionScheme(u"Words"));
    EXPECT_EQ(m.ConversionSchemes[0].BlobSortAttribute, before.BlobSortAttribute) << u8(c.attribute);
    // Only marks the entry. The old values stay usable until the next load reads the node again
    // and takes the mark away.
    m.ForceUpdate();
    EXPECT_TRUE(m.ConversionSchemes[0].Update);
    ASSERT_TRUE(m.LoadConversionScheme(u"Words")) << u8(m.Message.get());
    EXPECT_FALSE(m.ConversionSchemes[0].Update);
    EXPECT_EQ(m.ConversionSchemes[0].BlobSortAttribute, c.expected_attribute) << u8(c.attribute);
    EXPECT_EQ(m.ConversionSchemes[0].BlobSortOrder, c.expected_order) << u8(c.order);
  }
  // Six reloads and still one entry: a reload overwrites the cached scheme and appends nothing, so
  // its index stays valid.
  EXPECT_EQ(m.ConversionSchemes.size(), 1u);
}

TEST_F(SchemeLoad, ExportAndMappingSchemesAndTheirMarking) {
  store_engine(vxET_ExportService, u"E1");
  store_engine(vxET_ExportService, u"E2");
  const std::u16string node = kExportSchemes + u"Ex";
  put_values(node, {{u"Steps", u"one,two"}});
  put_values(node + u"/one", {{u"Exportservice", u"E1"}, {u"FieldMappingScheme", u"M1"}});
  // Written in lower case to show that the engine "E2" is found all the same.
  put_values(node + u"/two", {{u"Exportservice", u"e2"}, {u"Destination", u"/out/"}});
  put_values(kMappingSchemes + u"M1", {{u"Fields", u"a,b"}});
  put_values(kMappingSchemes + u"M1/a", {{u"Source", u"Total"}, {u"Target", u"Sum"}});
  // No target is given, which reads as an empty one; when the scheme is applied, a field "Note"
  // would be dropped.
  put_values(kMappingSchemes + u"M1/b", {{u"Source", u"Note"}});
  TvxEngineManager& m = manager();

  // The node is called "Ex", but the load accepts "ex", and the message repeats the name as it was
  // asked for.
  ASSERT_TRUE(m.LoadExportScheme(u"ex")) << u8(m.Message.get());
  EXPECT_EQ(u8(m.Message.get()), "export scheme ex successfully loaded");
  ASSERT_EQ(m.GetExportSchemeIntId(u"EX"), 0);
  const TExportScheme& scheme = m.ExportSchemes[0];
  ASSERT_EQ(scheme.Steps.size(), 2u);
  EXPECT_EQ(scheme.Steps[0].EngineId, m.GetEngineIntId(vxET_ExportService, u"E1"));
  EXPECT_EQ(scheme.Steps[0].Exportservice, u"E1");
  EXPECT_EQ(scheme.Steps[0].FieldMappingScheme, u"M1");
  EXPECT_EQ(scheme.Steps[0].Destination, u"");
  EXPECT_EQ(scheme.Steps[1].EngineId, m.GetEngineIntId(vxET_ExportService, u"E2"));
  EXPECT_EQ(scheme.Steps[1].Exportservice, u"e2");  // as configured
  EXPECT_EQ(scheme.Steps[1].Destination, u"/out/");
  EXPECT_GE(scheme.Steps[1].EngineId, 0);

  ASSERT_TRUE(m.LoadMappingScheme(u"M1")) << u8(m.Message.get());
  EXPECT_EQ(u8(m.Message.get()), "mapping scheme M1 successfully loaded");
  ASSERT_EQ(m.GetMappingSchemeIntId(u"m1"), 0);
  ASSERT_EQ(m.MappingSchemes[0].Mappings.size(), 2u);
  EXPECT_EQ(m.MappingSchemes[0].Mappings[0].SourceField, u"Total");
  EXPECT_EQ(m.MappingSchemes[0].Mappings[0].TargetField, u"Sum");
  EXPECT_EQ(m.MappingSchemes[0].Mappings[1].SourceField, u"Note");
  EXPECT_EQ(m.MappingSchemes[0].Mappings[1].TargetField, u"");

  // One call marks the schemes and the engines alike, so a scheme that is reloaded afterwards also
  // meets marked engines.
  m.ForceUpdate();
  EXPECT_TRUE(m.ExportSchemes[0].Update);
  EXPECT_TRUE(m.MappingSchemes[0].Update);
  EXPECT_TRUE(m.Engines[0].Update);
  // A reload replaces the steps in place.
  put_values(node, {{u"Steps", u"two"}});
  ASSERT_TRUE(m.LoadExportScheme(u"Ex")) << u8(m.Message.get());
  // One step and not three: the old steps are removed before the new ones are read.
  ASSERT_EQ(m.ExportSchemes[0].Steps.size(), 1u);
  EXPECT_EQ(m.ExportSchemes[0].Steps[0].Exportservice, u"e2");
  // Reloading the scheme also reloaded the marked engine of its step, which takes the engine's own
  // mark away.
  EXPECT_FALSE(m.Engines[static_cast<size_t>(m.ExportSchemes[0].Steps[0].EngineId)].Update);

  // The clears need no mark and leave nothing behind; the lookups after them answer -1 again.
  EXPECT_TRUE(m.ClearExportSchemes());
  EXPECT_TRUE(m.ClearMappingSchemes());
  EXPECT_TRUE(m.ClearConversionSchemes());
  EXPECT_EQ(m.GetExportSchemeIntId(u"Ex"), -1);
  EXPECT_EQ(m.GetMappingSchemeIntId(u"M1"), -1);
}

// Each load fails for a different cause, and the message has to give both the scheme's name and
// the inner error in parentheses.
TEST_F(SchemeLoad, FailuresNameTheSchemeAndTheCause) {
  store_engine(vxET_ConversionEngine, u"ConvA");
  put_values(kConversionSchemes + u"NoEngine", {{u"Steps", u"s"}});
  // An engine name of blanks counts as empty and is refused before any engine is looked up.
  put_values(kConversionSchemes + u"NoEngine/s", {{u"SourceExtension", u".PDF"}, {u"ConversionEngine", u"  "}});
  put_values(kConversionSchemes + u"Missing", {{u"Steps", u"s"}});
  // The step is in order, but no engine "Gone" was stored, so the error comes from the download of
  // the engine.
  put_values(kConversionSchemes + u"Missing/s", {{u"ConversionEngine", u"Gone"}});
  put_values(kExportSchemes + u"NoService", {{u"Steps", u"s"}});
  put_values(kExportSchemes + u"NoService/s", {{u"Destination", u"x"}});
  put_values(kMappingSchemes + u"Empty", {{u"Fields", u" "}});
  TvxEngineManager& m = manager();

  // The loader is a pointer to a member function, which lets one table cover the three kinds of
  // scheme.
  struct Case {
    std::string what;
    bool (TvxEngineManager::*load)(const std::u16string&);
    std::u16string scheme;
    // Only the start is compared, as several messages go on with details that do not matter here.
    std::u16string message_start;
  };
  const Case cases[] = {
      {"conversion scheme without node", &TvxEngineManager::LoadConversionScheme, u"Nope",
       u"error loading conversion scheme definition Nope (conversion scheme Nope not found!)"},
      {"empty conversion engine", &TvxEngineManager::LoadConversionScheme, u"NoEngine",
       u"error loading conversion scheme definition NoEngine (empty conversion engine not allowed)"},
      {"engine not in the store", &TvxEngineManager::LoadConversionScheme, u"Missing",
       u"error loading conversion scheme definition Missing (error downloading engine from database (engine "
       u"\"/velmo/Engines/Conversion/Gone/\" not found"},
      {"export scheme without node", &TvxEngineManager::LoadExportScheme, u"Nope",
       u"error loading export scheme definition Nope (export scheme steps empty ("},
      {"empty export service", &TvxEngineManager::LoadExportScheme, u"NoService",
       u"error loading export scheme definition NoService (empty exportservice not allowed)"},
      {"mapping scheme without fields", &TvxEngineManager::LoadMappingScheme, u"Empty",
       u"error loading mapping scheme definition Empty (mapping scheme steps empty ("},
  };
  for (const Case& c : cases) {
    // The inner parentheses are needed, because a call binds more tightly than the operator that
    // applies the member pointer.
    EXPECT_FALSE((m.*c.load)(c.scheme)) << c.what;
    EXPECT_TRUE(m.Message.get().starts_with(c.message_start)) << c.what << ": " << u8(m.Message.get());
  }
  // A conversion scheme without node is not cached; the other kinds keep
  // their entry, not initialized.
  EXPECT_EQ(m.GetConversionSchemeIntId(u"Nope"), -1);
  // Index 0 although "Nope" was tried first, which confirms that "Nope" left no entry behind.
  ASSERT_EQ(m.GetConversionSchemeIntId(u"NoEngine"), 0);
  EXPECT_FALSE(m.ConversionSchemes[0].Initialized);
  // For export schemes "Nope" does hold index 0, since its entry is made before the steps turn out
  // to be empty.
  ASSERT_EQ(m.GetExportSchemeIntId(u"Nope"), 0);
  EXPECT_FALSE(m.ExportSchemes[0].Initialized);
  EXPECT_FALSE(m.MappingSchemes[0].Initialized);

  // The step additions on their own: an index outside the cache answers
  // false, an engine that is found afterwards is appended.
  EXPECT_FALSE(m.AddConversionMapping(7, u".pdf", u"", false, u"ConvA"));
  // The call before it tests an index beyond the end, this one a negative index; both have to
  // answer false and not touch the cache.
  EXPECT_FALSE(m.AddExportStep(-1, u"E1", u"", u""));
  // Entry 0 is "NoEngine", whose load failed, yet it still takes a step. "ConvA" was so far only
  // in the store and is brought in by this call.
  EXPECT_TRUE(m.AddConversionMapping(0, u".tif", u"image/tiff", false, u"ConvA")) << u8(m.Message.get());
  // Exactly one mapping, so the failed load had left none of its own in the entry.
  ASSERT_EQ(m.ConversionSchemes[0].Mappings.size(), 1u);
  EXPECT_EQ(m.ConversionSchemes[0].Mappings[0].SourceExtension, u".TIF");
  EXPECT_EQ(m.ConversionSchemes[0].Mappings[0].EngineId, m.GetEngineIntId(vxET_ConversionEngine, u"ConvA"));
}

using SchemeBlobOrder = SchemeTest;

// The attribute sets the order first; the priorities then pull the matching blobs to the front,
// group by group, and keep that order inside each group and among the rest.
TEST_F(SchemeBlobOrder, SortsByTheAttributeThenGroupsByPriority) {
  const std::u16string node = kConversionSchemes + u"Sorted";
  TvxEngineManager& m = manager();
  // The names, types and sizes (5, 1, 9, 3, 7) are mixed so that each attribute gives a different
  // order. "C.tif" is in upper case to show that names are compared without regard to case.
  const TvxDocumentBlobs blobs = {
      blob_record(u"/in/b.tif", u".TIF", u"IMAGE/TIFF", 5), blob_record(u"/in/d.pdf", u".PDF", u"APPLICATION/PDF", 1),
      blob_record(u"/in/a.tif", u".TIF", u"IMAGE/TIFF", 9), blob_record(u"/in/x.txt", u".TXT", u"TEXT/PLAIN", 3),
      blob_record(u"/in/C.tif", u".TIF", u"IMAGE/TIFF", 7)};
  struct Case {
    std::u16string priority, attribute, order;
    std::vector<std::string> expected;
  };
  // In the second row "down" reverses the names inside the TIF group, but the groups stay in the
  // order of the priorities. "Color" sorts nothing, so b, a, C keep their input order. By size
  // alone, 1, 3, 5, 7, 9 gives d, x, b, C, a. In the last row the extensions would put x.txt last,
  // and its MIME type brings it to the front.
  const Case cases[] = {
      {u".TIF(image/tiff),.PDF(application/pdf)", u"BlobName", u"ASC", {"a.tif", "b.tif", "C.tif", "d.pdf", "x.txt"}},
      {u".TIF(image/tiff),.PDF(application/pdf)", u"BlobName", u"down", {"C.tif", "b.tif", "a.tif", "d.pdf", "x.txt"}},
      {u".TIF(image/tiff),.PDF(application/pdf)", u"Color", u"ASC", {"b.tif", "a.tif", "C.tif", "d.pdf", "x.txt"}},
      {u"", u"Size", u"ASC", {"d.pdf", "x.txt", "b.tif", "C.tif", "a.tif"}},
      {u"", u"FileName", u"DESC", {"x.txt", "d.pdf", "C.tif", "b.tif", "a.tif"}},
      // A priority entry matches by its MIME type as well.
      {u".PNG(text/plain)", u"Extension", u"ASC", {"x.txt", "d.pdf", "b.tif", "a.tif", "C.tif"}},
  };
  for (const Case& c : cases) {
    put_values(node, {{u"BlobPriority", c.priority}, {u"BlobSortAttribute", c.attribute}, {u"BlobSortOrder", c.order}});
    // Without the mark, the load would answer from the cache and each case would sort by the
    // settings of the first.
    m.ForceUpdate();
    ASSERT_TRUE(m.LoadConversionScheme(u"Sorted")) << u8(m.Message.get());
    // The sort works in place, so each case starts from a fresh copy in the input order.
    TvxDocumentBlobs sorted = blobs;
    TvxEngineManager::SortSchemeBlobs(m.ConversionSchemes[0], sorted);
    EXPECT_EQ(file_names(sorted), c.expected) << u8(c.priority) << " " << u8(c.attribute) << " " << u8(c.order);
  }
}

using SchemeFieldMapping = SchemeTest;

TEST_F(SchemeFieldMapping, RenamesOrDropsFieldsAndSetsColumnNames) {
  put_values(kMappingSchemes + u"M1", {{u"Fields", u"a,b,c,d"}});
  // An empty target: as a field, Total is dropped; as a column, it keeps its place with an empty
  // external name.
  put_values(kMappingSchemes + u"M1/a", {{u"Source", u"Total"}, {u"Target", u""}});
  put_values(kMappingSchemes + u"M1/b", {{u"Source", u"Name"}, {u"Target", u"Customer"}});
  // A second entry for the same source. It must have no effect, as the first match is taken.
  put_values(kMappingSchemes + u"M1/c", {{u"Source", u"Name"}, {u"Target", u"Second"}});
  put_values(kMappingSchemes + u"M1/d", {{u"Source", u"Amount"}, {u"Target", u"AMT2"}});
  TvxEngineManager& m = manager();
  ASSERT_TRUE(m.LoadMappingScheme(u"M1")) << u8(m.Message.get());
  const int32_t id = m.GetMappingSchemeIntId(u"M1");

  // Four fields go in and two come out: Total is dropped by its empty target, Name becomes
  // Customer, "total" passes unchanged and the one without a name is left out.
  TvxDocumentFields fields(4);
  fields[0].Name = u"Total";
  fields[1].Name = u"Name";
  // The values differ from the defaults, so the checks below would notice if the renaming lost one
  // of them.
  fields[1].Value = Variant(u"ACME");
  fields[1].VarType = 258;
  fields[1].Confidence = 80;
  fields[1].Page = 2;
  fields[1].Zone.Left = 1.5;
  fields[2].Name = u"total";  // exact comparison: not mapped
  fields[3].Name = u"";
  const TvxDocumentFields mapped = m.ApplyMappingScheme(id, fields);
  ASSERT_EQ(mapped.size(), 2u);
  EXPECT_EQ(mapped[0].Name, u"Customer");  // the first matching entry
  EXPECT_EQ(mapped[0].Value.to_string(), u"ACME");
  EXPECT_EQ(mapped[0].VarType, 258);
  EXPECT_EQ(mapped[0].Confidence, 80);
  EXPECT_EQ(mapped[0].Page, 2);
  EXPECT_EQ(mapped[0].Zone.Left, 1.5);
  EXPECT_EQ(mapped[1].Name, u"total");
  // The caller's list keeps its names, since the mapping builds a list of its own.
  EXPECT_EQ(fields[0].Name, u"Total");

  TvxMetaTableData table;
  table.Header = {{u"Amount", u"AMT", 5}, {u"Note", u"N", 8}, {u"Total", u"T", 6}};
  table.Rows.resize(1);
  table.Rows[0].Columns.resize(3);
  table.Rows[0].Columns[0].Value = Variant(12.5);
  // The table as argument selects the other form, which renames for the export and drops nothing.
  const TvxMetaTableData mapped_table = m.ApplyMappingScheme(id, table);
  ASSERT_EQ(mapped_table.Header.size(), 3u);
  EXPECT_EQ(mapped_table.Header[0].ExtName, u"AMT2");
  EXPECT_EQ(mapped_table.Header[0].Name, u"Amount");
  // No entry has Note as its source, so the external name stays as it was.
  EXPECT_EQ(mapped_table.Header[1].ExtName, u"N");
  EXPECT_EQ(mapped_table.Header[2].ExtName, u"");  // an empty target keeps the column out of exports
  EXPECT_EQ(mapped_table.Rows[0].Columns[0].Value.to_double(), 12.5);
  EXPECT_EQ(table.Header[0].ExtName, u"AMT");

  // The two nearest ids outside the range: one scheme is cached, so `id` is 0 and `id` + 1 is one
  // past the end.
  for (int32_t bad : {-1, id + 1}) {
    try {
      m.ApplyMappingScheme(bad, fields);
      // Reached only when nothing was thrown; without it, a call that accepts a bad id would pass
      // unnoticed.
      ADD_FAILURE() << "no exception for " << bad;
    } catch (const Exception& error) {
      EXPECT_EQ(u8(error.Message()), "invalid mapping scheme id");
    }
    EXPECT_THROW(m.ApplyMappingScheme(bad, table), Exception);
  }
}

}  // namespace
}  // namespace vx::test
