// The status, log and job documents built from a context of the test: the
// parameters in their order and per role, the formats of the numbers and
// texts (start date, intervals, throughput, processed data), and the
// documents read back as the peers read them.
#include "daemon/status_documents.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "daemon/config_document_test_util.h"
#include "daemon/daemon_context.h"
#include "daemon/memory_log_test_util.h"
#include "platform/datetime/date_time.h"
#include "platform/sysutils/format_settings.h"
#include "platform/text/text_convert.h"
#include "runtime/config_tools.h"
#include "runtime/vx_console_tools.h"

namespace {

using Params = vx::test::ConfigDocumentParams;
using vx::test::config_document_value;
using vx::test::read_config_document;

// Drops the values but keeps order and duplicates, so one comparison with an expected list fails
// on a missing, extra or swapped parameter.
std::vector<std::string> names_of(const Params& params) {
  std::vector<std::string> names;
  for (const auto& [name, value] : params) names.push_back(name);
  return names;
}

// The start date in the status document is text made with the process-wide default format
// settings, so the fixture pins the date and time formats to known ones and puts the previous ones
// back after each test. Each test then builds its own context with make_context, changes the few
// fields it is about and reads the finished document back as name and value pairs.
class StatusDocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Taken before anything changes, since TearDown restores from this copy; tests that run later
    // in the same process would otherwise inherit the formats set here.
    saved_ = *DefaultFormatSettings();
    TFormatSettings settings = saved_;
    settings.ShortDateFormat = u"dd.mm.yyyy";
    // In these format strings "mm" is the month and "nn" the minutes, so 4 March 2026 05:06:07
    // gives "04.03.2026 05:06:07".
    settings.LongTimeFormat = u"hh:nn:ss";
    settings.DateSeparator = u'.';
    settings.TimeSeparator = u':';
    SetDefaultFormatSettings(settings);
  }
  void TearDown() override { SetDefaultFormatSettings(saved_); }

  // A context of the role with memory console tools and the settings given.
  std::unique_ptr<TDaemonContext> make_context(int32_t instance_id, uint32_t process_interval = 10,
                                               uint32_t hot_folder_interval = 10) {
    auto context = std::make_unique<TDaemonContext>();
    context->InstanceId = instance_id;
    context->ConsoleTools = vx::test::make_memory_console_tools();
    context->ConsoleTools->InstanceToken = "0123456789ABCDEF0123456789ABCDEF";
    // The published settings are shared and read-only, so the two intervals are changed on a copy,
    // which Publish then makes the current settings.
    auto settings = std::make_shared<TDaemonSettings>(*context->Settings.Get());
    settings->ProcessInterval = process_interval;
    settings->HotFolderInterval = hot_folder_interval;
    context->Settings.Publish(settings);
    // Day, month, hour, minute and second are all different numbers, so two swapped fields would
    // show in the text.
    context->StartDate = EncodeDateTime(2026, 3, 4, 5, 6, 7, 0);
    // Ten slots, none of them active yet: a test that wants a job in the queue sets Active on one
    // of them.
    context->ProcessQueue.resize(10);
    return context;
  }

 private:
  TFormatSettings saved_;
};

