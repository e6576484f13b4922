#include "daemon/script_scheme_runner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "daemon/scheme_run_test_util.h"
#include "einvoice/proxy.h"
#include "queue/queue_record_fill.h"
#include "testing/utf16_test_util.h"

namespace {

using vx::test::u8;

// The caller's variables of one run, set to values a run must not keep by
// accident (flags true, a message).
struct CallerValues {
  TDocumentQueueRecord record;
  TvxDocumentFields fields;
  TvxDocumentBlobs blobs;
  bool allow = true, remove = true, retries = true, retry_date = true;
  std::u16string message = u"caller's message";
  std::u16string error;
  bool result = false;

  CallerValues() {
    InitQueueRecord(record);
    record.Destination = u"caller's destination";
    TvxDocumentField field;
    field.Name = u"Amount";
    field.Value = Variant(int32_t{5});
    field.VarType = 3;
    fields.push_back(field);
  }
  void execute(TDaemonContext& context, const std::u16string& scheme, const std::string& stack = "STACK-1",
               int32_t count = 3, int32_t step = 0) {
    result = ExecuteScriptScheme(context, scheme, stack, count, step, record, fields, blobs, allow, remove, retries,
                                 retry_date, message, error);
  }
  // The four flags as "allow delete retries retrydate", 1 for true.
  std::string flags() const {
    return std::to_string(allow) + std::to_string(remove) + std::to_string(retries) + std::to_string(retry_date);
  }
  std::vector<std::string> field_names() const {
    std::vector<std::string> names;
    for (const TvxDocumentField& f : fields) names.push_back(u8(f.Name));
    return names;
  }
};

class ScriptSchemeRunner : public SchemeRunTest {};

TEST_F(ScriptSchemeRunner, EveryStepRunsAndTheDocumentComesBack) {
  put_script(u"First", u"vxDocument.AllowProcessing := False; vxDocument.SetFieldValue('S1', 1);");
  put_script(u"Second",
             u"vxDocument.SetFieldValue('S2', vxDocument.JobId + '/' + IntToStr(vxDocument.JobDocCount) + '/' + "
             u"IntToStr(vxDocument.JobDocStep) + '/' + vxDocument.ScriptScheme);\n"
             u"vxDocument.Destination := 'scripted'; vxDocument.Message := 'done';");
  put_script(u"Third", u"vxDocument.SetFieldValue \"S3\", vxDocument.FieldCount\n", u"BASIC");
  put_scheme(u"Three", {{u"one", u"First"}, {u"two", u"Second"}, {u"three", u"Third"}});
  CallerValues run;
  run.execute(context(), u"Three");

  ASSERT_TRUE(run.result) << u8(run.error);
  EXPECT_EQ(run.flags(), "0000");
  EXPECT_EQ(u8(run.message), "done");
  EXPECT_EQ(run.field_names(), (std::vector<std::string>{"Amount", "S1", "S2", "S3"}));
  EXPECT_EQ(u8(run.fields[2].Value.to_string()), "STACK-1/3/0/Three");
  EXPECT_EQ(run.fields[3].Value.to_int32(), 3);  // the Basic step saw what the Pascal steps set
  EXPECT_EQ(u8(run.record.Destination), "scripted");
  EXPECT_EQ(logged_starting("processing script scheme step "),
            (std::vector<std::string>{"processing script scheme step one (First)",
                                      "processing script scheme step two (Second)",
                                      "processing script scheme step three (Third)"}));
  const std::vector<std::string> done = logged_starting("script scheme successfully processed (");
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].substr(done[0].size() - 3), "ms)") << done[0];
}

// The engines take the options the settings were loaded with, as a refresh
// loads them again, not what the registry holds at the run.
TEST_F(ScriptSchemeRunner, EnginesTakeTheOptionsOfTheLoadedSettings) {
  put_one_step_scheme(u"Undeclared", u"Undeclared := 1; vxDocument.Message := 'ran';");
  auto settings = std::make_shared<TDaemonSettings>(*context().Settings.Get());
  settings->ScripterOptions.OptionExplicit = true;
  context().Settings.Publish(settings);
  CallerValues strict;
  strict.execute(context(), u"Undeclared");
  EXPECT_FALSE(strict.result);

  settings = std::make_shared<TDaemonSettings>(*settings);
  settings->ScripterOptions.OptionExplicit = false;
  context().Settings.Publish(settings);
  CallerValues lax;
  lax.execute(context(), u"Undeclared");
  ASSERT_TRUE(lax.result) << u8(lax.error);
  EXPECT_EQ(u8(lax.message), "ran");
}

