// The document operations (Clone, Export) and engine calls of "vxDocument",
// run from stored scripts through the scheme runner.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "daemon/scheme_run_test_util.h"
#include "daemon/script_scheme_runner.h"
#include "daemon/scripting_document_handler.h"
#include "foundation/case_copy.h"
#include "platform/datetime/clock.h"
#include "platform/db/connection.h"
#include "platform/db/statement.h"
#include "queue/queue_record_fill.h"
#include "queue/vx_queue_manager.h"
#include "queue/vx_queue_tools.h"
#include "runtime/database_link.h"
#include "runtime/vx_console_tools.h"
#include "runtime/vx_velmo.h"
#include "testing/file_test_util.h"
#include "testing/utf16_test_util.h"

namespace {

using vx::test::u8;

// Fixture that runs script text against a record and a field list kept in the test object. SetUp
// fills both, run_script passes them by reference through the scheme runner, and the tests then
// read what the script left in fields_, record_ and message_. Scripts report the results of calls
// by setting fields, since the Boolean of a member call is not visible to the test in any other
// way.
class DocumentOperations : public SchemeRunTest {
 protected:
  void SetUp() override {
    SchemeRunTest::SetUp();
    InitQueueRecord(record_);
    // Processing and 4 retries differ from the idle state and 0 retries that Clone writes, so a
    // clone that merely kept the record's values would be noticed.
    record_.State = vxQS_Processing;
    record_.Retries = 4;
    // The blanks and the trailing line break are there for Clone's trim: after it the log must
    // start with the bare line and a single line break.
    record_.ProcessLog = u"  an earlier line  \r\n";
    record_.Destination = u"record destination";
    record_.Subject = u"record subject";
    record_.EngineBuffer = u"to engine";
    AddQueueRecordMetaValue(record_, u"Amount", Variant(int32_t{5}), 3, true, 80, TRelRect{}, 0);
    // The same Amount goes into the list the scripts work on. Record and list are separate, so a
    // script can change or delete its entry while the record still holds 5.
    TvxDocumentField amount;
    amount.Name = u"Amount";
    amount.Value = Variant(int32_t{5});
    amount.VarType = 3;
    fields_.push_back(amount);
  }

  // Runs a one-step scheme of `text` on the test's record; the fields the
  // scripts set are in fields_ afterwards.
  void run_script(const std::u16string& text) {
    put_one_step_scheme(u"Ops", text);
    bool allow = false, remove = false, retries = false, retry_date = false;
    std::u16string message, error;
    // The blob list lives only for this call, so a blob that a script adds can be checked only
    // through what the script did with it, such as a stored clone.
    TvxDocumentBlobs blobs;
    // A failed ASSERT leaves only this helper. The calling test runs on, with message_ still as it
    // was before.
    ASSERT_TRUE(ExecuteScriptScheme(context(), u"Ops", "STACK", 1, 0, record_, fields_, blobs, allow, remove, retries,
                                    retry_date, message, error))
        << u8(error);
    message_ = message;
  }
  // The value of a field the script set.
  Variant field(const std::u16string& name) const {
    // Names are compared exactly, including case, and the first match wins.
    for (const TvxDocumentField& f : fields_)
      if (f.Name == name) return f.Value;
    // Marks the test as failed but lets it go on with an empty value, because ASSERT macros cannot
    // be used in a function that returns a value.
    ADD_FAILURE() << "no field " << u8(name);
    return Variant();
  }
  // Flattens the metadata to "name=value" texts, so one comparison covers names, values, count and
  // order.
  static std::vector<std::string> meta(const TDocumentQueueRecord& record) {
    std::vector<std::string> fields;
    for (const TvxMetaField& f : record.MetaData) fields.push_back(u8(f.IntField) + "=" + u8(f.VarValue.to_string()));
    return fields;
  }

