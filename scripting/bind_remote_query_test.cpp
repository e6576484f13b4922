/*
 * Drives TvxRemoteQuery from scripts and checks what comes back. The first two tests need no
 * server: they set properties on a new client and read them again. The others use a fixture whose
 * fake main server answers with a fixed table, and mostly go through run_open, which opens the
 * query before the test's own statements run. Scripts join their findings into one string, so an
 * expected value is read piece by piece in the order the script appends.
 */
#include "scripting/bind_remote_query.h"

#include <gtest/gtest.h>

#include <string>

#include "config/class_factory_environment_test_util.h"
#include "config/fake_main_server_test_util.h"
#include "platform/script/script_error.h"
#include "platform/text/text_convert.h"
#include "runtime/key_ring_test_util.h"
#include "scripting/library_script_test_util.h"

namespace {

using vx::test::FakeMainServer;
using vx::test::run_library_script;
using vx::test::utf8_text;

TEST(RemoteQueryLibrary, PropertiesKeepTheClientsRules) {
  const Variant result = run_library_script(
      "Q := TvxRemoteQuery.Create;"
      "R := Q.Version + '|' + IntToStr(Q.MaxRows) + '|' + IntToStr(Q.ComClass);"
      "Q.ConnectionTimeout := 5000; Q.ReadTimeout := 7;"
      "R := R + '|' + IntToStr(Q.ConnectionTimeout) + IntToStr(Q.ReadTimeout);"
      "Q.ComClass := 2; R := R + '|' + IntToStr(Q.ComClass);"
      "Q.ComClass := 1; R := R + IntToStr(Q.ComClass);"
      "Q.ComClass := -1; R := R + IntToStr(Q.ComClass);"
      "Q.MaxRows := 50; R := R + '|' + IntToStr(Q.MaxRows) + ':' + IntToStr(VarType(Q.MaxRows));"
      "Q.SessionId := 'S9'; Q.AutoCloseSession := False;"
      "R := R + '|' + Q.SessionId + TF(Q.AutoCloseSession);"
      "Q.User := 'u'; Q.Password := 'p'; Q.Connection := 'c'; Q.CommandText := 'select';"
      "Q.RootUrl := 'http://h/';"
      "R := R + '|' + Q.User + Q.Password + Q.Connection + Q.CommandText + Q.RootUrl;"
      "R := R + '|' + IntToStr(Q.RecordCount) + IntToStr(Q.FieldCount) + Q.Message;"
      "Q.Free; Result := R;");
  // In order: the version; MaxRows and ComClass, both 0 at first; the two timeouts, still 0 after
  // writing 5000 and 7; ComClass after 2 (ignored, 0), 1 (taken) and -1 (ignored, 1). MaxRows then
  // reads 50 with variant type 3, an integer although the property is declared as text. The last
  // part is two zero counts and an empty message.
  EXPECT_EQ(utf8_text(result), "3.0.0|0|0|00|011|50:3|S9False|upcselecthttp://h/|00");
}

// Each write must end in a ScriptError, which the empty catch accepts; an exception of another
// type would escape and fail the test.
TEST(RemoteQueryLibrary, ReadOnlyPropertiesRefuseWriting) {
  for (const char* property : {"Version", "Message", "RecordCount", "FieldCount"}) {
    try {
      run_library_script(std::string("Q := TvxRemoteQuery.Create; try Q.") + property + " := 1; finally Q.Free; end;");
      ADD_FAILURE() << property << " was written";
    } catch (const vx::script::ScriptError&) {
    }
  }
}

// Two columns (Name, Id) and three rows against the fake main server.
class RemoteQueryServer : public ::testing::Test {
 protected:
  // Runs before each test on a fresh fixture, so a test may replace the server's script without
  // affecting the others.
  void SetUp() override {
    FakeMainServer::QueryScript script;
    script.result_xml =
        "<?xml version=\"1.0\"?><result><Fields><f Size=\"40\" Type=\"1\" Key=\"true\">Name</f>"
        "<f Size=\"4\" Type=\"3\" Key=\"false\">Id</f></Fields><Rows>"
        "<row><v>a</v><v>10</v></row><row><v>b</v><v>11</v></row><row><v>c</v><v>12</v></row></Rows></result>";
    server_.set_script(script);
  }
  // The script after an opened query Q.
  Variant run_open(const std::string& body) {
    // The body runs inside the try, so the query is freed even when the body raises; it must not
    // free Q itself. MaxRows of 10 is above the three rows served.
    return run_library_script("Q := TvxRemoteQuery.Create; try Q.RootUrl := '" + vx::utf16_to_utf8(server_.root_url()) +
                              "'; Q.User := 'user'; Q.Password := 'secret'; Q.Connection := 'main';"
                              "Q.CommandText := 'select name, id from t'; Q.MaxRows := 10; Q.Open; " +
                              body + " finally Q.Free; end;");
  }

