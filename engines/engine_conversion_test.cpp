// The field and table lines of conversions and exports per interface
// version, and the conversion of a document's files, on the fake plug-in.
#include <string>
#include <vector>

#include "engines/engine_jobs_test_util.h"
#include "engines/vx_engine_manager.h"
#include "platform/files/file_attributes.h"
#include "platform/files/file_search.h"
#include "platform/rtl/exception.h"
#include "testing/basic_test_util.h"

namespace vx::test {
namespace {

using EngineLines = EngineJobTest;
using EngineConversion = EngineJobTest;

// The document of the line checks: the field Total, a table of the columns
// Amount (sent as AMT) and Note (no external name), a full row 0, a row 1
// with one cell and a row 2 whose Amount is null.
void line_document(TvxDocumentFields& fields, TvxMetaTableData& table) {
  TvxDocumentField& total = fields.emplace_back();
  total.Name = u"Total";
  total.VarType = 6;
  total.Value = Variant(1234.5);
  total.Page = 2;
  // The halves make the rounding visible: 10.5, 11.5, 2.5 and 3.5 are sent as 10, 12, 2 and 4, and
  // the confidence 99.5 as 100. Halves go to the even neighbour. The two zeros in the middle do
  // not appear in the lines.
  total.Zone = TRelRect{10.5, 11.5, 0, 0, 2.5, 3.5};
  total.Confidence = 99.5;
  // A field without a name; none of the expected lists has a line for it.
  fields.emplace_back().Value = Variant(u"nameless");

  // Cells are sent under the external name, so Amount appears as AMT. Note has none, and its cells
  // "x" and "y" appear in no line.
  table.Header = {{u"Amount", u"AMT", 5}, {u"Note", u"", 8}};
  TvxMetaTableDataRow& row0 = table.Rows.emplace_back();
  row0.Columns = {{Variant(12.5), 90, TRelRect{1, 2, 0, 0, 3, 4}, 1}, {Variant(u"x"), 0, {}, 0}};
  row0.Page = 1;
  row0.Zone = TRelRect{1.5, 2.5, 0, 0, 3.5, 4.5};
  row0.Confidence = 50.5;
  // This row has fewer cells than the header has columns. None of the expected lists mentions row
  // 1, neither its cell nor its row line.
  table.Rows.emplace_back().Columns = {{Variant(1.0), 0, {}, 0}};
  // The null Amount is still sent, with an empty value. An export marks it NULL from version 2 on,
  // while a conversion keeps the type of the column, DOUBLE.
  table.Rows.emplace_back().Columns = {{Variant::Null(), 0, {}, 0}, {Variant(u"y"), 0, {}, 0}};
}

TEST_F(EngineLines, FollowTheInterfaceVersion) {
  TvxEngineManager& m = manager();
  // German separators show which lines depend on the format settings: version 1 sends "1.234,50",
  // later versions the fixed form "1234.50".
  m.v4FormatSettings.ThousandSeparator = u'.';
  m.v4FormatSettings.DecimalSeparator = u',';
  TvxDocumentFields fields;
  TvxMetaTableData table;
  line_document(fields, table);
  const std::vector<std::string> v3_export = {"400|Total[CURRENCY,2,10,12,2,4,100]=1234.50",
                                              "450|AMT[DOUBLE,1,1,2,3,4,90],0=12.50", "450|AMT[NULL,0,0,0,0,0,0],2="};
  // Version 1 conversions get no field or table lines at all, and version 2 conversions get the
  // fields but no cells. Page, zone and confidence appear in exports from version 3 on; version 4
  // puts a 460 line in front of each row's cells.
  struct Case {
    int version;
    std::vector<std::string> export_lines, conversion_lines;
  } cases[] = {
      {1, {"400|Total=1.234,50", "450|AMT,0=12,5", "450|AMT,2="}, {}},
      {2,
       {"400|Total[CURRENCY]=1234.50", "450|AMT[DOUBLE],0=12.50", "450|AMT[NULL],2="},
       {"400|Total[CURRENCY]=1234.50"}},
      {3, v3_export, {"400|Total[CURRENCY]=1234.50", "450|AMT[DOUBLE],0=12.50", "450|AMT[DOUBLE],2="}},
      {4,
       {v3_export[0], "460|0=[1,2,2,4,4,50]", v3_export[1], "460|2=[0,0,0,0,0,0]", v3_export[2]},
       {"400|Total[CURRENCY]=1234.50", "450|AMT[DOUBLE],0=12.50", "450|AMT[DOUBLE],2="}},
  };
  const std::u16string out = test_folder("out/");
  for (const Case& c : cases) {
    const std::u16string iface = u"iface=" + utf8_to_utf16(std::to_string(c.version));
    const std::u16string suffix = utf8_to_utf16(std::to_string(c.version));
    const int32_t exporter = add_engine(u"Exp" + suffix, u"", iface, true, VX_FAKE_ENGINE_PATH, vxET_ExportService);
    const int32_t converter = add_engine(u"Conv" + suffix, u"results=1", iface);
    ASSERT_GE(exporter, 0) << u8(m.Message.get());
    ASSERT_GE(converter, 0) << u8(m.Message.get());

    // Starting the two engines has already written to the log, and the conversion check needs a
    // log without the export's lines.
    clear_log();
    TvxDocumentBlobs blobs;
    std::u16string buffer;
    EXPECT_TRUE(m.ExecuteExport(exporter, fields, blobs, table, u"dest", u"subject", false, false, buffer, "", false,
                                false, ""))
        << u8(m.Message.get());
    EXPECT_EQ(lines_with({"400|", "450|", "460|"}), c.export_lines) << "export, version " << c.version;

    clear_log();
    // The list is empty, so AllowNoBlobs must be true; otherwise the conversion would return
    // before sending a line. "results=1" gives it the result it needs to succeed.
    EXPECT_TRUE(m.ExecuteConversion(converter, out, u"", fields, table, blobs, false, false, false, true))
        << u8(m.Message.get());
    EXPECT_EQ(lines_with({"400|", "450|", "460|"}), c.conversion_lines) << "conversion, version " << c.version;
  }
  // Text that does not fit the numeric type gives an empty string instead of an exception.
  EXPECT_EQ(m.FormatFieldValue(Variant(u"abc"), 5), u"");
  EXPECT_EQ(m.FormatFieldValue(Variant(true), 11), u"True");
  EXPECT_EQ(m.FormatFieldValue(Variant(u"plain"), 8), u"plain");
}

// Two input files in/a.tif and in/b.pdf of the test's folder.
TvxDocumentBlobs two_inputs(TvxEngineManager& m, const std::u16string& a, const std::u16string& b) {
  TvxDocumentBlobs blobs;
  // The origin vxDO_TempData matters: a conversion without RetainOriginal deletes such inputs,
  // while files of the file system are left alone.
  EXPECT_TRUE(m.AddBlob(blobs, a, u"", "", vxDO_TempData));
  EXPECT_TRUE(m.AddBlob(blobs, b, u"", "", vxDO_TempData));
  return blobs;
}

TEST_F(EngineConversion, WithoutBlobs) {
  TvxEngineManager& m = manager();
  const int32_t id = add_engine(u"Conv", u"results=1");
  ASSERT_GE(id, 0);
  TvxDocumentFields fields;
  TvxMetaTableData table;
  TvxDocumentBlobs blobs;
  const std::u16string out = test_folder("out/");

  clear_log();
  // A marker text: the early return for an empty list must neither reset Message nor call the
  // engine.
  m.Message = u"text of the previous operation";
  EXPECT_TRUE(m.ExecuteConversion(id, out, u"", fields, table, blobs, false, false, false, false));
  EXPECT_EQ(m.Message.get(), u"text of the previous operation");
  EXPECT_TRUE(log_lines().empty());

  EXPECT_TRUE(m.ExecuteConversion(id, out, u"", fields, table, blobs, false, false, false, true))
      << u8(m.Message.get());
  // With no blob to take a name from, the template falls back to "file". No 500 line is sent, yet
  // the engine's result still lands in the list.
  EXPECT_EQ(lines_with({"115|DefaultBlobNameTemplate="}), std::vector<std::string>{"115|DefaultBlobNameTemplate=file"});
  EXPECT_TRUE(lines_with({"500|"}).empty());
  ASSERT_EQ(blobs.size(), 1u);
  EXPECT_EQ(blobs[0].FileName, out + u"result-0.pdf");
}

TEST_F(EngineConversion, SendsTheDocumentAndCollectsTheResults) {
  TvxEngineManager& m = manager();
  // "modes=1" makes the fake add the file mode to its 500 lines, which shows the inputs as the
  // engine sees them.
  const int32_t id = add_engine(u"Conv", u"results=2;modes=1", u"iface=3");
  ASSERT_GE(id, 0);
  const std::u16string a = put_test_file("in/a.tif"), b = put_test_file("in/b.pdf");
  const std::u16string out = test_folder("out/");
  TvxDocumentFields fields;
  TvxMetaTableData table;
  line_document(fields, table);
  TvxDocumentBlobs blobs = two_inputs(m, a, b);

  clear_log();
  ASSERT_TRUE(m.ExecuteConversion(id, out, u"", fields, table, blobs, false, true, true, false)) << u8(m.Message.get());
  EXPECT_EQ(m.Message.get(), u"successfully converted (0ms)");
  const std::string out8 = u8(out);
  const std::vector<std::string> expected = {
      "110|" + u8(log_config()) + ";results=2;modes=1",
      "115|MaxSingleBlobNameLength=20",
      "115|MaxOutputBlobNameLength=60",
      "115|DefaultBlobNameTemplate=a",
      "550|",
      "130|" + out8,
      "400|Total[CURRENCY]=1234.50",
      "450|AMT[DOUBLE],0=12.50",
      "450|AMT[DOUBLE],2=",
      // The input files are read-only while the engine has them.
      "500|" + u8(a) + "|mode=0444",
      "500|" + u8(b) + "|mode=0444",
      "700|",
      "600|",
      "710|",
      "200|",
  };
  std::vector<std::string> lines = log_lines();
  ASSERT_GE(lines.size(), expected.size());
  // The order is part of the check: configuration, name hints, output folder, fields, cells and
  // files must all arrive before 600 starts the work, and 700 and 710 enclose it.
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + expected.size()), expected);
  // The number of 300 lines is left open, since the manager asks for the result names several
  // times. Here it is six: two for each of the two inputs, to see whether it is a result, and two
  // to collect the names.
  for (size_t i = expected.size(); i < lines.size(); ++i) EXPECT_EQ(lines[i].substr(0, 4), "300|") << lines[i];

