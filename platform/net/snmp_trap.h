// Our SNMPv1 trap sender (RFC 1157): one Trap-PDU in BER with version 0,
// the community, the enterprise OID, the agent address (the local IPv4
// address of the sending socket), the generic and specific trap numbers,
// the time stamp in hundredths of a second and text variable bindings as
// OCTET STRING (UTF-8). Stateless apart from the socket of one send; safe
// on any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/rtl/status.h"

namespace vx {

struct SnmpTrap {
  std::string community;
  std::string enterprise;  // dotted decimal, "1.3.6.1.4.1.n"
  std::array<uint8_t, 4> agent_address {};
  int32_t generic_trap = 6;
  int32_t specific_trap = 1;
  uint32_t time_stamp = 0;  // hundredths of a second
  // Name (dotted decimal) and UTF-8 text of each variable binding, in order.
  std::vector<std::pair<std::string, std::string>> bindings;
};

// The BER bytes of the trap message; raises std::invalid_argument for an
// OID that is not dotted decimal with at least two arcs.
std::string encode_snmp_trap(const SnmpTrap& trap);

// Sends the trap to host:port from a socket of its own, filling in the
// agent address of that socket.
Status send_snmp_trap(const std::string& host, uint16_t port, SnmpTrap trap);

}  // namespace vx
