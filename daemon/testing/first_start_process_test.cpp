// The program on a fresh install root: the first start makes the embedded
// default and serves on loopback only; a second start makes nothing; the
// readiness datagrams of the service manager; a root on PostgreSQL.
#include <ifaddrs.h>
#include <net/if.h>
#include <poll.h>
#include <stddef.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "daemon/testing/daemon_process_test_util.h"
#include "platform/db/statement.h"
#include "platform/http/loopback_test_util.h"

namespace vx::test {
namespace {

namespace fs = std::filesystem;

// A missing path gives -1, which equals no real mode, so a comparison with 0600 fails instead of
// passing by accident. lstat looks at the entry itself, so a symbolic link is not followed.
int mode_of(const std::string& path) {
  struct stat info {};
  // The mask drops the file type bits: a regular file with st_mode 0100600 gives 0600.
  return ::lstat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

// The IPv4 addresses of the host's interfaces other than loopback.
std::vector<std::string> other_local_addresses() {
  std::vector<std::string> addresses;
  ifaddrs* list = nullptr;
  // On failure the list is empty, and a caller looping over it then checks no address.
  if (::getifaddrs(&list) != 0) return addresses;
  for (ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
    // getifaddrs may list an interface without an address, so the null test has to come before the
    // family is read.
    if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET || (i->ifa_flags & IFF_LOOPBACK)) continue;
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr, text, sizeof text);
    addresses.push_back(text);
  }
  ::freeifaddrs(list);
  return addresses;
}

// Names and modification times of the entries of a folder.
std::map<std::string, fs::file_time_type> entries_of(const std::string& folder) {
  std::map<std::string, fs::file_time_type> entries;
  // Only the folder's direct entries are taken, keyed by bare file name.
  for (const auto& entry : fs::directory_iterator(folder)) entries[entry.path().filename()] = entry.last_write_time();
  return entries;
}

TEST(FirstStartProcess, AFreshRootGetsTheEmbeddedDefaultServingOnLoopbackOnly) {
  DaemonRoot root;  // nothing installed
  const uint16_t port = free_tcp_port();
  const std::string created = "embedded installation created in " + root.root();
  std::map<std::string, fs::file_time_type> configuration;
  {
    DaemonProcess process(root, {"--port=" + std::to_string(port)});
    ASSERT_TRUE(process.wait_for_line("waiting for some work")) << process.report();
    // Reported after the banner, whose last line is the masked token.
    const std::vector<std::string> texts = root.log_texts(0);
    const auto line = std::find(texts.begin(), texts.end(), created);
    ASSERT_NE(line, texts.end()) << process.report();
    // std::prev below needs a line in front of the found one.
    ASSERT_NE(line, texts.begin());
    EXPECT_EQ(std::prev(line)->rfind("instance token is ", 0), 0u) << process.report();

    EXPECT_EQ(mode_of(root.root() + "cfg/vxsyscfg.udl"), 0600);
    EXPECT_EQ(mode_of(root.root() + "data/vxkesp.db"), 0600);
    EXPECT_EQ(mode_of(root.root() + "cfg"), 0700);
    EXPECT_EQ(mode_of(root.root() + "data"), 0700);
    Connection connection;
    ConnectionSettings settings;
    settings.file = root.root() + "data/vxkesp.db";
    // The store is opened while the daemon still runs on it.
    connection.open(settings, OpenOptions{});
    ResultSet tables = Statement(connection, connection.dialect().tables_statement).query();
    std::vector<std::u16string> names;
    for (size_t row = 0; row < tables.row_count(); ++row) names.push_back(tables.text(row, "TABLE_NAME"));
    for (const char16_t* table : {u"vx_configuration", u"vx_log", u"vx_meta", u"vx_queue"})
      EXPECT_NE(std::find(names.begin(), names.end(), table), names.end()) << u8(table);

    // This connection shows that the port is being served, so a refusal on the other addresses
    // comes from the binding and not from a dead server.
    RawConnection loopback("127.0.0.1", port);
    EXPECT_TRUE(loopback.connected());
    for (const std::string& address : other_local_addresses()) {
      RawConnection outside(address, port);
      EXPECT_FALSE(outside.connected()) << "the embedded default answers on " << address;
    }
    // Taken before the stop, so a file written during shutdown would also show up as a difference
    // after the second start.
    configuration = entries_of(root.root() + "cfg");
    expect_clean_stop(process);
  }

  DaemonProcess again(root, {"--port=" + std::to_string(port)});
  ASSERT_TRUE(again.wait_for_line("waiting for some work")) << again.report();
  const std::vector<std::string> texts = root.log_texts(0);
  // The log still holds the line of the first start; a count of 2 would mean that the second start
  // created the installation again.
  EXPECT_EQ(std::count(texts.begin(), texts.end(), created), 1) << again.report();
  // Map equality compares names and times, so an added, removed or merely rewritten file fails
  // here.
  EXPECT_EQ(entries_of(root.root() + "cfg"), configuration);
  expect_clean_stop(again);
}

TEST(FirstStartProcess, AConfigurationFolderWithoutItsLinkFileIsNoFirstStart) {
  DaemonRoot root;
  // Installing first and then deleting both files leaves the cfg folder in place, which is what
  // sets this root apart from a fresh one.
  root.install_sqlite();
  fs::remove(root.root() + "cfg/vxsyscfg.udl");
  fs::remove(root.root() + "data/vxkesp.db");
  DaemonProcess process(root, {"--port=" + std::to_string(free_tcp_port())});
  // Starts at a value other than the expected 0, so a code that was never filled in cannot pass.
  uint32_t code = 99;
  ASSERT_TRUE(process.wait_exit(120s, code)) << process.report();
  // The exit code is 0 although the start fails; only the last log line tells the failure.
  EXPECT_EQ(code, 0u) << process.report();
  const std::vector<std::string> texts = root.log_texts(0);
  ASSERT_FALSE(texts.empty()) << process.report();
  EXPECT_EQ(texts.back(), "initialization failed") << process.report();
  for (const std::string& text : texts)
    EXPECT_EQ(text.rfind("embedded installation created", 0), std::string::npos) << process.report();
  EXPECT_FALSE(fs::exists(root.root() + "cfg/vxsyscfg.udl"));
  EXPECT_FALSE(fs::exists(root.root() + "data/vxkesp.db"));
}

// A datagram socket of an abstract name, as the service manager gives one.
class NotifySocket {
 public:
  // The leading @ stands for the zero byte that opens an abstract socket name. The process id
  // keeps test processes running side by side apart.
  NotifySocket() : name_("@vx-daemon-notify-" + std::to_string(getpid())) {
    fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Byte 0 of sun_path stays zero. The length given to bind counts exactly the name, with the @
    // paying for that zero byte; a longer length would make trailing zeros part of the name.
    std::memcpy(address.sun_path + 1, name_.data() + 1, name_.size() - 1);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address),
           static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name_.size()));
  }
  ~NotifySocket() { ::close(fd_); }
  const std::string& name() const { return name_; }
  // Returns one datagram for each call, so two queued messages never run together. Empty on a
  // timeout or an error.
  std::optional<std::string> next(int timeout_ms) {
    pollfd poll_fd{fd_, POLLIN, 0};
    if (::poll(&poll_fd, 1, timeout_ms) <= 0) return std::nullopt;
    char buffer[256];
    const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
    return got < 0 ? std::nullopt : std::optional<std::string>(std::string(buffer, static_cast<size_t>(got)));
  }

 private:
  std::string name_;
  int fd_ = -1;
};