// The primary's case: all 34 names are compared as one list, which fixes their order too, and then
// the values that follow from the fields set here.
TEST_F(StatusDocumentTest, PrimaryHasEveryParameterInOrder) {
  auto context = make_context(0);
  context->Instances.resize(2);  // one of them inactive: still counted
  context->Instances[0].Active = true;
  context->ProcessQueue[3].Active = true;
  // Three and a half times 1048576 bytes, which must read "3.50 MByte" with two decimals.
  context->ProcessedData = 3 * 1048576 + 524288;
  context->HttpRequests = 12;
  std::string root;
  const Params params = read_config_document(BuildStatusXml(*context), root);
  EXPECT_EQ(root, "vxStatus");
  const std::vector<std::string> expected = {"ServerName",
                                             "ServerVersion",
                                             "InstanceId",
                                             "InstanceToken",
                                             "RegisteredInstances",
                                             "StartDate",
                                             "UpTime",
                                             "HttpRequests",
                                             "HttpUploadEnabled",
                                             "HttpUploads",
                                             "HotFolderUploads",
                                             "ExportRetries",
                                             "RetryTime",
                                             "DbConnectionStatus",
                                             "ProcessThreadStatus",
                                             "HotFolderThreadStatus",
                                             "QueueThreadStatus",
                                             "TasksThreadStatus",
                                             "ProcessInterval",
                                             "HotFolderInterval",
                                             "ProcessQueueSize",
                                             "ProcessedDocuments",
                                             "ProcessedData",
                                             "AverageProcessTime",
                                             "Throughput",
                                             "LogFile",
                                             "LogLevel",
                                             "LogCount",
                                             "CurrentWarnings",
                                             "CurrentErrors",
                                             "CurrentCriticals",
                                             "OverallWarnings",
                                             "OverallErrors",
                                             "OverallCriticals"};
  EXPECT_EQ(names_of(params), expected);
  EXPECT_EQ(config_document_value(params, "ServerName"), "VELMO KESP DAEMON");
  EXPECT_EQ(config_document_value(params, "InstanceId"), "0");
  EXPECT_EQ(config_document_value(params, "InstanceToken"), "0123456789ABCDEF0123456789ABCDEF");
  // One more than the two records in Instances; the Active flag makes no difference to the count.
  EXPECT_EQ(config_document_value(params, "RegisteredInstances"), "3");
  EXPECT_EQ(config_document_value(params, "StartDate"), "04.03.2026 05:06:07");
  EXPECT_EQ(config_document_value(params, "HttpRequests"), "12");
  // Counts active entries, not slots: one of the ten was activated above.
  EXPECT_EQ(config_document_value(params, "ProcessQueueSize"), "1");
  EXPECT_EQ(config_document_value(params, "ProcessedData"), "3.50 MByte");
  // No connection: the status reads "-1".
  EXPECT_EQ(config_document_value(params, "DbConnectionStatus"), "Unknown (-1)");
  // No thread was started on this context, so all four must read "Inactive"; the name is streamed
  // to tell which one failed.
  for (const char* thread : {"ProcessThreadStatus", "HotFolderThreadStatus", "QueueThreadStatus", "TasksThreadStatus"})
    EXPECT_EQ(config_document_value(params, thread), "Inactive") << thread;
  EXPECT_EQ(config_document_value(params, "AverageProcessTime"), "0ms");
  EXPECT_EQ(config_document_value(params, "Throughput"), "Unknown");
}

TEST_F(StatusDocumentTest, SecondaryHasNoInstanceCountAndNoQueueSize) {
  // A process interval of 1 and a hot-folder interval of 0 differ from each other and from the
  // default of 10, so mixed-up values would show; 0 must still be written, as "0sec".
  auto context = make_context(1, 1, 0);
  // Only this one thread is marked as existing, so the checks below also show that a status is
  // read from its own thread and not from a neighbour.
  context->TasksThread.Exists = true;
  std::string root;
  const Params params = read_config_document(BuildStatusXml(*context), root);
  // The primary's 34 parameters less RegisteredInstances and ProcessQueueSize.
  EXPECT_EQ(params.size(), 32u);
  // "<absent>" stands for a name the document does not hold, so a parameter written with an empty
  // value would fail here as well.
  EXPECT_EQ(config_document_value(params, "RegisteredInstances"), "<absent>");
  EXPECT_EQ(config_document_value(params, "ProcessQueueSize"), "<absent>");
  EXPECT_EQ(config_document_value(params, "InstanceId"), "1");
  EXPECT_EQ(config_document_value(params, "TasksThreadStatus"), "Active");
  EXPECT_EQ(config_document_value(params, "ProcessThreadStatus"), "Inactive");
  EXPECT_EQ(config_document_value(params, "ProcessInterval"), "1sec");
  EXPECT_EQ(config_document_value(params, "HotFolderInterval"), "0sec");
}

TEST_F(StatusDocumentTest, ThroughputFromTheAverageProcessTime) {
  // An hour has 3600000 ms: 3600000 / 1500 = 2400, and 3600000 / 7 = 514285.7142..., cut to three
  // decimals. For 3600001 the quotient is just below 1 (0.9999997), so "1.000" holds only if the
  // text is rounded and not truncated. The average 0 must be caught before the division.
  const struct {
    uint64_t average;
    const char* average_text;
    const char* throughput;
  } cases[] = {
      {0, "0ms", "Unknown"},
      {1500, "1500ms", "2400.000 documents per hour"},
      {7, "7ms", "514285.714 documents per hour"},
      {3600001, "3600001ms", "1.000 documents per hour"},
  };
  for (const auto& c : cases) {
    auto context = make_context(0);
    context->AverageProcessTime = c.average;
    std::string root;
    const Params params = read_config_document(BuildStatusXml(*context), root);
    EXPECT_EQ(config_document_value(params, "AverageProcessTime"), c.average_text) << c.average;
    EXPECT_EQ(config_document_value(params, "Throughput"), c.throughput) << c.average;
  }
}

