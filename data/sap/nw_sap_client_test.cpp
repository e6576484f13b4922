/*
 * Runs the client against a fake RFC library with one defined module, Z_TEST. The fixture defines
 * the module, opens a connection and names the function; tests then describe the module, set
 * request values, call it and compare the fake's log, the response and the counters. The counters
 * show whether connections and function containers are released, also after errors. The case with
 * a missing export runs in a child process, because it needs a different library from the other
 * tests.
 */
#include "data/sap/nw_sap_client.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "data/sap/fake_rfc_test_util.h"
#include "platform/datetime/date_time.h"
#include "testing/basic_test_util.h"

namespace {

using vx::test::FakeRfc;
using vx::test::u8;

using vx::sap::NetWeaverExport;
using vx::test::sap_error_of;

// A null table gives an empty list, so a missing table shows up as a failed comparison and not as
// a crash.
std::vector<std::u16string> column_names(const TvxSapTable* table) {
  std::vector<std::u16string> names;
  for (int32_t i = 0; table && i < table->Columns()->Count(); ++i)
    names.push_back(table->Columns()->At(i)->Name());
  return names;
}

// A module with a parameter of every direction and the common types.
void define_module(FakeRfc& fake) {
  // Each field is a name, a type number and, where needed, a length: PIC:4:3 is a byte field of
  // length 3.
  fake.Control("type S_LINE NAME:0:40,BIRTH:1,PIC:4:3,AT:3");
  fake.Control("type T_LINE ID:8,DAY:1,SMALL:10,CLOCK:3,TEXT:0");
  // After the name comes the direction: 1 import, 2 export, 3 changing, 7 tables. Then follow the
  // type and, for structures and tables, the line type. IV_PRICE's "2:7:2" means type 2, length 7
  // and 2 decimals.
  for (const char* parameter :
       {"IV_COUNT 1 8", "IV_FLAG 1 0", "IV_TRUE 1 0", "IV_AMOUNT 1 7", "IV_RATE 1 7", "IV_TIME 1 3",
        "IS_PERSON 1 17 S_LINE", "ET_ITEMS 2 5 T_LINE", "T_LOG 7 5 T_LINE", "CV_COUNTER 3 8",
        "CS_PERSON 3 17 S_LINE", "EV_BYTE 2 10", "EV_DATE 2 1", "EV_NULLDATE 2 1",
        "EV_EXPORT_ONLY 2 0", "IV_PRICE 1 2:7:2"})
    fake.Control(std::string("param Z_TEST ") + parameter);
}

class SapClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    define_module(fake_);
    client_.OpenConnection();
    client_.SetFunctionName(u"Z_TEST");
  }
  // Does nothing when a test has already closed the connection itself.
  void TearDown() override { client_.CloseConnection(); }

  // Declared before client_, so the fake is set up before the client's constructor needs the
  // library, and it outlives the client.
  FakeRfc fake_;
  TvxNWSapClient client_;
  TvxSapFunctionData request_, response_;
};

