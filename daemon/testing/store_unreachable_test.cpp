// A store that cannot be reached at start-up ends the program after its two
// error lines, without "done" and with exit code 0 (a service manager
// restarts it later); the cause names why it was not reached: a missing
// SQLite file through the load's connection check, a server that refuses
// through the store probe before the load.
#include <gtest/gtest.h>

#include <string>

#include "daemon/testing/daemon_process_test_util.h"
#include "platform/text/text_convert.h"

namespace vx::test {
namespace {

TEST(StoreUnreachable, TheLogEndsWithTheTwoErrorsAndNoDone) {
  struct Case {
    const char* name;
    std::u16string link;
    std::string cause_start;
    std::string reason;  // in the cause
  };
  const Case cases[] = {
      {"SQLite, missing database file", u"Provider=SQLite;Data Source=data/missing.db",
       "config manager is not connected to database (", "unable to open database file"},
      {"PostgreSQL, closed port",
       u"Provider=PostgreSQL;Host=127.0.0.1;Port=" + utf8_to_utf16(std::to_string(free_tcp_port())) +
           u";Database=vxkesp;User ID=vxkesp;SSL Mode=disable",
       "config manager database error (cannot connect to PostgreSQL (", "Connection refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DaemonRoot root;
    root.install(c.link, false);
    DaemonProcess process(root, {"--port=" + std::to_string(free_tcp_port())});
    ASSERT_TRUE(process.started());
    uint32_t code = 99;
    ASSERT_TRUE(process.wait_exit(120s, code)) << process.report();
    EXPECT_EQ(code, 0u) << process.report();
    const std::vector<TvxLogRecord> log = root.log(0);
    ASSERT_GE(log.size(), 2u) << process.report();
    const TvxLogRecord& cause = log[log.size() - 2];
    const TvxLogRecord& last = log.back();
    const std::string cause_text = utf16_to_utf8(cause.Text);
    EXPECT_EQ(cause.LogInfoType, vxLog_Error) << process.report();
    EXPECT_EQ(cause_text.rfind(c.cause_start, 0), 0u) << process.report();
    // Why, not only "(state = -1)".
    EXPECT_NE(cause_text.find(c.reason), std::string::npos) << process.report();
    EXPECT_EQ(cause_text.back(), ')') << cause_text;
    EXPECT_EQ(last.LogInfoType, vxLog_Error) << process.report();
    EXPECT_EQ(utf16_to_utf8(last.Text), "initialization failed") << process.report();
    for (const std::string& text : root.log_texts(0)) EXPECT_NE(text, "done") << process.report();
  }
}

}  // namespace
}  // namespace vx::test
