// The store probe: a store that cannot serve is named in the database's
// own words on one line, within a few seconds, and a SQLite file stays byte
// for byte as it was; a store that serves, a lock and (with
// StoreProbe::serving_only) a SQLite file that does not open give nothing.
#include "runtime/store_probe.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <string>

#include "platform/db/connection.h"
#include "platform/db/db_test_support.h"
#include "platform/db/statement.h"
#include "platform/rtl/unique_fd.h"
#include "platform/text/text_convert.h"
#include "runtime/database_schema.h"
#include "testing/file_test_util.h"
#include "testing/free_port_test_util.h"
#include "testing/temp_dir_test_util.h"

namespace vx {
namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

constexpr char kFirstGeneration[] =
    "CREATE TABLE vx_configuration (ID VARCHAR(32), PARENTID VARCHAR(32), KEYNAME VARCHAR(255), DATATYPE VARCHAR(8), "
    "KEYVALUE TEXT)";

struct ProbeCase {
  const char* name;
  const char* script;  // nullptr: a 0-byte file (SQLite) or no tables (PostgreSQL)
  const char* reason;  // "" when the store serves
  bool serving_only_too = true;  // StoreProbe::serving_only names it too
};

std::string probe(const std::u16string& connection_string, StoreProbe mode = StoreProbe::every_failure) {
  return utf16_to_utf8(system_store_failure(connection_string, mode));
}

TEST(StoreProbe, NamesASqliteFileThatCannotServeAndLeavesItAsItWas) {
  const ProbeCase cases[] = {
      {"0-byte file", nullptr, "the database is empty (no such table: vx_configuration)"},
      {"another program's database", "CREATE TABLE other (x INTEGER); INSERT INTO other VALUES (1)",
       "no such table: vx_configuration"},
      {"a table of the name with one column", "CREATE TABLE vx_configuration (x INTEGER)", "no such column: ID"},
      {"without KEYVALUE",
       "CREATE TABLE vx_configuration (ID VARCHAR(32), PARENTID VARCHAR(32), KEYNAME VARCHAR(255), DATATYPE "
       "VARCHAR(8))",
       "no such column: KEYVALUE"},
      {"first generation", kFirstGeneration, ""},
      // Left to the program's own open, which reports it.
      {"not a database", "", "file is not a database", false},
  };
  test::TempDir folder("vx-probe-");
  for (const ProbeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = folder.folder() + c.name + ".db";
    ASSERT_TRUE(test::write_file(file, c.script && !*c.script ? std::string(4096, 'x') : std::string()));
    if (c.script && *c.script) {
      ConnectionSettings settings;
      settings.file = file;
      OpenOptions options;
      options.set_journal_mode = false;
      Connection setup;
      setup.open(settings, options);
      setup.run_script(c.script);
    }
    const std::string before = test::read_file(file);
    const std::u16string link = u"Provider=SQLite;Data Source=" + utf8_to_utf16(file);
    EXPECT_EQ(probe(link), c.reason);
    EXPECT_EQ(probe(link, StoreProbe::serving_only), c.serving_only_too ? c.reason : "");
    EXPECT_TRUE(test::read_file(file) == before) << "the probe changed the file";
  }
  EXPECT_EQ(probe(u"Provider=SQLite;Data Source=" + utf8_to_utf16(folder.folder() + "missing.db")),
            "cannot open database file " + folder.folder() + "missing.db (unable to open database file)");
  EXPECT_EQ(probe(u"Provider=SQLite;Data Source=" + utf8_to_utf16(folder.folder() + "missing.db"),
                  StoreProbe::serving_only),
            "");
}

TEST(StoreProbe, NamesAPostgresDatabaseThatCannotServe) {
  const ProbeCase cases[] = {
      {"no tables", nullptr, "the database is empty (ERROR:  relation \"vx_configuration\" does not exist)"},
      {"without KEYVALUE",
       "CREATE TABLE vx_configuration (ID VARCHAR(32), PARENTID VARCHAR(32), KEYNAME VARCHAR(255), DATATYPE "
       "VARCHAR(8))",
       "ERROR:  column \"keyvalue\" does not exist HINT:  Perhaps you meant to reference the column "
       "\"vx_configuration.keyname\"."},
      {"first generation", kFirstGeneration, ""},
  };
  for (const ProbeCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::TestDatabase db(DbEngine::postgresql);
    if (!db.skip_reason().empty()) GTEST_SKIP() << "PostgreSQL run skipped: " << db.skip_reason();
    ASSERT_TRUE(db.failure().empty()) << db.failure();
    if (c.script) db.run_script(c.script);
    EXPECT_EQ(probe(db.connection_string()), c.reason);
    EXPECT_EQ(probe(db.connection_string(), StoreProbe::serving_only), c.reason);
  }
}

// A server that refuses is named with its reason on one line; one that
// accepts and never answers (a socket that listens and never accepts) is
// given up at the probe's bound, whichever the mode.
TEST(StoreProbe, NamesAServerThatRefusesOrNeverAnswersWithinItsBound) {
  UniqueFd silent(::socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(silent.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(silent.get(), 16), 0);
  ASSERT_EQ(::getsockname(silent.get(), reinterpret_cast<sockaddr*>(&address), &length), 0);
  auto link = [](uint16_t port) {
    return u"Provider=PostgreSQL;Host=127.0.0.1;Port=" + utf8_to_utf16(std::to_string(port)) +
           u";Database=vx;User ID=vx;SSL Mode=disable";
  };
  for (StoreProbe mode : {StoreProbe::every_failure, StoreProbe::serving_only}) {
    const SteadyClock::time_point begin = SteadyClock::now();
    EXPECT_EQ(probe(link(ntohs(address.sin_port)), mode), "cannot connect to PostgreSQL (timeout expired)");
    const auto took = SteadyClock::now() - begin;
    EXPECT_GE(took, std::chrono::seconds(kStoreProbeConnectSecs) - 100ms);
    EXPECT_LT(took, std::chrono::seconds(kStoreProbeConnectSecs) + 20s);

    const std::string refused = probe(link(test::free_tcp_port()), mode);
    EXPECT_EQ(refused.rfind("cannot connect to PostgreSQL (connection to server at \"127.0.0.1\", port ", 0), 0u)
        << refused;
    EXPECT_NE(refused.find("Connection refused Is the server running"), std::string::npos) << refused;
  }
}

}  // namespace
}  // namespace vx
