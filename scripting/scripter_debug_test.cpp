// Debugged runs against a fake debug server on loopback: the set-up, the
// requests and their order, the listener's commands, watches, errors and
// the heartbeat thread on a clock of the test.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "config/vx_config_manager.h"
#include "config/vx_net.h"
#include "foundation/registry_test_util.h"
#include "foundation/vx_registry.h"
#include "platform/datetime/clock.h"
#include "platform/http/http_client.h"
#include "platform/http/http_server.h"
#include "platform/net/host_addresses.h"
#include "platform/process/named_mutex.h"
#include "platform/script/engine.h"
#include "platform/text/text_convert.h"
#include "runtime/config_tools.h"
#include "runtime/installed_layout_test_util.h"
#include "runtime/key_ring_test_util.h"
#include "runtime/script_tools.h"
#include "scripting/scripter_work_thread.h"
#include "scripting/vx_script_manager.h"
#include "scripting/vx_scripter.h"
#include "testing/file_test_util.h"
#include "testing/system_paths_test_util.h"
#include "testing/utf16_test_util.h"

namespace {

using namespace std::chrono_literals;
using vx::test::u8;

// Runs real TvxScripter objects against a loopback HTTP server that plays the debug server, and
// checks both directions: the requests a runner sends and the commands its listener accepts.
// Execute blocks while the engine is paused, so a debugged run goes into std::async; the test
// waits for the request that reports the stop and then sends commands until the run ends. A paused
// run must be released with /VXEXECUTE before its future is read. Recorded requests pile up, so
// clear() separates runs whose waits could match earlier ones.
const char16_t* const kAppKey = u"SOFTWARE\\velmo\\Selvik\\Applications\\KESP";
const char16_t* const kThreeLines = u"A := 1; // \u00e4\nB := 2;\nResult := A + B;";

struct Request {
  std::string method, path, query, content_type, body;
  // A query parameter, decoded.
  std::string param(const std::string& name) const {
    const std::string q = "&" + query;
    const size_t at = q.find("&" + name + "=");
    if (at == std::string::npos) return "<none>";
    const size_t start = at + name.size() + 2;
    // In "&sessionid=ab&line=0" the name line is found at 13, so its value starts at 13 + 4 + 2 =
    // 19. No "&" follows the last value; the length computed from npos is then huge, and substr
    // stops at the end of the text.
    return vx::utf16_to_utf8(TvxNet::PercentDecode(q.substr(start, q.find('&', start) - start)));
  }
};

// The debug server of the studio, as far as the runner sees it: records
// every request and answers as the test says (200 and the session infos by
// default).
class FakeDebugServer {
 public:
  explicit FakeDebugServer(const std::string& ip = "127.0.0.1") {
    vx::HttpServerSettings settings;
    settings.bindings.push_back({ip, Id_IPv4});
    server_ = std::make_unique<vx::HttpServer>(settings);
    server_->set_handler([this](const vx::HttpServerRequest& in, vx::HttpServerResponse& out) {
      Request r{in.method, in.document, in.query, in.content_type, in.body};
      std::function<void(const Request&, vx::HttpServerResponse&)> answer;
      {
        // The request is stored and the answer function copied under the lock, but the function is
        // called after its release, so it may take its time or use this object without blocking
        // the waiting test.
        std::lock_guard lock(mutex_);
        requests_.push_back(r);
        answer = answer_;
      }
      cv_.notify_all();
      // Filled in before the test's own answer runs, so that function can still replace the body
      // or set another status.
      if (r.path == "/vxgetsessioninfos") out.body = infos;
      if (answer) answer(r, out);
    });
    EXPECT_TRUE(server_->start());
    // The settings name no port, so the address is built from the one that was really bound.
    url = "http://" + ip + ":" + std::to_string(server_->bound_port());
  }
  // The requests so far, heartbeats left out unless asked for.
  std::vector<Request> requests(bool heartbeats = false) {
    std::lock_guard lock(mutex_);
    std::vector<Request> out;
    for (const Request& r : requests_)
      if (heartbeats || r.path != "/vxheartbeat") out.push_back(r);
    return out;
  }
  std::vector<std::string> paths() {
    std::vector<std::string> out;
    for (const Request& r : requests()) out.push_back(r.path);
    return out;
  }
  // Waits until a request satisfies `match`; that request.
  Request wait_for(const std::function<bool(const Request&)>& match) {
    // Requests that arrived before the call count too, and the last match wins because the loop
    // does not stop at the first. The pointer leads into requests_, so the copy has to be made
    // while the lock is still held. After 20 seconds without a match the test fails and gets an
    // empty Request.
    std::unique_lock lock(mutex_);
    const Request* found = nullptr;
    cv_.wait_for(lock, 20s, [&] {
      for (const Request& r : requests_)
        if (match(r)) found = &r;
      return found != nullptr;
    });
    EXPECT_TRUE(found) << "no such request";
    return found ? *found : Request{};
  }
  // The line is the number as sent, counted from 0: "0" is a stop on the first line of the script.
  Request wait_for_state(const std::string& line) {
    return wait_for([&](const Request& r) { return r.path == "/vxsetexecutionstate" && r.param("line") == line; });
  }
  // Heartbeats are counted by default here, whereas requests() leaves them out.
  size_t count(const std::string& path, bool heartbeats = true) {
    size_t n = 0;
    for (const Request& r : requests(heartbeats)) n += r.path == path;
    return n;
  }
  void set_answer(std::function<void(const Request&, vx::HttpServerResponse&)> answer) {
    std::lock_guard lock(mutex_);
    answer_ = std::move(answer);
  }
  void clear() {
    std::lock_guard lock(mutex_);
    requests_.clear();
  }