  ASSERT_EQ(blobs.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(blobs[i].FileName, out + u"result-" + utf8_to_utf16(std::to_string(i)) + u".pdf");
    EXPECT_EQ(blobs[i].Name, u"result-" + utf8_to_utf16(std::to_string(i)));
    EXPECT_EQ(blobs[i].Origin, vxDO_Conversion);
    EXPECT_TRUE(blobs[i].Active);
    EXPECT_TRUE(exists(blobs[i].FileName));
  }
  // Both inputs are temporary data and neither is a result, so they are deleted once the results
  // are known.
  EXPECT_FALSE(exists(a));
  EXPECT_FALSE(exists(b));
}

TEST_F(EngineConversion, MovesOutsideResultsIntoOutPath) {
  TvxEngineManager& m = manager();
  const std::u16string out = test_folder("out/");
  const std::u16string inside = put_test_file("out/r1.pdf", "one");
  const std::u16string outside = put_test_file("elsewhere/r2.pdf", "two");
  // A folder whose name differs from OutPath only in case is another folder.
  const std::u16string other_case = put_test_file("Out/r3.pdf", "three");
  // Occupies the name that the outside result r2.pdf would get, which forces the search for a free
  // one.
  put_test_file("out/r2.pdf", "taken");
  const int32_t id = add_engine(u"Conv", u"resultfiles=" + inside + u"|" + outside + u"|" + other_case);
  ASSERT_GE(id, 0);
  TvxDocumentFields fields;
  TvxMetaTableData table;
  TvxDocumentBlobs blobs;
  m.AddBlob(blobs, put_test_file("in/a.tif"), u"Invoice", "", vxDO_FileSystem);
  ASSERT_TRUE(m.ExecuteConversion(id, out, u"", fields, table, blobs, false, false, false, false))
      << u8(m.Message.get());
  ASSERT_EQ(blobs.size(), 3u);
  EXPECT_EQ(blobs[0].FileName, inside);
  // Compares the folder and the first two letters, and leaves the form of the free name open. The
  // next lines make sure that it differs from r2.pdf and that the file there keeps its content.
  EXPECT_EQ(blobs[1].FileName.substr(0, out.size() + 2), out + u"r2");
  EXPECT_NE(blobs[1].FileName, out + u"r2.pdf");
  EXPECT_EQ(read_file(u8(blobs[1].FileName)), "two");
  EXPECT_FALSE(exists(outside));
  EXPECT_EQ(read_file(u8(out + u"r2.pdf")), "taken");
  EXPECT_EQ(blobs[2].FileName, out + u"r3.pdf");
  EXPECT_EQ(read_file(u8(blobs[2].FileName)), "three");
  EXPECT_FALSE(exists(other_case));
  // A file-system input stays where it is, writable again.
  EXPECT_TRUE(exists(test_folder("in/a.tif")));
  // 0200 is the owner's write bit. It was taken away during the conversion and has to be back for
  // a file that stays with the user.
  EXPECT_EQ(mode_of(test_folder("in/a.tif")) & 0200, 0200u);
}

