// The HTTP interface of a running instance as a client sees it on the wire,
// through the program curl: the status page, public files and their way out
// of the public folder, a job command, the blob and document uploads, an
// unsupported method, the source test for a peer on 127.0.0.2, the refusal
// of a cross-site browser request, and the uploads switched off by a
// refresh. One primary per store backend.
#include <time.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "daemon/testing/daemon_process_test_util.h"
#include "queue/queue_record_fill.h"
#include "queue/vx_queue_tools.h"
#include "testing/process_test_util.h"

namespace vx::test {
namespace {

namespace fs = std::filesystem;

// One answer as `curl -i` prints it: the status line, the header lines
// (names in lower case; a later line of one name replaces an earlier one)
// and the body. Interim answers ("HTTP/1.1 100 Continue") are skipped.
struct CurlAnswer {
  bool ran = false;
  std::string status_line;
  std::map<std::string, std::string> headers;
  std::string body;
  std::string output;  // as printed, for failure messages

  std::string header(const std::string& name) const {
    std::string key = name;
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
    const auto found = headers.find(key);
    return found == headers.end() ? std::string() : found->second;
  }
};

CurlAnswer parse_curl_output(const std::string& output) {
  CurlAnswer answer;
  answer.output = output;
  size_t start = 0;
  for (;;) {
    const size_t end = output.find("\r\n\r\n", start);
    const std::string head = output.substr(start, end == std::string::npos ? std::string::npos : end - start);
    start = end == std::string::npos ? output.size() : end + 4;
    const size_t line_end = head.find("\r\n");
    answer.status_line = head.substr(0, line_end);
    answer.headers.clear();
    for (size_t at = line_end; at != std::string::npos && at < head.size();) {
      const size_t next = head.find("\r\n", at + 2);
      const std::string line = head.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2);
      at = next;
      const size_t colon = line.find(':');
      if (colon == std::string::npos) continue;
      std::string name = line.substr(0, colon);
      std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
      const size_t value = line.find_first_not_of(' ', colon + 1);
      answer.headers[name] = value == std::string::npos ? std::string() : line.substr(value);
    }
    if (answer.status_line.rfind("HTTP/1.1 1", 0) != 0 || start >= output.size()) break;
  }
  answer.body = output.substr(std::min(start, output.size()));
  return answer;
}

// Runs curl with `arguments` before the URL, always printing the status
// line and headers, silent and with a time limit.
CurlAnswer curl(const std::vector<std::string>& arguments, const std::string& url) {
  std::vector<std::string> argv = {"curl", "-i", "-s", "--max-time", "30"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  argv.push_back(url);
  std::string output;
  uint32_t exit_code = 99;
  if (!run_and_capture(argv, 40s, output, exit_code)) return CurlAnswer{};
  CurlAnswer answer = parse_curl_output(output);
  answer.ran = exit_code == 0;
  return answer;
}

// Seconds between now and an HTTP date ("Tue, 22 Dec 2026 10:00:00 GMT");
// empty when the text is no such date.
std::optional<long long> seconds_from_now(const std::string& date) {
  std::tm parts{};
  const char* end = ::strptime(date.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &parts);
  if (end == nullptr || *end != '\0') return std::nullopt;
  return static_cast<long long>(::timegm(&parts)) - static_cast<long long>(std::time(nullptr));
}

const std::u16string kDaemonBasics = u"/velmo/Software/velmo kesp daemon/Basics";

class HttpCurl : public ::testing::TestWithParam<DbEngine> {
 protected:
  void SetUp() override {
    std::string version;
    uint32_t code = 99;
    ASSERT_TRUE(run_and_capture({"curl", "--version"}, 30s, version, code) && code == 0)
        << "the program curl is missing (scripts/install-packages.sh installs it)";
    if (GetParam() == DbEngine::sqlite) {
      root_.install_sqlite();
    } else {
      std::string skip;
      if (!root_.install_postgresql(skip)) GTEST_SKIP() << skip;
    }
    // Served on loopback only, as the first start of an embedded
    // installation writes it; uploads on for the PUT commands.
    root_.set_config_value(u"/velmo/Software/Basics/HTTP", u"Binding1", Variant(u"127.0.0.1"));
    root_.set_config_value(kDaemonBasics, u"UploadEnabled", Variant(true));
    fs::create_directories(root_.root() + "sys/pub");
    ASSERT_TRUE(replace_file(root_.root() + "sys/pub/a.css", "body { margin: 0 }\n", ReplaceOptions{}));
    // What a way out of the public folder would reach.
    ASSERT_TRUE(replace_file(root_.root() + "sys/x", "outside", ReplaceOptions{}));
    port_ = free_tcp_port();
    ASSERT_NE(port_, 0);
  }

  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

  // A document XML with one metadata field, on hold so that nothing
  // processes it, in a file of the test's folder.
  std::string document_file(const std::string& id) {
    TDocumentQueueRecord record;
    InitQueueRecord(record);
    record.Id = id;
    record.State = vxQS_OnHold;
    record.Task = vxQT_Export;
    AddQueueRecordMetaField(record, u"DocNo", u"C-1", 100, true);
    TvxQueueTools tools;
    std::string xml;
    if (!tools.CreateDocumentXML(record, xml, true)) throw std::runtime_error(utf16_to_utf8(tools.Message));
    const std::string file = root_.temp_folder() + "document.xml";
    if (!replace_file(file, xml, ReplaceOptions{})) throw std::runtime_error("cannot write " + file);
    return file;
  }

  DaemonRoot root_;
  uint16_t port_ = 0;
};

using Check = std::function<void(const CurlAnswer&)>;

struct Case {
  const char* name;
  std::vector<std::string> arguments;
  std::string path;
  std::string status_line;
  Check check;
};

TEST_P(HttpCurl, AnswersOnTheWireAndRefusesUntrustedPeers) {
  const std::string document_id = "0123456789ABCDEF0123456789ABCDEF";
  const std::string document = document_file(document_id);
  DaemonProcess process(root_, {"--port=" + std::to_string(port_)});
  ASSERT_TRUE(process.wait_for_line("waiting for some work")) << process.report();

  const std::vector<std::string> put_text = {"-X", "PUT", "-H", "Content-Type: text/plain", "--data-binary"};
  const auto with = [](std::vector<std::string> head, const std::vector<std::string>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  const Check html_page = [](const CurlAnswer& a) {
    EXPECT_EQ(a.header("Content-Type").rfind("text/html", 0), 0u) << a.output;
    EXPECT_FALSE(a.body.empty()) << a.output;
  };
  const std::vector<Case> cases = {
      {"GET /", {}, "/", "HTTP/1.1 200 OK", html_page},
      {"HEAD /", {"-I"}, "/", "HTTP/1.1 200 OK",
       [](const CurlAnswer& a) { EXPECT_TRUE(a.body.empty()) << a.output; }},
      // Served by the handler of GET.
      {"POST /", {"--data-binary", "a=1"}, "/", "HTTP/1.1 200 OK", html_page},
      {"GET /pub/a.css", {}, "/pub/a.css", "HTTP/1.1 200 OK",
       [](const CurlAnswer& a) {
         EXPECT_EQ(a.header("Content-Type").rfind("text/css", 0), 0u) << a.output;
         EXPECT_EQ(a.body, "body { margin: 0 }\n");
         const std::optional<long long> expires = seconds_from_now(a.header("Expires"));
         ASSERT_TRUE(expires.has_value()) << a.output;
         EXPECT_NEAR(static_cast<double>(*expires), 7 * 86400.0, 600.0) << a.output;
       }},
      // Without --path-as-is curl would remove the dot segments itself; the
      // file sys/x exists.
      {"GET /pub/../x", {"--path-as-is"}, "/pub/../x", "HTTP/1.1 404 Not Found", {}},
      {"GET /pub/%2e%2e/x", {"--path-as-is"}, "/pub/%2e%2e/x", "HTTP/1.1 404 Not Found", {}},
      // No job id: nothing to finish.
      {"GET /vxfinishjobid", {}, "/vxfinishjobid", "HTTP/1.1 404 Not Found", {}},
      // With --data-binary alone curl sends a form type, whose body the
      // server would parse into the parameters.
      {"PUT /VXBLOBUPLOAD", with(put_text, {"abc"}), "/VXBLOBUPLOAD?Extension=.txt", "HTTP/1.1 201 Created",
       [](const CurlAnswer& a) {
         EXPECT_EQ(a.body, "done");
         const std::string id = a.header("BlobId");
         EXPECT_TRUE(id.size() == 32 && std::all_of(id.begin(), id.end(), [](unsigned char c) { return std::isxdigit(c); }))
             << a.output;
         EXPECT_EQ(a.header("BlobHash"), "900150983CD24FB0D6963F7D28E17F72") << a.output;
       }},
      {"PUT /VXDOCUPLOAD", with(put_text, {"@" + document}), "/VXDOCUPLOAD", "HTTP/1.1 201 Created",
       [&](const CurlAnswer& a) {
         EXPECT_EQ(a.body, "done");
         EXPECT_EQ(a.header("DocumentId"), document_id) << a.output;
       }},
      {"DELETE /x", {"-X", "DELETE"}, "/x", "HTTP/1.1 500 Internal Server Error",
       [](const CurlAnswer& a) {
         EXPECT_EQ(a.header("Error-Message"), "unsupported http command (DELETE)") << a.output;
       }},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CurlAnswer answer = curl(c.arguments, url(c.path));
    ASSERT_TRUE(answer.ran) << answer.output << process.report();
    EXPECT_EQ(answer.status_line, c.status_line) << answer.output;
    if (c.check) c.check(answer);
  }
  // A peer on another loopback address is no local address of the host.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " from 127.0.0.2");
    const CurlAnswer answer = curl(with({"--interface", "127.0.0.2"}, c.arguments), url(c.path));
    ASSERT_TRUE(answer.ran) << answer.output;
    EXPECT_EQ(answer.status_line, "HTTP/1.1 401 Unauthorized") << answer.output;
  }
  // A page of another site in a local browser may not upload.
  const CurlAnswer cross_site =
      curl(with({"-H", "Sec-Fetch-Site: cross-site"}, with(put_text, {"abc"})), url("/VXBLOBUPLOAD?Extension=.txt"));
  EXPECT_EQ(cross_site.status_line, "HTTP/1.1 403 Forbidden") << cross_site.output;

  // Uploads switched off and the settings reloaded: every method but GET,
  // HEAD and POST is refused.
  root_.set_config_value(kDaemonBasics, u"UploadEnabled", Variant(false));
  const CurlAnswer refresh = curl({}, url("/VXREFRESH"));
  ASSERT_EQ(refresh.status_line, "HTTP/1.1 200 OK") << refresh.output;
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  CurlAnswer deleted = curl({"-X", "DELETE"}, url("/x"));
  while (deleted.status_line != "HTTP/1.1 401 Unauthorized" && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(100ms);
    deleted = curl({"-X", "DELETE"}, url("/x"));
  }
  EXPECT_EQ(deleted.status_line, "HTTP/1.1 401 Unauthorized") << deleted.output << process.report();
  EXPECT_EQ(deleted.header("Error-Message"), "") << deleted.output;
  const CurlAnswer blob = curl(with(put_text, {"abc"}), url("/VXBLOBUPLOAD?Extension=.txt"));
  EXPECT_EQ(blob.status_line, "HTTP/1.1 401 Unauthorized") << blob.output;
  EXPECT_TRUE(process.wait_for_line("upload is disabled on this service", 5s)) << process.report();

  expect_clean_stop(process);
  EXPECT_TRUE(zombie_children().empty());
}

INSTANTIATE_TEST_SUITE_P(Engines, HttpCurl, ::testing::Values(DbEngine::sqlite, DbEngine::postgresql), engine_name);

}  // namespace
}  // namespace vx::test
