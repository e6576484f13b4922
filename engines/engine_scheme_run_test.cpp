// Runs of conversion and export schemes through fake engines: which blobs
// each engine gets, the work copies of an export scheme, resuming at a
// failed step, deleting on error and the field mapping of a step.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engines/engine_schemes_test_util.h"
#include "engines/vx_engine_manager.h"
#include "runtime/vx_velmo.h"

namespace vx::test {
namespace {

// Runs whole schemes through the manager and checks them by what the fake engines logged. A test
// stores engines and schemes in the configuration, adds files as blobs, executes a scheme and then
// compares the log lines, the blob list, Message and the folders on disk. The number before the
// bar in a log line is the call's code: "500|" lines carry the blob paths and "550|" lines count
// the runs. Schemes and engines must be stored before the run that first loads them, and later
// changes need ForceUpdate to be seen.
class SchemeRun : public SchemeTest {
 protected:
  // Adds a file of the temp folder as a blob of origin vxDO_TempData.
  void add_file_blob(TvxDocumentBlobs& blobs, const std::string& relative, const std::string& content) {
    // A failed ASSERT leaves this helper but not the test that called it, so the test goes on
    // without the blob.
    ASSERT_TRUE(manager().AddBlob(blobs, put_blob_file(relative, content), u"", u"", "", vxDO_TempData));
  }

  // The folders "work-...~~~" below the installation's temporary folder.
  static std::vector<std::string> work_folders() {
    std::vector<std::string> folders;
    const std::string temp = vx::utf16_to_utf8(TvxVelmo::GetTempPath(false, false));
    // The iterator below throws for a folder that does not exist, and a missing temporary folder
    // simply means no work folders.
    if (!std::filesystem::exists(temp)) return folders;
    // rfind with position 0 can match at the start alone, so this is a prefix test. Subfolders are
    // not searched.
    for (const auto& entry : std::filesystem::directory_iterator(temp))
      if (entry.path().filename().string().rfind("work-", 0) == 0) folders.push_back(entry.path().string());
    return folders;
  }

  // An export scheme of the given steps, each of its own engine of that
  // name ("E1", ...) with the step's mapping scheme.
  void store_export_scheme(const std::u16string& scheme, const std::vector<std::u16string>& engines,
                           const std::vector<std::u16string>& mappings = {}) {
    std::u16string steps;
    for (size_t i = 0; i < engines.size(); ++i) {
      // The comma goes before every name but the first: E1 and E2 give "E1,E2".
      steps += (i ? u"," : u"") + engines[i];
      // The engine's name is also the name of the step, which is why the tests expect "E2" as the
      // failed step. A step beyond the end of mappings gets an empty scheme name, so no mapping.
      put_values(kExportSchemes + scheme + u"/" + engines[i],
                 {{u"Exportservice", engines[i]}, {u"FieldMappingScheme", i < mappings.size() ? mappings[i] : u""}});
    }
    put_values(kExportSchemes + scheme, {{u"Steps", steps}});
  }

  // Conversions and exports send code 550 once each (the start-up does not).
  int calls(const std::u16string& engine, const std::string& prefix = "550|") const {
    return static_cast<int>(engine_lines(engine, prefix).size());
  }

