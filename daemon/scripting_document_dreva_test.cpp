// Remote Dreva processing and the TULM upload of "vxDocument", run from
// stored scripts through the scheme runner: what a fake Dreva service on
// loopback receives, how its answers reach the running document's record,
// and documents stored through the TULM adapter in a work queue of the
// installation's store.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "daemon/scheme_run_test_util.h"
#include "daemon/script_scheme_runner.h"
#include "daemon/scripting_document_handler.h"
#include "platform/db/connection.h"
#include "platform/db/statement.h"
#include "queue/metadata_buffer.h"
#include "queue/queue_record_fill.h"
#include "runtime/database_link.h"
#include "testing/utf16_test_util.h"
#include "tulm/fake_services_test_util.h"

namespace {

using vx::test::dreva_answer_xml;
using vx::test::dreva_instance_xml;
using vx::test::FakeService;
using vx::test::FakeServiceAnswer;
using vx::test::FakeServiceRequest;
using vx::test::u8;

class ScriptingDocumentDreva : public SchemeRunTest {
 protected:
  void SetUp() override {
    SchemeRunTest::SetUp();
    InitQueueRecord(record_);
    record_.State = vxQS_Processing;
    pdf_ = put_blob_file("in/scan one.pdf", "%PDF-1.4 the scan");
    answer(200, dreva_answer_xml(""));
  }

  // Every request of the service gets this answer.
  void answer(int32_t code, std::string body) {
    const FakeServiceAnswer reply{code, std::move(body), {}};
    dreva_.answer_with([reply](const FakeServiceRequest&) { return reply; });
  }
  // Script text: the path or URL quoted.
  static std::u16string q(const std::u16string& text) { return u"'" + text + u"'"; }
  std::u16string url() const { return dreva_.url(); }
  // The Dreva URL of the daemon's settings (PrimaryDrevaUrl of the runs).
  void primary_dreva_url(const std::u16string& url) {
    auto settings = std::make_shared<TDaemonSettings>(*context().Settings.Get());
    settings->DrevaUrl = url;
    context().Settings.Publish(settings);
  }

  // Runs the one-step scheme `name` (written before the first run) on the
  // test's record and lists; false with error_ when the run failed.
  bool run(const std::u16string& name) {
    bool allow = false, remove = false, retries = false, retry_date = false;
    std::u16string message;
    TvxDocumentBlobs blobs;
    error_.clear();
    return ExecuteScriptScheme(context(), name, "STACK", 1, 0, record_, fields_, blobs, allow, remove, retries,
                               retry_date, message, error_);
  }
  // "value" of a field the script set, "-" when there is none.
  std::string field(const std::u16string& name) const {
    for (const TvxDocumentField& f : fields_)
      if (f.Name == name) return u8(f.Value.to_string());
    return "-";
  }
  // The record's metadata as "name=value" lines.
  std::vector<std::string> meta() const {
    std::vector<std::string> lines;
    for (const TvxMetaField& f : record_.MetaData) lines.push_back(u8(f.IntField) + "=" + u8(f.VarValue.to_string()));
    return lines;
  }
  std::vector<FakeServiceRequest> uploads() {
    std::vector<FakeServiceRequest> found;
    for (const FakeServiceRequest& r : dreva_.requests())
      if (r.path == "/vxprocessdocument") found.push_back(r);
    return found;
  }