TEST_F(EngineConversion, RetainOriginalKeepsInputsOnce) {
  TvxEngineManager& m = manager();
  const std::u16string a = put_test_file("in/a.tif", "a"), b = put_test_file("in/b.pdf", "b");
  const std::u16string out = test_folder("out/");
  // The engine returns its own input a.tif as the result. That file must count as a result and not
  // also as a retained original, so two entries are expected and not three.
  const int32_t id = add_engine(u"Conv", u"resultfiles=" + a);
  ASSERT_GE(id, 0);
  TvxDocumentFields fields;
  TvxMetaTableData table;
  TvxDocumentBlobs blobs = two_inputs(m, a, b);
  blobs[0].Name = u"Scan";
  ASSERT_TRUE(m.ExecuteConversion(id, out, u"", fields, table, blobs, true, false, false, false))
      << u8(m.Message.get());
  ASSERT_EQ(blobs.size(), 2u);
  EXPECT_EQ(blobs[0].FileName, out + u"a.tif");
  EXPECT_EQ(blobs[1].FileName, out + u"b.pdf");
  EXPECT_EQ(blobs[1].Name, u"b");
  EXPECT_EQ(read_file(u8(out + u"b.pdf")), "b");
  // The two files are treated differently: b was copied as a retained original and still exists,
  // while a was moved as a result and is gone from its folder.
  EXPECT_TRUE(exists(b));
  EXPECT_FALSE(exists(a));
}