  // The test framework builds a new fixture for each test, so these start out empty every time.
  TvxDocumentFields fields_;
  TvxMetaTableData table_;
  std::u16string buffer_;
};

// The second mapping has to see what the first one produced: ConvA turns a.pdf into result-0.pdf,
// and ConvB then receives that file and b.txt, but no longer a.pdf.
TEST_F(SchemeRun, ConversionMappingsTakeTheirBlobsAndSeeEarlierResults) {
  store_engine(vxET_ConversionEngine, u"ConvA", u"results=1");
  store_engine(vxET_ConversionEngine, u"ConvB", u"results=2");
  const std::u16string node = kConversionSchemes + u"Chain";
  // No "BlobSortOrder" is stored, so the default "ASC" applies and result-0.pdf comes before
  // result-1.pdf.
  put_values(node, {{u"Steps", u"pdf,all"}, {u"BlobSortAttribute", u"FileName"}});
  put_values(node + u"/pdf", {{u"SourceExtension", u".PDF"}, {u"ConversionEngine", u"ConvA"}});
  put_values(node + u"/all", {{u"SourceExtension", u"*"}, {u"ConversionEngine", u"ConvB"}});
  TvxEngineManager& m = manager();
  TvxDocumentBlobs blobs;
  add_file_blob(blobs, "in/a.pdf", "a");
  add_file_blob(blobs, "in/b.txt", "b");
  const std::u16string out = vx::utf8_to_utf16(base_ + "/out/");

  ASSERT_TRUE(m.ExecuteConversionScheme(u"Chain", out, u"", fields_, table_, blobs, false, false, false))
      << u8(m.Message.get());
  EXPECT_EQ(u8(m.Message.get()), "successfully converted (0ms)");
  EXPECT_EQ(engine_lines(u"ConvA", "500|"), std::vector<std::string>{base_ + "/in/a.pdf"});
  EXPECT_EQ(engine_lines(u"ConvB", "500|"),
            (std::vector<std::string>{base_ + "/out/result-0.pdf", base_ + "/in/b.txt"}));
  // ConvA's result took the first free slot, before b.txt. ConvB's two results, condensed and ordered by file name.
  EXPECT_EQ(file_names(blobs), (std::vector<std::string>{"result-0.pdf", "result-1.pdf"}));
  // The files were added as vxDO_TempData, so this also shows that none of the inputs is left in
  // the list.
  for (const TvxDocumentBlob& blob : blobs) EXPECT_EQ(blob.Origin, vxDO_Conversion);
  // The lookup gives the position in ConversionSchemes, negative when the scheme is not there, so
  // it must be checked before it is used as an index.
  const int32_t id = m.GetConversionSchemeIntId(u"Chain");
  ASSERT_GE(id, 0);
  EXPECT_TRUE(m.ConversionSchemes[static_cast<size_t>(id)].Mappings[0].Used);
  EXPECT_TRUE(m.ConversionSchemes[static_cast<size_t>(id)].Mappings[1].Used);
}

// Runs the same scheme twice on text files that fit neither step. The last argument decides
// whether the engines are called without blobs, and the sorting has to happen in both cases.
TEST_F(SchemeRun, ConversionWithoutMatchingBlobsCallsNoEngineUnlessAllowed) {
  store_engine(vxET_ConversionEngine, u"ConvA", u"results=1");
  store_engine(vxET_ConversionEngine, u"ConvB", u"results=1");
  const std::u16string node = kConversionSchemes + u"Images";
  put_values(node, {{u"Steps", u"tif,png"}, {u"BlobSortAttribute", u"BlobName"}, {u"BlobSortOrder", u"DESC"}});
  put_values(node + u"/tif", {{u"SourceExtension", u".TIF"}, {u"ConversionEngine", u"ConvA"}});
  // This step selects by type alone and stores no extension, so both ways of matching are covered.
  put_values(node + u"/png", {{u"SourceMimeType", u"image/png"}, {u"ConversionEngine", u"ConvB"}});
  TvxEngineManager& m = manager();
  TvxDocumentBlobs blobs;
  add_file_blob(blobs, "in/a.txt", "a");
  add_file_blob(blobs, "in/b.txt", "b");
  add_file_blob(blobs, "in/c.txt", "c");
  // Takes out b.txt, the middle one of three. The list left to condense and sort holds a.txt and
  // c.txt, which the descending order turns round.
  ASSERT_TRUE(m.RemoveBlob(blobs, 1));

  ASSERT_TRUE(m.ExecuteConversionScheme(u"Images", fields_, table_, blobs, false, false, false)) << u8(m.Message.get());
  EXPECT_EQ(calls(u"ConvA"), 0);
  EXPECT_EQ(calls(u"ConvB"), 0);
  // Still condensed and sorted.
  EXPECT_EQ(file_names(blobs), (std::vector<std::string>{"c.txt", "a.txt"}));
  // Index 0 is right because this is the one conversion scheme loaded so far. Used stays false for
  // a mapping that found no blobs.
  EXPECT_FALSE(m.ConversionSchemes[0].Mappings[0].Used);

  ASSERT_TRUE(m.ExecuteConversionScheme(u"Images", fields_, table_, blobs, false, false, true)) << u8(m.Message.get());
  // One run each, yet no "500|" line below: the engines were called with an empty blob list.
  EXPECT_EQ(calls(u"ConvA"), 1);
  EXPECT_EQ(calls(u"ConvB"), 1);
  EXPECT_EQ(calls(u"ConvA", "500|"), 0);
  EXPECT_EQ(calls(u"ConvB", "500|"), 0);
  // A single line, as the first run did not reach the engine.
  EXPECT_EQ(engine_lines(u"ConvA", "115|DefaultBlobNameTemplate="), std::vector<std::string>{"file"});
  // The text blobs stay; each engine's result joins them.
  EXPECT_EQ(blobs.size(), 4u);
}

// Compares a scheme of three steps, which works on copies, with a scheme of one step, which gets
// the document's own files.
TEST_F(SchemeRun, ExportStepsWorkOnCopiesInOneWorkFolder) {
  for (const char16_t* e : {u"E1", u"E2", u"E3", u"Solo"}) store_engine(vxET_ExportService, e);
  store_export_scheme(u"Three", {u"E1", u"E2", u"E3"});
  store_export_scheme(u"One", {u"Solo"});
  TvxEngineManager& m = manager();
  TvxDocumentBlobs blobs;
  add_file_blob(blobs, "doc/a.pdf", "a");
  add_file_blob(blobs, "doc/b.tif", "b");
  std::u16string step;

  ASSERT_TRUE(m.ExecuteExportScheme(u"Three", step, fields_, table_, blobs, buffer_, u"", u"")) << u8(m.Message.get());
  EXPECT_EQ(u8(m.Message.get()), "exportscheme successfully processed (0ms)");
  // The step is passed in and out. Empty on entry it means the first step, and after a full run it
  // is empty again.
  EXPECT_EQ(step, u"");
  const std::vector<std::string> first = engine_lines(u"E1", "500|");
  ASSERT_EQ(first.size(), 2u);
  const std::string temp = vx::utf16_to_utf8(TvxVelmo::GetTempPath(false, false));
  // Cuts after the last slash, so the folder keeps its slash and can be used as a prefix of the
  // other paths.
  const std::string folder = first[0].substr(0, first[0].rfind('/') + 1);
  ASSERT_EQ(folder.rfind(temp, 0), 0u) << folder;
  const std::string work = folder.substr(temp.size());  // "work-" + 32 hexadecimal digits + "~~~/"
  // The length is 5 + 32 + 4 = 41. The digits fill positions 5 to 36, so the first character that
  // is not an upper-case hexadecimal digit has to stand at 37, where "~~~/" begins.
  EXPECT_TRUE(work.size() == 41 && work.rfind("work-", 0) == 0 && work.substr(37) == "~~~/" &&
              work.find_first_not_of("0123456789ABCDEF", 5) == 37)
      << folder;
  EXPECT_EQ(first[1].substr(0, folder.size()), folder);
  EXPECT_EQ(first[0].substr(first[0].rfind('/') + 1), "a.pdf");
  // Equal paths, folder included, show that the steps share one set of copies and do not get a new
  // one each.
  EXPECT_EQ(engine_lines(u"E2", "500|"), first);
  EXPECT_EQ(engine_lines(u"E3", "500|"), first);
  EXPECT_TRUE(work_folders().empty());
  EXPECT_FALSE(std::filesystem::exists(folder));
  // The document's own files are untouched.
  EXPECT_EQ(read_file(base_ + "/doc/a.pdf"), "a");
  // The blob list still names the original file, so the paths of the copies did not leak into the
  // caller's data.
  EXPECT_EQ(blobs[0].FileName, vx::utf8_to_utf16(base_ + "/doc/a.pdf"));

  ASSERT_TRUE(m.ExecuteExportScheme(u"One", step, fields_, table_, blobs, buffer_, u"", u"")) << u8(m.Message.get());
  // With a single step the engine sees the original paths and no work folder.
  EXPECT_EQ(engine_lines(u"Solo", "500|"), (std::vector<std::string>{base_ + "/doc/a.pdf", base_ + "/doc/b.tif"}));
}

// Follows the step name through three runs: a failure at E2 leaves "E2" in it, the next run starts
// there, and a name the scheme does not have starts from the beginning.
TEST_F(SchemeRun, AFailedStepIsNamedAndTheNextRunResumesThere) {
  for (const char16_t* e : {u"E1", u"E3"}) store_engine(vxET_ExportService, e);
  store_engine(vxET_ExportService, u"E2", u"fail=600");
  store_export_scheme(u"Three", {u"E1", u"E2", u"E3"});
  TvxEngineManager& m = manager();
  TvxDocumentBlobs blobs;
  add_file_blob(blobs, "doc/a.pdf", "a");
  std::u16string step;

  EXPECT_FALSE(m.ExecuteExportScheme(u"Three", step, fields_, table_, blobs, buffer_, u"", u""));
  EXPECT_EQ(u8(step), "E2");
  EXPECT_EQ(u8(m.Message.get()),
            "library returned an error (600) - Exception - engine library returned an error (600 - fake failure 600)");
  // The work folder is removed after a failure too, so resuming cannot rely on the earlier copies.
  EXPECT_TRUE(work_folders().empty());
  EXPECT_EQ(calls(u"E3"), 0);
  // The short form deletes on error, although no engine consented.
  EXPECT_FALSE(std::filesystem::exists(base_ + "/doc/a.pdf"));

  // E2 works again after a refresh; the run resumes at E2.
  put_blob_file("doc/a.pdf", "a");
  store_engine(vxET_ExportService, u"E2", u"fail=");
  // Without the refresh the manager could go on using what it loaded before, with the failure
  // still set for E2.
  m.ForceUpdate();
  ASSERT_TRUE(m.ExecuteExportScheme(u"Three", step, fields_, table_, blobs, buffer_, u"", u"")) << u8(m.Message.get());
  // E1 is not repeated. E2 counts 2, the failed run and the good one, and E3 is reached for the
  // first time.
  EXPECT_EQ(calls(u"E1"), 1);
  EXPECT_EQ(calls(u"E2"), 2);
  EXPECT_EQ(calls(u"E3"), 1);

  // A step that no step has starts at the first one.
  step = u"Nope";
  ASSERT_TRUE(m.ExecuteExportScheme(u"Three", step, fields_, table_, blobs, buffer_, u"", u"")) << u8(m.Message.get());
  // One more than before, so the run did start at E1.
  EXPECT_EQ(calls(u"E1"), 2);
}

// The counterpart to the short form above, which deletes the document's file when a step fails.
// Here the file must survive the same error, while the work folder still goes.
TEST_F(SchemeRun, TheLongFormKeepsTheFilesWithoutDelOnError) {
  store_engine(vxET_ExportService, u"E1", u"fail=600");
  store_engine(vxET_ExportService, u"E2");
  store_export_scheme(u"Two", {u"E1", u"E2"});
  TvxEngineManager& m = manager();
  TvxDocumentBlobs blobs;
  add_file_blob(blobs, "doc/a.pdf", "a");
  std::u16string step;
  // This overload takes the blobs before the table, the other way round from the short form.
  EXPECT_FALSE(m.ExecuteExportScheme(u"Two", step, fields_, blobs, table_, u"", u"", true, false, buffer_, "S1", true,
                                     true, "D1"));
  EXPECT_EQ(u8(step), "E1");
  EXPECT_EQ(read_file(base_ + "/doc/a.pdf"), "a");
  EXPECT_TRUE(work_folders().empty());
}

// Covers the three kinds of load failure. A missing conversion or export scheme stops the run
// before any step, an unusable mapping scheme stops it at the step that needs it.
TEST_F(SchemeRun, LoadFailuresFailTheRun) {
  put_values(kMappingSchemes + u"Empty", {{u"Fields", u""}});
  store_engine(vxET_ExportService, u"E1");
  store_engine(vxET_ExportService, u"E2");
  // E1 has no mapping scheme and E2 has the one without fields, so the error can arise at the
  // second step alone.
  store_export_scheme(u"Mapped", {u"E1", u"E2"}, {u"", u"Empty"});
  TvxEngineManager& m = manager();
  TvxDocumentBlobs blobs;
  std::u16string step;

  EXPECT_FALSE(m.ExecuteConversionScheme(u"Nope", fields_, table_, blobs, false, false, false));
  EXPECT_EQ(u8(m.Message.get()), "error loading conversion scheme definition Nope (conversion scheme Nope not found!)");
  EXPECT_FALSE(m.ExecuteExportScheme(u"Nope", step, fields_, table_, blobs, buffer_, u"", u""));
  // Compares the beginning only, since the store's own message follows inside the parentheses.
  EXPECT_TRUE(m.Message.get().starts_with(u"error loading export scheme definition Nope (export scheme steps empty ("))
      << u8(m.Message.get());
  EXPECT_EQ(step, u"");

  EXPECT_FALSE(m.ExecuteExportScheme(u"Mapped", step, fields_, table_, blobs, buffer_, u"", u""));
  const std::u16string message = m.Message.get();
  EXPECT_TRUE(message.starts_with(u"error loading mapping scheme definition ")) << u8(message);
  EXPECT_NE(message.find(u"(mapping scheme steps empty ("), std::u16string::npos) << u8(message);
  // The mapping scheme is loaded when its step comes up: E1 has already run once, and E2 is named
  // as failed without having been called.
  EXPECT_EQ(u8(step), "E2");
  EXPECT_EQ(calls(u"E1"), 1);
  EXPECT_EQ(calls(u"E2"), 0);
}

// M1 belongs to E1. It drops the field Total through an empty target and renames the column
// Amount, and E2 must then see the document as it was.
TEST_F(SchemeRun, AMappingSchemeChangesTheNamesOfItsStepOnly) {
  store_engine(vxET_ExportService, u"E1");
  store_engine(vxET_ExportService, u"E2");
  put_values(kMappingSchemes + u"M1", {{u"Fields", u"total,amount"}});
  put_values(kMappingSchemes + u"M1/total", {{u"Source", u"Total"}, {u"Target", u""}});
  put_values(kMappingSchemes + u"M1/amount", {{u"Source", u"Amount"}, {u"Target", u"AMT2"}});
  store_export_scheme(u"Mapped", {u"E1", u"E2"}, {u"M1"});
  TvxEngineManager& m = manager();
  ASSERT_TRUE(m.AddIndex(fields_, u"Total", Variant(1234.5), 6, 99.5));
  ASSERT_TRUE(m.AddIndex(fields_, u"Note", Variant(u"n"), 258, 0));
  // The mapping finds the column by "Amount". What the engine logs is the external name, "AMT"
  // here and "AMT2" once mapped.
  table_.Header = {{u"Amount", u"AMT", 5}};
  table_.Rows.resize(1);
  table_.Rows[0].Columns.resize(1);
  table_.Rows[0].Columns[0].Value = Variant(12.5);
  TvxDocumentBlobs blobs;
  std::u16string step;

  ASSERT_TRUE(m.ExecuteExportScheme(u"Mapped", step, fields_, table_, blobs, buffer_, u"", u"")) << u8(m.Message.get());
  const auto names = [&](const std::u16string& engine, const std::string& prefix) {
    std::vector<std::string> out;
    // Keeps the name before the bracket and drops the rest. A line without a bracket stays whole,
    // as substr then takes npos as its length.
    for (const std::string& line : engine_lines(engine, prefix)) out.push_back(line.substr(0, line.find('[')));
    return out;
  };
  EXPECT_EQ(names(u"E1", "400|"), std::vector<std::string>{"Note"});
  EXPECT_EQ(names(u"E2", "400|"), (std::vector<std::string>{"Total", "Note"}));
  EXPECT_EQ(names(u"E1", "450|"), std::vector<std::string>{"AMT2"});
  EXPECT_EQ(names(u"E2", "450|"), std::vector<std::string>{"AMT"});
  // The caller's own fields and header are unchanged, so the mapping was applied to copies.
  EXPECT_EQ(fields_.size(), 2u);
  EXPECT_EQ(table_.Header[0].ExtName, u"AMT");
}

// Two blobs share the file name x.pdf, so their copies in the work folder would overwrite each
// other if they went to the same path. The contents have to be read during the run, because the
// copies are gone afterwards.
TEST_F(SchemeRun, FilesOfTheSameNameGetCopiesOfTheirOwn) {
  store_engine(vxET_ExportService, u"E1");
  // E2 waits in its run call, so the test can read the copies meanwhile.
  store_engine(vxET_ExportService, u"E2", u"sleep=600:1500");
  store_engine(vxET_ExportService, u"E3");
  store_export_scheme(u"Three", {u"E1", u"E2", u"E3"});
  TvxEngineManager& m = manager();
  TvxDocumentBlobs blobs;
  add_file_blob(blobs, "a/x.pdf", "content of a");
  add_file_blob(blobs, "b/x.pdf", "content of b");
  std::u16string step;
  bool result = false;
  std::u16string message;
  // The run needs its own thread, as the call returns after the work folder is removed. result and
  // message are written there and read here after the join, so they need no lock.
  std::thread run([&] {
    result = m.ExecuteExportScheme(u"Three", step, fields_, table_, blobs, buffer_, u"", u"");
    message = m.Message.get();
  });

  std::vector<std::string> seen;
  // Ends the wait after 20 seconds if E2 never gets to its run call, so the checks below fail and
  // the test does not hang.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (calls(u"E2", "600|") == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // Read while E2 is still waiting, and so before the join. Afterwards the log lines would remain
  // but the files would not.
  const std::vector<std::string> copies = engine_lines(u"E2", "500|");
  for (const std::string& copy : copies) seen.push_back(read_file(copy));
  // The join stands before the first ASSERT: a failed one returns from the test, and destroying a
  // thread that was not joined ends the whole program.
  run.join();

  ASSERT_TRUE(result) << u8(message);
  ASSERT_EQ(copies.size(), 2u);
  // The paths differ although the file name is kept, so the copies are told apart by their folder.
  EXPECT_NE(copies[0], copies[1]);
  EXPECT_EQ(copies[0].substr(copies[0].rfind('/') + 1), "x.pdf");
  EXPECT_EQ(seen, (std::vector<std::string>{"content of a", "content of b"}));
  EXPECT_EQ(engine_lines(u"E1", "500|"), copies);
  EXPECT_EQ(engine_lines(u"E3", "500|"), copies);
}

// Conversions and exports run 15 times each while a third thread keeps marking the caches for a
// reload, so loading, lookups and runs meet in changing order.
TEST_F(SchemeRun, RunsLookupsAndRefreshesOnSeveralThreads) {
  store_engine(vxET_ConversionEngine, u"ConvA", u"results=1");
  store_engine(vxET_ExportService, u"E1");
  store_engine(vxET_ExportService, u"E2");
  put_values(kConversionSchemes + u"Conv", {{u"Steps", u"pdf"}, {u"BlobSortAttribute", u"BlobName"}});
  put_values(kConversionSchemes + u"Conv/pdf", {{u"SourceExtension", u".PDF"}, {u"ConversionEngine", u"ConvA"}});
  put_values(kMappingSchemes + u"M1", {{u"Fields", u"a"}});
  put_values(kMappingSchemes + u"M1/a", {{u"Source", u"Total"}, {u"Target", u"Sum"}});
  store_export_scheme(u"Two", {u"E1", u"E2"}, {u"M1"});
  TvxEngineManager& m = manager();
  std::atomic<bool> done{false};
  // Counted by two threads, therefore atomic, and checked once after the joins.
  std::atomic<int> failures{0};

  std::thread conversions([&] {
    for (int i = 0; i < 15; ++i) {
      // Each pass has its own document data, because the threads are meant to share the manager
      // and not the fixture's fields.
      TvxDocumentFields fields;
      TvxMetaTableData table;
      TvxDocumentBlobs blobs;
      const std::string name = "conv/" + std::to_string(i) + ".pdf";
      // The size is looked at after the run succeeded: one result replaces the one pdf, so
      // anything but 1 is a failure.
      if (!m.AddBlob(blobs, put_blob_file(name, "x"), u"", u"", "", vxDO_TempData) ||
          !m.ExecuteConversionScheme(u"Conv", fields, table, blobs, false, false, false) || blobs.size() != 1)
        ++failures;
    }
  });
  std::thread exports([&] {
    for (int i = 0; i < 15; ++i) {
      TvxDocumentFields fields;
      TvxMetaTableData table;
      TvxDocumentBlobs blobs;
      std::u16string step, buffer;
      m.AddIndex(fields, u"Total", Variant(1.5), 5, 0);
      if (!m.ExecuteExportScheme(u"Two", step, fields, table, blobs, buffer, u"", u"")) ++failures;
    }
  });
  std::thread refresh([&] {
    while (!done) {
      m.ForceUpdate();
      m.GetConversionSchemeIntId(u"Conv");
      const int32_t id = m.GetMappingSchemeIntId(u"M1");
      // The id can be negative when the scheme could not be found, so it is checked first. The
      // field list is empty, as the call matters here and not its result.
      if (id >= 0) m.ApplyMappingScheme(id, TvxDocumentFields{});
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  conversions.join();
  exports.join();
  // Set after both workers are joined, so the refreshes last as long as the runs do, and before
  // the join below, which would otherwise wait for ever.
  done = true;
  refresh.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_TRUE(work_folders().empty());
}

}  // namespace
}  // namespace vx::test
