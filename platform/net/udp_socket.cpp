/*
 * Wraps a connected UDP socket. connect() tries the resolved addresses in order and keeps the
 * first that works; send() and local_ipv4() depend on that descriptor and report its absence
 * through their results.
 */
#include "platform/net/udp_socket.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace vx {

Status UdpSocket::connect(const std::string& host, uint16_t port, uint32_t recv_timeout_ms) {
  // Drops the old connection first, so after a failed connect the socket is unconnected rather
  // than tied to the former peer.
  fd_.reset();
  addrinfo hints {};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  // Only EAI_SYSTEM leaves its reason in errno; other resolver errors are reported as an
  // unreachable host.
  if (const int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0 || !found)
    return Status::Error("resolve", host, rc == EAI_SYSTEM ? errno : EHOSTUNREACH);
  Status status = Status::Error("connect", host, EHOSTUNREACH);
  for (addrinfo* a = found; a; a = a->ai_next) {
    UniqueFd fd(::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol));
    if (!fd.valid()) {
      status = Status::FromErrno("socket", host);
      continue;
    }
    // Zero leaves receives without a timeout. 2500 ms splits into 2 s and 500000 microseconds.
    if (recv_timeout_ms > 0) {
      timeval tv {};
      tv.tv_sec = static_cast<time_t>(recv_timeout_ms / 1000);
      tv.tv_usec = static_cast<suseconds_t>((recv_timeout_ms % 1000) * 1000);
      ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    // For UDP this sends nothing; it fixes the peer and the local address. An error, such as no
    // route, moves on to the next address, and the last error is returned if none works.
    if (::connect(fd.get(), a->ai_addr, a->ai_addrlen) != 0) {
      status = Status::FromErrno("connect", host);
      continue;
    }
    fd_ = std::move(fd);
    status = Status::Ok();
    break;
  }
  ::freeaddrinfo(found);
  return status;
}

Status UdpSocket::send(std::string_view datagram) {
  if (!fd_.valid()) return Status::Error("send", "", ENOTCONN);
  ssize_t n;
  // Repeats a send that a signal interrupted before it was done.
  do {
    n = ::send(fd_.get(), datagram.data(), datagram.size(), MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return Status::FromErrno("send", "");
  return Status::Ok();
}

std::optional<std::array<uint8_t, 4>> UdpSocket::local_ipv4() const {
  sockaddr_storage local {};
  socklen_t len = sizeof local;
  if (!fd_.valid() || ::getsockname(fd_.get(), reinterpret_cast<sockaddr*>(&local), &len) != 0 ||
      local.ss_family != AF_INET)
    return std::nullopt;
  std::array<uint8_t, 4> out {};
  std::memcpy(out.data(), &reinterpret_cast<sockaddr_in*>(&local)->sin_addr, 4);
  return out;
}

}  // namespace vx