TEST_F(EngineConversion, Failures) {
  TvxEngineManager& m = manager();
  // The first two cases fail when the results are counted: "abc" is read as -1 and so ends like 0.
  // The other two fail in the middle of the sequence, and the text in front shows which kind of
  // call it was.
  struct Case {
    std::u16string engine, config, message;
  } cases[] = {
      {u"NoCount", u"answer200=abc", u"engine returned no conversion results"},
      {u"Zero", u"answer200=0", u"engine returned no conversion results"},
      {u"Fails500", u"fail=500",
       u"convert engine library returned an error (500) - Exception - engine library returned an error (500 - fake "
       u"failure 500)"},
      {u"Fails450", u"fail=450",
       u"library returned an error (450) - Exception - engine library returned an error (450 - fake failure 450)"},
  };
  for (const Case& c : cases) {
    const int32_t id = add_engine(c.engine, c.config);
    ASSERT_GE(id, 0) << u8(c.engine);
    // In all cases the failure comes before the step that deletes inputs, so even temporary files
    // must still exist afterwards.
    const std::u16string a = put_test_file("in/a.tif"), b = put_test_file("in/b.pdf");
    TvxDocumentFields fields;
    TvxMetaTableData table;
    line_document(fields, table);
    TvxDocumentBlobs blobs = two_inputs(m, a, b);
    EXPECT_FALSE(m.ExecuteConversion(id, test_folder("out/"), u"", fields, table, blobs, false, false, false, false));
    EXPECT_EQ(m.Message.get(), c.message);
    EXPECT_TRUE(exists(a)) << u8(c.engine);
    EXPECT_TRUE(exists(b)) << u8(c.engine);
  }
}

TEST_F(EngineConversion, ByNameUsesTheTemporaryFolderAndRaisesForMissingEngines) {
  TvxEngineManager& m = manager();
  ASSERT_GE(add_engine(u"Conv", u"results=1"), 0);
  TvxDocumentFields fields;
  TvxMetaTableData table;
  TvxDocumentBlobs blobs;
  m.AddBlob(blobs, put_test_file("in/a.tif"), u"", "", vxDO_FileSystem);
  // This overload takes no output folder and passes an empty one on, which is why the result
  // appears in the temporary folder.
  ASSERT_TRUE(m.ExecuteConversion(u"Conv", fields, table, blobs, false, false, false, false)) << u8(m.Message.get());
  ASSERT_EQ(blobs.size(), 1u);
  EXPECT_EQ(blobs[0].FileName, root() + u"sys/temp/result-0.pdf");
  EXPECT_TRUE(exists(blobs[0].FileName));

  try {
    m.ExecuteConversion(u"Nope", fields, table, blobs, false, false, false, false);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& error) {
    // The text comes from DownloadEngine, which fails first, so the overload's own "not found"
    // text is not reached here.
    EXPECT_EQ(std::string(error.what()),
              "error downloading engine from database (engine \"/velmo/Engines/Conversion/Nope/\" not found "
              "(Linux64))");
  }
}

}  // namespace
}  // namespace vx::test