  std::string url;
  // Read by the handler without the mutex, so a test changes it only while no run is asking for
  // session infos.
  std::string infos = "<vxSessionInfos/>";

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<Request> requests_;
  std::function<void(const Request&, vx::HttpServerResponse&)> answer_;
  // Declared last and therefore destroyed first: the server goes while the mutex, the list and the
  // answer function that its handler uses still exist.
  std::unique_ptr<vx::HttpServer> server_;
};

// Session infos with these passwords and watches.
std::string session_infos(const std::vector<std::u16string>& passwords, const std::vector<std::u16string>& watches) {
  // Uses the two parameter names that read_session_infos looks for, so the runner's own parsing is
  // tested along with it.
  TvxConfigTools tools;
  for (const auto& p : passwords) tools.AddConfigParam(u"SessionPassword", Variant(p), false, false);
  for (const auto& w : watches) tools.AddConfigParam(u"Watcher", Variant(w), false, false);
  return tools.BuiltConfigString(u"vxSessionInfos", false, false, false);
}

// Steps of the heartbeat thread one at a time: each wait takes one permit
// the test granted (all pass once opened).
class StepClock : public vx::Clock {
 public:
  int64_t unix_msecs() const override { return 0; }
  void sleep_msecs(uint32_t) const override {
    // The requested time is ignored; a wait ends when a permit is there. Counting it in taken_ and
    // notifying is what lets run_steps return.
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return open_ || permits_ > 0; });
    if (!open_) --permits_;
    ++taken_;
    cv_.notify_all();
  }
  // Lets n more waits through and waits until they were taken.
  void run_steps(int n) {
    std::unique_lock lock(mutex_);
    // The target is relative to the waits already taken, so calls can follow one another. The
    // return comes when the last wait has been let through, which does not mean that the thread
    // has finished the work after it.
    const int target = taken_ + n;
    permits_ += n;
    cv_.notify_all();
    cv_.wait_for(lock, 20s, [&] { return taken_ >= target; });
  }
  void open() {
    std::lock_guard lock(mutex_);
    // From here on waits return at once and use up no permits, so a thread that is being ended
    // cannot hang in one.
    open_ = true;
    cv_.notify_all();
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable cv_;
  mutable int permits_ = 0;
  mutable int taken_ = 0;
  bool open_ = false;
};

