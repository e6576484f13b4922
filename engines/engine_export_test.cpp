// Exports, user exits, the export folder and the refusals of the engine
// jobs, on the fake plug-in.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "engines/engine_jobs_test_util.h"
#include "engines/vx_engine_manager.h"
#include "foundation/document_blob_slots.h"
#include "foundation/text_search.h"
#include "testing/basic_test_util.h"

namespace vx::test {
namespace {

using EngineExport = EngineJobTest;

// One field, one row of two named columns.
void export_document(TvxDocumentFields& fields, TvxMetaTableData& table) {
  TvxDocumentField& field = fields.emplace_back();
  field.Name = u"Total";
  field.VarType = 5;
  field.Value = Variant(3.5);
  table.Header = {{u"A", u"A", 8}, {u"B", u"B", 8}};
  // The two cells match the two header columns by position, "a" under A and "b" under B.
  table.Rows.emplace_back().Columns = {{Variant(u"a"), 0, {}, 0}, {Variant(u"b"), 0, {}, 0}};
}

// Holds the arguments of one ExecuteExport call, so that a test can look at the blob file and the
// engine buffer after the run. A run can change both, so cases that must not affect each other
// build a new object.
class ExportRun {
 public:
  ExportRun(TvxEngineManager& m, const std::u16string& blob_file) : blob(blob_file), m_(m) {
    export_document(fields, table);
    m.AddBlob(blobs, blob, u"Blob", u"Invoice", "", vxDO_TempData);
  }
  // `stack` fills two neighbouring parameters of ExecuteExport, so a test switches both together.
  // The defaults "S1" and "D1" are the texts that come back in the log as "250|S1" and "350|D1".
  bool run(int32_t id, bool delete_files, bool del_on_error, const std::string& stack_id = "S1", bool stack = true) {
    return m_.ExecuteExport(id, fields, blobs, table, u"dest", u"subject", delete_files, del_on_error, buffer, stack_id,
                            stack, stack, "D1");
  }
  TvxDocumentFields fields;
  TvxMetaTableData table;
  TvxDocumentBlobs blobs;
  std::u16string blob;
  std::u16string buffer = u"in";

