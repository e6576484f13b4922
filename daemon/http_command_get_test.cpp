// The GET commands of a running primary over real HTTP: the source test
// and the command authorisation for a peer at 127.0.0.2 (libcurl bound to
// that address) with AcceptExternalRequests off and on, the commands and
// their answers, the public files and their path safety, the browser
// refusal, the masked request line, the refresh, the status document of a
// running daemon, and the shutdown command.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "config/vx_net.h"
#include "daemon/config_document_test_util.h"
#include "daemon/daemon_context_test_util.h"
#include "daemon/http_get_test_util.h"
#include "foundation/vx_date_time.h"
#include "platform/datetime/clock.h"
#include "platform/db/connection.h"
#include "platform/db/statement.h"
#include "platform/http/loopback_test_util.h"
#include "runtime/config_tools.h"
#include "runtime/database_link.h"
#include "runtime/vx_velmo.h"
#include "testing/file_test_util.h"

namespace {

using namespace std::chrono_literals;
using vx::test::http_get;
using vx::test::HttpGetAnswer;
using vx::test::eventually;

using vx::test::config_document_value;
using vx::test::kUntrusted;
using vx::test::read_config_document;

bool has_header(const HttpGetAnswer& answer, const std::string& prefix) {
  for (const std::string& line : answer.headers)
    if (line.rfind(prefix, 0) == 0) return true;
  return false;
}

class HttpCommandGetTest : public vx::test::DaemonContextTest {
 protected:
  // Sets a Basics value and has the daemon load it (/VXREFRESH).
  void refresh_with(vx::test::RunningDaemon& daemon, const std::u16string& name, const Variant& value) {
    set_basics_value(name, value);
    ASSERT_EQ(http_get(daemon.base_url() + "/VXREFRESH?Application=tester").code, 200);
    ASSERT_TRUE(eventually([&] { return !daemon.context().RefreshRequested; }, 5s));
  }

  // A started daemon whose processing thread runs no job loop, so the
  // queued jobs stay for the test.
  std::unique_ptr<vx::test::RunningDaemon> start_without_processing(const TDaemonOptions& options) const {
    std::unique_ptr<vx::test::RunningDaemon> daemon = make_daemon(options);
    daemon->context().TestCycleBodies.Process = [] {};
    EXPECT_TRUE(daemon->start()) << "instance " << options.InstanceId.value_or(0) << " did not come up";
    return daemon;
  }
};

TEST_F(HttpCommandGetTest, SourceTestAndAuthorisationOfAnUntrustedPeer) {
  vx::test::write_file(pub_folder() + "a.css", "body {}");
  const TDaemonOptions options = daemon_options(0);
  const std::string token = *options.InstanceToken;
  auto daemon = start_daemon(options);
  const std::string base = daemon->base_url();

  // AcceptExternalRequests off: every path is refused before anything else.
  for (const char* path : {"/", "/pub/a.css", "/VXGETSTATUSXML"}) {
    const HttpGetAnswer answer = http_get(base + path, {}, kUntrusted);
    EXPECT_EQ(answer.code, 401) << path << " " << answer.error;
    EXPECT_TRUE(answer.body.empty()) << path;
  }
  ASSERT_TRUE(daemon->wait_for("source is not trustworthy - request denied", 3, 5s));
  TvxLogRecord denied;
  ASSERT_TRUE(daemon->find("source is not trustworthy - request denied", denied));
  EXPECT_EQ(denied.Address, u"127.0.0.2");
  EXPECT_EQ(denied.LogInfoType, vxLog_Debug);
  // The same from 127.0.0.1 is served.
  const HttpGetAnswer file = http_get(base + "/pub/a.css");
  EXPECT_EQ(file.code, 200);
  EXPECT_EQ(file.body, "body {}");
  EXPECT_TRUE(has_header(file, "Expires: ")) << testing::PrintToString(file.headers);

  // AcceptExternalRequests on: the documents and commands want the token.
  refresh_with(*daemon, u"AcceptExternalRequests", Variant(true));
  ASSERT_TRUE(daemon->context().Settings.Get()->AcceptExternalRequests);
  EXPECT_EQ(http_get(base + "/", {}, kUntrusted).code, 200);
  EXPECT_EQ(http_get(base + "/pub/a.css", {}, kUntrusted).code, 200);
  const int warnings = daemon->count("unauthorized request");
  EXPECT_EQ(http_get(base + "/VXGETSTATUSXML", {}, kUntrusted).code, 401);
  EXPECT_EQ(http_get(base + "/VXGETSTATUSXML?authcode=wrong", {}, kUntrusted).code, 401);
  const HttpGetAnswer status = http_get(base + "/VXGETSTATUSXML?authcode=" + token, {}, kUntrusted);
  EXPECT_EQ(status.code, 200);
  EXPECT_EQ(status.content_type, "text/xml; charset=UTF-8");
  std::string root;
  EXPECT_EQ(config_document_value(read_config_document(status.body, root), "InstanceToken"), token);
  // The job commands from outside the trusted addresses want the primary's token too.
  EXPECT_EQ(http_get(base + "/VXGETJOBID?instanceid=1", {}, kUntrusted).code, 401);
  EXPECT_EQ(http_get(base + "/VXREGISTER?instanceid=1", {}, kUntrusted).code, 401);
  EXPECT_EQ(http_get(base + "/VXGETJOBID?instanceid=1&AuthCode=" + token, {}, kUntrusted).code, 200);
  EXPECT_EQ(http_get(base + "/VXSHUTDOWN", {}, kUntrusted).code, 401);
  ASSERT_TRUE(daemon->wait_for("unauthorized request", warnings + 4, 5s));
  ASSERT_TRUE(daemon->wait_for("unauthorized shutdown request", 1, 5s));
  TvxLogRecord unauthorized;
  ASSERT_TRUE(daemon->find("unauthorized request", unauthorized));
  EXPECT_EQ(unauthorized.LogInfoType, vxLog_Warning);
  EXPECT_EQ(unauthorized.Address, u"localhost");
  EXPECT_FALSE(daemon->finished());
}

// `count` parameters "a", joined with "&".
std::string many_a(size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) text += i == 0 ? "a" : "&a";
  return text;
}