  FakeService dreva_;
  std::u16string pdf_;
  TDocumentQueueRecord record_;
  TvxDocumentFields fields_;
  std::u16string error_;
};

// ---- ExecuteDreva: request and answer ------------------------------------------------

TEST_F(ScriptingDocumentDreva, TheRequestCarriesProjectAndFileAndNoAuthorisation) {
  const std::u16string other = put_blob_file("in/notes.vxnotype", "plain bytes");
  std::u16string bare = url();
  bare.pop_back();  // the service URL without its final "/"
  put_one_step_scheme(u"Send",
                      u"F := 'before'; A := 5;\n"
                      u"vxDocument.SetFieldValue('Pdf', vxDocument.ExecuteDreva(" +
                          q(pdf_) + u", " + q(bare) + u", 'Invoices', F, A));\n" +
                          u"vxDocument.SetFieldValue('Form', F); vxDocument.SetFieldValue('Acc', A);\n"
                          u"vxDocument.SetFieldValue('Other', vxDocument.ExecuteDreva(" +
                          q(other) + u", " + q(url()) + u", 'Invoices', F, A));");
  record_.MetaData.clear();
  AddQueueRecordMetaField(record_, u"Kept", u"k", 100, false);
  ASSERT_TRUE(run(u"Send")) << u8(error_);

  const std::vector<FakeServiceRequest> sent = uploads();
  ASSERT_EQ(sent.size(), 2u);
  for (const FakeServiceRequest& r : sent) {
    EXPECT_EQ(r.method, "PUT");
    EXPECT_EQ(r.names(),
              (std::vector<std::u16string>{u"PROJECT", u"DEBUGMESSAGES", u"DESIGNTIME", u"BLOBNAME", u"BUILDTIME"}));
    EXPECT_EQ(r.param(u"PROJECT") + "," + r.param(u"DEBUGMESSAGES") + "," + r.param(u"DESIGNTIME"),
              "Invoices,false,false");
  }
  EXPECT_EQ(sent[0].param(u"BLOBNAME"), "scan one.pdf");
  EXPECT_EQ(sent[0].content_type, "application/pdf");
  EXPECT_EQ(sent[0].body, "%PDF-1.4 the scan");
  EXPECT_EQ(sent[1].param(u"BLOBNAME"), "notes.vxnotype");
  EXPECT_EQ(sent[1].content_type, "text/plain");
  EXPECT_EQ(sent[1].body, "plain bytes");

  // "Results" without a result: success, nothing changed, and the
  // by-reference arguments emptied.
  EXPECT_EQ(field(u"Pdf"), "True");
  EXPECT_EQ(field(u"Other"), "True");
  EXPECT_EQ(field(u"Form"), "");
  EXPECT_EQ(field(u"Acc"), "0");
  EXPECT_EQ(meta(), std::vector<std::string>{"Kept=k"});
  EXPECT_TRUE(record_.MetaTableData.Rows.empty());
}

TEST_F(ScriptingDocumentDreva, AnswersAndStatusesDecideTheResult) {
  const std::string first =
      "<Result Form=\"Invoice\" Accuracy=\"87,5\">"
      "<field Name=\"Lower\" Page=\"1\"><Value>l</Value></field>"
      "<FiElD Name=\"Mixed\" Page=\"1\"><Value>m</Value></FiElD>"
      "<Table><Row Page=\"1\"><Cell Name=\"Pos\">1</Cell></Row></Table>"
      "<Other Name=\"Skipped\"/></Result>";
  const std::string second = "<Result Form=\"Second\" Accuracy=\"1\"><FIELD Name=\"Late\" Page=\"1\"/></Result>";
  struct Case {
    const char* name;
    int32_t status;
    std::string body;
    std::string result, form, accuracy;
    std::vector<std::string> merged;
  } cases[] = {
      {"two results: the first applies",
       200,
       dreva_answer_xml(first + second),
       "True",
       "Invoice",
       "87.5",
       {"Lower=l", "Mixed=m"}},
      {"status 201 is a success", 201, dreva_answer_xml(first), "True", "Invoice", "87.5", {"Lower=l", "Mixed=m"}},
      {"status 204 fails", 204, dreva_answer_xml(first), "False", "", "0", {}},
      {"status 500 fails", 500, "", "False", "", "0", {}},
      {"\"results\" is no answer", 200, "<vxDreva><results>" + first + "</results></vxDreva>", "False", "", "0", {}},
      {"no XML", 200, "not xml", "False", "", "0", {}},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::u16string n = vx::utf8_to_utf16(std::to_string(i));
    put_one_step_scheme(u"Case" + n,
                        u"F := 'before'; A := 5;\n"
                        u"vxDocument.SetFieldValue('R', vxDocument.ExecuteDreva(" +
                            q(pdf_) + u", " + q(url()) + u", 'P', F, A));\n" +
                            u"vxDocument.SetFieldValue('F', F); vxDocument.SetFieldValue('A', A);");
  }
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    InitQueueRecord(record_);
    fields_.clear();
    answer(c.status, c.body);
    ASSERT_TRUE(run(u"Case" + vx::utf8_to_utf16(std::to_string(i)))) << u8(error_);
    EXPECT_EQ(field(u"R") + "|" + field(u"F") + "|" + field(u"A"), c.result + "|" + c.form + "|" + c.accuracy);
    EXPECT_EQ(meta(), c.merged);
    EXPECT_EQ(record_.MetaTableData.Rows.size(), c.merged.empty() ? 0u : 1u);
  }
  // A failure is the script's business: nothing is logged.
  for (const std::string& line : logged()) EXPECT_EQ(line.find("exception"), std::string::npos) << line;
}

