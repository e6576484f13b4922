/*
 * Plays the service manager's side: NotifyReceiver binds a datagram socket, puts its name into
 * NOTIFY_SOCKET and reads back what arrives. One test sends two states to a path and to an
 * abstract name; the other goes through unusable names and expects false. The variable belongs to
 * the whole process, so only one receiver may be alive at a time.
 */
#include "platform/process/service_notify.h"

#include <poll.h>
#include <stddef.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "testing/basic_test_util.h"

namespace vx {
namespace {

// A datagram socket bound to a path or (name starting with "@") to an
// abstract name, and $NOTIFY_SOCKET naming it for the test's lifetime.
class NotifyReceiver {
 public:
  explicit NotifyReceiver(const std::string& name) {
    fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.data(), name.size());
    if (name[0] == '@') address.sun_path[0] = '\0';
    // A path counts its closing NUL, an abstract name does not: "/ab" adds 4 bytes and "@ab" adds
    // 3. Each byte of an abstract name is significant, so a different length would bind another
    // address than the sender uses.
    const socklen_t size =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size() + (name[0] == '@' ? 0 : 1));
    // The result is stored because a constructor cannot use ASSERT; the test checks bound()
    // instead.
    bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) == 0;
    setenv("NOTIFY_SOCKET", name.c_str(), 1);
  }
  ~NotifyReceiver() {
    unsetenv("NOTIFY_SOCKET");
    ::close(fd_);
  }
  bool bound() const { return bound_; }
  // The next datagram, or nothing within a second.
  std::optional<std::string> next() {
    pollfd poll_fd{fd_, POLLIN, 0};
    // The time limit turns a lost datagram into a failed comparison instead of a hanging test.
    if (::poll(&poll_fd, 1, 1000) <= 0) return std::nullopt;
    char buffer[256];
    const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
    if (got < 0) return std::nullopt;
    return std::string(buffer, static_cast<size_t>(got));
  }

 private:
  int fd_ = -1;
  bool bound_ = false;
};

TEST(NotifyServiceManager, SendsEachStateAsOneDatagramToAPathOrAnAbstractName) {
  test::TempDir temp;
  const std::string names[] = {temp / "notify", "@vx-notify-test-" + std::to_string(getpid())};
  for (const std::string& name : names) {
    NotifyReceiver receiver(name);
    ASSERT_TRUE(receiver.bound()) << name;
    // Both states are sent before either is read; two separate reads then show that the socket
    // kept their order and boundaries.
    EXPECT_TRUE(notify_service_manager("READY=1")) << name;
    EXPECT_TRUE(notify_service_manager("STOPPING=1")) << name;
    EXPECT_EQ(receiver.next(), std::optional<std::string>("READY=1")) << name;
    EXPECT_EQ(receiver.next(), std::optional<std::string>("STOPPING=1")) << name;
  }
}

TEST(NotifyServiceManager, SendsNothingWithoutAUsableSocketName) {
  test::TempDir temp;
  const std::string missing = temp / "nobody-listens";
  // With 201 characters this exceeds the 108 bytes of sun_path on Linux, so it is refused before a
  // socket is made. The missing path is well formed and fails only when sending.
  const std::string too_long = "/" + std::string(200, 'x');
  for (const char* value :
       {static_cast<const char*>(nullptr), "", "relative/name", too_long.c_str(), missing.c_str()}) {
    if (value == nullptr)
      unsetenv("NOTIFY_SOCKET");
    else
      setenv("NOTIFY_SOCKET", value, 1);
    EXPECT_FALSE(notify_service_manager("READY=1")) << (value ? value : "(unset)");
  }
  unsetenv("NOTIFY_SOCKET");
}

}  // namespace
}  // namespace vx