// The parameters of a command are parsed only where the request's budget
// has room for them: past the cap (here 50) a request is answered 414 when
// its request line alone passes it and 413 otherwise, past the free body
// budget (here 1 MiB) 503, each before any record is made and after the
// source test. A peer that the source test refuses gets its 401 first.
TEST_F(HttpCommandGetTest, ParametersPastTheCapOrTheBudgetAreRefusedAfterTheSourceTest) {
  set_store_value(u"/velmo/Software/Basics/HTTP", u"MaxRequestParameters", Variant(int32_t {50}));
  set_store_value(u"/velmo/Software/Basics/HTTP", u"MaxBodyMemory", Variant(int32_t {1}));
  const TDaemonOptions options = daemon_options(0);
  const std::string token = *options.InstanceToken;
  auto daemon = start_daemon(options);
  const std::string status = daemon->base_url() + "/VXGETSTATUSXML";
  const std::vector<std::string> form = {"Content-Type: application/x-www-form-urlencoded", "Expect:"};
  const std::string long_value = "v=" + std::string(200000, 'x');

  EXPECT_EQ(http_get(status + "?" + many_a(51), {}, kUntrusted).code, 401);
  refresh_with(*daemon, u"AcceptExternalRequests", Variant(true));

  struct Case {
    const char* what;
    std::string line;  // the request line's parameters
    const std::string* body;  // a form body, or none
    const char* peer;
    long code;
  };
  const std::string body_past = many_a(51);
  const std::string body_within = many_a(40);
  const std::string body_long = long_value;
  const std::string body_token = "AuthCode=" + token + "&" + many_a(38);
  const Case cases[] = {
      {"the request line past the cap", many_a(51), nullptr, kUntrusted, 414},
      {"a form body past the cap", "", &body_past, kUntrusted, 413},
      {"form and line together past the cap", many_a(11), &body_within, kUntrusted, 413},
      {"the request line past the cap beside a form", many_a(51), &body_within, kUntrusted, 414},
      {"a long value past the budget", long_value, nullptr, kUntrusted, 503},
      {"a long form value past the budget", "", &body_long, "", 503},
      {"the cap reached", "AuthCode=" + token + "&" + many_a(49), nullptr, kUntrusted, 200},
      {"form and line at the cap", many_a(11), &body_token, kUntrusted, 200},
      {"a trusted peer at the cap", many_a(50), nullptr, "", 200},
  };
  for (const Case& c : cases) {
    const std::string url = c.line.empty() ? status : status + "?" + c.line;
    const HttpGetAnswer answer = c.body == nullptr ? http_get(url, {}, c.peer)
                                                   : vx::test::http_request(url, "POST", form, c.peer, c.body, 30000L);
    EXPECT_EQ(answer.code, c.code) << c.what << " " << answer.error;
    EXPECT_EQ(answer.body.empty(), c.code != 200) << c.what;
  }
  EXPECT_TRUE(daemon->wait_for("too many request parameters - request refused", 4, 5s));
  EXPECT_TRUE(daemon->wait_for("no room for the request parameters - request refused", 2, 5s));
  TvxLogRecord refused;
  ASSERT_TRUE(daemon->find("too many request parameters - request refused", refused));
  EXPECT_EQ(refused.LogInfoType, vxLog_Warning);
  EXPECT_EQ(refused.Address, u"127.0.0.2");
  EXPECT_FALSE(daemon->finished());
}

