// The start-up lines that depend on the host: the banner, the local
// addresses with their retries on a fixed clock, the processor count, the
// queue count and the port parameter.
#include "daemon/daemon_startup.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "daemon/daemon_context.h"
#include "daemon/memory_log_test_util.h"
#include "platform/datetime/clock.h"
#include "platform/text/text_convert.h"
#include "testing/process_settings_test_util.h"

namespace {

class DaemonStartupTest : public ::testing::Test {
 protected:
  DaemonStartupTest() { context_.ConsoleTools = vx::test::make_memory_console_tools(); }

  std::vector<std::string> lines() const { return vx::test::logged_texts(*context_.ConsoleTools); }
  std::vector<std::string> local_addresses() const {
    std::vector<std::string> texts;
    for (const std::u16string& address : context_.LocalAddresses) texts.push_back(vx::utf16_to_utf8(address));
    return texts;
  }

  vx::test::ProcessSettingsSaver saver_;
  std::shared_ptr<vx::FixedClock> clock_ = std::make_shared<vx::FixedClock>(1700000000000, 5000000);
  vx::ScopedClock scoped_clock_{clock_};
  TDaemonContext context_;
};

TEST_F(DaemonStartupTest, FailingLookupIsRetriedEveryFiveSecondsFor301Seconds) {
  std::vector<uint64_t> attempts;
  context_.LocalAddressLookup = [&](TStrings&) {
    attempts.push_back(clock_->boot_msecs());
    return false;
  };
  const uint64_t start = clock_->boot_msecs();
  CollectLocalAddresses(context_);
  // Tries at 0, 5, ..., 300 s; after the wait that follows, 305 s have passed.
  ASSERT_EQ(attempts.size(), 61u);
  for (size_t i = 0; i < attempts.size(); ++i) EXPECT_EQ(attempts[i] - start, i * 5000) << "attempt " << i;
  EXPECT_EQ(clock_->boot_msecs() - start, 305000u);
  EXPECT_EQ(lines(), (std::vector<std::string>{"determining local ip addresses", "unable to determine local ips"}));
  EXPECT_EQ(local_addresses(), (std::vector<std::string>{"127.0.0.1"}));
}

TEST_F(DaemonStartupTest, LocalAddressLines) {
  struct Case {
    const char* name;
    std::vector<std::vector<std::u16string>> answers;  // per attempt; empty = lookup failed
    size_t attempts;
    std::string line;
    std::vector<std::string> addresses;
  } cases[] = {
      {"one address", {{u"10.1.2.3"}}, 1, "local ip is 10.1.2.3", {"10.1.2.3", "127.0.0.1"}},
      {"two addresses",
       {{u"10.1.2.3", u"192.168.0.7"}},
       1,
       "local ips are 10.1.2.3 192.168.0.7",
       {"10.1.2.3", "192.168.0.7", "127.0.0.1"}},
      // "0.0.0.0" first and an empty answer count as failed attempts.
      {"0.0.0.0 first, then none, then one",
       {{u"0.0.0.0", u"10.0.0.1"}, {}, {u"10.0.0.9"}},
       3,
       "local ip is 10.0.0.9",
       {"10.0.0.9", "127.0.0.1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    context_.ConsoleTools->ClearIntLog();
    size_t attempt = 0;
    context_.LocalAddressLookup = [&](TStrings& found) {
      const std::vector<std::u16string>& answer = c.answers[std::min(attempt++, c.answers.size() - 1)];
      for (const std::u16string& address : answer) found.Add(address);
      return true;
    };
    CollectLocalAddresses(context_);
    EXPECT_EQ(attempt, c.attempts);
    EXPECT_EQ(lines(), (std::vector<std::string>{"determining local ip addresses", c.line}));
    EXPECT_EQ(local_addresses(), c.addresses);
  }
}

TEST_F(DaemonStartupTest, ProcessorCountLine) {
  for (int32_t count : {1, 16}) {
    context_.ConsoleTools->ClearIntLog();
    context_.ProcessorCount = [count] { return count; };
    LogProcessorCount(context_);
    EXPECT_EQ(lines(), (std::vector<std::string>{count == 1 ? "running on 1 cpu core" : "running on 16 cpu cores"}));
  }
}

TEST_F(DaemonStartupTest, BannerNamesTheRoleAndMasksTheToken) {
  context_.ConsoleTools->InstanceToken = "0123456789ABCDEF0123456789ABCDEF";
  for (int32_t id : {0, 2}) {
    context_.ConsoleTools->ClearIntLog();
    context_.InstanceId = id;
    LogBanner(context_);
    const std::vector<std::string> logged = lines();
    ASSERT_EQ(logged.size(), 4u);
    EXPECT_EQ(logged[0], "welcome to VELMO KESP DAEMON");
    EXPECT_EQ(logged[1].rfind("version ", 0), 0u) << logged[1];
    EXPECT_EQ(logged[2], id == 0 ? "instance id is 0 (primary instance)" : "instance id is 2");
    EXPECT_EQ(logged[3], "instance token is 0123...");
  }
}

TEST(DaemonStartup, QueueRecordCountLine) {
  EXPECT_EQ(vx::utf16_to_utf8(QueueRecordCountLine(0)), "0 queue records found");
  EXPECT_EQ(vx::utf16_to_utf8(QueueRecordCountLine(1)), "1 queue record found");
  EXPECT_EQ(vx::utf16_to_utf8(QueueRecordCountLine(12)), "12 queue records found");
}

TEST(DaemonStartup, PortParameterIsANumberFrom1To65535) {
  struct Case {
    const char16_t* text;
    bool ok;
    int32_t port;
  } cases[] = {{u"4500", true, 4500}, {u"1", true, 1},       {u"65535", true, 65535}, {u"0", false, 0},
               {u"65536", false, 0},  {u"", false, 0},       {u"-1", false, 0},       {u"45a", false, 0},
               {u" 4500", false, 0},  {u"999999", false, 0}, {u"+80", false, 0}};
  for (const Case& c : cases) {
    int32_t port = 0;
    EXPECT_EQ(ParseDaemonPort(c.text, port), c.ok) << vx::utf16_to_utf8(c.text);
    if (c.ok) {
      EXPECT_EQ(port, c.port) << vx::utf16_to_utf8(c.text);
    }
  }
}

}  // namespace