TEST_F(StatusDocumentTest, CountersOfTheLog) {
  auto context = make_context(0);
  TvxConsoleTools& tools = *context->ConsoleTools;
  // Set to a known value because the document reports it, and before the first line is logged.
  tools.LogLevel = 4;
  tools.Log(vxLog_Warning, u"w", u"localhost", 0, vxLOT_System);
  tools.Log(vxLog_Error, u"e1", u"localhost", 0, vxLOT_System);
  tools.Log(vxLog_Error, u"e2", u"localhost", 0, vxLOT_System);
  std::string root;
  const Params params = read_config_document(BuildStatusXml(*context), root);
  EXPECT_EQ(config_document_value(params, "LogLevel"), "4");
  // One warning and two errors make three lines; the error count of 2 and the critical count of 0
  // show that the severities are kept apart.
  EXPECT_EQ(config_document_value(params, "LogCount"), "3");
  EXPECT_EQ(config_document_value(params, "CurrentWarnings"), "1");
  EXPECT_EQ(config_document_value(params, "OverallErrors"), "2");
  EXPECT_EQ(config_document_value(params, "CurrentCriticals"), "0");
}

TEST_F(StatusDocumentTest, LogDocumentHoldsTheMemoryLinesOldestFirst) {
  auto context = make_context(0);
  for (const char16_t* text : {u"first", u"second", u"third"})
    context->ConsoleTools->Log(vxLog_Info, text, u"localhost", 0, vxLOT_System);
  std::string root;
  const Params params = read_config_document(BuildStatusLogXml(*context), root);
  EXPECT_EQ(root, "vxStatusLog");
  // Read after the document was built: with the size check of 3 below, this also shows that
  // building the document adds no line to the log.
  const std::vector<std::u16string> lines = context->ConsoleTools->IntLogLines();
  // Asserted and not just expected, because the loop and the two checks after it index both lists
  // by position.
  ASSERT_EQ(params.size(), lines.size());
  ASSERT_EQ(params.size(), 3u);
  for (size_t i = 0; i < params.size(); ++i) {
    EXPECT_EQ(params[i].first, "Log");
    EXPECT_EQ(params[i].second, vx::utf16_to_utf8(lines[i]));
  }
  // The comparison with IntLogLines alone would pass if both lists were newest first, so the first
  // and last texts are checked by themselves. A line has a prefix before its text, hence a search
  // and not an equality.
  EXPECT_NE(params[0].second.find(": first"), std::string::npos) << params[0].second;
  EXPECT_NE(params[2].second.find(": third"), std::string::npos) << params[2].second;
}

// Parses the document with the config tools themselves, because the helper used for the status
// documents gives only names and values, while KeyHash is an attribute of its part.
TEST(JobDocument, RecordsWithKeyHashesAndTheEmptyJob) {
  TProcessQueueEntry job;
  job.Active = true;
  job.JobId = "STACK1";
  job.StackId = "STACK1";
  // The second record has no key hash, to see that the attribute is still written, with an empty
  // value.
  job.Records = {{true, TIdType("DOC1"), TIdType("HASH1")}, {true, TIdType("DOC2"), TIdType("")}};
  TvxConfigTools tools;
  std::string document = BuildJobXml(job);
  std::u16string root;
  ASSERT_TRUE(tools.ParseConfigString(tools.ConfigList, document, root, false)) << document;
  EXPECT_EQ(root, u"vxJob");
  Params params;
  std::vector<std::string> hashes;
  // Goes by index because GetAttribute wants the position of the part in ConfigList; parts that
  // are not active are skipped without shifting the positions of the others.
  for (size_t i = 0; i < tools.ConfigList.size(); ++i) {
    const TvxConfigPart& part = tools.ConfigList[i];
    if (!part.Active) continue;
    params.emplace_back(vx::utf16_to_utf8(part.Param), vx::utf16_to_utf8(part.Value.to_string()));
    // The fallback "-" tells a missing attribute from an empty one: the second record must give ""
    // and not "-".
    if (part.Param == u"DocId")
      hashes.push_back(
          vx::utf16_to_utf8(tools.GetAttribute(static_cast<int32_t>(i), u"KeyHash", Variant(u"-"), true).to_string()));
  }
  // Both records use the same name "DocId", so only their order tells them apart.
  EXPECT_EQ(params, (Params{{"JobId", "STACK1"}, {"StackId", "STACK1"}, {"DocId", "DOC1"}, {"DocId", "DOC2"}}));
  EXPECT_EQ(hashes, (std::vector<std::string>{"HASH1", ""}));

  // A default entry is not active: JobId and StackId are still there but empty, and no DocId
  // follows.
  std::string empty_root;
  EXPECT_EQ(read_config_document(BuildJobXml(TProcessQueueEntry{}), empty_root),
            (Params{{"JobId", ""}, {"StackId", ""}}));
  EXPECT_EQ(empty_root, "vxJob");
}

}  // namespace