// A peer outside the trusted addresses opens every connection the server
// takes and sends a header that never ends: it holds only its share of the
// connections, a trusted "GET /" is served meanwhile, and the limit it
// reached is one warning line.
TEST_F(HttpCommandGetTest, ASlowHeaderFloodFromOnePeerLeavesATrustedClientServed) {
  auto daemon = start_daemon(daemon_options(0));
  std::vector<std::unique_ptr<vx::test::RawConnection>> flood;
  for (int i = 0; i < 256; ++i) {
    flood.push_back(std::make_unique<vx::test::RawConnection>("127.0.0.1", daemon->port(), kUntrusted));
    flood.back()->send("GET / HTTP/1.1\r\n");
  }
  const auto start = std::chrono::steady_clock::now();
  const HttpGetAnswer answer = http_get(daemon->base_url() + "/");
  EXPECT_EQ(answer.code, 200) << answer.error;
  // Served at once; waiting for a slot would take the header deadline (60 s).
  EXPECT_LT(vx::test::elapsed_ms(start), 20000);
  const std::string line =
      "http server connection limit of one address reached (64 connections from 127.0.0.2) - its further "
      "connections are closed at once until one ends";
  ASSERT_TRUE(daemon->wait_for(line, 1, 5s));
  TvxLogRecord warning;
  ASSERT_TRUE(daemon->find(line, warning));
  EXPECT_EQ(warning.LogInfoType, vxLog_Warning);
  EXPECT_EQ(daemon->count(line), 1);
}

// Four addresses outside the trusted ones fill every connection of a small
// limit (16 in all, 4 an address), once with headers that never end and
// once with complete requests on every connection they get: a GET from
// 127.0.0.1 is served throughout, and each refused request gets its 401
// with "Connection: close" and its connection ends.
TEST_F(HttpCommandGetTest, AFloodFromFourAddressesLeavesATrustedClientServed) {
  set_store_value(u"/velmo/Software/Basics/HTTP", u"MaxConnections", Variant(int32_t{16}));
  set_store_value(u"/velmo/Software/Basics/HTTP", u"MaxConnectionsPerAddress", Variant(int32_t{4}));
  auto daemon = start_daemon(daemon_options(0));
  const auto trusted_get = [&](const std::string& phase) {
    const auto start = std::chrono::steady_clock::now();
    const HttpGetAnswer answer = http_get(daemon->base_url() + "/");
    EXPECT_EQ(answer.code, 200) << phase << " " << answer.error;
    // Served at once (2 s unloaded); a wait for a slot would take the
    // header deadline (60 s) or never end.
    EXPECT_LT(vx::test::elapsed_ms(start), 15000) << phase;
  };
  const auto open_flood = [&](std::vector<std::unique_ptr<vx::test::RawConnection>>& flood) {
    for (int peer = 2; peer <= 5; ++peer)
      for (int i = 0; i < 5; ++i)
        flood.push_back(std::make_unique<vx::test::RawConnection>("127.0.0.1", daemon->port(),
                                                                  "127.0.0." + std::to_string(peer)));
  };

  std::vector<std::unique_ptr<vx::test::RawConnection>> slow;
  open_flood(slow);
  for (auto& connection : slow) connection->send("GET / HTTP/1.1\r\nHost: h\r\n");
  for (int i = 0; i < 3; ++i) trusted_get("slow headers " + std::to_string(i));
  slow.clear();

  // Every connection taken asks again and again; none is closed by the
  // flood itself.
  size_t refused = 0;
  std::vector<std::unique_ptr<vx::test::RawConnection>> complete;
  for (int round = 0; round < 3; ++round) {
    const size_t first = complete.size();
    open_flood(complete);
    for (size_t i = first; i < complete.size(); ++i) {
      vx::test::RawConnection& connection = *complete[i];
      for (int again = 0; again < 2; ++again) {
        if (!connection.send("GET / HTTP/1.1\r\nHost: h\r\n\r\n")) break;
        const std::string answer = connection.read_answer(5000);
        if (answer.empty()) break;  // closed at once: no slot for it
        ++refused;
        EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 401") << answer;
        EXPECT_NE(answer.find("Connection: close\r\n"), std::string::npos) << answer;
        EXPECT_TRUE(connection.closed_by_peer(5000));
      }
    }
    trusted_get("complete requests " + std::to_string(round));
  }
  // The connections the others may take were answered at least once.
  EXPECT_GE(refused, 12u);
}

