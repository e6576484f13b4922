// Our syslog sender (RFC 3164 over UDP), the syslog client of the log
// pipeline: "<PRI>Mmm dd hh:mm:ss HOST TAG: MSG" with PRI = facility * 8 +
// severity, the local time with English month names and a blank-padded
// day, MSG in UTF-8 with its control characters blanked, the whole datagram
// at most 1024 bytes, cut on a character boundary. One owner at a time.
#pragma once

#include <cstdint>
#include <string>

#include "platform/datetime/date_time.h"
#include "platform/net/udp_socket.h"
#include "platform/rtl/status.h"

namespace vx {

struct SyslogMessage {
  int32_t facility = 16;  // 0 kernel ... 16 local use 0 ... 23 local use 7
  int32_t severity = 6;   // 0 emergency ... 7 debug
  TDateTime local_time = 0;
  std::u16string host;
  std::u16string tag;  // the process name, without a process id
  std::u16string text;
};

// The datagram of one message.
std::string syslog_datagram(const SyslogMessage& message);

class SyslogClient {
 public:
  // The peer that activate connects to; a client made inactive keeps them.
  std::string host = "localhost";
  uint16_t port = 514;
  uint32_t receive_timeout_ms = 2000;

  Status activate() { return connect(host, port, receive_timeout_ms); }
  // Resolves and connects once; the connection is kept for later sends.
  Status connect(const std::string& host, uint16_t port, uint32_t recv_timeout_ms) {
    return socket_.connect(host, port, recv_timeout_ms);
  }
  bool connected() const { return socket_.connected(); }
  Status send(const SyslogMessage& message) { return socket_.send(syslog_datagram(message)); }

 private:
  UdpSocket socket_;
};

}  // namespace vx
