// Fuzz target: the daemon's HTTP interface. A daemon (DaemonMain, with the
// embedded default installation in a private folder, its worker threads
// idle) runs in this process; each input is sent as the bytes of one
// connection from 127.0.0.1, a trusted peer, so the server's parser and
// every command of TClientManager are reached. Every answer is an HTTP
// answer or none (a request the parser refuses closes the connection), and
// comes in time; a file beside the public folder never shows in an answer;
// nothing is written in the installation outside its data, log and temp
// folders. The shutdown command ends the daemon; the next input starts a
// new one.
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "daemon/daemon_context.h"
#include "daemon/daemon_main.h"
#include "fuzz/fuzz_temp.h"
#include "platform/classes/string_list.h"
#include "platform/text/text_convert.h"

namespace {

namespace fs = std::filesystem;

constexpr char kSecret[] = "vxfuzz secret beside the public folder";
constexpr int kAnswerSeconds = 20;

// A loopback socket to port, or -1.
int connect_loopback(uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
  if (fd >= 0) ::close(fd);
  return -1;
}

uint16_t free_loopback_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

// Every path below root, except the folders the daemon writes to.
std::string installation_listing(const std::string& root) {
  std::string names;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const std::string path = it->path().string().substr(root.size());
    if (path == "data" || path == "log" || path == "sys/temp") {
      it.disable_recursion_pending();
      continue;
    }
    names += path + "\n";
  }
  return names;
}

class FuzzDaemon {
 public:
  FuzzDaemon() : root_(fuzz_temp_folder() + "kesp/") {
    const std::string base = fuzz_temp_folder();
    setenv("VELMOSYS", root_.c_str(), 1);
    setenv("VX_REGISTRY_DIR", (base + "registry/").c_str(), 1);
    setenv("VX_LOCK_DIR", (base + "lock/").c_str(), 1);
    setenv("HOME", (base + "home/").c_str(), 1);
    setenv("XDG_DATA_HOME", (base + "home/data/").c_str(), 1);
    setenv("TMPDIR", (root_ + "sys/temp/").c_str(), 1);
    unsetenv("VX_INSTANCETOKEN");
    fs::create_directories(root_ + "sys/pub");
    fs::create_directories(base + "home");
    std::ofstream(root_ + "sys/pub/page.txt") << "public page";
    std::ofstream(root_ + "sys/secret.txt") << kSecret;
    std::ofstream(base + "secret.txt") << kSecret;
    start();
    listing_ = installation_listing(root_);
  }
  ~FuzzDaemon() { stop(); }

  uint16_t port() {
    if (finished_) {
      stop();
      start();
    }
    return port_;
  }
  const std::string& root() const { return root_; }
  const std::string& listing() const { return listing_; }

  // After an input: a shutdown command ends the run here; the files a
  // request left in the instance's temp folder go.
  void settle() {
    if (context_->StopRequested || finished_) stop();
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(vx::utf16_to_utf8(temp_path_), ec))
      if (entry.is_regular_file(ec)) fs::remove(entry.path(), ec);
  }

 private:
  void start() {
    TDaemonOptions options;
    options.InstanceId = 0;
    options.InstanceToken = "FUZZ0TOKEN0SECRET0FUZZ0TOKEN0XX";
    options.SvcMode = true;
    port_ = free_loopback_port();
    options.Port = vx::utf8_to_utf16(std::to_string(port_));
    context_ = std::make_unique<TDaemonContext>(options);
    context_->TestCycleBodies.Tasks = [] {};
    context_->TestCycleBodies.Process = [] {};
    context_->TestCycleBodies.Queue = [] {};
    context_->TestCycleBodies.HotFolder = [] {};
    context_->LocalAddressLookup = [](TStrings& addresses) {
      addresses.Add(u"127.0.0.1");
      return true;
    };
    finished_ = false;
    thread_ = std::thread([this] {
      DaemonMain(*context_);
      finished_ = true;
    });
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (;;) {
      fuzz_check(!finished_, "the daemon starts");
      fuzz_check(std::chrono::steady_clock::now() < limit, "the daemon serves within two minutes");
      const int fd = connect_loopback(port_);
      if (fd >= 0) {
        ::close(fd);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    temp_path_ = context_->TempPath;
  }

  void stop() {
    if (!thread_.joinable()) return;
    while (!finished_) {
      context_->StopRequested = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    thread_.join();
    context_.reset();
  }

  std::string root_;
  std::string listing_;
  std::unique_ptr<TDaemonContext> context_;
  std::u16string temp_path_;
  std::thread thread_;
  std::atomic<bool> finished_{true};
  uint16_t port_ = 0;
};

// The bytes the server sends on one connection that carried `request`;
// false when it neither answered nor closed in time.
bool exchange(uint16_t port, const std::string& request, std::string& answer) {
  const int fd = connect_loopback(port);
  fuzz_check(fd >= 0, "the daemon accepts a connection");
  timeval timeout{kAnswerSeconds, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  for (size_t sent = 0; sent < request.size();) {
    const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;  // the server closed on a request it refused
    sent += static_cast<size_t>(n);
  }
  ::shutdown(fd, SHUT_WR);
  bool in_time = true;
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n > 0) {
      answer.append(buffer, static_cast<size_t>(n));
      continue;
    }
    in_time = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
    break;
  }
  ::close(fd);
  return in_time;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzDaemon daemon;
  std::string answer;
  const bool in_time = exchange(daemon.port(), std::string(reinterpret_cast<const char*>(data), size), answer);
  fuzz_check(in_time, "every connection is answered or closed in time");
  fuzz_check(answer.empty() || answer.starts_with("HTTP/1."), "the daemon answers in HTTP");
  fuzz_check(answer.find(kSecret) == std::string::npos, "no file beside the public folder is served");
  daemon.settle();
  fuzz_check(installation_listing(daemon.root()) == daemon.listing(),
             "nothing is written outside the data, log and temp folders");
  return 0;
}