TEST_F(HttpCommandGetTest, CommandsFilesAndShutdown) {
  const std::string pub = pub_folder();
  vx::test::write_file(pub + "site.css", "p {}");
  std::filesystem::create_directories(pub + "folder.d");
  vx::test::write_file(root_ + "sys/outside.css", "secret");
  const TDaemonOptions options = daemon_options(0);
  const std::string token = *options.InstanceToken;
  auto daemon = start_daemon(options);
  const std::string base = daemon->base_url();

  // The status page, in any letter case of the command too.
  const HttpGetAnswer page = http_get(base + "/");
  EXPECT_EQ(page.code, 200);
  EXPECT_EQ(page.content_type, "text/html; charset=UTF-8");
  EXPECT_NE(page.body.find("VELMO</b> KESP DAEMON"), std::string::npos) << page.body;

  // Triggers: plain, lower-case path, and in the mega encoding with its
  // authcode masked in the request line.
  EXPECT_EQ(http_get(base + "/VXTRIGGER").code, 200);
  EXPECT_EQ(http_get(base + "/vxtrigger?application=abc&password=pw").code, 200);
  const std::string mega =
      TvxNet::BuildUrl(vx::utf8_to_utf16(base), u"vxtrigger",
                       {u"authcode=" + vx::utf8_to_utf16(token), u"application=vxkespsrv"}, vxENC_Mega);
  EXPECT_EQ(http_get(mega).code, 200);
  ASSERT_TRUE(daemon->wait_for("external processing trigger from unknown", 1, 5s));
  ASSERT_TRUE(daemon->wait_for("external processing trigger from abc", 1, 5s));
  ASSERT_TRUE(daemon->wait_for("external processing trigger from vxkespsrv", 1, 5s));
  EXPECT_EQ(daemon->count("/vxtrigger?application=abc&password=***"), 1);
  int mega_lines = 0;
  for (const std::string& text : daemon->texts()) {
    EXPECT_EQ(text.find(token), std::string::npos) << text;
    if (text.rfind("/vxtrigger?", 0) == 0 && text.find("AUTHCODE=***") != std::string::npos) ++mega_lines;
  }
  EXPECT_EQ(mega_lines, 1);
  // A long request line is logged cut to its first 4 KiB and its size,
  // also for a request the source test refuses.
  const std::string long_query = "q=" + std::string(200000, 'a');
  EXPECT_EQ(http_get(base + "/VXTRIGGER?" + long_query, {}, kUntrusted).code, 401);
  EXPECT_TRUE(daemon->wait_for("/VXTRIGGER?q=" + std::string(4094, 'a') + "... (200002 bytes)", 1, 5s));

  // The job exchange on an empty queue.
  const HttpGetAnswer job = http_get(base + "/VXGETJOBID?instanceid=1&instancetoken=T1&instanceport=4421");
  EXPECT_EQ(job.code, 200);
  EXPECT_EQ(job.content_type, "text/xml; charset=UTF-8");
  std::string root;
  const auto job_params = read_config_document(job.body, root);
  EXPECT_EQ(root, "vxJob");
  EXPECT_EQ(job_params, (std::vector<std::pair<std::string, std::string>>{{"JobId", ""}, {"StackId", ""}}));
  EXPECT_TRUE(daemon->wait_for("no jobs available", 1, 5s));
  const HttpGetAnswer unfinished = http_get(base + "/VXFINISHJOBID?instanceid=1");
  EXPECT_EQ(unfinished.code, 404);
  EXPECT_EQ(unfinished.content_type, "text/plain; charset=UTF-8");
  EXPECT_EQ(http_get(base + "/VXFINISHJOBID?instanceid=1&JobId=X").code, 200);

  // Unknown paths and public files.
  const struct {
    const char* path;
    long code;
    const char* body;
  } files[] = {
      {"/pub/site.css", 200, "p {}"},       {"/PUB/site.css", 404, ""},
      {"/pub/none.css", 404, ""},           {"/pub/../outside.css", 404, ""},
      {"/pub/%2e%2e/outside.css", 404, ""}, {"/pub/folder.d", 404, ""},
      {"/pub/noextension", 404, ""},        {"/nothing", 404, ""},
  };
  for (const auto& f : files) {
    const HttpGetAnswer answer = http_get(base + f.path);
    EXPECT_EQ(answer.code, f.code) << f.path;
    EXPECT_EQ(answer.body, f.body) << f.path;
  }
  EXPECT_EQ(http_get(base + "/pub/site.css").content_type, "text/css");

  // Browser requests from another site: refused where they would have an effect.
  const std::vector<std::string> cross_site = {"Sec-Fetch-Site: cross-site"};
  EXPECT_EQ(http_get(base + "/VXSHUTDOWN", cross_site).code, 403);
  EXPECT_EQ(http_get(base + "/VXREFRESH", {"Origin: http://example.com"}).code, 403);
  EXPECT_EQ(http_get(base + "/VXDOCUPLOAD", cross_site, "", "PUT").code, 403);
  // The same PUT from the family's programs reaches the upload (an empty
  // body is no document).
  EXPECT_EQ(http_get(base + "/VXDOCUPLOAD", {}, "", "PUT").code, 500);
  EXPECT_EQ(http_get(base + "/", cross_site).code, 200);
  EXPECT_EQ(http_get(base + "/VXGETSTATUSXML", cross_site).code, 200);
  EXPECT_TRUE(daemon->wait_for("browser request refused", 3, 5s));
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(daemon->finished());
  EXPECT_FALSE(daemon->context().StopRequested);

  // The shutdown command ends the run.
  const HttpGetAnswer shutdown = http_get(base + "/vxshutdown");
  EXPECT_EQ(shutdown.code, 200);
  EXPECT_TRUE(shutdown.body.empty());
  ASSERT_TRUE(daemon->wait_until_finished(30s));
  EXPECT_EQ(daemon->exit_code(), 0);
  TvxLogRecord request;
  ASSERT_TRUE(daemon->find("external shutdown request", request));
  EXPECT_EQ(request.LogType, u"shutdown");
  EXPECT_EQ(request.Address, u"127.0.0.1");
  const std::vector<std::string> texts = daemon->texts();
  const auto waiting = std::find(texts.begin(), texts.end(), "waiting for threads");
  EXPECT_NE(waiting, texts.end());
  EXPECT_EQ(texts.back(), "done");
}