// An installation only for the cases that store scripts (install()).
class ScripterDebugTest : public InstalledLayoutTest {
 protected:
  void SetUp() override {
    // The listener's ports are fixed: one case at a time across processes.
    ASSERT_TRUE(vx::wait_named_lock(kPortsLock, 600000));
    InstalledLayoutTest::SetUp();
    vx::SystemPaths paths;
    paths.services_file = base_ + "/services";
    // Gives the service name vxselvik the port 4650, from which DebugServerUrl builds its default.
    // The file lies in the test's own directory, so the machine's services file plays no part.
    vx::test::write_file(paths.services_file, "http 80/tcp\nvxselvik 4650/tcp\n");
    system_paths_ = std::make_unique<vx::test::ScopedSystemPaths>(paths);
  }
  void TearDown() override {
    system_paths_.reset();
    InstalledLayoutTest::TearDown();
    // Released last, after the rest of the fixture is gone; the runners are locals of the test
    // bodies and have given up their ports by then.
    vx::release_named_lock(kPortsLock);
  }
  static void set_debug(bool on) {
    Variant v(on);
    ASSERT_TRUE(TvxRegistry::SetValue(HKEY_LOCAL_MACHINE, kAppKey, u"Debug", v, false));
  }
  static bool debug_flag() {
    // The fallback is true, so a false result proves that the value was really written and is not
    // merely missing.
    Variant fallback(true);
    return TvxRegistry::GetValue(HKEY_LOCAL_MACHINE, kAppKey, u"Debug", fallback, false).to_bool();
  }
  // A runner of "KESP" on the fake server with "Debug" on and the source.
  std::unique_ptr<TvxScripter> runner(FakeDebugServer& server, const std::u16string& source = kThreeLines) {
    auto r = std::make_unique<TvxScripter>(true);
    // Has to come before set_debug: the first registration of a tag writes Debug as false and
    // would undo the switch.
    r->SetApplicationTag("KESP");
    set_debug(true);
    r->SetDebugServerUrl(server.url);
    r->SetSourceCode(source);
    return r;
  }
  // A command to the runner's listener from 127.0.0.1.
  static vx::HttpClientResult command(TvxScripter& r, const std::string& path, const std::string& query = "") {
    vx::HttpClient client({});
    vx::HttpClientRequest request;
    // Needs a run that has registered, since the port is 0 before that. The runner's real id goes
    // along; without it the listener answers 200 but does nothing.
    request.url = "http://127.0.0.1:" + std::to_string(r.ServerPort()) + path + "?SessionId=" +
                  r.SessionId().str() + (query.empty() ? "" : "&" + query);
    return client.perform(request);
  }
  // Holds a listening socket on a port of all interfaces.
  struct HeldPort {
    explicit HeldPort(int port) {
      vx::HttpServerSettings settings;
      settings.port = static_cast<uint16_t>(port);
      server = std::make_unique<vx::HttpServer>(settings);
      EXPECT_TRUE(server->start());
    }
    std::unique_ptr<vx::HttpServer> server;
  };

  static constexpr const char* kPortsLock = "vx-scripter-debug-ports";
  std::unique_ptr<vx::test::ScopedSystemPaths> system_paths_;
};

