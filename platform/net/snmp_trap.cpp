/*
 * Builds an SNMPv1 trap as nested BER elements and sends it in one UDP datagram. The small
 * encoders return byte strings that tlv() wraps with tag and length, and encode_snmp_trap puts
 * them together from the inside out, because a length can be written only once its content is
 * finished. send_snmp_trap connects first, since the agent address inside the message comes from
 * the connected socket.
 */
#include "platform/net/snmp_trap.h"

#include <errno.h>

#include <stdexcept>

#include "platform/net/udp_socket.h"

namespace vx {
namespace {

// Lengths below 128 take one byte; longer ones take a byte with the top bit set and the count of
// length bytes, then the length, high byte first. 300 gives 82 01 2C.
std::string ber_length(size_t n) {
  if (n < 0x80) return std::string(1, static_cast<char>(n));
  std::string bytes;
  while (n > 0) {
    bytes.insert(bytes.begin(), static_cast<char>(n & 0xFF));
    n >>= 8;
  }
  return std::string(1, static_cast<char>(0x80 | bytes.size())) + bytes;
}

std::string tlv(uint8_t tag, const std::string& content) {
  return std::string(1, static_cast<char>(tag)) + ber_length(content.size()) + content;
}

// Two's complement, fewest bytes.
std::string ber_integer(int64_t value) {
  std::string bytes;
  for (;;) {
    bytes.insert(bytes.begin(), static_cast<char>(value & 0xFF));
    const int64_t rest = value >> 8;
    const bool sign = (bytes.front() & 0x80) != 0;
    // Stops once the remaining bits only repeat the sign of the top byte written. 127 is 7F, but
    // 128 needs 00 80, as 80 alone would read as negative.
    if ((rest == 0 && !sign) || (rest == -1 && sign)) break;
    value = rest;
  }
  return bytes;
}

// Seven bits per byte, high group first, with the top bit set on all but the last byte: 311 gives
// 82 37.
std::string base128(uint64_t value) {
  std::string bytes(1, static_cast<char>(value & 0x7F));
  while ((value >>= 7) > 0) bytes.insert(bytes.begin(), static_cast<char>(0x80 | (value & 0x7F)));
  return bytes;
}

std::string ber_oid(const std::string& dotted) {
  std::vector<uint64_t> arcs;
  size_t pos = 0;
  // The "<=" lets a trailing dot, as in "1.3.", produce an empty last part, which is then
  // rejected.
  while (pos <= dotted.size()) {
    size_t dot = dotted.find('.', pos);
    if (dot == std::string::npos) dot = dotted.size();
    const std::string part = dotted.substr(pos, dot - pos);
    // Nineteen digits always fit in 64 bits, so stoull cannot overflow.
    if (part.empty() || part.size() > 19 || part.find_first_not_of("0123456789") != std::string::npos)
      throw std::invalid_argument("invalid object identifier \"" + dotted + "\"");
    arcs.push_back(std::stoull(part));
    pos = dot + 1;
  }
  if (arcs.size() < 2 || arcs[0] > 2 || (arcs[0] < 2 && arcs[1] > 39))
    throw std::invalid_argument("invalid object identifier \"" + dotted + "\"");
  // The first two arcs share one number, so 1.3 becomes 43 (2B); the limit of 39 under 0 and 1
  // keeps that unambiguous.
  std::string content = base128(arcs[0] * 40 + arcs[1]);
  for (size_t i = 2; i < arcs.size(); ++i) content += base128(arcs[i]);
  return tlv(0x06, content);
}

}  // namespace

std::string encode_snmp_trap(const SnmpTrap& trap) {
  std::string bindings;
  for (const auto& [name, value] : trap.bindings) bindings += tlv(0x30, ber_oid(name) + tlv(0x04, value));
  std::string pdu = ber_oid(trap.enterprise);
  pdu += tlv(0x40, std::string(trap.agent_address.begin(), trap.agent_address.end()));
  pdu += tlv(0x02, ber_integer(trap.generic_trap));
  pdu += tlv(0x02, ber_integer(trap.specific_trap));
  pdu += tlv(0x43, ber_integer(trap.time_stamp));
  pdu += tlv(0x30, bindings);
  std::string message = tlv(0x02, ber_integer(0));
  message += tlv(0x04, trap.community);
  message += tlv(0xA4, pdu);
  return tlv(0x30, message);
}

Status send_snmp_trap(const std::string& host, uint16_t port, SnmpTrap trap) {
  UdpSocket socket;
  if (Status status = socket.connect(host, port, 0); !status) return status;
  // All zeros when the socket has no IPv4 address, for instance when connected over IPv6.
  trap.agent_address = socket.local_ipv4().value_or(std::array<uint8_t, 4> {});
  std::string bytes;
  try {
    bytes = encode_snmp_trap(trap);
  } catch (const std::invalid_argument&) {
    // An invalid OID ends here as an EINVAL status, before anything is sent.
    return Status::Error("encode trap", trap.enterprise, EINVAL);
  }
  return socket.send(bytes);
}

}  // namespace vx