// ---- ExecuteDreva: the merge ---------------------------------------------------------

TEST_F(ScriptingDocumentDreva, FieldsAndTableMergeIntoTheRecord) {
  record_.MetaData.clear();
  AddQueueRecordMetaValue(record_, u"Total", Variant(u"old"), varUString, true, 10, TRelRect{}, 0);
  AddQueueRecordMetaValue(record_, u"total", Variant(u"other case"), varUString, false, 10, TRelRect{}, 0);
  TvxDocumentField total;
  total.Name = u"Total";
  total.Value = Variant(u"from the list");
  total.VarType = varUString;
  fields_.push_back(total);
  answer(200, dreva_answer_xml(
                  "<Result Form=\"Invoice\" Accuracy=\"90\">"
                  "<FIELD Name=\"Bare\" Page=\"1\"><Value>two\nwords</Value></FIELD>"
                  "<FIELD Name=\"Pair\" Page=\"1\"><Value>  a&#13;\nb\nc  </Value></FIELD>"
                  "<FIELD Name=\"Total\" DataType=\"FLOAT\" Confidence=\"77,5\" Zone=\"10,20,30,40\" Page=\"2\">"
                  "<Value>1.234,50</Value></FIELD>"
                  "<TABLE>"
                  "<Row Confidence=\"95\" Page=\"1\" Zone=\"1,2,3,4\"><C Name=\"Pos\" DataType=\"INT\">1</C>"
                  "<C Name=\"Art\">Bolt</C></Row>"
                  "<Row Page=\"2\"><C>2</C><C>Nut</C><C>extra cell</C></Row>"
                  "</TABLE></Result>"));
  put_one_step_scheme(u"Merge", u"vxDocument.SetFieldValue('R', vxDocument.ExecuteDreva(" + q(pdf_) + u", " + q(url()) +
                                    u", 'P', F, A));\n" +
                                    u"vxDocument.SetFieldValue('Seen', vxDocument.GetFieldValue('Total'));");
  ASSERT_TRUE(run(u"Merge")) << u8(error_);

  EXPECT_EQ(field(u"R"), "True");
  // The field list is not changed: the script still sees its own value.
  EXPECT_EQ(field(u"Seen"), "from the list");
  EXPECT_EQ(meta(),
            (std::vector<std::string>{"Total=1234.5", "total=other case", "Bare=two\r\nwords", "Pair=a\r\nb\nc"}));
  const TvxMetaField& merged = record_.MetaData[0];
  EXPECT_EQ(u8(merged.ExtField), "Total");
  EXPECT_EQ(merged.VarType, varDouble);
  EXPECT_EQ(merged.Confidence, 77.5);
  EXPECT_EQ(merged.Page, 2);
  EXPECT_EQ(merged.Zone, (TRelRect{10, 20, 40, 60, 30, 40}));

  // The first row's cells name and type the columns; the second row's
  // third cell has no column.
  const TvxMetaTableData& table = record_.MetaTableData;
  ASSERT_EQ(table.Header.size(), 2u);
  EXPECT_EQ(u8(table.Header[0].Name) + "," + u8(table.Header[1].Name), "Pos,Art");
  EXPECT_EQ(table.Header[0].VarType, varInteger);
  ASSERT_EQ(table.Rows.size(), 2u);
  EXPECT_EQ(table.Rows[0].Zone, (TRelRect{1, 2, 4, 6, 3, 4}));
  EXPECT_EQ(table.Rows[0].Confidence, 95);
  EXPECT_EQ(table.Rows[1].Page, 2);
  ASSERT_EQ(table.Rows[1].Columns.size(), 2u);
  EXPECT_EQ(table.Rows[1].Columns[0].Value, Variant(int64_t{2}));
  EXPECT_EQ(table.Rows[1].Columns[1].Value, Variant(u"Nut"));
}