TEST(FirstStartProcess, ReportsReadyAndStoppingToTheServiceManager) {
  DaemonRoot root;
  root.install_sqlite();
  // Bound before the daemon starts, so its first message finds a receiver, and declared before the
  // process, so it is closed after it.
  NotifySocket notify;
  DaemonProcess process(root, {"--port=" + std::to_string(free_tcp_port())}, 0, {"NOTIFY_SOCKET=" + notify.name()});
  EXPECT_EQ(notify.next(60000), std::optional<std::string>("READY=1")) << process.report();
  EXPECT_TRUE(process.wait_for_line("waiting for some work")) << process.report();
  // The signal is sent by hand so that the stopping message can be read before the exit is
  // awaited.
  ASSERT_TRUE(process.send_signal(SIGTERM));
  EXPECT_EQ(notify.next(60000), std::optional<std::string>("STOPPING=1")) << process.report();
  uint32_t code = 99;
  ASSERT_TRUE(process.wait_exit(120s, code)) << process.report();
  EXPECT_EQ(code, 0u);
}

TEST(FirstStartProcess, ARootOnPostgreSQLStartsAndStops) {
  DaemonRoot root;
  std::string skip;
  if (!root.install_postgresql(skip)) GTEST_SKIP() << skip;
  DaemonProcess process(root, {"--port=" + std::to_string(free_tcp_port())});
  ASSERT_TRUE(process.wait_for_line("waiting for some work")) << process.report();
  // The daemon is already up here, so a start that created the embedded store would have left its
  // file.
  EXPECT_FALSE(fs::exists(root.root() + "data/vxkesp.db")) << "a root with a link file got the embedded default";
  expect_clean_stop(process);
}

}  // namespace
}  // namespace vx::test