TEST_F(ScripterDebugTest, RegistrationDebugOffAndServerUrl) {
  FakeDebugServer server;
  {
    TvxScripter r(true);
    r.SetApplicationTag("KESP");
    Variant fallback(u"none");
    EXPECT_TRUE(TvxRegistry::GetValue(HKEY_LOCAL_MACHINE, kAppKey, u"Active", fallback, false).to_bool());
    EXPECT_FALSE(debug_flag());
    // "Active" present: the write changes nothing.
    set_debug(true);
    r.SetApplicationTag("KESP");
    EXPECT_TRUE(debug_flag());
    set_debug(false);

    r.SetDebugServerUrl(server.url);
    r.SetSourceCode(kThreeLines);
    // With Debug off the run gives its result without sending a single request, not even a
    // registration.
    EXPECT_EQ(r.Execute(), Variant(3));
    EXPECT_TRUE(server.requests(true).empty());
    // No listener was started (the port itself may be held by another test
    // running beside this one).
    EXPECT_EQ(r.ServerPort(), 0);
  }

  // The address from the services file, written back; -1 without the name.
  TvxScripter a(true);
  EXPECT_EQ(a.DebugServerUrl(), "http://localhost:4650");
  Variant fallback(u"");
  EXPECT_EQ(u8(TvxRegistry::GetValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\velmo\\Selvik\\", u"Url", fallback, false)
                   .to_string()),
            "http://localhost:4650");
  // The stored address has to go as well, or the next runner would read it and not ask the
  // services file. A new runner is needed because the first one keeps its address.
  ASSERT_TRUE(TvxRegistry::DeleteValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\velmo\\Selvik\\", u"Url", true));
  vx::test::write_file(base_ + "/services", "http 80/tcp\n");
  TvxScripter b(true);
  EXPECT_EQ(b.DebugServerUrl(), "http://localhost:-1");
}

TEST_F(ScripterDebugTest, DebuggedRunReportsStepsAndFinishes) {
  FakeDebugServer server;
  auto r = runner(server);
  auto run = std::async(std::launch::async, [&] { return r->Execute(); });
  const Request first = server.wait_for_state("0");
  EXPECT_EQ(first.param("paused"), "True");
  // Read after the state request has arrived. As the source is sent before the state, the first
  // four requests are complete and in a fixed order by then.
  const std::vector<Request> sent = server.requests();
  ASSERT_GE(sent.size(), 4u);
  EXPECT_EQ(sent[0].path, "/vxregister");
  EXPECT_EQ(sent[0].param("sessionid"), r->SessionId().str());
  EXPECT_EQ(sent[0].param("apptag"), "KESP");
  EXPECT_EQ(sent[0].param("port"), std::to_string(r->ServerPort()));
  EXPECT_EQ(sent[1].path, "/vxgetsessioninfos");
  EXPECT_EQ(sent[2].path, "/vxsetsourcecode");
  EXPECT_EQ(sent[2].method, "PUT");
  EXPECT_EQ(sent[2].content_type, "text/plain");
  // The umlaut arrives as the single byte E4, so the source was converted to the ANSI code page
  // and not sent as UTF-8.
  EXPECT_NE(sent[2].body.find('\xE4'), std::string::npos);
  EXPECT_EQ(sent[2].param("firstline"), "1");
  EXPECT_EQ(sent[3].path, "/vxsetexecutionstate");

  // Lower case is accepted.
  EXPECT_EQ(command(*r, "/vxstepoverline").status_code, 200);
  EXPECT_EQ(server.wait_for_state("1").param("paused"), "True");
  const vx::HttpClientResult go = command(*r, "/VXEXECUTE");
  EXPECT_EQ(go.status_code, 200);
  EXPECT_TRUE(go.body.empty());
  ASSERT_EQ(run.wait_for(20s), std::future_status::ready);
  EXPECT_EQ(run.get(), Variant(3));
  Request last = server.requests().back();
  EXPECT_EQ(last.path, "/vxfinishdebug");
  EXPECT_EQ(last.param("message"), "");
  // There were two stops but one source request, because both were in the same unit.
  EXPECT_EQ(server.count("/vxsetsourcecode"), 1u);

  // A second run: registered again with the same id and port, the
  // heartbeat thread runs on.
  const int32_t port = r->ServerPort();
  // Without this the waits below would be met at once by the first run's requests.
  server.clear();
  auto again = std::async(std::launch::async, [&] { return r->Execute(); });
  const Request reg = server.wait_for([](const Request& q) { return q.path == "/vxregister"; });
  EXPECT_EQ(reg.param("sessionid"), r->SessionId().str());
  EXPECT_EQ(reg.param("port"), std::to_string(port));
  server.wait_for_state("0");
  // A breakpoint on line 3 stops the run there.
  EXPECT_EQ(command(*r, "/VXTOGGLEBREAKPOINT", "Line=3").status_code, 200);
  EXPECT_EQ(command(*r, "/VXEXECUTE").status_code, 200);
  server.wait_for_state("2");
  EXPECT_EQ(command(*r, "/VXEXECUTE").status_code, 200);
  EXPECT_EQ(again.get(), Variant(3));
  // The second session used the thread of the first; start_work_thread makes one only if there is
  // none.
  EXPECT_EQ(r->ThreadCount(), 1);

  // "Debug" off frees the listener; the breakpoint and a late pause request
  // do not stop the run.
  EXPECT_EQ(command(*r, "/VXPAUSE").status_code, 200);
  set_debug(false);
  auto undebugged = std::async(std::launch::async, [&] { return r->Execute(); });
  ASSERT_EQ(undebugged.wait_for(20s), std::future_status::ready);
  EXPECT_EQ(undebugged.get(), Variant(3));
  // The undebugged run went through free_listener, which gave the port back.
  EXPECT_TRUE(TvxNet::PortIsFree(port));
}

TEST_F(ScripterDebugTest, ListenerAnswersAndPeers) {
  FakeDebugServer server;
  auto r = runner(server);
  auto run = std::async(std::launch::async, [&] { return r->Execute(); });
  server.wait_for_state("0");

  // Another id: no action.
  vx::HttpClient client({});
  vx::HttpClientRequest request;
  request.url = "http://127.0.0.1:" + std::to_string(r->ServerPort()) + "/VXEXECUTE?SessionId=0123";
  // A wrong id gets 200 like a right one, since run_command simply returns. Only the engine, still
  // paused after a short wait, shows that the command had no effect.
  EXPECT_EQ(client.perform(request).status_code, 200);
  std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(r->Scripter()->Paused());
  EXPECT_EQ(run.wait_for(0ms), std::future_status::timeout);

  const vx::HttpClientResult nope = command(*r, "/nope");
  EXPECT_EQ(nope.status_code, 500);
  // The path comes back in upper case because it is folded before run_command sees it.
  EXPECT_EQ(nope.body, "invalid function (/NOPE)");
  bool plain = false;
  for (const std::string& h : nope.raw_headers) plain = plain || h.find("text/plain") != std::string::npos;
  EXPECT_TRUE(plain);

  // More parameters than the server's cap (10,000): refused before they
  // are parsed, nothing done.
  std::string many = "a";
  for (int i = 1; i < 10000; ++i) many += "&a";
  EXPECT_EQ(command(*r, "/VXEXECUTE", many).status_code, 414);
  EXPECT_TRUE(r->Scripter()->Paused());
  EXPECT_EQ(run.wait_for(0ms), std::future_status::timeout);

  // Line that is no number: the toggle got -1, line 3 stays without a
  // breakpoint.
  EXPECT_EQ(command(*r, "/VXTOGGLEBREAKPOINT", "Line=abc").status_code, 200);
  // line_of turns "abc" into -1, and run_command passes a negative line on without its offset.
  // Toggling -1 a second time gives false, which fits a breakpoint that the command had set there.
  EXPECT_FALSE(r->Scripter()->ToggleBreakpoint(u"", -1));
  EXPECT_EQ(command(*r, "/VXEXECUTE").status_code, 200);
  EXPECT_EQ(run.get(), Variant(3));
}

TEST_F(ScripterDebugTest, CommandsOnlyFromTheDebugServerHost) {
  if (vx::resolve_host_addresses("127.0.0.2").empty()) GTEST_SKIP() << "127.0.0.2 not usable";
  FakeDebugServer server("127.0.0.2");
  auto r = runner(server);
  auto run = std::async(std::launch::async, [&] { return r->Execute(); });
  server.wait_for_state("0");
  EXPECT_EQ(command(*r, "/VXEXECUTE").status_code, 403);
  std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(r->Scripter()->Paused());
  vx::HttpClientSettings from_server_host;
  from_server_host.bound_ip = "127.0.0.2";
  vx::HttpClient client(from_server_host);
  vx::HttpClientRequest request;
  request.url = "http://127.0.0.1:" + std::to_string(r->ServerPort()) + "/VXEXECUTE?SessionId=" + r->SessionId().str();
  EXPECT_EQ(client.perform(request).status_code, 200);
  EXPECT_EQ(run.get(), Variant(3));
}

TEST_F(ScripterDebugTest, Ports) {
  FakeDebugServer server;
  {
    // The first port of the range is taken, so the search moves on and registers 4652. The inner
    // block frees both ports before all ten are held below.
    HeldPort held(4651);
    auto r = runner(server);
    auto run = std::async(std::launch::async, [&] { return r->Execute(); });
    EXPECT_EQ(server.wait_for([](const Request& q) { return q.path == "/vxregister"; }).param("port"), "4652");
    server.wait_for_state("0");
    EXPECT_EQ(command(*r, "/VXEXECUTE").status_code, 200);
    EXPECT_EQ(run.get(), Variant(3));
  }
  server.clear();
  std::vector<std::unique_ptr<HeldPort>> all;
  for (int port = 4651; port <= 4660; ++port) all.push_back(std::make_unique<HeldPort>(port));
  auto r = runner(server);
  EXPECT_EQ(r->Execute(), Variant(3));
  // No port is free, so the search falls back to 4651 and registers it. The listener then cannot
  // start, the set-up ends there, and the script runs to its result without a stop.
  EXPECT_EQ(server.requests().front().param("port"), "4651");
  EXPECT_EQ(server.count("/vxsetexecutionstate"), 0u);
}

TEST_F(ScripterDebugTest, FailedSetUpsRunUndebugged) {
  {
    // Unreachable: "Debug" is switched off.
    std::string url;
    {
      FakeDebugServer gone;
      // The server is closed at the end of the block, which leaves an address at which nothing
      // listens any more.
      url = gone.url;
    }
    TvxScripter r(true);
    r.SetApplicationTag("KESP");
    set_debug(true);
    r.SetDebugServerUrl(url);
    r.SetSourceCode(kThreeLines);
    EXPECT_EQ(r.Execute(), Variant(3));
    EXPECT_FALSE(debug_flag());
  }
  FakeDebugServer server;
  {
    server.set_answer([](const Request& q, vx::HttpServerResponse& out) {
      if (q.path == "/vxgetsessioninfos") out.code = 404;
    });
    auto r = runner(server);
    EXPECT_EQ(r->Execute(), Variant(3));
    // The 404 ends the set-up right after the second request: there is no source, no state and no
    // closing request.
    EXPECT_EQ(server.paths(), (std::vector<std::string>{"/vxregister", "/vxgetsessioninfos"}));
  }
  server.set_answer(nullptr);
  server.clear();
  {
    // A protected script that the session does not unlock.
    auto r = runner(server);
    // The default session infos hold no passwords, so this one stays locked and the set-up is
    // cancelled with a message to the user.
    r->AddScriptPassword(TIdType("0123456789abcdef0123456789abcdef"));
    EXPECT_EQ(r->Execute(), Variant(3));
    const Request last = server.requests().back();
    EXPECT_EQ(last.path, "/vxfinishdebug");
    EXPECT_EQ(last.param("message"), "One or more protected scripts cannot be unlocked - debugging cancelled!");
    EXPECT_EQ(server.count("/vxsetsourcecode"), 0u);

    // Unlocked: debugged.
    server.infos = session_infos({u"0123456789abcdef0123456789abcdef"}, {});
    // The same runner can try again: the cancelled set-up left Debug on, and the session now names
    // the password.
    auto run = std::async(std::launch::async, [&] { return r->Execute(); });
    server.wait_for_state("0");
    EXPECT_EQ(command(*r, "/VXEXECUTE").status_code, 200);
    EXPECT_EQ(run.get(), Variant(3));
  }
}

// A stored script that is protected: the runner knows its digest from the
// store, not from a caller, on the first debugged run already.
TEST_F(ScripterDebugTest, ProtectedStoredScriptIsNotSentToASessionThatCannotUnlockIt) {
  install();
  vx::test::ScopedTestKeyRing ring;
  const std::string secret = "Result := 6 * 7; // the secret";
  {
    TvxConfigManager writer(false, u"", u"vx_configuration");
    ASSERT_TRUE(writer.SetConfigValue(u"/velmo/Scripts/P", u"Script", Variant(TvxScriptTools::LockScript(secret, "pw"))));
    ASSERT_TRUE(writer.SetConfigValue(u"/velmo/Scripts/P", u"Secured", Variant(true)));
  }
  TvxScriptManager manager;
  std::u16string name = u"P";
  ASSERT_TRUE(manager.LoadScript(name, false, u"", 0)) << u8(manager.Message());
  const int32_t id = manager.GetScriptIntId(name);
  // The digest is the value the session must send back to unlock the script; it is taken from the
  // loaded script, as no AddScriptPassword call is made in this test.
  const std::u16string digest = manager.Scripts[static_cast<size_t>(id)].PWHash.text();
  ASSERT_FALSE(digest.empty());

  FakeDebugServer server;
  auto r = std::make_unique<TvxScripter>(true);
  r->SetApplicationTag("KESP");
  set_debug(true);
  r->SetDebugServerUrl(server.url);
  // The runner keeps a pointer to the manager, which is declared first and so outlives it.
  r->ScriptManager = &manager;
  r->SetScriptId(id);
  auto first = std::async(std::launch::async, [&] { return r->Execute(); });
  // The run is expected to end without a pause. Should it stop after all, the command releases it;
  // otherwise get() would block for good instead of reporting a failure.
  if (first.wait_for(20s) != std::future_status::ready) {
    ADD_FAILURE() << "the first run is debugged";
    command(*r, "/VXEXECUTE");
  }
  EXPECT_EQ(first.get(), Variant(42));
  EXPECT_EQ(server.paths(), (std::vector<std::string>{"/vxregister", "/vxgetsessioninfos", "/vxfinishdebug"}));
  EXPECT_EQ(server.requests().back().param("message"),
            "One or more protected scripts cannot be unlocked - debugging cancelled!");
  // Heartbeats are searched as well, and both body and query, so the plain text cannot have gone
  // out by any recorded request.
  for (const Request& q : server.requests(true)) {
    EXPECT_EQ(q.body.find("secret"), std::string::npos) << q.path;
    EXPECT_EQ(q.query.find("secret"), std::string::npos) << q.path;
  }

  // A session that unlocks the digest gets the text.
  server.clear();
  server.infos = session_infos({digest}, {});
  auto run = std::async(std::launch::async, [&] { return r->Execute(); });
  server.wait_for_state("0");
  EXPECT_EQ(command(*r, "/VXEXECUTE").status_code, 200);
  EXPECT_EQ(run.get(), Variant(42));
  EXPECT_EQ(server.count("/vxsetsourcecode"), 1u);
}

TEST_F(ScripterDebugTest, ErrorsGoOutAsExceptions) {
  FakeDebugServer server;
  struct Case {
    const char16_t* source;
    const char* type;
    const char* line;
  };
  for (const Case& c : {Case{u"A := 1;\nB := (;", "Compiler error", "2"},
                        Case{u"A := 1;\nraise Exception.Create('boom');", "Runtime error", "2"}}) {
    SCOPED_TRACE(c.type);
    server.clear();
    auto r = runner(server, c.source);
    auto run = std::async(std::launch::async, [&] { return r->Execute(); });
    // A compile error comes before any statement runs, so there is no stop to release. The runtime
    // case first pauses on its first line and has to be let go.
    if (std::string(c.type) == "Runtime error") {
      server.wait_for_state("0");
      EXPECT_EQ(command(*r, "/VXEXECUTE").status_code, 200);
    }
    EXPECT_THROW(run.get(), std::exception);
    const Request e = server.wait_for([](const Request& q) { return q.path == "/vxexception"; });
    EXPECT_EQ(e.param("type"), c.type);
    // Error lines count from 1, unlike the lines of the execution state, so the second line is "2"
    // here.
    EXPECT_EQ(e.param("line"), c.line);
    EXPECT_NE(e.param("column"), "<none>");
    // The session is closed even though Execute ended with an exception.
    EXPECT_EQ(server.requests().back().path, "/vxfinishdebug");
  }
}

TEST_F(ScripterDebugTest, Watches) {
  FakeDebugServer server;
  server.infos = session_infos({}, {u"A", u"Boom()"});
  auto r = runner(server);
  int boom_calls = 0;
  // Counts its calls, so the test can prove at the end that evaluating the watch did not run the
  // routine.
  r->Scripter()->DefineRoutine(u"Boom", 0, [&](vx::script::CallContext& ctx) {
    ++boom_calls;
    ctx.ReturnOutputArg(Variant(1));
  });
  auto run = std::async(std::launch::async, [&] { return r->Execute(); });
  server.wait_for_state("0");
  // The step executes the first statement; only then does A have the value 1 that the next wait
  // looks for.
  EXPECT_EQ(command(*r, "/VXSTEPOVERLINE").status_code, 200);
  server.wait_for_state("1");
  const Request w = server.wait_for([](const Request& q) {
    return q.path == "/vxsetwatcher" && q.body.find("Expression=\"A\">1<") != std::string::npos;
  });
  EXPECT_EQ(w.method, "PUT");
  EXPECT_EQ(w.content_type, "text/xml");
  EXPECT_NE(w.body.find("<vxWatcher"), std::string::npos);
  // The refused call is reported as the text of that watch and does not keep the watch on A from
  // being sent.
  EXPECT_NE(w.body.find("calls are not allowed in watch expressions"), std::string::npos);

  // Two requests at once while paused: both are added and go out while the
  // engine still waits.
  auto b = std::async(std::launch::async, [&] { return command(*r, "/VXADDWATCHER", "Expression=B"); });
  EXPECT_EQ(command(*r, "/vxaddwatcher", "Expression=A%2BB").status_code, 200);
  EXPECT_EQ(b.get().status_code, 200);
  // Both expressions must stand in one request, which shows that neither of the two commands
  // pushed the other out of the queue. %2B arrives decoded as a plus sign.
  const Request both = server.wait_for([](const Request& q) {
    return q.path == "/vxsetwatcher" && q.body.find("Expression=\"B\"") != std::string::npos &&
           q.body.find("Expression=\"A+B\"") != std::string::npos;
  });
  EXPECT_TRUE(r->Scripter()->Paused());
  EXPECT_EQ(command(*r, "/VXEXECUTE").status_code, 200);
  EXPECT_EQ(run.get(), Variant(3));
  EXPECT_EQ(boom_calls, 0);

  // The next session starts with its own watches only.
  server.infos = session_infos({}, {});
  server.clear();
  auto next = std::async(std::launch::async, [&] { return r->Execute(); });
  server.wait_for_state("0");
  EXPECT_EQ(command(*r, "/VXEXECUTE").status_code, 200);
  EXPECT_EQ(next.get(), Variant(3));
  EXPECT_TRUE(r->Scripter()->Watches().empty());
}

TEST_F(ScripterDebugTest, HeartbeatOnTheTestClock) {
  FakeDebugServer server;
  auto clock = std::make_shared<StepClock>();
  // Set before the runner and its thread are made, so that their waits come to the test clock from
  // the start.
  vx::ScopedClock scoped(clock);
  auto r = runner(server);
  // A stop request ends the thread within one step, and its end handler runs
  // (the runner's sets the thread count to 0).
  std::atomic<bool> ended{false};
  auto thread = std::make_unique<TvxWorkThread>(*r, [&] { ended = true; });
  thread->Start();
  clock->run_steps(1);
  // Ending the thread waits for it, and it is itself waiting for a permit. The reset therefore
  // runs beside the test, which keeps granting steps.
  auto stopped = std::async(std::launch::async, [&] { thread.reset(); });
  int steps = 0;
  // Each round looks for 50 ms whether the thread has ended before it grants another step; the
  // limit of ten keeps a thread that ignores the request from holding the test.
  while (stopped.wait_for(50ms) != std::future_status::ready && steps < 10) {
    clock->run_steps(1);
    ++steps;
  }
  EXPECT_LE(steps, 2);
  EXPECT_TRUE(ended);

  // A first session starts the runner's thread.
  auto run = std::async(std::launch::async, [&] { return r->Execute(); });
  server.wait_for_state("0");
  EXPECT_EQ(command(*r, "/VXEXECUTE").status_code, 200);
  EXPECT_EQ(run.get(), Variant(3));
  // No permits were granted during the run, so the thread could not get as far as a heartbeat,
  // however long the run took.
  EXPECT_EQ(server.count("/vxheartbeat"), 0u);

  const int round = TvxWorkThread::kStepsPerRound;
  // Thirty rounds of steps bring exactly one heartbeat, so the counts below rise by one each time
  // or not at all.
  clock->run_steps(30 * round);
  EXPECT_EQ(server.count("/vxheartbeat"), 1u);
  const Request beat = server.requests(true).back();
  EXPECT_EQ(beat.param("sessionid"), r->SessionId().str());
  EXPECT_EQ(beat.param("apptag"), "KESP");

  // One answer of 500: no more heartbeats, the session's other requests go on.
  server.set_answer([](const Request& q, vx::HttpServerResponse& out) {
    if (q.path == "/vxheartbeat") out.code = 500;
  });
  clock->run_steps(30 * round);
  // The heartbeat that gets the 500 is itself counted, which makes two; the next thirty rounds add
  // none, although the server answers normally again.
  EXPECT_EQ(server.count("/vxheartbeat"), 2u);
  server.set_answer(nullptr);
  clock->run_steps(30 * round);
  EXPECT_EQ(server.count("/vxheartbeat"), 2u);
  server.clear();
  auto second = std::async(std::launch::async, [&] { return r->Execute(); });
  server.wait_for_state("0");
  EXPECT_EQ(server.count("/vxsetsourcecode"), 1u);
  EXPECT_EQ(command(*r, "/VXEXECUTE").status_code, 200);
  EXPECT_EQ(second.get(), Variant(3));
  // The next session brings them back.
  clock->run_steps(30 * round);
  EXPECT_EQ(server.count("/vxheartbeat"), 1u);

  // The runner's end stops and awaits its thread.
  clock->open();
  const auto start = std::chrono::steady_clock::now();
  r.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

}  // namespace