 private:
  // Only a reference: the manager has to outlive the run object.
  TvxEngineManager& m_;
};

TEST_F(EngineExport, SendsTheDocumentInOrder) {
  TvxEngineManager& m = manager();
  // In the fake's configuration "answer650=..." sets the text it gives back for call 650, and
  // "modes=1" adds the blob's permission bits to its "500|" line.
  const int32_t id = add_engine(u"Exp", u"answer650=stack done;answer170=new buffer;modes=1", u"", true,
                                VX_FAKE_ENGINE_PATH, vxET_ExportService);
  ASSERT_GE(id, 0);
  ExportRun e(m, put_test_file("doc/blob.pdf"));
  // Drops the lines logged while the engine was added, so the codes below belong to the export
  // alone.
  clear_log();
  ASSERT_TRUE(e.run(id, false, false)) << u8(m.Message.get());
  EXPECT_EQ(logged_codes(), (std::vector<std::string>{"110", "550", "130", "250", "200", "160", "300", "350", "400",
                                                      "460", "450", "450", "500", "510", "530", "600", "170", "650"}));
  // lines_with keeps the order of the log, not of the prefixes, which is why "160|in" comes second
  // here. "in" is the buffer's starting value in ExportRun.
  EXPECT_EQ(lines_with({"250|", "650|", "350|", "160|", "510|", "530|", "500|"}),
            (std::vector<std::string>{"250|S1", "160|in", "350|D1", "500|" + u8(e.blob) + "|mode=0444", "510|Blob",
                                      "530|Invoice", "650|S1"}));
  // The text after the colon is the answer to 650, the last call. The time is 0 ms because the
  // fixture's clock stands still.
  EXPECT_EQ(m.Message.get(), u"successfully exported: stack done (0ms)");
  EXPECT_EQ(e.buffer, u"new buffer");
  // The blob is read-only while the engine has it, writable again after.
  EXPECT_EQ(mode_of(e.blob) & 0200, 0200u);

  // Without the stack end the last answer is the engine buffer.
  ASSERT_TRUE(e.run(id, false, false, "", false));
  EXPECT_EQ(m.Message.get(), u"successfully exported: new buffer (0ms)");
}

// A slot that knows its file's permission bits (the pipeline made the file)
// gives the engine and the file what a looked-up slot gives: read-only while
// the engine has it, the bits back afterwards, and the same refusal of a
// file that is gone.
TEST_F(EngineExport, DescribedBlobsAnswerAsLookedUpOnes) {
  TvxEngineManager& m = manager();
  const int32_t id = add_engine(u"Exp", u"modes=1", u"", true, VX_FAKE_ENGINE_PATH, vxET_ExportService);
  ASSERT_GE(id, 0);
  struct Case {
    unsigned mode;
    // When set, the file is removed after its slot was made and before the export starts.
    bool gone;
  } cases[] = {{0644, false}, {0640, false}, {0664, false}, {0444, false}, {0644, true}};
  for (const Case& c : cases) {
    // Index 0 is the run with the looked-up slot, index 1 the run with the described one. The
    // first is the yardstick for the second.
    struct Outcome {
      bool result;
      std::u16string message;
      std::vector<std::string> engine_saw;
      unsigned mode_after;
    } outcomes[2];
    for (int described = 0; described < 2; ++described) {
      ExportRun e(m, put_test_file("doc/blob.pdf"));
      const std::string file = u8(e.blob);
      // Sets the exact bits, whatever the umask or an earlier round left on the same path.
      ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
      // The ExportRun constructor has already added a looked-up blob; without this the described
      // round would export two slots.
      e.blobs.clear();
      if (described)
        vx::add_described_blob(e.blobs, e.blob, u"Blob", u"Invoice", vxDO_TempData, 4, c.mode);
      else
        m.AddBlob(e.blobs, e.blob, u"Blob", u"Invoice", "", vxDO_TempData);
      // Comes after the slot is made, so the refusal has to come from the export and not from
      // adding the blob.
      if (c.gone) ::unlink(file.c_str());
      clear_log();
      Outcome& o = outcomes[described];
      o.result = e.run(id, false, false);
      o.message = m.Message.get();
      vx::replace_all(o.message, e.blob, u"<blob>");
      o.engine_saw = lines_with({"500|"});
      // Keeps the text from the last "|" on: "500|<path>|mode=0444" becomes "|mode=0444".
      for (std::string& line : o.engine_saw) line = line.substr(line.rfind('|'));
      // A removed file has no bits to read, so 0 stands in for both kinds of slot.
      o.mode_after = c.gone ? 0 : mode_of(e.blob);
    }
    // The mode prints in decimal: a failure labelled "mode 420" is the 0644 case.
    const std::string label = "mode " + std::to_string(c.mode) + (c.gone ? " gone" : "");
    EXPECT_EQ(outcomes[1].result, outcomes[0].result) << label;
    EXPECT_EQ(u8(outcomes[1].message), u8(outcomes[0].message)) << label;
    EXPECT_EQ(outcomes[1].engine_saw, outcomes[0].engine_saw) << label;
    EXPECT_EQ(outcomes[1].mode_after, outcomes[0].mode_after) << label;
  }
}

TEST_F(EngineExport, FailedRunIsRolledBack) {
  TvxEngineManager& m = manager();
  // The code appears twice, once from the manager's own text and once inside the exception text
  // with the fake's message.
  const std::u16string run_failed =
      u"library returned an error (600) - Exception - engine library returned an error (600 - fake failure 600)";
  struct Case {
    std::u16string engine, config;
    // When the roll back fails as well, its error is appended in brackets and the error of the run
    // stays in front.
    std::u16string message;
  } cases[] = {
      {u"Fails600", u"fail=600", run_failed},
      {u"FailsRollBack", u"fail=600,700",
       run_failed + u" (roll back failed - Exception - engine library returned an error (700 - fake failure 700))"},
  };
  for (const Case& c : cases) {
    const int32_t id = add_engine(c.engine, c.config, u"", true, VX_FAKE_ENGINE_PATH, vxET_ExportService);
    ASSERT_GE(id, 0);
    ExportRun e(m, put_test_file("doc/blob.pdf"));
    clear_log();
    EXPECT_FALSE(e.run(id, false, false));
    EXPECT_EQ(m.Message.get(), c.message);
    std::vector<std::string> codes = logged_codes();
    // Guards the step back by three from the end below, which needs at least three codes.
    ASSERT_GE(codes.size(), 3u);
    // After the failing 600 the buffer is still fetched with 170, then 700 rolls back with the
    // stack id. The closing 650 of a good run is not sent.
    EXPECT_EQ(std::vector<std::string>(codes.end() - 3, codes.end()), (std::vector<std::string>{"600", "170", "700"}));
    EXPECT_EQ(lines_with({"700|"}), std::vector<std::string>{"700|S1"});
    // Unlike after a good run, no write bit is back: the file stays read-only whether or not the
    // roll back worked.
    EXPECT_EQ(mode_of(e.blob) & 0222, 0u) << u8(c.engine);
  }
}

TEST_F(EngineExport, DeletesFilesOnlyWithConsent) {
  TvxEngineManager& m = manager();
  const int32_t agrees = add_engine(u"Agrees", u"answer550=yes", u"", true, VX_FAKE_ENGINE_PATH, vxET_ExportService);
  const int32_t refuses = add_engine(u"Refuses", u"answer550=no", u"", true, VX_FAKE_ENGINE_PATH, vxET_ExportService);
  const int32_t fails =
      add_engine(u"AgreesFails", u"answer550=yes;fail=600", u"", true, VX_FAKE_ENGINE_PATH, vxET_ExportService);
  ASSERT_GE(agrees, 0);
  ASSERT_GE(refuses, 0);
  ASSERT_GE(fails, 0);
  struct Case {
    int32_t id;
    // The file goes only if the engine answers "yes" to 550 and delete_files is set; after a
    // failed run del_on_error must be set too. So {fails, true, false} keeps the file, and
    // del_on_error alone deletes nothing.
    bool delete_files, del_on_error, result, deleted;
  } cases[] = {
      {agrees, true, false, true, true}, {agrees, false, true, true, false}, {refuses, true, true, true, false},
      {fails, true, true, false, true},  {fails, true, false, false, false}, {fails, false, true, false, false},
  };
  for (const Case& c : cases) {
    ExportRun e(m, put_test_file("doc/blob.pdf"));
    EXPECT_EQ(e.run(c.id, c.delete_files, c.del_on_error), c.result) << u8(m.Message.get());
    EXPECT_EQ(!exists(e.blob), c.deleted)
        << "engine " << c.id << " delete " << c.delete_files << " on error " << c.del_on_error;
    // A failed run leaves the file read-only, and the next round writes the same path again.
    if (exists(e.blob))
      std::filesystem::permissions(u8(e.blob), std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
  }
  // The by-name form never deletes.
  ExportRun e(m, put_test_file("doc/blob.pdf"));
  // This form takes the table before the blobs, the other way round from the form by id. "Agrees"
  // would allow the deletion, so the file's survival is down to the call itself.
  EXPECT_TRUE(m.ExecuteExport(u"Agrees", e.fields, e.table, e.blobs, e.buffer, u"dest", u"subject"))
      << u8(m.Message.get());
  EXPECT_TRUE(exists(e.blob));
}

TEST_F(EngineExport, UserExitFillsTheValues) {
  TvxEngineManager& m = manager();
  const int32_t id = add_engine(u"Exit", u"", u"", true, VX_FAKE_ENGINE_PATH, vxET_UserExit);
  // The engine with "iface=1" is still added and gets a valid id; the refusal comes only when the
  // user exit is run.
  const int32_t old = add_engine(u"OldExit", u"", u"iface=1", true, VX_FAKE_ENGINE_PATH, vxET_UserExit);
  ASSERT_GE(id, 0);
  ASSERT_GE(old, 0);
  TvxUserexitResultSet results = {{false, u"A", u"1"}, {false, u"B", u""}};
  clear_log();
  ASSERT_TRUE(m.ExecuteUserexit(id, u"A", results)) << u8(m.Message.get());
  const std::vector<std::string> lines = log_lines();
  ASSERT_GE(lines.size(), 1u);
  // The first line is left out here, since only its "110|" prefix is checked below. An empty value
  // is sent too, as "300|B=".
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()),
            (std::vector<std::string>{"102|True", "200|A", "300|A=1", "300|B=", "400|A", "500|A", "500|B"}));
  EXPECT_EQ(lines[0].substr(0, 4), "110|");
  EXPECT_EQ(results[0].Value, u"1");
  EXPECT_EQ(results[1].Value, u"");
  // The two spaces surround an empty result text.
  EXPECT_EQ(m.Message.get(), u"successfully processed:  (0ms)");