TEST_F(ScriptSchemeRunner, FlagsTheScriptsLeaveAloneComeBackFalse) {
  put_one_step_scheme(u"Quiet", u"vxDocument.DeleteFromQueue := True; vxDocument.Retries := 2;");
  CallerValues run;
  run.execute(context(), u"Quiet");
  ASSERT_TRUE(run.result) << u8(run.error);
  EXPECT_EQ(run.flags(), "0110");
  EXPECT_EQ(run.record.Retries, 2);
  // The caller's message is not handed to the scripts.
  EXPECT_EQ(run.message, u"");
}

TEST_F(ScriptSchemeRunner, AFailingStepStopsTheRunAndLeavesTheCallersValues) {
  put_script(u"Sets", u"vxDocument.AllowProcessing := True; vxDocument.Message := 'set'; vxDocument.ClearFields;");
  put_script(u"Raises", u"vxDocument.Destination := 'changed'; raise Exception.Create('step two broke');");
  put_script(u"Never", u"vxDocument.SetFieldValue('Never', 1);");
  put_scheme(u"Broken", {{u"one", u"Sets"}, {u"two", u"Raises"}, {u"three", u"Never"}});
  CallerValues run;
  run.allow = false;
  run.execute(context(), u"Broken");

  EXPECT_FALSE(run.result);
  // The log line names where the step's script raised.
  EXPECT_EQ(u8(run.error), "script processing exception (step two broke (line 1, column 38))");
  EXPECT_EQ(logged_starting("script processing exception ("), std::vector<std::string>{u8(run.error)});
  EXPECT_EQ(run.flags(), "0111");
  EXPECT_EQ(u8(run.message), "caller's message");
  EXPECT_EQ(run.field_names(), std::vector<std::string>{"Amount"});
  EXPECT_EQ(u8(run.record.Destination), "caller's destination");
  EXPECT_EQ(logged_starting("processing script scheme step ").size(), 2u);
  EXPECT_TRUE(logged_starting("script scheme successfully processed").empty());

  // A script that does not compile fails the same way.
  put_one_step_scheme(u"Garbled", u"vxDocument.SetFieldValue('x', ;");
  CallerValues garbled;
  garbled.execute(context(), u"Garbled");
  EXPECT_FALSE(garbled.result);
  EXPECT_EQ(u8(garbled.error).rfind("script processing exception (", 0), 0u) << u8(garbled.error);
}

TEST_F(ScriptSchemeRunner, SchemesThatCannotRunGiveTheirReason) {
  put_scheme(u"Orphan", {{u"one", u"Missing"}});
  CallerValues run;
  run.execute(context(), u"Orphan");
  EXPECT_FALSE(run.result);
  const std::u16string reason = context().ScriptManager->Message();
  ASSERT_FALSE(reason.empty());
  EXPECT_EQ(u8(run.error), "script processing exception (load script scheme exception (" + u8(reason) + "))");
  EXPECT_EQ(logged(), std::vector<std::string>{u8(run.error)});

  // An empty name: false at once, nothing logged, nothing changed.
  CallerValues empty;
  empty.error = u"untouched";
  empty.execute(context(), u"");
  EXPECT_FALSE(empty.result);
  EXPECT_EQ(u8(empty.error), "untouched");
  EXPECT_TRUE(empty.allow);
  EXPECT_EQ(logged().size(), 1u);
}

TEST_F(ScriptSchemeRunner, DeletedBlobsGoBetweenStepsAndTheCallersListIsCondensedFirst) {
  put_script(u"Delete", u"vxDocument.DeleteBlob('b.pdf'); vxDocument.SetFieldValue('During', vxDocument.BlobCount);");
  put_script(u"Count", u"vxDocument.SetFieldValue('After', vxDocument.BlobCount);");
  put_scheme(u"Blobs", {{u"one", u"Delete"}, {u"two", u"Count"}});
  CallerValues run;
  for (const char16_t* name : {u"/in/a.pdf", u"/in/b.pdf", u"/in/c.pdf"}) {
    TvxDocumentBlob blob;
    blob.Active = true;
    blob.FileName = name;
    run.blobs.push_back(blob);
  }
  run.blobs[2].Active = false;
  run.execute(context(), u"Blobs");
  ASSERT_TRUE(run.result) << u8(run.error);
  EXPECT_EQ(run.fields[1].Value.to_int32(), 2);
  EXPECT_EQ(run.fields[2].Value.to_int32(), 1);
  ASSERT_EQ(run.blobs.size(), 1u);
  EXPECT_EQ(u8(run.blobs[0].FileName), "/in/a.pdf");
}