// A waiting job of the queue table, queued by the primary's start-up: a
// secondary's request hands it out with its record, a second request finds
// nothing, the finish report frees the slot.
TEST_F(HttpCommandGetTest, JobCommandsHandOutAndReleaseAQueuedJob) {
  {
    vx::Connection connection;
    vx::open_system_database(connection, TvxVelmo::GetConnectionString(false), vx::OpenOptions{});
    const std::u16string date = vx::utf8_to_utf16(TvxDateTime::DateTimeToTimeStampStr(Now() - 0.01, false));
    vx::Statement(connection,
                  "INSERT INTO vx_queue (ID, SUBID, STACKID, STATE, TASK, RETRIES, RETRYDATE, CREATIONDATE, "
                  "CHANGEDATE, KEYHASH) VALUES ('JOB1', 0, 'STACK1', 'IDLE', 'EXPORT', 0, :DATE, :DATE, :DATE, 'KH1')")
        .bind("DATE", Variant(date))
        .execute();
  }
  auto daemon = start_without_processing(daemon_options(0));
  const std::string job_url = daemon->base_url() + "/VXGETJOBID?instanceid=1&instancetoken=T1&instanceport=4421";
  const HttpGetAnswer job = http_get(job_url);
  ASSERT_EQ(job.code, 200);
  TvxConfigTools tools;
  std::string document = job.body;
  std::u16string root;
  ASSERT_TRUE(tools.ParseConfigString(tools.ConfigList, document, root, false)) << job.body;
  EXPECT_EQ(tools.GetConfigParam(u"JobId").to_string(), u"JOB1");
  EXPECT_EQ(tools.GetConfigParam(u"StackId").to_string(), u"STACK1");
  EXPECT_EQ(tools.GetConfigParam(u"DocId").to_string(), u"JOB1");
  EXPECT_EQ(tools.GetAttribute(u"DocId", u"KeyHash", Variant(u"-"), true).to_string(), u"KH1");
  EXPECT_TRUE(daemon->wait_for("sending job id (JOB1) from process queue", 1, 5s));

  std::string status_root;
  auto status = read_config_document(http_get(daemon->base_url() + "/VXGETSTATUSXML").body, status_root);
  EXPECT_EQ(config_document_value(status, "ProcessQueueSize"), "1");
  EXPECT_EQ(config_document_value(status, "RegisteredInstances"), "2");
  // The job is in process: nothing more to hand out.
  std::string again_root;
  EXPECT_EQ(config_document_value(read_config_document(http_get(job_url).body, again_root), "JobId"), "");

  EXPECT_EQ(http_get(daemon->base_url() + "/VXFINISHJOBID?instanceid=1&instancetoken=T1&JobId=JOB1").code, 200);
  status = read_config_document(http_get(daemon->base_url() + "/VXGETSTATUSXML").body, status_root);
  EXPECT_EQ(config_document_value(status, "ProcessQueueSize"), "0");
}