  EXPECT_FALSE(m.ExecuteUserexit(old, u"A", results));
  EXPECT_EQ(m.Message.get(), u"engine is not designed for server processing");
}

TEST_F(EngineExport, ExportPathIsCreated) {
  TvxEngineManager& m = manager();
  // Without a trailing "/" test_folder only builds the path, so the folder found below was made by
  // GetExportPath.
  const std::u16string folder = test_folder("exports/new");
  const int32_t id = add_engine(u"Exp", u"answer120=" + folder, u"", true, VX_FAKE_ENGINE_PATH, vxET_ExportService);
  const int32_t converter = add_engine(u"Conv", u"");
  ASSERT_GE(id, 0);
  ASSERT_GE(converter, 0);
  EXPECT_EQ(m.GetExportPath(id), folder + u"/");
  EXPECT_TRUE(std::filesystem::is_directory(u8(folder)));
  EXPECT_EQ(m.GetExportPath(converter), u"");
  EXPECT_EQ(m.Message.get(), u"wrong enginetype selected");
}

TEST_F(EngineExport, RefusalsSendNothing) {
  TvxEngineManager& m = manager();
  const int32_t converter = add_engine(u"Conv", u"");
  const int32_t exporter = add_engine(u"Exp", u"", u"", true, VX_FAKE_ENGINE_PATH, vxET_ExportService);
  const int32_t exit = add_engine(u"Exit", u"", u"", true, VX_FAKE_ENGINE_PATH, vxET_UserExit);
  const int32_t unregistered = add_engine(u"Gone", u"");
  // "fail=100" makes the start fail: add_engine gives -1, yet the manager keeps an entry, whose id
  // is looked up by name below.
  const int32_t broken = add_engine(u"Broken", u"", u"fail=100");
  ASSERT_GE(converter, 0);
  ASSERT_GE(exporter, 0);
  ASSERT_GE(exit, 0);
  ASSERT_GE(unregistered, 0);
  ASSERT_EQ(broken, -1);
  const int32_t broken_id = m.GetEngineIntId(vxET_ConversionEngine, u"Broken");
  ASSERT_GE(broken_id, 0);
  ASSERT_TRUE(m.UnRegisterEngine(unregistered));
  // The first index past the end of the list. It has to be taken after the last add_engine, or it
  // would name a real engine.
  const int32_t beyond = static_cast<int32_t>(m.Engines.size());

  // Failure texts print the number: "1 -1" is an export with id -1.
  enum Operation { conversion, export_job, user_exit };
  struct Case {
    Operation operation;
    int32_t id;
    std::u16string message;
  } cases[] = {
      {conversion, beyond, u"bad engineid selected"},         {conversion, -1, u"bad engineid selected"},
      {export_job, beyond, u"bad engineid selected"},         {export_job, -1, u"bad engineid selected"},
      {user_exit, beyond, u"bad engineid selected"},          {user_exit, -1, u"bad engineid selected"},
      {export_job, converter, u"wrong engine type selected"}, {user_exit, exporter, u"wrong engine type selected"},
      {conversion, exit, u"wrong engine type selected"},      {conversion, unregistered, u"engine is not registered"},
      {conversion, broken_id, u"engine is not initialized"},
  };
  for (const Case& c : cases) {
    TvxDocumentFields fields;
    TvxMetaTableData table;
    TvxDocumentBlobs blobs;
    m.AddBlob(blobs, put_test_file("in/a.tif"), u"", "", vxDO_FileSystem);
    TvxUserexitResultSet results = {{false, u"A", u"1"}};
    std::u16string buffer;
    clear_log();
    // Starts as true, so a case that reached no call would fail the check below.
    bool result = true;
    switch (c.operation) {
      case conversion:
        result = m.ExecuteConversion(c.id, test_folder("out/"), u"", fields, table, blobs, false, false, false, false);
        break;
      case export_job:
        result = m.ExecuteExport(c.id, fields, blobs, table, u"", u"", false, false, buffer, "", false, false, "");
        break;
      case user_exit:
        result = m.ExecuteUserexit(c.id, u"A", results);
        break;
    }
    EXPECT_FALSE(result) << c.operation << " " << c.id;
    EXPECT_EQ(m.Message.get(), c.message) << c.operation << " " << c.id;
    // An empty log shows that the manager refused before it made any logged call to the plug-in.
    EXPECT_TRUE(log_lines().empty()) << c.operation << " " << c.id;
  }
}

}  // namespace
}  // namespace vx::test