TEST_F(ScriptSchemeRunner, WriteLogAndTheRunContextServeEveryStep) {
  const std::u16string text =
      u"WriteLog('step of ' + vxScriptEngine.ScriptName + ' in ' + vxScriptEngine.SchemeName + ' for ' + "
      u"vxScriptEngine.Application);";
  put_script(u"One", text);
  put_script(u"Two", text);
  put_scheme(u"Logged", {{u"a", u"One"}, {u"b", u"Two"}});
  CallerValues run;
  run.execute(context(), u"Logged");
  ASSERT_TRUE(run.result) << u8(run.error);
  EXPECT_EQ(logged_starting("step of "),
            (std::vector<std::string>{"step of One in Logged for KESP", "step of Two in Logged for KESP"}));
}

// Every engine of a run knows the e-invoice proxy, beside "vxDocument".
TEST_F(ScriptSchemeRunner, StepsInBothLanguagesReachTheEInvoiceProxy) {
  const std::u16string sample =
      vx::utf8_to_utf16(std::string(VX_SOURCE_DIR) + "/testdata/einvoice/cii/CII_example1.xml");
  TvxEINVOICEDocumentProxy cpp;
  ASSERT_EQ(cpp.LoadFromFile(sample), 0);
  ASSERT_FALSE(cpp.SellerName().empty());

  put_script(u"PascalProxy",
             u"P := TvxEINVOICEDocumentProxy.Create;\n"
             u"vxDocument.SetFieldValue('PascalStatus', P.LoadFromFile('" +
                 sample + u"'));\n" + u"vxDocument.SetFieldValue('PascalSeller', P.SellerName);\nP.Free;");
  put_script(u"BasicProxy",
             u"P = TvxEINVOICEDocumentProxy.Create\n"
             u"vxDocument.SetFieldValue \"BasicStatus\", P.LoadFromFile(\"" +
                 sample + u"\")\n" + u"vxDocument.SetFieldValue \"BasicSeller\", P.SellerName\nP.Free\n",
             u"BASIC");
  put_scheme(u"Proxy", {{u"pascal", u"PascalProxy"}, {u"basic", u"BasicProxy"}});
  CallerValues run;
  run.execute(context(), u"Proxy");

  ASSERT_TRUE(run.result) << u8(run.error);
  EXPECT_EQ(run.field_names(),
            (std::vector<std::string>{"Amount", "PascalStatus", "PascalSeller", "BasicStatus", "BasicSeller"}));
  EXPECT_EQ(run.fields[1].Value.to_int32(), 0);
  EXPECT_EQ(run.fields[2].Value.to_string(), cpp.SellerName());
  EXPECT_EQ(run.fields[3].Value.to_int32(), 0);
  EXPECT_EQ(run.fields[4].Value.to_string(), cpp.SellerName());
}

// A run holds the scheme lock for reading from before its first step to its
// end, and a load takes it for writing: a second run waits in its load.
TEST_F(ScriptSchemeRunner, ASecondRunWaitsUntilTheFirstHasEnded) {
  const std::u16string started = quoted_path("started"), go = quoted_path("go"), done = quoted_path("a-done");
  put_one_step_scheme(u"Waits", u"SaveStringToFile(" + started + u", 'x');\nwhile not FileExists(" + go +
                                    u") do Sleep(5);\nSaveStringToFile(" + done + u", 'x');");
  put_one_step_scheme(u"Follows", u"vxDocument.AllowProcessing := FileExists(" + done + u");");
  TDaemonContext& c = context();

  CallerValues first, second;
  std::thread a([&] { first.execute(c, u"Waits"); });
  while (!std::filesystem::exists(base_ + "/started")) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  std::thread b([&] { second.execute(c, u"Follows"); });
  // Long enough for the second run to have finished if nothing held it.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(vx::test::write_file(base_ + "/go", "go"));
  a.join();
  b.join();
  ASSERT_TRUE(first.result) << u8(first.error);
  ASSERT_TRUE(second.result) << u8(second.error);
  EXPECT_TRUE(second.allow) << "the second run's step ran while the first run was under way";
}

}  // namespace
