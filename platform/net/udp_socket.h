// A connected UDP socket: the one sender of datagrams of the log pipeline
// (syslog messages and SNMP traps). The peer is resolved and connected once;
// a later send that reports an ICMP refusal fails that send only. One owner
// at a time; not shared between threads.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/rtl/status.h"
#include "platform/rtl/unique_fd.h"

namespace vx {

class UdpSocket {
 public:
  // Resolves host (a name or an IPv4/IPv6 address) and connects to its first
  // address; recv_timeout_ms 0 for none.
  Status connect(const std::string& host, uint16_t port, uint32_t recv_timeout_ms);
  bool connected() const { return fd_.valid(); }
  // Sends one datagram; ECONNREFUSED when the peer refused an earlier one.
  Status send(std::string_view datagram);
  // The local IPv4 address of the connected socket; empty for IPv6 or when
  // not connected.
  std::optional<std::array<uint8_t, 4>> local_ipv4() const;

 private:
  UniqueFd fd_;
};

}  // namespace vx