TEST_F(ScriptingDocumentDreva, AnEmptyTableAndABrokenPageKeepWhatWasMerged) {
  record_.MetaTableData.Header.resize(2);
  record_.MetaTableData.Header[0].Name = u"Pos";
  record_.MetaTableData.Rows.resize(3);
  answer(200, dreva_answer_xml("<Result Form=\"Note\" Accuracy=\"12.5\"><Table/>"
                               "<FIELD Name=\"First\" Page=\"1\"><Value>1</Value></FIELD>"
                               "<FIELD Name=\"Broken\" Page=\"one\"><Value>2</Value></FIELD>"
                               "<FIELD Name=\"Never\" Page=\"1\"><Value>3</Value></FIELD></Result>"));
  put_one_step_scheme(u"Broken",
                      u"F := 'before'; A := 5;\n"
                      u"vxDocument.SetFieldValue('R', vxDocument.ExecuteDreva(" +
                          q(pdf_) + u", " + q(url()) + u", 'P', F, A));\n" +
                          u"vxDocument.SetFieldValue('F', F); vxDocument.SetFieldValue('A', A);");
  record_.MetaData.clear();
  ASSERT_TRUE(run(u"Broken")) << u8(error_);

  EXPECT_EQ(field(u"R") + "|" + field(u"F") + "|" + field(u"A"), "False|Note|12.5");
  EXPECT_EQ(meta(), std::vector<std::string>{"First=1"});
  EXPECT_TRUE(record_.MetaTableData.Rows.empty());
  ASSERT_EQ(record_.MetaTableData.Header.size(), 2u);
  EXPECT_EQ(u8(record_.MetaTableData.Header[0].Name), "Pos");
}

// ---- ExecuteDreva2 -------------------------------------------------------------------

TEST_F(ScriptingDocumentDreva, TheInstanceQuestionNamesWhereTheFileGoes) {
  FakeService instance;
  const FakeServiceAnswer processed{200, dreva_answer_xml("<Result Form=\"Invoice\" Accuracy=\"50\"/>"), {}};
  instance.answer_with([processed](const FakeServiceRequest&) { return processed; });
  put_one_step_scheme(u"Ask",
                      u"vxDocument.SetFieldValue('R', vxDocument.ExecuteDreva2(" + q(pdf_) + u", 'Invoices'));");
  primary_dreva_url(url());

  struct Case {
    const char* name;
    std::u16string instance_url;
    FakeService* processor;
  } cases[] = {
      {"no InstanceUrl: the primary URL", u"", &dreva_},
      {"InstanceUrl names the instance", instance.url(), &instance},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string instance_xml = dreva_instance_xml(c.instance_url);
    const std::string processed_xml = dreva_answer_xml("<Result Form=\"Primary\" Accuracy=\"1\"/>");
    dreva_.answer_with([instance_xml, processed_xml](const FakeServiceRequest& r) {
      return FakeServiceAnswer{200, r.path == "/vxgetprocessinstance" ? instance_xml : processed_xml, {}};
    });
    const size_t asked_before = dreva_.requests().size();
    const size_t processed_before = c.processor->requests().size();
    fields_.clear();
    ASSERT_TRUE(run(u"Ask")) << u8(error_);
    EXPECT_EQ(field(u"R"), "True");
    const std::vector<FakeServiceRequest> asked = dreva_.requests();
    ASSERT_GT(asked.size(), asked_before);
    const FakeServiceRequest& question = asked[asked_before];
    EXPECT_EQ(question.method, "GET");
    EXPECT_EQ(question.path, "/vxgetprocessinstance");
    EXPECT_EQ(question.names(), (std::vector<std::u16string>{u"PROJECT", u"BUILDTIME"}));
    EXPECT_EQ(question.param(u"PROJECT"), "Invoices");
    const std::vector<FakeServiceRequest> processed_now = c.processor->requests();
    ASSERT_EQ(processed_now.size(), processed_before + (c.processor == &dreva_ ? 2u : 1u));
    EXPECT_EQ(processed_now.back().path, "/vxprocessdocument");
    EXPECT_EQ(processed_now.back().param(u"BLOBNAME"), "scan one.pdf");
  }
}

