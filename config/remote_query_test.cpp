/*
 * Runs the remote query client against a fake main server and a clock that only the tests move. A
 * script tells the server which statuses, results and messages to answer with, and the tests then
 * count and inspect the requests it recorded. They cover session renewal, statement rewriting,
 * typed results and the record pointer, the two-attempt rule of Open, and the XML of inserts and
 * updates. Both HTTP layers are used, because they report a failed status differently.
 */
#include "config/vx_remote_query.h"

#include <gtest/gtest.h>

#include "config/fake_main_server_test_util.h"
#include "config/http_answers_test_util.h"
#include "platform/datetime/clock.h"
#include "platform/rtl/exception.h"
#include "runtime/key_ring_test_util.h"
#include "testing/utf16_test_util.h"

namespace {

using vx::test::FakeMainServer;
using vx::test::message_of;
using vx::test::u8;

// Four columns (string, integer, date-time, blob) and seven rows.
std::string result_xml() {
  // The row number appears in both Name and Id, so a test can tell from a value which row it came
  // from. The line feed in Name is there for the CR LF conversion.
  std::string rows;
  for (int i = 0; i < 7; ++i)
    rows += "<row><v>line1\nline2 " + std::to_string(i) + "</v><v>" + std::to_string(i) +
            "</v><v>000B4645h02932E00h</v><v>QUJD</v></row>";
  return "<?xml version=\"1.0\"?><result><Fields><f Size=\"40\" Type=\"1\" Key=\"true\">Name</f>"
         "<f Size=\"4\" Type=\"3\" Key=\"false\">Id</f><f Size=\"8\" Type=\"11\" Key=\"false\">Stamp</f>"
         "<f Size=\"0\" Type=\"15\" Key=\"false\">Data</f></Fields><Rows>" +
         rows + "</Rows></result>";
}

// Members are destroyed in reverse order: the query goes first, while the server, the clock and
// the key ring it may still need are alive.
class RemoteQuery : public ::testing::Test {
 protected:
  // Encoding keeps its default, which CreateSession accepts over plain http. Each test starts
  // without a session, so its first Open logs in.
  void SetUp() override {
    query_.SetRootUrl(server_.root_url());
    query_.User = u"user";
    query_.Password = u"secret";
    query_.Connection = u"main";
    query_.MaxRows = 100;
    FakeMainServer::QueryScript script;
    script.result_xml = result_xml();
    server_.set_script(script);
  }