TEST_F(SapClientTest, FunctionInfoDescribesRequestAndResponse) {
  // Set before the module is described: GetFunctionInfo must add the description to the existing
  // entry and leave the value 5 in place.
  request_.SetParameter(u"IV_COUNT", Variant(int32_t(5)));  // kept: nothing is cleared
  client_.GetFunctionInfo(request_, response_);

  const auto& in = request_.Parameters()->Entries();
  for (const char16_t* name : {u"IV_COUNT", u"IV_FLAG", u"IV_TIME", u"CV_COUNTER", u"CS_PERSON"})
    EXPECT_TRUE(in.ContainsKey(name)) << u8(name);
  EXPECT_EQ(in.Items(u"IV_COUNT").Description.type, RFCTYPE_INT);
  EXPECT_EQ(request_.Parameter(u"IV_COUNT"), Variant(int32_t(5)));
  EXPECT_EQ(column_names(request_.FindStructure(u"IS_PERSON")),
            (std::vector<std::u16string>{u"NAME", u"BIRTH", u"PIC", u"AT"}));
  EXPECT_EQ(column_names(request_.FindTable(u"T_LOG")).size(), 5u);
  // ET_ITEMS is an export table, so it must exist in the response alone. The Find methods return
  // null for a table or structure that is not there.
  EXPECT_EQ(request_.FindTable(u"ET_ITEMS"), nullptr);

  const auto& out = response_.Parameters()->Entries();
  for (const char16_t* name : {u"EV_BYTE", u"EV_DATE", u"CV_COUNTER"})
    EXPECT_TRUE(out.ContainsKey(name)) << u8(name);
  EXPECT_FALSE(out.ContainsKey(u"IV_COUNT"));
  EXPECT_EQ(column_names(response_.FindTable(u"ET_ITEMS")),
            (std::vector<std::u16string>{u"ID", u"DAY", u"SMALL", u"CLOCK", u"TEXT"}));
  EXPECT_EQ(column_names(response_.FindTable(u"T_LOG")).size(), 5u);
  EXPECT_EQ(response_.FindStructure(u"IS_PERSON"), nullptr);
  // Describing creates one function container, and it has been destroyed by the time
  // GetFunctionInfo returns.
  EXPECT_EQ(fake_.Control("counters"), "loads=1 opens=1 closes=0 creates=1 destroys=1");

  // The descriptions keep the library's lengths (non-Unicode, Unicode) and
  // decimals; a structure parameter is as long as its line.
  struct Size {
    // Comparing the three numbers as one value keeps each expectation on one line.
    unsigned nuc, uc;
    int32_t decimals;
    bool operator==(const Size&) const = default;
  };
  const auto parameter_size = [&](const char16_t* name) {
    const RFC_PARAMETER_DESC& d = in.Items(name).Description;
    return Size{d.nucLength, d.ucLength, d.decimals};
  };
  EXPECT_EQ(parameter_size(u"IV_PRICE"), (Size{7, 7, 2}));
  EXPECT_EQ(parameter_size(u"IV_COUNT"), (Size{4, 4, 0}));
  // The sum of the line's fields NAME, BIRTH, PIC and AT. In Unicode the text fields double, 40 to
  // 80, 8 to 16 and 6 to 12, while the 3 raw bytes stay 3: 57 against 111.
  EXPECT_EQ(parameter_size(u"CS_PERSON"), (Size{40 + 8 + 3 + 6, 80 + 16 + 3 + 12, 0}));
  const RFC_FIELD_DESC& name = request_.FindStructure(u"IS_PERSON")->Columns()->At(0)->FieldDesc();
  const RFC_FIELD_DESC& pic = request_.FindStructure(u"IS_PERSON")->Columns()->At(2)->FieldDesc();
  EXPECT_EQ((Size{name.nucLength, name.ucLength, name.decimals}), (Size{40, 80, 0}));
  EXPECT_EQ((Size{pic.nucLength, pic.ucLength, pic.decimals}), (Size{3, 3, 0}));
  // PIC starts behind NAME and BIRTH: 40 + 8 = 48, or 80 + 16 = 96 in Unicode.
  EXPECT_EQ(pic.nucOffset, 48u);
  EXPECT_EQ(pic.ucOffset, 96u);
}