TEST_F(ScriptingDocumentDreva, AFailedInstanceQuestionEndsTheStep) {
  put_one_step_scheme(u"Ask",
                      u"vxDocument.SetFieldValue('Before', 1);\n"
                      u"vxDocument.ExecuteDreva2(" +
                          q(pdf_) + u", 'Invoices');\n" + u"vxDocument.SetFieldValue('After', 1);");
  primary_dreva_url(url());
  struct Case {
    int32_t status;
    std::string error;
  } cases[] = {
      {204, "script processing exception (http result exception"},
      {500, "script processing exception (HTTP response code 500 - Answer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    answer(c.status, dreva_instance_xml(url()));
    const size_t requests_before = dreva_.requests().size();
    fields_.clear();
    EXPECT_FALSE(run(u"Ask"));
    EXPECT_EQ(u8(error_).rfind(c.error, 0), 0u) << u8(error_);
    // Only the question went out.
    EXPECT_EQ(dreva_.requests().size(), requests_before + 1);
  }
}

// ---- UploadToTULM --------------------------------------------------------------------

class ScriptingDocumentTulm : public ScriptingDocumentDreva {
 protected:
  void SetUp() override {
    ScriptingDocumentDreva::SetUp();
    put_tulm_queue(u"/QUARNEL/Invoices", u"QINV");
    first_ = put_blob_file("in/first.pdf", "%PDF first");
    second_ = put_blob_file("in/second.pdf", "%PDF second");
  }

  vx::ResultSet rows(const std::string& sql) {
    vx::Connection connection;
    vx::open_system_database(connection, u"Provider=SQLite;Data Source=data/system.db", vx::OpenOptions());
    return vx::Statement(connection, sql).query();
  }
  size_t documents_in(const std::string& queue) {
    return rows("SELECT ID FROM vx_tulm_tacks WHERE QUEUEID = '" + queue + "'").row_count();
  }

  std::u16string first_, second_;
};

TEST_F(ScriptingDocumentTulm, TheDocumentGoesWithTheScriptsFieldsAndActiveBlobs) {
  // The record as the queue loaded it: its metadata with the stored form.
  record_.MetaData.clear();
  AddQueueRecordMetaField(record_, u"OnlyInRecord", u"stale", 100, false);
  record_.MetaDataBuffer = MetaDataToXML(record_.MetaData);
  TvxDocumentField amount;
  amount.Name = u"Amount";
  amount.Value = Variant(int32_t{5});
  amount.VarType = 3;
  amount.Confidence = 80;
  fields_.push_back(amount);
  put_one_step_scheme(u"Upload",
                      u"vxDocument.SetFieldValue('Gone', 'g');\n"
                      u"vxDocument.DeleteField('Gone');\n"
                      u"vxDocument.SetFieldValue('Keep', 'k');\n"
                      u"vxDocument.AddBlob(" +
                          q(first_) + u", 'first', '');\n" + u"vxDocument.AddBlob(" + q(second_) +
                          u", 'second', '');\n" +
                          u"vxDocument.DeleteBlob('second');\n"
                          u"vxDocument.SetFieldValue('Stored', vxDocument.UploadToTULM('/QUARNEL/Invoices'));");
  use_tulm_adapter();
  ASSERT_TRUE(run(u"Upload")) << u8(error_);

  EXPECT_EQ(field(u"Stored"), "True");
  const vx::ResultSet stored = rows("SELECT ID, QUEUEID, METADATA FROM vx_tulm_tacks");
  ASSERT_EQ(stored.row_count(), 1u);
  EXPECT_EQ(u8(stored.text(0, "QUEUEID")), "QINV");
  // The running document's record: the manager's new id, state IDLE, the
  // metadata of the named fields and the active blob.
  EXPECT_EQ(record_.Id.text(), stored.text(0, "ID"));
  EXPECT_EQ(record_.State, vxQS_Idle);
  EXPECT_EQ(meta(), (std::vector<std::string>{"Amount=5", "Keep=k"}));
  EXPECT_EQ(record_.MetaData[0].Confidence, 80);
  ASSERT_EQ(record_.Blobs.size(), 1u);
  EXPECT_EQ(u8(record_.Blobs[0].BlobName), "first");
  // What the work queue holds is that metadata, not the stored form the
  // record came with.
  ASSERT_NE(stored.value(0, "METADATA").bytes(), nullptr);
  const std::string metadata = *stored.value(0, "METADATA").bytes();
  EXPECT_EQ(metadata, MetaDataToXML(record_.MetaData));
  EXPECT_EQ(metadata.find("OnlyInRecord"), std::string::npos) << metadata;
  EXPECT_EQ(rows("SELECT ID FROM vx_tulm_blobs").row_count(), 1u);
  // Copied: the source files stay.
  EXPECT_TRUE(std::filesystem::exists(vx::utf16_to_utf8(first_)));
  EXPECT_TRUE(std::filesystem::exists(vx::utf16_to_utf8(second_)));
}

TEST_F(ScriptingDocumentTulm, ARefusedUploadIsLoggedAndTheStepGoesOn) {
  TvxDocumentField amount;
  amount.Name = u"Amount";
  amount.Value = Variant(u"5");
  amount.VarType = varUString;
  fields_.push_back(amount);
  put_one_step_scheme(u"Refused", u"vxDocument.AddBlob(" + q(first_) +
                                      u", 'first', '');\n"
                                      u"vxDocument.SetFieldValue('Stored', vxDocument.UploadToTULM('Unknown'));\n"
                                      u"vxDocument.SetFieldValue('After', 1);");
  use_tulm_adapter();
  ASSERT_TRUE(run(u"Refused")) << u8(error_);

  EXPECT_EQ(field(u"Stored"), "False");
  EXPECT_EQ(field(u"After"), "1");
  EXPECT_EQ(logged_starting("TULM upload exception"),
            std::vector<std::string>{
                "TULM upload exception (error creating queue record (tulm work queue Unknown not found))!"});
  EXPECT_EQ(record_.State, vxQS_Idle);
  EXPECT_EQ(meta(), std::vector<std::string>{"Amount=5"});
  EXPECT_EQ(record_.Blobs.size(), 1u);
  EXPECT_EQ(documents_in("QINV"), 0u);
}

TEST_F(ScriptingDocumentTulm, AQueueMadeInactiveTakesUploadsUntilTheRefresh) {
  put_one_step_scheme(u"Upload", u"vxDocument.SetFieldValue('Stored', vxDocument.UploadToTULM('QINV'));");
  use_tulm_adapter();
  put_tulm_queue(u"/QUARNEL/Invoices", u"QINV", false);

  ASSERT_TRUE(run(u"Upload")) << u8(error_);
  EXPECT_EQ(field(u"Stored"), "True");
  EXPECT_EQ(documents_in("QINV"), 1u);

  context().TULMManager->RefreshWorkQueueList();
  fields_.clear();
  ASSERT_TRUE(run(u"Upload")) << u8(error_);
  EXPECT_EQ(field(u"Stored"), "False");
  EXPECT_EQ(documents_in("QINV"), 1u);
}

}  // namespace