TEST_F(HttpCommandGetTest, RefreshPutsChangedSettingsInForce) {
  set_basics_value(u"ProcessInterval", Variant(int32_t{0}));
  set_basics_value(u"HotFolderInterval", Variant(int32_t{0}));
  auto daemon = start_daemon(daemon_options(0));
  std::string root;
  auto status = read_config_document(http_get(daemon->base_url() + "/VXGETSTATUSXML").body, root);
  EXPECT_EQ(config_document_value(status, "ProcessInterval"), "1sec");
  EXPECT_EQ(config_document_value(status, "HotFolderInterval"), "0sec");
  EXPECT_EQ(config_document_value(status, "RegisteredInstances"), "1");
  EXPECT_EQ(config_document_value(status, "ProcessQueueSize"), "0");
  EXPECT_EQ(config_document_value(status, "TasksThreadStatus"), "Active");
  EXPECT_EQ(config_document_value(status, "QueueThreadStatus"), "Active");
  EXPECT_EQ(config_document_value(status, "DbConnectionStatus"), "Active");

  set_basics_value(u"ProcessInterval", Variant(int32_t{7}));
  const auto asked = std::chrono::steady_clock::now();
  ASSERT_EQ(http_get(daemon->base_url() + "/VXREFRESH?Application=tester").code, 200);
  // The tasks thread serves it in its next cycle: within two cycles.
  EXPECT_TRUE(eventually([&] { return daemon->context().Settings.Get()->ProcessInterval == 7; }, 2500ms));
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 2500ms);
  EXPECT_TRUE(daemon->wait_for("refreshing cached objects - external trigger from tester", 1, 5s));
  TvxLogRecord line;
  ASSERT_TRUE(daemon->find("refreshing cached objects - external trigger from tester", line));
  EXPECT_EQ(line.LogInfoType, vxLog_Info);
  status = read_config_document(http_get(daemon->base_url() + "/VXGETSTATUSXML").body, root);
  EXPECT_EQ(config_document_value(status, "ProcessInterval"), "7sec");
  // The primary never registers anywhere.
  EXPECT_EQ(daemon->count("registration failed"), 0);
  for (const std::string& text : daemon->texts()) EXPECT_EQ(text.rfind("registering to primary", 0), std::string::npos);
}

TEST_F(HttpCommandGetTest, ProxyModeShowsEveryThreadInactive) {
  set_system_value(u"Proxy", Variant(true));
  auto daemon = start_daemon(daemon_options(0));
  std::string root;
  const auto status = read_config_document(http_get(daemon->base_url() + "/VXGETSTATUSXML").body, root);
  EXPECT_EQ(root, "vxStatus");
  for (const char* thread : {"ProcessThreadStatus", "HotFolderThreadStatus", "QueueThreadStatus", "TasksThreadStatus"})
    EXPECT_EQ(config_document_value(status, thread), "Inactive") << thread;
}

}  // namespace
