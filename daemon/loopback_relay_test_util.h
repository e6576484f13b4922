// A TCP relay on 127.0.0.1 for tests (tests only): it listens on a free port
// and forwards every connection it accepts to a target port on 127.0.0.1,
// byte for byte in both directions, so a test can break a database
// connection under a client. cut() closes the connections it carries and
// goes on listening; stop() closes them and the listener, so that new
// connections are refused. One thread of its own; the methods are safe on
// any thread.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace vx::test {

class LoopbackRelay {
 public:
  explicit LoopbackRelay(uint16_t target_port) : target_port_(target_port) {
    if (::pipe(wake_) != 0) throw std::runtime_error("relay: pipe failed");
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(0);
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0)
      throw std::runtime_error("relay: cannot listen on 127.0.0.1");
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { run(); });
  }
  ~LoopbackRelay() {
    request(kQuit);
    thread_.join();
    close_pairs();
    if (listener_ >= 0) ::close(listener_);
    ::close(wake_[0]);
    ::close(wake_[1]);
  }
  LoopbackRelay(const LoopbackRelay&) = delete;
  LoopbackRelay& operator=(const LoopbackRelay&) = delete;

  uint16_t port() const { return port_; }
  // Closes the connections carried so far; new ones are still relayed.
  void cut() { request(kCut); }
  // Closes the connections and the listener: new connections are refused.
  void stop() { request(kStop); }

 private:
  enum Request : char { kCut = 'c', kStop = 's', kQuit = 'q' };
  struct Pair {
    int client, server;
  };

  static sockaddr_in loopback(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
  }

  // Waits until the relay thread has served the request.
  void request(Request what) {
    std::lock_guard<std::mutex> guard(request_lock_);
    const uint64_t before = served_.load();
    const char byte = what;
    if (::write(wake_[1], &byte, 1) != 1) return;
    while (served_.load() == before && !quit_.load()) std::this_thread::yield();
  }

  void close_pairs() {
    for (const Pair& pair : pairs_) {
      ::close(pair.client);
      ::close(pair.server);
    }
    pairs_.clear();
  }

  void accept_one() {
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return;
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in target = loopback(target_port_);
    if (server < 0 || ::connect(server, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0) {
      ::close(client);
      if (server >= 0) ::close(server);
      return;
    }
    pairs_.push_back({client, server});
  }

  // Forwards what is readable on `from`; false when that side closed.
  static bool forward(int from, int to) {
    char buffer[16384];
    const ssize_t got = ::read(from, buffer, sizeof buffer);
    if (got <= 0) return false;
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::write(to, buffer + done, static_cast<size_t>(got - done));
      if (put <= 0) return false;
      done += put;
    }
    return true;
  }

  void run() {
    while (true) {
      std::vector<pollfd> fds{{wake_[0], POLLIN, 0}};
      if (listener_ >= 0) fds.push_back({listener_, POLLIN, 0});
      const size_t first_pair = fds.size();
      for (const Pair& pair : pairs_) {
        fds.push_back({pair.client, POLLIN, 0});
        fds.push_back({pair.server, POLLIN, 0});
      }
      if (::poll(fds.data(), fds.size(), -1) < 0) continue;
      if (fds[0].revents & POLLIN) {
        char what = 0;
        if (::read(wake_[0], &what, 1) == 1) {
          close_pairs();
          if (what != kCut && listener_ >= 0) {
            ::close(listener_);
            listener_ = -1;
          }
          if (what == kQuit) quit_ = true;
          ++served_;
          if (quit_) return;
          continue;
        }
      }
      if (first_pair > 1 && (fds[1].revents & POLLIN)) accept_one();
      std::vector<Pair> kept;
      for (size_t i = 0; i < (fds.size() - first_pair) / 2; ++i) {
        const pollfd& client = fds[first_pair + 2 * i];
        const pollfd& server = fds[first_pair + 2 * i + 1];
        const Pair pair{client.fd, server.fd};
        bool open = true;
        if (client.revents & (POLLIN | POLLHUP | POLLERR)) open = forward(pair.client, pair.server);
        if (open && (server.revents & (POLLIN | POLLHUP | POLLERR))) open = forward(pair.server, pair.client);
        if (open) {
          kept.push_back(pair);
        } else {
          ::close(pair.client);
          ::close(pair.server);
        }
      }
      // Pairs accepted in this round were not polled yet.
      for (size_t i = (fds.size() - first_pair) / 2; i < pairs_.size(); ++i) kept.push_back(pairs_[i]);
      pairs_ = std::move(kept);
    }
  }

  const uint16_t target_port_;
  uint16_t port_ = 0;
  int listener_ = -1;
  int wake_[2] = {-1, -1};
  std::vector<Pair> pairs_;  // relay thread only (and the destructor after it)
  std::mutex request_lock_;
  std::atomic<uint64_t> served_{0};
  std::atomic<bool> quit_{false};
  std::thread thread_;
};

}  // namespace vx::test
