// The log thread's network outputs against receivers on 127.0.0.1: syslog
// datagrams and SNMP traps, decoded here with a small BER reader of the
// test's own.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "foundation/vx_tools.h"
#include "platform/net/snmp_trap.h"
#include "platform/net/syslog_client.h"
#include "runtime/console_tools_test_util.h"
#include "runtime/key_ring_test_util.h"

namespace {

// A UDP socket bound to 127.0.0.1 on a free port.
class UdpReceiver {
 public:
  // Port 0 lets the system pick a free port, which getsockname() then reads back, so tests running
  // side by side do not collide.
  UdpReceiver() {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Bounds the wait in receive(): a datagram that never comes fails the test after two seconds
    // instead of hanging it.
    timeval tv {2, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  }
  ~UdpReceiver() { ::close(fd_); }
  int32_t port() const { return port_; }
  // The next datagram; empty after two seconds without one.
  std::optional<std::string> receive() {
    // Larger than any UDP payload, so no datagram is cut.
    char buffer[65536];
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    // Only an error or the timeout gives nullopt; a datagram without content would come back as an
    // empty text.
    if (n < 0) return std::nullopt;
    return std::string(buffer, static_cast<size_t>(n));
  }
  // A datagram waiting now, without waiting.
  bool pending() {
    char c;
    // MSG_PEEK leaves the datagram queued for a later receive(), and MSG_DONTWAIT overrides the
    // two-second timeout. One byte is enough, as only the presence counts.
    return ::recv(fd_, &c, 1, MSG_DONTWAIT | MSG_PEEK) >= 0;
  }

 private:
  int fd_ = -1;
  int32_t port_ = 0;
};

// One BER element: tag and content; children for constructed ones.
struct Ber {
  uint8_t tag = 0;
  // Kept for constructed elements too, where it holds the encoded bytes of the children.
  std::string content;
  std::vector<Ber> children;
};

// Reads the elements of `bytes`; constructed tags (bit 0x20) are read into
// children. Fails the test on malformed input.
std::vector<Ber> read_ber(const std::string& bytes) {
  std::vector<Ber> out;
  size_t pos = 0;
  while (pos < bytes.size()) {
    Ber e;
    e.tag = static_cast<uint8_t>(bytes[pos++]);
    size_t len = static_cast<uint8_t>(bytes.at(pos++));
    // Below 0x80 the byte is the length itself. Otherwise its low seven bits count the length
    // bytes that follow, highest first: 82 01 2C means two bytes, 1 * 256 + 44 = 300. at() raises
    // when the input ends within them.
    if (len & 0x80) {
      const size_t n = len & 0x7F;
      len = 0;
      for (size_t i = 0; i < n; ++i) len = (len << 8) | static_cast<uint8_t>(bytes.at(pos++));
    }
    // The expectation records the failure but does not stop; substr() then takes what is left, and
    // `pos` beyond the end finishes the loop.
    EXPECT_LE(pos + len, bytes.size());
    e.content = bytes.substr(pos, len);
    pos += len;
    // 0x30 (sequence) and 0xA4 (trap) have this bit; 0x04, 0x40 and 0x43 do not and stay without
    // children.
    if (e.tag & 0x20) e.children = read_ber(e.content);
    out.push_back(std::move(e));
  }
  return out;
}

int64_t ber_int(const Ber& e) {
  // The value is in two's complement, so a set top bit starts from -1 to extend the sign: FF gives
  // -1, while 18 06 gives 24 * 256 + 6 = 6150.
  int64_t v = (!e.content.empty() && (e.content[0] & 0x80)) ? -1 : 0;
  for (char c : e.content) v = (v << 8) | static_cast<uint8_t>(c);
  return v;
}

std::string ber_oid(const Ber& e) {
  std::string out;
  uint64_t value = 0;
  bool first = true;
  for (char c : e.content) {
    value = (value << 7) | (static_cast<uint8_t>(c) & 0x7F);
    // Each byte carries seven bits of a number, and a set top bit says that more follow.
    // 4294967295 needs 32 bits and so takes five bytes.
    if (static_cast<uint8_t>(c) & 0x80) continue;
    if (first) {
      // The first number packs two parts as 40 * a + b, where b stays below 40 unless a is 2. So
      // 43 reads as 1.3, and anything from 80 on starts with 2.
      out = std::to_string(value < 80 ? value / 40 : 2) + "." + std::to_string(value < 80 ? value % 40 : value - 80);
      first = false;
    } else {
      out += "." + std::to_string(value);
    }
    value = 0;
  }
  return out;
}

class LogOutputsTest : public ConsoleToolsTest {
 protected:
  // The ring is written below base_, so the base fixture is set up first. Seed 3 varies the keys
  // only; the community "test" and the object id ending in 99, which the trap test expects, are
  // the same for each seed.
  void SetUp() override {
    ConsoleToolsTest::SetUp();
    const std::string ring = base_ + "/vxkeyring.json";
    vx::test::write_file(ring, vx::test::test_key_ring_json(3));
    ::chmod(ring.c_str(), 0600);
    // Both steps are needed: the variable names the file, and the reload drops a ring that an
    // earlier test may have left in the process.
    setenv("VX_KEYRING", ring.c_str(), 1);
    vx::reload_key_ring();
  }
  void TearDown() override {
    // Without this, later tests in the same process would go on using this ring.
    unsetenv("VX_KEYRING");
    vx::reload_key_ring();
    ConsoleToolsTest::TearDown();
  }
};

TEST_F(LogOutputsTest, SyslogSendsTheRecordTextWithFacilityAndSeverity) {
  UdpReceiver receiver;
  auto tools = make_tools();
  tools->LogToFile = false;
  tools->SysLogActive = true;
  tools->SysLogServer = u"127.0.0.1";
  tools->SysLogPort = receiver.port();
  tools->ServerTechName = u"vxkespsrv";
  tools->LogLevel = 5;
  tools->SysLogLevel = 5;
  // The escape character would let a log text control a terminal; the expected datagram has a
  // space in its place.
  tools->Log(u"error", u"disk\x1b[31m full", u"10.0.0.1", 0, vxLOT_System);
  tools->Log(u"trace", u"never", u"localhost", 0, vxLOT_System);
  tools->Log(u"note", u"noted", u"localhost", 0, vxLOT_System);
  // Runs the write cycle on the test's own thread, so the receives below come after it.
  tools->LogThread->WriteLogCycle();
  const std::string host = vx::utf16_to_utf8(TvxTools::GetComputerName());
  std::optional<std::string> error = receiver.receive();
  ASSERT_TRUE(error);
  // The number in front is facility * 8 + severity: 16 * 8 + 3 = 131 for an error and 16 * 8 + 5 =
  // 133 for the note. The day is padded with a space to two places.
  EXPECT_EQ(*error, "<131>Mar  5 14:07:09 " + host + " VXKESPSRV: disk [31m full");
  std::optional<std::string> note = receiver.receive();
  ASSERT_TRUE(note);
  EXPECT_EQ(note->substr(0, 5), "<133>");  // the trace line was never sent
  EXPECT_EQ(note->substr(note->size() - 7), ": noted");

  // LogLevel stays at 5, so it is the syslog level alone that holds this note back.
  tools->SysLogLevel = 1;
  tools->Log(u"note", u"filtered", u"localhost", 0, vxLOT_System);
  tools->LogThread->WriteLogCycle();
  EXPECT_FALSE(receiver.pending());
}

TEST(SyslogDatagram, IsCutToOneKibibyteOnACharacterBoundary) {
  vx::SyslogMessage message;
  message.local_time = EncodeDateTime(2024, 12, 24, 9, 5, 3, 0);
  message.host = u"h";
  message.tag = u"T";
  // 1100 characters of two bytes each, 2200 bytes, well over the limit.
  message.text = std::u16string(1100, u'\u00e4');
  const std::string datagram = vx::syslog_datagram(message);
  EXPECT_EQ(datagram.substr(0, 27), "<134>Dec 24 09:05:03 h T: \xc3");
  EXPECT_LE(datagram.size(), 1024u);
  EXPECT_GE(datagram.size(), 1023u);
  // The header "<134>Dec 24 09:05:03 h T: " takes 26 bytes. That leaves 998 for the text, or 499
  // whole characters; an odd remainder would mean one was cut in half.
  EXPECT_EQ((datagram.size() - 26) % 2, 0u);  // whole two-byte characters
}

TEST_F(LogOutputsTest, WarningsSendATrapAndSuccessDoesNot) {
  UdpReceiver receiver;
  auto tools = make_tools();
  tools->LogToFile = false;
  tools->SNMPActive = true;
  tools->SNMPServer = u"127.0.0.1";
  tools->SNMPPort = receiver.port();
  tools->ServerName = u"KESP daemon";
  tools->ServerTechName = u"vxkespsrv";
  // 61.5 seconds show up twice below: as 6150 hundredths in the time stamp field and, rounded, as
  // "62" in the bindings.
  clock_->advance_msecs(61500);
  tools->Log(u"success", u"fine", u"localhost", 0, vxLOT_System);
  tools->Log(u"warning", u"low disk", u"localhost", 0, vxLOT_System);
  tools->LogThread->WriteLogCycle();
  std::optional<std::string> datagram = receiver.receive();
  ASSERT_TRUE(datagram);
  EXPECT_FALSE(receiver.pending());  // one trap: the success line sent none

  const std::vector<Ber> top = read_ber(*datagram);
  ASSERT_EQ(top.size(), 1u);
  // An SNMP version 1 message holds version, community and the trap, in this order; version 1 is
  // encoded as 0.
  ASSERT_EQ(top[0].children.size(), 3u);
  EXPECT_EQ(ber_int(top[0].children[0]), 0);             // version 1
  EXPECT_EQ(top[0].children[1].content, "test");         // community of the ring
  const Ber& pdu = top[0].children[2];
  EXPECT_EQ(pdu.tag, 0xA4);
  ASSERT_EQ(pdu.children.size(), 6u);
  EXPECT_EQ(ber_oid(pdu.children[0]), "1.3.6.1.4.1.99");
  EXPECT_EQ(pdu.children[1].tag, 0x40);
  // The sender's address as four raw bytes. The explicit length keeps the zero bytes, at which a
  // plain literal would end.
  EXPECT_EQ(pdu.children[1].content, std::string("\x7f\x00\x00\x01", 4));
  // Generic trap 6 means enterprise-specific; the number after it then tells which trap of that
  // enterprise it is.
  EXPECT_EQ(ber_int(pdu.children[2]), 6);
  EXPECT_EQ(ber_int(pdu.children[3]), 1);
  EXPECT_EQ(pdu.children[4].tag, 0x43);
  EXPECT_EQ(ber_int(pdu.children[4]), 6150);
  // The order matters: the position of a value is also the last part of its object id, so "KESP
  // daemon" belongs to the id ending in .0.
  const std::vector<std::string> values = {"KESP daemon", "vxkespsrv", "2024-03-05 14:07:09", "62", "warning",
                                           "low disk"};
  ASSERT_EQ(pdu.children[5].children.size(), 6u);
  for (size_t i = 0; i < 6; ++i) {
    const Ber& binding = pdu.children[5].children[i];
    ASSERT_EQ(binding.children.size(), 2u);
    EXPECT_EQ(ber_oid(binding.children[0]), "1.3.6.1.4.1.99." + std::to_string(i));
    // Octet strings throughout, so even the uptime travels as text.
    EXPECT_EQ(binding.children[1].tag, 0x04);
    EXPECT_EQ(binding.children[1].content, values[i]);
  }
}

TEST(UdpSocket, ARefusalFailsOneSendAndTheSocketStaysConnected) {
  int32_t port;
  {
    // Leaving the block closes the receiver, which yields a port that was free a moment ago and
    // has no listener.
    UdpReceiver closed;
    port = closed.port();
  }
  vx::UdpSocket socket;
  ASSERT_TRUE(socket.connect("127.0.0.1", static_cast<uint16_t>(port), 100));
  bool refused = false;
  // A UDP send does not wait for an answer. The refusal comes back as an ICMP message and is
  // reported by a later call on the connected socket, so the first send may well succeed.
  for (int i = 0; i < 5 && !refused; ++i) refused = socket.send("x").code() == ECONNREFUSED;
  EXPECT_TRUE(refused);
  EXPECT_TRUE(socket.connected());
  UdpReceiver open;  // the same socket reaches a receiver later
  ASSERT_TRUE(socket.connect("127.0.0.1", static_cast<uint16_t>(open.port()), 100));
  EXPECT_TRUE(socket.send("y"));
  EXPECT_EQ(open.receive().value_or(""), "y");
}

TEST(SnmpTrap, LongLengthsAndLargeSubIdentifiers) {
  vx::SnmpTrap trap;
  trap.community = "public";
  trap.enterprise = "1.3.6.1.4.1.4294967295";
  trap.bindings = {{"1.3.6.1.4.1.4294967295.5", std::string(300, 'x')}};
  // 300 bytes do not fit the one-byte length form, which ends at 127, and the last part of the
  // enterprise id is the largest 32-bit number.
  const std::vector<Ber> top = read_ber(vx::encode_snmp_trap(trap));
  ASSERT_EQ(top.size(), 1u);
  const Ber& pdu = top[0].children.at(2);
  EXPECT_EQ(ber_oid(pdu.children.at(0)), "1.3.6.1.4.1.4294967295");
  EXPECT_EQ(pdu.children.at(5).children.at(0).children.at(1).content.size(), 300u);
  // A part that is not a number makes the encoder raise instead of producing a trap.
  trap.enterprise = "1.3.x";
  EXPECT_THROW(vx::encode_snmp_trap(trap), std::invalid_argument);
}

}  // namespace
