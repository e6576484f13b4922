// The instance lock and the HTTP port of the running program: a second
// process of one instance ends silently, another instance runs beside it,
// the port parameter moves the HTTP server.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "daemon/testing/daemon_process_test_util.h"
#include "platform/http/loopback_test_util.h"

namespace vx::test {
namespace {

// The status code and reason of the answer to a GET on 127.0.0.1:port
// ("200 OK"); empty when nothing answers.
std::string status_of(uint16_t port) {
  RawConnection connection("127.0.0.1", port);
  if (!connection.connected()) return "";
  const std::string answer = connection.exchange("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  const std::string line = answer.substr(0, answer.find("\r\n"));
  return line.rfind("HTTP/1.1 ", 0) == 0 ? line.substr(9) : line;
}

long count_of(const std::vector<std::string>& texts, const std::string& text) {
  return std::count(texts.begin(), texts.end(), text);
}

TEST(InstanceLock, ASecondProcessOfTheInstanceEndsSilentlyAndAnotherInstanceRunsBeside) {
  DaemonRoot root;
  root.install_sqlite();
  const std::string port = std::to_string(free_tcp_port());
  DaemonProcess first(root, {"--port=" + port});
  ASSERT_TRUE(first.started());
  ASSERT_TRUE(first.wait_for_line("waiting for some work")) << first.report();
  const std::vector<std::string> before = root.log_texts(0);

  DaemonProcess second(root, {"--port=" + std::to_string(free_tcp_port())});
  ASSERT_TRUE(second.started());
  uint32_t code = 99;
  ASSERT_TRUE(second.wait_exit(60s, code)) << second.report();
  EXPECT_EQ(code, 0u) << second.report();
  const std::vector<std::string> after = root.log_texts(0);
  EXPECT_EQ(count_of(after, "welcome to VELMO KESP DAEMON"), 1) << first.report();
  EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin())) << first.report();
  EXPECT_TRUE(first.running());
  EXPECT_EQ(status_of(static_cast<uint16_t>(std::stoi(port))), "200 OK");

  const uint16_t other_port = free_tcp_port();
  DaemonProcess other(root, {"--instanceid=1", "--port=" + std::to_string(other_port)}, 1);
  ASSERT_TRUE(other.wait_for_line("waiting for some work")) << other.report();
  EXPECT_TRUE(other.wait_for_line("instance id is 1", 0s)) << other.report();
  EXPECT_EQ(status_of(other_port), "200 OK");
  EXPECT_TRUE(first.running());
  EXPECT_EQ(status_of(static_cast<uint16_t>(std::stoi(port))), "200 OK");

  expect_clean_stop(other);
  expect_clean_stop(first);
}

// These two use the fixed ports 4500 and 4420 and hold one CTest resource
// lock (daemon/CMakeLists.txt); a port that another program holds (a
// `make run` beside the tests) skips them.
bool port_in_use(uint16_t port) { return RawConnection("127.0.0.1", port).connected(); }

TEST(FixedPorts, ThePortParameterMovesTheServer) {
  if (port_in_use(4500)) GTEST_SKIP() << "port 4500 is in use";
  DaemonRoot root;
  root.install_sqlite();
  DaemonProcess process(root, {"--port=4500"});
  ASSERT_TRUE(process.wait_for_line("waiting for some work")) << process.report();
  EXPECT_EQ(status_of(4500), "200 OK") << process.report();
  expect_clean_stop(process);
}

TEST(FixedPorts, WithoutThePortParameterTheServerListensOn4420) {
  if (port_in_use(4420)) GTEST_SKIP() << "port 4420 is in use";
  DaemonRoot root;
  root.install_sqlite();
  DaemonProcess process(root, {});
  ASSERT_TRUE(process.wait_for_line("waiting for some work")) << process.report();
  EXPECT_EQ(status_of(4420), "200 OK") << process.report();
  expect_clean_stop(process);
}

}  // namespace
}  // namespace vx::test
