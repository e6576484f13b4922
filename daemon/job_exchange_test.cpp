// A secondary's side of the job exchange against a fake primary: the
// registration, the job request with its "vxJob" answer, the finish
// report, the parameters of every message (mega encoding, the primary's
// token from the service registry as "authcode", read for each message)
// and the warnings of failed requests.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "config/class_factory_environment_test_util.h"
#include "config/vx_config_manager.h"
#include "daemon/daemon_context.h"
#include "daemon/fake_instance_test_util.h"
#include "daemon/instance_cluster.h"
#include "daemon/memory_log_test_util.h"
#include "platform/datetime/clock.h"
#include "platform/text/text_convert.h"
#include "runtime/config_tools.h"
#include "runtime/installed_layout_test_util.h"
#include "runtime/key_ring_test_util.h"
#include "runtime/vx_console_tools.h"
#include "runtime/vx_velmo.h"
#include "testing/utf16_test_util.h"

namespace {

using vx::test::u8;

constexpr char16_t kServices[] = u"/velmo/Software/velmo mosrel daemon/Services/";

// A secondary (instance 2, port 4422) on an installed SQLite store whose
// service registry names vxkespsrv; its PrimaryUrl is the fake primary.
class SecondaryExchangeTest : public InstalledLayoutTest {
 protected:
  void SetUp() override {
    InstalledLayoutTest::SetUp();
    install();
    context_ = std::make_unique<TDaemonContext>();
    context_->InstanceId = 2;
    context_->HttpPort = 4422;
    context_->ConsoleTools = vx::test::make_memory_console_tools();
    context_->ConsoleTools->InstanceToken = "SECONDARYTOKEN0123456789ABCDEF01";
    context_->ConfigManager = std::make_unique<TvxConfigManager>(false, u"", u"vx_configuration");
    context_->ConfigManager->RaiseExceptions = true;
    ASSERT_TRUE(context_->ConfigManager->SetConfigValue(std::u16string(kServices) + u"KESP", u"ServicePath",
                                                        Variant(u"/opt/velmo/sys/vxkespsrv")));
    primary_token(u"PRIMARYTOKEN");
    auto settings = std::make_shared<TDaemonSettings>();
    settings->PrimaryUrl = primary_.url();
    context_->Settings.Publish(settings);
  }
  void TearDown() override {
    context_.reset();
    InstalledLayoutTest::TearDown();
  }

  void primary_token(const std::u16string& token) {
    ASSERT_TRUE(context_->ConfigManager->SetConfigValue(TvxVelmo::GetV4ClusterNodeServicePath(u"KESP", 0, 0),
                                                        u"InstanceToken", Variant(token)));
  }
  std::vector<std::string> lines() const { return vx::test::logged_texts(*context_->ConsoleTools); }
  bool logged(const std::string& text) const {
    for (const std::string& line : lines())
      if (line == text) return true;
    return false;
  }
  std::string url() const { return u8(primary_.url()); }

  // A job description as the primary sends it.
  static std::string job_answer(const std::string& job_id,
                                const std::vector<std::pair<std::string, std::string>>& docs) {
    TvxConfigTools config;
    config.AddConfigParam(u"JobId", Variant(vx::utf8_to_utf16(job_id)), false, false);
    config.AddConfigParam(u"StackId", Variant(vx::utf8_to_utf16(job_id.empty() ? "" : " STACK ")), false, false);
    for (const auto& [doc_id, key_hash] : docs) {
      const int32_t index = config.AddConfigParam(u"DocId", Variant(vx::utf8_to_utf16(doc_id)), false, false);
      config.AddAttribute(index, u"KeyHash", Variant(vx::utf8_to_utf16(key_hash)));
    }
    return config.BuiltConfigString(u"vxJob", false, false, false);
  }

