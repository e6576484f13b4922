// Loopback sockets for the HTTP tests (tests only): a raw client connection
// that sends bytes and reads one answer, and a scripted server that answers
// each connection with a function of the test (stalling, trickling). Both
// use bounded time-outs; a scripted server is used by its test thread and
// its own accept thread (the records behind a mutex).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vx::test {

// Milliseconds since start.
inline long long elapsed_ms(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

inline bool write_fully(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    data.remove_prefix(static_cast<size_t>(sent));
  }
  return true;
}

// Reads one HTTP message head and its Content-Length body from fd; what was
// read so far when the peer closes or timeout_ms passes without data.
inline std::string read_message(int fd, int timeout_ms = 5000) {
  std::string data;
  size_t wanted = std::string::npos;
  char buffer[65536];
  for (;;) {
    if (wanted == std::string::npos) {
      const size_t end = data.find("\r\n\r\n");
      if (end != std::string::npos) {
        size_t length = 0;
        std::string lower = data.substr(0, end);
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const size_t at = lower.find("\r\ncontent-length:");
        if (at != std::string::npos) length = std::stoul(lower.substr(at + 17));
        wanted = end + 4 + length;
      }
    }
    if (wanted != std::string::npos && data.size() >= wanted) return data;
    pollfd poll_fd {fd, POLLIN, 0};
    if (::poll(&poll_fd, 1, timeout_ms) <= 0) return data;
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) return data;
    data.append(buffer, static_cast<size_t>(got));
  }
}

// True when the peer closes fd (or resets it) within timeout_ms.
inline bool closed_by_peer(int fd, int timeout_ms) {
  pollfd poll_fd {fd, POLLIN, 0};
  if (::poll(&poll_fd, 1, timeout_ms) <= 0) return false;
  char byte;
  return ::recv(fd, &byte, 1, MSG_PEEK) <= 0;
}

// Answers of a misbehaving service, for a ScriptedServer. flood_answer
// announces `size` bytes and sends them as fast as the client takes them,
// or until it goes; trickle_answer announces `count` bytes and sends one
// every `interval`; chunked_flood_answer below.
inline void flood_answer(int fd, size_t size) {
  write_fully(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(size) + "\r\n\r\n");
  const std::string block(64 * 1024, 'x');
  for (size_t sent = 0; sent < size; sent += block.size())
    if (!write_fully(fd, std::string_view(block).substr(0, std::min(block.size(), size - sent)))) return;
}
// chunked_flood_answer sends `size` bytes in chunks of 64 KiB without
// announcing a length, as fast as the client takes them or until it goes.
inline void chunked_flood_answer(int fd, size_t size) {
  if (!write_fully(fd, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n")) return;
  const std::string chunk = "10000\r\n" + std::string(0x10000, 'x') + "\r\n";
  for (size_t sent = 0; sent < size; sent += 0x10000)
    if (!write_fully(fd, chunk)) return;
  write_fully(fd, "0\r\n\r\n");
}
inline void trickle_answer(int fd, int count, std::chrono::milliseconds interval) {
  write_fully(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(count) + "\r\n\r\n");
  for (int i = 0; i < count; ++i) {
    std::this_thread::sleep_for(interval);
    if (!write_fully(fd, "x")) return;
  }
}

class RawConnection {
 public:
  // `source`: the local IPv4 address to connect from (another loopback
  // address, for a second peer); empty: the system's choice.
  RawConnection(const std::string& ip, uint16_t port, const std::string& source = std::string()) {
    const bool v6 = ip.find(':') != std::string::npos;
    fd_ = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
    if (!source.empty()) {
      sockaddr_in local {};
      local.sin_family = AF_INET;
      ::inet_pton(AF_INET, source.c_str(), &local.sin_addr);
      if (::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) return;
    }
    if (v6) {
      sockaddr_in6 address {};
      address.sin6_family = AF_INET6;
      address.sin6_port = htons(port);
      ::inet_pton(AF_INET6, ip.c_str(), &address.sin6_addr);
      connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    } else {
      sockaddr_in address {};
      address.sin_family = AF_INET;
      address.sin_port = htons(port);
      ::inet_pton(AF_INET, ip.c_str(), &address.sin_addr);
      connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
  }
  ~RawConnection() { ::close(fd_); }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool connected() const { return connected_; }
  bool send(std::string_view data) { return write_fully(fd_, data); }
  std::string read_answer(int timeout_ms = 5000) { return read_message(fd_, timeout_ms); }
  // One request, its answer.
  std::string exchange(std::string_view request) {
    send(request);
    return read_answer();
  }
  bool closed_by_peer(int timeout_ms) { return test::closed_by_peer(fd_, timeout_ms); }
  // Up to `size` bytes of what has come; empty once the peer closed or
  // after timeout_ms without data.
  std::string receive(size_t size, int timeout_ms = 5000) {
    pollfd poll_fd {fd_, POLLIN, 0};
    if (::poll(&poll_fd, 1, timeout_ms) <= 0) return {};
    std::string data(size, '\0');
    const ssize_t got = ::recv(fd_, data.data(), size, 0);
    data.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return data;
  }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

// Listens on 127.0.0.1 (an ephemeral port); each connection is read up to
// the end of its first request, which is recorded, and then given to answer.
class ScriptedServer {
 public:
  using Answer = std::function<void(int fd)>;

  explicit ScriptedServer(Answer answer) : answer_(std::move(answer)) {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listen_fd_, 16);
    socklen_t length = sizeof address;
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { run(); });
  }
  ~ScriptedServer() {
    stop_ = true;
    thread_.join();
    ::close(listen_fd_);
  }
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;

  uint16_t port() const { return port_; }
  std::string url(const std::string& path = "/") const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  std::vector<std::string> requests() {
    std::lock_guard<std::mutex> guard(lock_);
    return requests_;
  }

 private:
  void run() {
    while (!stop_) {
      pollfd poll_fd {listen_fd_, POLLIN, 0};
      if (::poll(&poll_fd, 1, 50) <= 0) continue;
      const int fd = ::accept(listen_fd_, nullptr, nullptr);
      if (fd < 0) continue;
      std::string request = read_message(fd);
      {
        std::lock_guard<std::mutex> guard(lock_);
        requests_.push_back(std::move(request));
      }
      answer_(fd);
      ::close(fd);
    }
  }

  Answer answer_;
  int listen_fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_ {false};
  std::mutex lock_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

// The misbehaving services a caller's limits are tried on: an answer of
// 300 MB, and one of 40 bytes that come one every 500 ms.
struct MisbehavingService {
  const char* name;
  ScriptedServer::Answer answer;
};
inline std::vector<MisbehavingService> misbehaving_services() {
  return {{"300 MB", [](int fd) { flood_answer(fd, size_t {300} << 20); }},
          {"a byte every 500 ms", [](int fd) { trickle_answer(fd, 40, std::chrono::milliseconds(500)); }}};
}

}  // namespace vx::test