  // Members are built in this order and destroyed in reverse, so the key ring is in place for the
  // server's whole life.
  vx::test::ScopedTestKeyRing ring_;
  FakeMainServer server_;
};

TEST_F(RemoteQueryServer, FieldsAndRowsReachTheScript) {
  // Pieces of the result: 3 records, 2 fields, field 1 is "Id", field 2 is past the end and gives
  // empty text. Names are matched without regard to case (0 and 1), an unknown name gives -1, and
  // record 2 holds 12.
  EXPECT_EQ(utf8_text(run_open("Result := IntToStr(Q.RecordCount) + IntToStr(Q.FieldCount) + Q.GetFieldName(1) + "
                               "'[' + Q.GetFieldName(2) + ']' + IntToStr(Q.GetFieldId('NAME')) + "
                               "IntToStr(Q.GetFieldId('iD')) + IntToStr(Q.GetFieldId('nope')) + "
                               "VarToStr(Q.GetFieldValueByName('Id', 2));")),
            "32Id[]01-112");
  // One request serves the whole script: reading fields and rows works on the result already
  // fetched.
  const auto calls = server_.calls("vxremotequery");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(vx::utf16_to_utf8(calls[0].param(u"connection")), "main");
}

TEST_F(RemoteQueryServer, FieldIsAnIndexOnlyAsAnInteger) {
  // The text '0' matches no column name, so the value is Null, variant type 1, rather than the
  // first column's "a". A real name given as text works, in any case.
  EXPECT_EQ(utf8_text(run_open("Result := Q.GetFieldValue(0, 0) + '|' + VarToStr(Q.GetFieldValue(1, 1)) + '|' + "
                               "IntToStr(VarType(Q.GetFieldValue('0', 0))) + '|' + Q.GetFieldValue('name', 2);")),
            "a|11|1|c");
}

TEST_F(RemoteQueryServer, RecordPointerStopsAtBothEnds) {
  // Next after Last stays on "c" and Prior after First stays on "a", so neither leaves the rows;
  // one Next from there reads "b". Close drops the result, and both counts return to 0.
  EXPECT_EQ(utf8_text(run_open("Q.Last; Q.Next; R := Q.GetFieldValue(0, -1);"
                               "Q.First; Q.Prior; R := R + Q.GetFieldValue(0, -1);"
                               "Q.Next; R := R + Q.GetFieldValueByName('Name', -1);"
                               "Q.Close; Result := R + IntToStr(Q.RecordCount) + IntToStr(Q.FieldCount);")),
            "cab00");
}

// A login answered with status 500 must surface as a script error, not as a quietly missing
// session.
TEST_F(RemoteQueryServer, FailedSessionIsRaisedInTheScript) {
  FakeMainServer::QueryScript script;
  script.login_status = 500;
  server_.set_script(script);
  try {
    run_library_script("Q := TvxRemoteQuery.Create; try Q.RootUrl := '" + vx::utf16_to_utf8(server_.root_url()) +
                       "'; Q.CreateSession; finally Q.Free; end;");
    ADD_FAILURE() << "no error";
  } catch (const vx::script::ScriptError& e) {
    // Searches for a part of the message only, so any detail around it may change.
    EXPECT_NE(vx::utf16_to_utf8(e.ErrorMessage).find("create session exception"), std::string::npos)
        << vx::utf16_to_utf8(e.ErrorMessage);
  }
}

}  // namespace