  vx::test::ScopedTestKeyRing key_ring_;
  std::shared_ptr<vx::FixedClock> clock_ = std::make_shared<vx::FixedClock>(1700000000000, 5000000);
  vx::ScopedClock scoped_clock_{clock_};
  vx::test::FakeInstance primary_;
  std::unique_ptr<TDaemonContext> context_;
};

TEST_F(SecondaryExchangeTest, RegistrationSucceedsOnlyOn200) {
  struct Case {
    int32_t code;  // 0: the primary is down
    bool registered;
  } cases[] = {{200, true}, {201, false}, {500, false}, {0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    context_->ConsoleTools->ClearIntLog();
    context_->Registered = !c.registered;
    context_->ProcessTrigger = false;
    if (c.code == 0)
      primary_.stop();
    else
      primary_.answer(c.code);
    EXPECT_EQ(RegisterToPrimaryInstance(*context_), c.registered);
    EXPECT_EQ(context_->Registered, c.registered);
    EXPECT_EQ(context_->ProcessTrigger, c.registered);
    const std::vector<std::string> expected = {"registering to primary instance on " + url(),
                                               c.registered ? "registration successful" : "registration failed"};
    EXPECT_EQ(lines(), expected);
    EXPECT_NE(u8(context_->ConsoleTools->IntLog[0]).find(" register..: "), std::string::npos);
  }
}

TEST_F(SecondaryExchangeTest, MessagesCarryTheInstanceAndThePrimarysCurrentToken) {
  primary_.answer(200);
  ASSERT_TRUE(RegisterToPrimaryInstance(*context_));
  EXPECT_TRUE(FinishProcessJob(*context_, "JOB1"));
  primary_token(u"RESTARTEDTOKEN");
  TProcessQueueEntry job;
  TakeProcessJob(*context_, job, 2, "ignored");
  primary_token(u"");
  ASSERT_TRUE(RegisterToPrimaryInstance(*context_));

  const std::vector<vx::test::FakeInstanceRequest> requests = primary_.requests();
  ASSERT_EQ(requests.size(), 4u);
  struct Expected {
    const char* document;
    const char* jobid;
    const char* authcode;
  } expected[] = {{"/vxregister", "-", "PRIMARYTOKEN"},
                  {"/vxfinishjobid", "JOB1", "PRIMARYTOKEN"},
                  {"/vxgetjobid", "-", "RESTARTEDTOKEN"},
                  {"/vxregister", "-", "-"}};
  for (size_t i = 0; i < requests.size(); ++i) {
    SCOPED_TRACE(requests[i].query);
    EXPECT_EQ(requests[i].document, expected[i].document);
    EXPECT_EQ(requests[i].encoding, vxENC_Mega);
    EXPECT_EQ(requests[i].param(u"InstanceId"), "2");
    EXPECT_EQ(requests[i].param(u"InstanceToken"), "SECONDARYTOKEN0123456789ABCDEF01");
    EXPECT_EQ(requests[i].param(u"InstancePort"), "4422");
    EXPECT_EQ(requests[i].param(u"JobId"), expected[i].jobid);
    EXPECT_EQ(requests[i].param(u"AuthCode"), expected[i].authcode);
  }
  // The parameters in their order, between the encoding's own.
  std::string names;
  for (const TvxUrlParam& param : requests[1].params) names += u8(param.Param) + " ";
  EXPECT_EQ(names, "ENCODING INSTANCEID INSTANCETOKEN INSTANCEPORT JOBID AUTHCODE BUILDTIME ");
}

TEST_F(SecondaryExchangeTest, AJobComesWithItsRecordsInAnswerOrder) {
  const std::string long_id(40, 'D');
  primary_.answer(200, job_answer(" JOB7 ", {{"DOC1", "HASH1"}, {"DOC2", ""}, {long_id, long_id}}));
  clock_->advance_msecs(5000);
  TProcessQueueEntry job;
  TakeProcessJob(*context_, job, 2, "T");
  ASSERT_TRUE(job.Active);
  EXPECT_TRUE(job.InProcess);
  EXPECT_EQ(job.JobId, "JOB7");
  EXPECT_EQ(job.StackId, "STACK");
  EXPECT_EQ(job.TimeStamp, Now());
  ASSERT_EQ(job.Records.size(), 3u);
  EXPECT_EQ(job.Records[0].DocId.str(), "DOC1");
  EXPECT_EQ(job.Records[0].KeyHash.str(), "HASH1");
  EXPECT_EQ(job.Records[1].KeyHash.str(), "");
  EXPECT_EQ(job.Records[2].DocId.str(), std::string(32, 'D'));
  EXPECT_EQ(job.Records[2].KeyHash.str(), std::string(32, 'D'));
  for (const TvxJobRecordEntry& record : job.Records) EXPECT_TRUE(record.Active);
  EXPECT_EQ(lines(), std::vector<std::string>{"requesting jobid from primary instance on " + url()});
}

TEST_F(SecondaryExchangeTest, NoJobAndFailedRequestsGiveNoJob) {
  struct Case {
    const char* name;
    int32_t code;  // 0: the primary is down
    std::string body;
    std::string last_line;
    bool active;
  } cases[] = {
      {"empty queue", 200, job_answer("", {}), "no jobs available", false},
      {"job id without records", 200, job_answer("JOB1", {}), "no jobs available", false},
      // Taken as it comes (the primary never sends it): active, but no job id.
      {"records without job id", 200, job_answer("", {{"DOC1", "H"}}), "no jobs available", true},
      {"error status", 500, "", "requesting jobib from primary instance failed (HTTP response code 500 - Failed)",
       false},
      {"not a config string", 200, "garbage", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    context_->ConsoleTools->ClearIntLog();
    primary_.answer(c.code, c.body);
    TProcessQueueEntry job;
    job.JobId = "OLD";
    job.Records.resize(2);
    TakeProcessJob(*context_, job, 2, "T");
    EXPECT_EQ(job.Active, c.active);
    EXPECT_TRUE(job.JobId.empty());
    EXPECT_EQ(job.Records.size(), c.active ? 1u : 0u);
    ASSERT_EQ(lines().size(), 2u);
    if (c.last_line.empty())
      EXPECT_EQ(lines()[1].rfind("requesting jobib from primary instance failed (", 0), 0u) << lines()[1];
    else
      EXPECT_EQ(lines()[1], c.last_line);
  }
}

TEST_F(SecondaryExchangeTest, FinishReportsSucceedOnAnyTwoHundredCode) {
  EXPECT_FALSE(FinishProcessJob(*context_, ""));
  EXPECT_TRUE(primary_.requests().empty());
  primary_.answer(204);
  EXPECT_TRUE(FinishProcessJob(*context_, "JOB1"));
  primary_.answer(404);
  context_->ConsoleTools->ClearIntLog();
  EXPECT_FALSE(FinishProcessJob(*context_, "JOB1"));
  EXPECT_EQ(lines(),
            (std::vector<std::string>{"finishing job on primary instance on " + url(),
                                      "finishing job on primary instance failed (HTTP response code 404 - Failed)"}));
}

}  // namespace