  TDocumentQueueRecord record_;
  TvxDocumentFields fields_;
  std::u16string message_;
};

// Clones twice in one script: once with a blank id, which must be replaced by a new one, and once
// with an id of 40 characters, which must be cut. The new id leaves the script through the Message
// property, the cut one through a field.
TEST_F(DocumentOperations, CloneStoresACopyUnderANewIdAndHandsTheIdBack) {
  // Taken before the run, because the runner gets record_ by reference and the id is compared with
  // it afterwards.
  const TIdType source = record_.Id;
  const TDateTime before = Now();
  run_script(
      u"NewId := '  ';\n"
      u"vxDocument.DeleteField2('Amount');\n"
      u"vxDocument.SetFieldValue('Other', 'x');\n"
      u"vxDocument.AddBlob('', 'inline', 'bytes');\n"
      u"vxDocument.SetFieldValue('Cloned', vxDocument.Clone(NewId, 'tester'));\n"
      u"vxDocument.Message := NewId;\n"
      u"LongId := '0123456789012345678901234567890123456789';\n"
      u"vxDocument.SetFieldValue('LongCloned', vxDocument.Clone(LongId, 'tester'));\n"
      u"vxDocument.SetFieldValue('LongId', LongId);");
  const TDateTime after = Now();
  EXPECT_TRUE(field(u"Cloned").to_bool());
  EXPECT_TRUE(field(u"LongCloned").to_bool());
  const std::string id = u8(message_);
  // The id is the key for the lookup below, so a wrong length ends the test here.
  ASSERT_EQ(id.size(), 32u) << id;
  EXPECT_NE(id, source.str());
  // Of the 40 characters the first 32 remain: three runs of 0 to 9 and then 01.
  EXPECT_EQ(u8(field(u"LongId").to_string()), "01234567890123456789012345678901");
  // The object's own record keeps its id and state.
  EXPECT_EQ(record_.Id.str(), source.str());
  EXPECT_EQ(record_.State, vxQS_Processing);

  TvxQueueManager queue;
  TDocumentQueueRecord clone;
  ASSERT_TRUE(queue.GetQueueRecord(clone, TIdType(id), -1, true)) << u8(queue.Message);
  EXPECT_EQ(clone.State, vxQS_Idle);
  EXPECT_EQ(clone.Retries, 0);
  // TDateTime counts in days, so 1.0 / 86400 is one second of tolerance on either side of the run.
  EXPECT_GE(clone.CreationDate, before - 1.0 / 86400);
  EXPECT_LE(clone.CreationDate, after + 1.0 / 86400);
  EXPECT_GE(clone.ChangeDate, before - 1.0 / 86400);
  EXPECT_LE(clone.ChangeDate, after + 1.0 / 86400);
  // The field the script removed keeps its record value; the new one joins.
  EXPECT_EQ(meta(clone), (std::vector<std::string>{"Amount=5", "Other=x"}));
  // The blob was only in the scripts' list, so its presence shows that Clone adds that list to the
  // copy. Its five characters give the size 5.
  ASSERT_EQ(clone.Blobs.size(), 1u);
  EXPECT_EQ(u8(clone.Blobs[0].BlobName), "inline");
  EXPECT_EQ(clone.Blobs[0].BlobSize, 5);
  // The clone's line follows the record's log; storing the copy adds the
  // queue's own upload line after it.
  const std::u16string log = clone.ProcessLog;
  // rfind with position 0 tests for a prefix. The positions computed next rely on this first line
  // break.
  ASSERT_EQ(log.rfind(u"an earlier line\r\n", 0), 0u) << u8(log);
  // Steps over the two characters of the first line break to the start of the clone's line, which
  // is then cut out up to the next break and parsed.
  const size_t clone_line = log.find(u"\r\n") + 2;
  const TvxLogRecord cloned =
      TvxConsoleTools::ParseLogLineW(log.substr(clone_line, log.find(u"\r\n", clone_line) - clone_line));
  EXPECT_EQ(u8(cloned.LogType), "clone");
  EXPECT_EQ(u8(cloned.Text), "document cloned from " + source.str());

  TDocumentQueueRecord long_clone;
  // Finding the record under the cut id shows that Clone stored it under the same id that it
  // handed back to the script.
  EXPECT_TRUE(queue.GetQueueRecord(long_clone, TIdType("01234567890123456789012345678901"), -1, false))
      << u8(queue.Message);
}

TEST_F(DocumentOperations, ExportWritesTheDocumentAsStored) {
  {
    // The inner block frees this queue manager before the script runs. A copy is stored, so
    // record_ itself stays as SetUp left it.
    TvxQueueManager queue;
    TDocumentQueueRecord stored = record_;
    ASSERT_TRUE(queue.CreateQueueRecord(stored, vxBD_FileSystem, vxTM_Copy, u"test")) << u8(queue.Message);
  }
  run_script(
      u"vxDocument.SetFieldValue('Amount', 99);\n"
      u"vxDocument.SetFieldValue('Exported', vxDocument.Export(" +
      quoted_path("out/doc.xml") + u", False, False));");
  EXPECT_TRUE(field(u"Exported").to_bool());
  TvxQueueTools tools;
  TDocumentQueueRecord exported;
  std::string file = base_ + "/out/doc.xml";
  ASSERT_TRUE(tools.LoadDocumentXML(exported, file, false, false, false)) << u8(tools.Message);
  // The script set Amount to 99 before exporting. The file must still say 5, since Export reads
  // the record back from the queue.
  EXPECT_EQ(meta(exported), std::vector<std::string>{"Amount=5"});
  EXPECT_EQ(exported.Id.str(), record_.Id.str());
}

TEST_F(DocumentOperations, FailedOperationsLogTheirReasonAndAnswerFalse) {
  // Not in the queue: nothing to export.
  run_script(u"vxDocument.SetFieldValue('Exported', vxDocument.Export(" + quoted_path("out/doc.xml") +
             u", False, False));\n"
             u"vxDocument.SetFieldValue('Converted', vxDocument.ExecuteConversion('NoSuchEngine', False));");
  // Both fields exist, so the script ran on after the failed export: a failure reaches it as False
  // and not as an exception.
  EXPECT_FALSE(field(u"Exported").to_bool());
  EXPECT_FALSE(field(u"Converted").to_bool());
  const std::vector<std::string> export_lines = logged_starting("document xml export exeption (");
  ASSERT_EQ(export_lines.size(), 1u);
  EXPECT_EQ(export_lines[0].substr(export_lines[0].size() - 2), ")!") << export_lines[0];
  // A failed conversion logs nothing of its own.
  EXPECT_TRUE(logged_starting("conversion exception").empty());
  EXPECT_TRUE(logged_starting("script processing exception").empty());
}

TEST_F(DocumentOperations, LogWritesAUserEntryIntoTheDocumentsAuditTrail) {
  // Differs from the "STACK" that run_script hands to the runner, so the row shows that Log takes
  // the stack id from the record.
  record_.StackId = TIdType("STACK-7");
  run_script(u"vxDocument.SetFieldValue('Logged', vxDocument.Log('audit text'));");
  EXPECT_TRUE(field(u"Logged").to_bool());
  vx::Connection connection;
  vx::open_system_database(connection, u"Provider=SQLite;Data Source=data/system.db", vx::OpenOptions());
  const vx::ResultSet rows =
      vx::Statement(connection, "SELECT DOCID, STACKID, USERNAME, APPLICATION, HOST, LOGTYPE, LOGTEXT FROM vx_log")
          .query();
  // Row 0 is read below, so any other count has to end the test here.
  ASSERT_EQ(rows.row_count(), 1u);
  // In the order of the SELECT's columns. The user is passed as "SYSTEM" but expected in lower
  // case, as is the program name.
  const std::string expected[] = {
      record_.Id.str(), "STACK-7", "system",    u8(LowerCaseCopy(TvxVelmo::GetProgramName())),
      "localhost",      "user",    "audit text"};
  for (size_t i = 0; i < 7; ++i) EXPECT_EQ(u8(rows.value(0, i).to_string()), expected[i]) << i;
}

// Calls one engine directly and then a scheme of two steps whose second engine fails. The direct
// call works with the record's destination, subject and buffer; the scheme gets its destination
// and subject as arguments.
TEST_F(DocumentOperations, ExportEnginesGetTheListsAndTheEngineBuffer) {
  store_engine(vxET_ExportService, u"Direct", u"answer170=from engine");
  store_engine(vxET_ExportService, u"E1");
  store_engine(vxET_ExportService, u"E2", u"fail=600");
  put_values(vx::test::kExportSchemes + u"Two/E1", {{u"Exportservice", u"E1"}});
  put_values(vx::test::kExportSchemes + u"Two/E2", {{u"Exportservice", u"E2"}});
  put_values(vx::test::kExportSchemes + u"Two", {{u"Steps", u"E1,E2"}});
  run_script(
      u"vxDocument.SetFieldValue('Direct', vxDocument.ExecuteExport('Direct'));\n"
      u"Step := '';\n"
      u"vxDocument.SetFieldValue('Scheme', vxDocument.ExecuteExportScheme2('Two', 'given dest', 'given "
      u"subject', Step));\n"
      u"vxDocument.SetFieldValue('Step', Step);");
  EXPECT_TRUE(field(u"Direct").to_bool());
  // The engine's answer has replaced "to engine" in the record, while the line checked below shows
  // that the engine was given the old text.
  EXPECT_EQ(vx::test::u8(record_.EngineBuffer), "from engine");
  EXPECT_EQ(engine_lines(u"Direct", "130|"), std::vector<std::string>{"record destination"});
  EXPECT_EQ(engine_lines(u"Direct", "160|"), std::vector<std::string>{"to engine"});
  EXPECT_EQ(engine_lines(u"Direct", "300|"), std::vector<std::string>{"record subject"});

  // The scheme started at its first step with a buffer of its own and
  // handed back the step that failed.
  EXPECT_FALSE(field(u"Scheme").to_bool());
  EXPECT_EQ(u8(field(u"Step").to_string()), "E2");
  EXPECT_EQ(engine_lines(u"E1", "130|"), std::vector<std::string>{"given dest"});
  // Empty although the record's buffer holds "from engine" by now, left there by the direct call.
  EXPECT_EQ(engine_lines(u"E1", "160|"), std::vector<std::string>{""});
  EXPECT_EQ(engine_lines(u"E2", "300|"), std::vector<std::string>{"given subject"});
  const std::vector<std::string> failures = logged_starting("export exception (");
  // One line for E2 alone: the engines that succeeded logged no failure.
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_NE(failures[0].find("fake failure 600"), std::string::npos) << failures[0];
  EXPECT_EQ(failures[0].substr(failures[0].size() - 2), ")!") << failures[0];
}

// Covers the call with seven arguments, where the unit defaults to pixels, the call with eight,
// where 2 arrives as vxLU_mm, and ExecuteRecognition2, which takes no area and reaches the engine
// with zeros. A fourth call names an engine that does not exist.
TEST_F(DocumentOperations, RecognitionsReachTheEngineWithTheirUnitAndHandTheTextBack) {
  store_engine(vxET_RecognitionEngine, u"Reco", u"answer200=recognised");
  run_script(
      u"Seven := 'old';\n"
      u"vxDocument.SetFieldValue('Seven', vxDocument.ExecuteRecognition('Reco', '/img/a.tif', 1, 2, 3, 4, "
      u"Seven));\n"
      u"vxDocument.SetFieldValue('SevenText', Seven);\n"
      u"vxDocument.ExecuteRecognition('Reco', '/img/a.tif', 1, 2, 3, 4, Eight, 2);\n"
      u"vxDocument.SetFieldValue('EightText', Eight);\n"
      u"vxDocument.ExecuteRecognition2('Reco', '/img/b.tif', Two);\n"
      u"vxDocument.SetFieldValue('TwoText', Two);\n"
      u"vxDocument.SetFieldValue('Missing', vxDocument.ExecuteRecognition2('NoSuchEngine', '/img/b.tif', "
      u"Gone));\n");
  EXPECT_TRUE(field(u"Seven").to_bool());
  for (const char16_t* name : {u"SevenText", u"EightText", u"TwoText"})
    EXPECT_EQ(u8(field(name).to_string()), "recognised") << u8(name);
  // One entry per call in script order. The call to the unknown engine adds none, hence three
  // entries for four calls.
  EXPECT_EQ(engine_lines(u"Reco", "112|"), (std::vector<std::string>{"vxLU_Pixel", "vxLU_mm", "vxLU_Pixel"}));
  EXPECT_EQ(engine_lines(u"Reco", "120|"), (std::vector<std::string>{"1,2,3,4", "1,2,3,4", "0,0,0,0"}));
  EXPECT_FALSE(field(u"Missing").to_bool());
  EXPECT_EQ(logged_starting("recognition exception (").size(), 1u);
}

}  // namespace