TEST_F(SapClientTest, CallSendsTheRequestAndReadsTheResponse) {
  client_.GetFunctionInfo(request_, response_);
  // Holds both a date and a time, to show that the field's type picks the part: IV_TIME and AT
  // receive 143005, BIRTH receives 20240506.
  const double time_of_day = EncodeDate(2024, 5, 6) + EncodeTime(14, 30, 5, 0);
  request_.SetParameter(u"IV_COUNT", Variant(int32_t(5)));
  // False becomes an empty text, which is not sent, so IV_FLAG is absent from the log below; true
  // is sent as X.
  request_.SetParameter(u"IV_FLAG", Variant(false));
  request_.SetParameter(u"IV_TRUE", Variant(true));
  request_.SetParameter(u"IV_AMOUNT", Variant(2.0));
  request_.SetParameter(u"IV_RATE", Variant(1.23456));
  request_.SetParameter(u"IV_TIME", Variant::FromDate(time_of_day));
  // Not a parameter of the module; it must neither reach the library nor make the call fail.
  request_.SetParameter(u"UNKNOWN", Variant(int32_t(1)));
  request_.SetParameter(u"CV_COUNTER", Variant(int32_t(41)));
  request_.SetParameter(u"IS_PERSON", u"NAME", Variant(u"Ann"));
  request_.SetParameter(u"IS_PERSON", u"BIRTH", Variant::FromDate(time_of_day));
  // The explicit length 3 covers A, B and the byte 01, logged as 414201.
  request_.SetParameter(u"IS_PERSON", u"PIC", Variant(std::string("AB\x01", 3)));
  request_.SetParameter(u"IS_PERSON", u"AT", Variant::FromDate(time_of_day));
  // Setting row 1 of an empty table also brings row 0 into being. Both are appended, but row 0 has
  // no cells to send, hence the two "append" lines in a row.
  request_.SetParameter(u"T_LOG", u"ID", 1, Variant(int32_t(9)));
  fake_.Control("value EV_BYTE=200");
  fake_.Control("value EV_DATE=20240131");
  fake_.Control("value EV_NULLDATE=00000000");
  fake_.Control("value CV_COUNTER=42");
  fake_.Control("row ET_ITEMS ID=7|DAY=20240131|SMALL=200|CLOCK=143005|TEXT=first  ");
  fake_.Control("row ET_ITEMS ID=8|DAY=00000000|SMALL=1|CLOCK=000000|TEXT=second");

  client_.CallFunction(request_, response_);

  // The log is cut at "invoke", leaving what was sent beforehand. The number at the end of a line
  // is the length passed: "2.00" has 4 units, and 1.23456 is rounded to "1.2346" with 6.
  EXPECT_EQ(fake_.Control("received").substr(0, fake_.Control("received").find("invoke")),
            "set IV_COUNT=5 1\n"
            "set IV_TRUE=X 1\n"
            "set IV_AMOUNT=2.00 4\n"
            "set IV_RATE=1.2346 6\n"
            "set IV_TIME=143005 6\n"
            "set CV_COUNTER=41 2\n"
            "set NAME=Ann 3\n"
            "set BIRTH=20240506 8\n"
            "bytes PIC=414201 3\n"
            "set AT=143005 6\n"
            "append T_LOG\n"
            "append T_LOG\n"
            "set ID=9 1\n");
  // A one-byte integer can reach 200, so it is read into a smallint.
  EXPECT_EQ(response_.Parameter(u"EV_BYTE").VarType(), varSmallint);
  EXPECT_EQ(response_.Parameter(u"EV_BYTE").to_int32(), 200);
  EXPECT_EQ(response_.Parameter(u"EV_DATE"), Variant::FromDate(EncodeDate(2024, 1, 31)));
  // A date of zeros stands for no date and comes back as null.
  EXPECT_TRUE(response_.Parameter(u"EV_NULLDATE").is_null());
  EXPECT_EQ(response_.Parameter(u"CV_COUNTER"), Variant(int32_t(42)));
  // A changing structure is described but its content is not read back, so its value remains
  // empty.
  EXPECT_TRUE(response_.Parameter(u"CS_PERSON").is_empty());

  TvxSapTable* items = response_.FindTable(u"ET_ITEMS");
  ASSERT_EQ(items->RowCount(), 2u);
  EXPECT_EQ(items->Columns()->Items(Variant(u"ID"))->VarType(), varInteger);
  EXPECT_EQ(items->Columns()->Items(Variant(u"SMALL"))->VarType(), varSmallint);
  EXPECT_EQ(items->Cells(u"ID", 1), Variant(int32_t(8)));
  EXPECT_EQ(items->Cells(u"DAY", 0), Variant::FromDate(EncodeDate(2024, 1, 31)));
  EXPECT_TRUE(items->Cells(u"DAY", 1).is_null());
  EXPECT_EQ(items->Cells(u"CLOCK", 0), Variant::FromDate(EncodeTime(14, 30, 5, 0)));
  // The fake's value ends in two blanks, which the conversion removes.
  EXPECT_EQ(items->Cells(u"TEXT", 0), Variant(u"first"));
  // A tables parameter comes back with the lines the request sent.
  ASSERT_EQ(response_.FindTable(u"T_LOG")->RowCount(), 2u);
  EXPECT_EQ(response_.FindTable(u"T_LOG")->Cells(u"ID", 1), Variant(int32_t(9)));
  // Two containers in total: one for the description and one for the call.
  EXPECT_EQ(fake_.Control("counters"), "loads=1 opens=1 closes=0 creates=2 destroys=2");
}

TEST_F(SapClientTest, AFailedCallRaisesTheLibraryErrorAndReleasesItsContainer) {
  client_.GetFunctionInfo(request_, response_);
  // Adds a column to IS_PERSON that the module's structure lacks. The library refuses it while the
  // request is being written, so the module is not invoked.
  request_.SetParameter(u"IS_PERSON", u"BOGUS", Variant(u"x"));
  for (int attempt = 0; attempt < 2; ++attempt)
    EXPECT_EQ(sap_error_of([&] { client_.CallFunction(request_, response_); }),
              "Rfc_Invalid_Parameter - field not found");
  // One container from the description and one from each of the two failed calls, each of them
  // destroyed.
  EXPECT_EQ(fake_.Control("counters"), "loads=1 opens=1 closes=0 creates=3 destroys=3");

  client_.SetFunctionName(u"Z_MISSING");
  EXPECT_EQ(sap_error_of([&] { client_.GetFunctionInfo(request_, response_); }),
            "Rfc_Not_Found - function module not found");
}