  vx::test::ScopedTestKeyRing ring_;
  // Time stands still between calls, so session ages are exact to the millisecond.
  std::shared_ptr<vx::FixedClock> clock_ = std::make_shared<vx::FixedClock>(1700000000000, 5000000);
  vx::ScopedClock scoped_clock_{clock_};
  FakeMainServer server_;
  TvxRemoteQuery query_;
};

// The lifetime in use is 1350 seconds, three quarters of 1800. The two advances sit on either side
// of that limit.
TEST_F(RemoteQuery, SessionLivesThreeQuartersOfTheServerTimeout) {
  query_.CommandText = u"select 1";
  query_.Open();
  ASSERT_EQ(server_.calls("vxcreatesession").size(), 1u);
  const auto login = server_.calls("vxcreatesession")[0];
  EXPECT_EQ(u8(login.param(u"user")), "user");
  EXPECT_EQ(u8(login.param(u"password")), "secret");
  EXPECT_EQ(login.param(u"secutoken").size(), 32u);
  EXPECT_TRUE(query_.Connected);
  EXPECT_EQ(query_.SessionId, "S1");

  // Exactly 1350 seconds is not more than the lifetime, so the session is kept, and this Open
  // starts the count again.
  clock_->advance_msecs(1350 * 1000);
  query_.Open();
  EXPECT_EQ(server_.calls("vxcreatesession").size(), 1u);
  // Counted from the second Open, not from the login: 1351 seconds is over the limit and brings a
  // second login.
  clock_->advance_msecs(1351 * 1000);
  query_.Open();
  EXPECT_EQ(server_.calls("vxcreatesession").size(), 2u);
  const auto queries = server_.calls("vxremotequery");
  ASSERT_EQ(queries.size(), 3u);
  // The renewal came before the query, so the third request already carries the new session id.
  EXPECT_EQ(u8(queries[2].param(u"sessionid")), "S2");
  EXPECT_EQ(u8(queries[2].param(u"connection")), "main");
  EXPECT_EQ(u8(queries[2].param(u"maxresults")), "100");
  // Every request has a token of its own.
  EXPECT_NE(queries[1].param(u"secutoken"), queries[2].param(u"secutoken"));
}

// The three statements run in one session: quotes converted, quotes kept, and a change.
TEST_F(RemoteQuery, StatementAsSentAndChangeStatementsReadNoResult) {
  query_.CommandText = u"select \"a\" from t";
  query_.Open();
  query_.ConvertDblQMarks = false;
  query_.Open();
  query_.CommandText = u"update t set a = 1";
  query_.Open();
  const auto queries = server_.calls("vxremotequery");
  ASSERT_EQ(queries.size(), 3u);
  EXPECT_EQ(u8(queries[0].param(u"query")), "select 'a' from t");
  EXPECT_EQ(u8(queries[1].param(u"query")), "select \"a\" from t");
  // The server still has seven rows to offer, and the earlier queries had loaded them. Zero shows
  // both that Open cleared the old result and that the answer to a change is not read.
  EXPECT_EQ(query_.RecordCount, 0);
  EXPECT_EQ(query_.FieldCount(), 0);
}

// Follows one record pointer through reads, moves and failed reads; the order of the steps
// matters, as each starts where the last one left the pointer.
TEST_F(RemoteQuery, ResultSetAndRecordPointer) {
  query_.CommandText = u"select *";
  query_.Open();
  ASSERT_EQ(query_.RecordCount, 7);
  ASSERT_EQ(query_.FieldCount(), 4);
  EXPECT_EQ(u8(query_.GetFieldName(1)), "Id");
  // Four columns have the indexes 0 to 3, so 4 is the first one out of range.
  EXPECT_EQ(u8(query_.GetFieldName(4)), "");
  EXPECT_EQ(query_.GetFieldId(u"stamp"), 2);
  EXPECT_EQ(query_.GetFieldId(u"none"), -1);
  EXPECT_TRUE(query_.ResultSet.Fields[0].Key);
  EXPECT_EQ(query_.ResultSet.Fields[0].DataSize, 40);

  // Line feeds of string columns come back as CR LF; blobs decoded.
  EXPECT_EQ(u8(query_.GetFieldValueByName(u"NAME", 0).to_string()), "line1\r\nline2 0");
  // The cell holds "QUJD", the Base64 form of "ABC".
  EXPECT_EQ(query_.GetFieldValueByName(u"Data", 0).to_string(), u"ABC");
  EXPECT_EQ(query_.GetFieldValueByName(u"Stamp", 0).VarType(), varDate);

  query_.Next();
  EXPECT_EQ(u8(query_.GetFieldValueByName(u"Id", -1).to_string()), "1");  // the pointer's row, pointer stays
  EXPECT_EQ(u8(query_.GetFieldValue(Variant(int32_t{1}), -1).to_string()), "1");
  EXPECT_EQ(u8(query_.GetFieldValueByName(u"Id", 5).to_string()), "5");  // moves the pointer to 5
  EXPECT_EQ(u8(query_.GetFieldValue(Variant(int32_t{0}), -1).to_string()), "line1\r\nline2 5");
  // Row 7 is one past the end, and the next line names an unknown column in a valid row. Both
  // reads must give null and leave the pointer at 5.
  EXPECT_TRUE(query_.GetFieldValueByName(u"Id", 7).is_null());
  EXPECT_TRUE(query_.GetFieldValueByName(u"Missing", 1).is_null());
  EXPECT_EQ(u8(query_.GetFieldValue(Variant(u"id"), -1).to_string()), "5");  // the pointer did not move
  query_.Last();
  // Last put the pointer on 6, the final row, and Next must not pass it.
  query_.Next();
  EXPECT_EQ(u8(query_.GetFieldValue(Variant(u"Id"), -1).to_string()), "6");
  query_.First();
  query_.Prior();
  EXPECT_EQ(u8(query_.GetFieldValue(Variant(u"Id"), -1).to_string()), "0");

  // Last on an empty result: -1; Next moves to 0 only when a row exists.
  const TvxRQFields fields = query_.ResultSet.Fields;
  // The fields were copied first because Close empties them along with the rows.
  query_.Close();
  EXPECT_EQ(query_.FieldCount(), 0);
  // RecordCount is 0 here, so the pointer becomes -1.
  query_.Last();
  query_.ResultSet.Fields = fields;
  // A row put in by hand does not change RecordCount, so the read below still gives null.
  query_.ResultSet.Rows = {TvxRQRow{{Variant(u"x"), Variant(int32_t{9})}}};
  EXPECT_TRUE(query_.GetFieldValue(Variant(u"Id"), -1).is_null());
  query_.RecordCount = 1;
  // With RecordCount at 1 the limit is 0, and Next moves from -1 to the only row.
  query_.Next();
  EXPECT_EQ(u8(query_.GetFieldValue(Variant(u"Id"), -1).to_string()), "9");

  query_.SetConnectTimeout(3000);
  // The value set is not kept: the getter still answers 0.
  EXPECT_EQ(query_.ConnectTimeout(), 0);
}

TEST_F(RemoteQuery, PrepareStatementReplacesTheFirstPlaceholderOnly) {
  query_.CommandText = u"select * from t where a = $Name$ or b = $NAME$";
  // Matches $Name$ although the name is given in lower case. The second placeholder is the same
  // name, yet stays for the next call.
  query_.PrepareStatement(u"name", u"7");
  EXPECT_EQ(u8(query_.CommandText), "select * from t where a = 7 or b = $NAME$");
  // Adds the outer quotes and doubles the inner one, so the value remains a single literal.
  query_.PrepareStatementQuoted(u"NaMe", u"O'Brien");
  EXPECT_EQ(u8(query_.CommandText), "select * from t where a = 7 or b = 'O''Brien'");
  query_.PrepareStatement(u"other", u"x");
  EXPECT_EQ(u8(query_.CommandText), "select * from t where a = 7 or b = 'O''Brien'");
}

// CreateSession is called directly, so no session check adds a second login and the request count
// stays predictable.
TEST_F(RemoteQuery, LoginFailuresAndReadableCredentials) {
  FakeMainServer::QueryScript script;
  script.login_status = 500;
  server_.set_script(script);
  // This layer returns the status, so the whole message is the client's own and can be compared
  // exactly.
  query_.ComClass = vxCOM_HTTPWinInet;
  EXPECT_EQ(message_of([&] { query_.CreateSession(); }), "create session exception (http response code 500)");
  EXPECT_EQ(u8(query_.Message), "create session exception (http response code 500)");
  // The Indy layer raises with its own wording, so only the prefix and the status are checked.
  query_.ComClass = vxCOM_HTTPIndy;
  const std::string indy = message_of([&] { query_.CreateSession(); });
  EXPECT_EQ(indy.rfind("create session exception (", 0), 0u) << indy;
  EXPECT_NE(indy.find("500"), std::string::npos) << indy;

  // Plain and Base64 parameters would show the password: refused on http.
  for (TvxEncoding encoding : {vxENC_None, vxENC_Base64}) {
    query_.Encoding = encoding;
    EXPECT_EQ(message_of([&] { query_.CreateSession(); }),
              "create session exception (user and password are not sent readable over http)");
  }
  // Both requests come from the two 500 answers above; the refused encodings raised before
  // anything was sent.
  EXPECT_EQ(server_.calls("vxcreatesession").size(), 2u);
}

TEST_F(RemoteQuery, TwoFailedAnswersGiveAnEmptyResultAndLeaveTheMessage) {
  query_.ComClass = vxCOM_HTTPWinInet;
  FakeMainServer::QueryScript script;
  // One 500 for each of the two attempts; with WinInet neither raises.
  script.query_statuses = {500, 500};
  script.result_xml = result_xml();
  server_.set_script(script);
  query_.CommandText = u"select *";
  query_.Message = u"earlier session error";
  EXPECT_NO_THROW(query_.Open());
  EXPECT_EQ(query_.RecordCount, 0);
  EXPECT_EQ(query_.FieldCount(), 0);
  // Message belongs to session errors. The login succeeded, so the earlier text has to survive the
  // failed query.
  EXPECT_EQ(u8(query_.Message), "earlier session error");
  EXPECT_EQ(server_.calls("vxremotequery").size(), 2u);
  // The scripted statuses are used up, so the same session now gets the rows.
  query_.Open();
  EXPECT_EQ(query_.RecordCount, 7);
  EXPECT_EQ(u8(query_.Message), "earlier session error");

  // An answer that is no result renews the session; the second attempt is
  // the last, whatever it answers.
  script.broken_answers = 1;
  // The broken answer comes first and forces a new login; the attempt after it meets the 500. The
  // 200 stays unused, which shows that no third attempt is made.
  script.query_statuses = {500, 200};
  server_.set_script(script);
  query_.Open();
  EXPECT_EQ(query_.RecordCount, 0);
  // One login from the first Open and one from the renewal.
  EXPECT_EQ(server_.calls("vxcreatesession").size(), 2u);
  // Two requests from the first Open, one from the second and two from this one.
  EXPECT_EQ(server_.calls("vxremotequery").size(), 5u);
  EXPECT_EQ(u8(query_.Message), "earlier session error");

  // With the raising layer a failed first attempt renews the session.
  query_.ComClass = vxCOM_HTTPIndy;
  script.broken_answers = 0;
  // One 500 is enough: it raises, Open logs in again, and the second attempt returns the rows.
  script.query_statuses = {500};
  server_.set_script(script);
  query_.Open();
  EXPECT_EQ(query_.RecordCount, 7);
  EXPECT_EQ(server_.calls("vxcreatesession").size(), 3u);
}

TEST_F(RemoteQuery, InsertAndUpdateSendRecordXml) {
  TvxRQRecords records;
  // Index 10 does not exist in the empty list, so the field lands in a new record 0.
  query_.SetFieldValueByName(records, 10, u"Name", Variant(u"Ann"), ftString, true, true);
  ASSERT_EQ(records.size(), 1u);
  query_.SetFieldValueByName(records, 0, u"Id", Variant(int32_t{7}), ftUnknown, false, true);
  // Finds the existing "Name" field, so it works without Extend, replaces "Ann" and takes over the
  // new spelling.
  query_.SetFieldValueByName(records, 0, u"NAME", Variant(u"Bob"), ftString, true, false);
  ASSERT_EQ(records[0].Fields.size(), 2u);
  EXPECT_EQ(message_of([&] { query_.SetFieldValueByName(records, 0, u"x", Variant(1), ftUnknown, false, false); }),
            "field not found!");
  // Grows the list from one record to two; the fields of record 0 stay, as the checks on "Bob"
  // below rely on.
  query_.InitRecords(records, 2);
  EXPECT_EQ(records.size(), 2u);
  query_.SetFieldValueByName(records, 1, u"Name", Variant(u"Cy"), ftString, false, true);

  query_.Insert(records, "people");
  query_.Update(records, "people");
  const auto puts = server_.calls("vxremotequery");
  ASSERT_EQ(puts.size(), 2u);
  EXPECT_EQ(puts[0].method, "PUT");
  // Base64 of "Bob", "7" and "Cy".
  for (const std::string& body : {puts[0].body, puts[1].body}) {
    // The update body is enciphered on its way, so the text compared here is its decoded form.
    EXPECT_NE(body.find("<Value Name=\"NAME\" DataType=\"1\"><![CDATA[Qm9i]]></Value>"), std::string::npos) << body;
    EXPECT_NE(body.find("<Value Name=\"Id\" DataType=\"0\"><![CDATA[Nw==]]></Value>"), std::string::npos) << body;
    EXPECT_NE(body.find("<![CDATA[Q3k=]]>"), std::string::npos) << body;
  }
  EXPECT_NE(puts[0].body.find("<vxRemoteQuery Connection=\"main\" Table=\"people\" Command=\"Insert\">"),
            std::string::npos)
      << puts[0].body;
  EXPECT_EQ(puts[0].body.find("KeyFields"), std::string::npos);
  // Only the first record marks a key, and its name appears in the last spelling set.
  EXPECT_NE(puts[1].body.find("<KeyFields><Field>NAME</Field></KeyFields>"), std::string::npos) << puts[1].body;

  FakeMainServer::QueryScript script;
  // The transfer itself succeeds with 200; the refusal is in the answer's Result, and its Message
  // ends up in the exception.
  script.put_result = false;
  script.put_message = "duplicate key";
  server_.set_script(script);
  EXPECT_EQ(message_of([&] { query_.Insert(records, "people"); }), "insert exception (duplicate key)!");
  TvxRQRecords evil;
  query_.SetFieldValueByName(evil, 0, u"Name", Variant(u"x'; drop table people; --"), ftString, false, true);
  // The text lacks the "insert exception" prefix because the check raises while the XML is being
  // built, before the transfer.
  EXPECT_EQ(message_of([&] { query_.Insert(evil, "people"); }), "possible SQL injection attack detected!");
}

}  // namespace