// A call on a closed connection reaches the library with a handle that is
// no longer open, which the library refuses.
TEST_F(SapClientTest, CallsOnAClosedConnectionFailWithTheInvalidHandleError) {
  // Described while the connection is open, so that CallFunction has a function description and
  // gets as far as the invoke.
  client_.GetFunctionInfo(request_, response_);
  client_.CloseConnection();
  const std::string invalid = "Rfc_Invalid_Handle - invalid connection handle";
  // The client clears its handle on closing, so the library is given null here. The container is
  // created before the invoke fails, which makes creates=2; GetFunctionInfo fails earlier, at the
  // description, and adds none.
  EXPECT_EQ(sap_error_of([&] { client_.CallFunction(request_, response_); }), invalid);
  EXPECT_EQ(sap_error_of([&] { client_.GetFunctionInfo(request_, response_); }), invalid);
  EXPECT_EQ(fake_.Control("counters"), "loads=1 opens=1 closes=1 creates=2 destroys=2");

  // A handle that was open once stays invalid after its close.
  TvxSAPConnectionParameter logon;
  RFC_ERROR_INFO error{};
  auto open = TvxNetWeaverAPI::Entry<RfcOpenConnection_fn>(NetWeaverExport::RfcOpenConnection);
  auto close = TvxNetWeaverAPI::Entry<RfcCloseConnection_fn>(NetWeaverExport::RfcCloseConnection);
  auto describe = TvxNetWeaverAPI::Entry<RfcGetFunctionDesc_fn>(NetWeaverExport::RfcGetFunctionDesc);
  // Opened directly through the entry points, because the client would forget the handle on close
  // and a stale, non-null one is wanted here.
  RFC_CONNECTION_HANDLE stale = open(logon.GetRfcConnectionParameters(), 12, &error);
  ASSERT_EQ(error.code, Rfc_Ok);
  EXPECT_NE(describe(stale, u"Z_TEST", &error), nullptr);
  EXPECT_EQ(close(stale, &error), Rfc_Ok);
  EXPECT_EQ(describe(stale, u"Z_TEST", &error), nullptr);
  EXPECT_EQ(error.code, Rfc_Invalid_Handle);
  EXPECT_EQ(close(stale, &error), Rfc_Invalid_Handle);
  // The refused second close is not counted: the two closes are the client's and the first one of
  // stale.
  EXPECT_EQ(fake_.Control("counters"), "loads=1 opens=2 closes=2 creates=2 destroys=2");
}

TEST(SapClient, LogonFailureRaisesAndLeavesTheClientUnconnected) {
  FakeRfc fake;
  fake.Control("logon ALICE secret");
  TvxNWSapClient client;
  TvxSAPConnectionParameter logon;
  logon.User = u"ALICE";
  logon.Password = u"wrong";
  client.SetSAPConnectionParameter(logon);
  EXPECT_EQ(sap_error_of([&] { client.OpenConnection(); }),
            "Rfc_Logon_Failure - Name or password is incorrect (repeat logon)");
  // A failed logon must not leave a handle behind; otherwise the CloseConnection below would try
  // to close it.
  EXPECT_FALSE(client.Connected());
  client.CloseConnection();  // nothing to close
  logon.Password = u"secret";
  client.SetSAPConnectionParameter(logon);
  client.OpenConnection();
  EXPECT_TRUE(client.Connected());
  client.CloseConnection();
  EXPECT_FALSE(client.Connected());
  // The refused logon does not count as an open, so one open stands against one close.
  EXPECT_EQ(fake.Control("counters"), "loads=1 opens=1 closes=1 creates=0 destroys=0");
}

// Run in a fresh process: the variant must be the library loaded there.
void describe_without_type() {
  // Has to come before the client is created, as the first library loaded stays for the life of
  // the process.
  FakeRfc fake(VX_FAKE_SAPNWRFC_NODESCRIBE_PATH);
  define_module(fake);
  TvxNWSapClient client;
  client.OpenConnection();
  client.SetFunctionName(u"Z_TEST");
  TvxSapFunctionData request, response;
  // The error rises from the first structure or table whose fields are to be described. The
  // function container exists by then, and the counters below check that it was released on the
  // way out.
  std::string text = sap_error_of([&] { client.GetFunctionInfo(request, response); });
  // The connection still works after the failed description and closes normally.
  client.CloseConnection();
  std::string counters = fake.Control("counters");
  if (text != "netweaver api function RfcDescribeType not available" ||
      counters != "loads=1 opens=1 closes=1 creates=1 destroys=1") {
    // Prints both texts, since the exit code alone would not tell the parent which one differed.
    std::fprintf(stderr, "%s / %s\n", text.c_str(), counters.c_str());
    std::exit(1);
  }
  std::exit(0);
}

TEST(SapClient, WithoutDescribeTypeOnlyTheMetadataWalkFails) {
  // Starts the child as a new run of the test binary, so it does not inherit the library that
  // earlier tests may have loaded.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(describe_without_type(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
