/*
 * Drives the SAP classes against a fake RFC library that is set up and questioned through text
 * commands. A test tells the fake which parameters, fields and rows to serve, calls the classes,
 * then reads back "received" or "counters" to check what was sent and how connections were opened
 * and closed. Data has to be set before the call that uses it. The missing-library case stands
 * apart: it uses no fake and runs in a process of its own.
 */
#include "data/sap/sap.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "data/sap/fake_rfc_test_util.h"
#include "platform/datetime/date_time.h"
#include "testing/basic_test_util.h"

namespace {

using vx::test::FakeRfc;
using vx::test::u8;

using vx::test::sap_error_of;

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Run in a fresh process: nothing may have loaded the library before.
void create_without_library() {
  vx::sap::sapnwrfc_library_setting().set("/nonexistent/libsapnwrfc.so");
  // The second attempt shows that a failed load is not remembered: the loader has to run again, so
  // its count equals the attempt number.
  for (int attempt = 1; attempt <= 2; ++attempt) {
    std::string text = sap_error_of([] { TvxSAP::Create(u"100", u"host", u"U", u"P", 0, u"EN"); });
    if (text != "netweaver api init failed" || TvxNetWeaverAPI::LoaderRuns() != attempt) {
      std::fprintf(stderr, "%s after %d runs\n", text.c_str(), TvxNetWeaverAPI::LoaderRuns());
      std::exit(1);
    }
  }
  std::exit(0);
}

TEST(Sap, CreateWithoutTheLibraryRaisesEveryTime) {
  // This style starts the test binary anew for the child, so the loader count begins at zero
  // whatever ran earlier in this process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(create_without_library(), ::testing::ExitedWithCode(0), "");
}

TEST(Sap, ConnectionTestSendsTheLogonPairs) {
  FakeRfc fake;
  fake.Control("logon ALICE secret");
  // The text is a marker: a refused logon has to replace it, and the accepted one further down has
  // to leave the message empty.
  std::u16string message = u"before";
  auto sap = TvxSAP::Create(u"100", u"sap.example", u"ALICE", u"wrong", 0, u"DE");
  EXPECT_FALSE(sap->Connection()->Test(message));
  EXPECT_EQ(u8(message).rfind("Rfc_Logon_Failure - ", 0), 0u) << u8(message);
  // The system number 0 is sent as the text "0", and settings that Create does not take still go
  // out as empty pairs.
  EXPECT_EQ(fake.Control("pairs"),
            "ashost=sap.example\nsysnr=0\nclient=100\nuser=ALICE\npasswd=wrong\nlang=DE\n"
            "group=\nmshost=\ntrace=\ncodepage=\nsaprouter=\nr3name=\n");

  auto ext = TvxSAP::CreateExt(u"R3", u"CL", u"SN", u"AS", u"MS", u"GR", u"RO", u"ALICE", u"secret", u"LA");
  EXPECT_TRUE(ext->Connection()->Test(message));
  EXPECT_EQ(message, u"");
  EXPECT_EQ(fake.Control("pairs"),
            "ashost=AS\nsysnr=SN\nclient=CL\nuser=ALICE\npasswd=secret\nlang=LA\ngroup=GR\n"
            "mshost=MS\ntrace=\ncodepage=\nsaprouter=RO\nr3name=R3\n");
  // Both objects are still alive here, so the one close comes from Test itself and not from a
  // destructor. The library was loaded once for the two of them.
  EXPECT_EQ(fake.Control("counters"), "loads=1 opens=1 closes=1 creates=0 destroys=0");
}

TEST(Sap, FunctionsKeepTheirConnectionAndClearTheResponse) {
  FakeRfc fake;
  fake.Control("param Z_ECHO IV_IN 1 0");
  fake.Control("param Z_ECHO EV_OUT 2 0");
  fake.Control("value EV_OUT=done");
  auto sap = TvxSAP::Create(u"100", u"host", u"U", u"P", 1, u"EN");
  TvxSapFunctionData request, response;
  // A leftover from an earlier use of the response; Execute has to drop it, so it reads as empty
  // afterwards.
  response.SetParameter(u"OLD", Variant(1));
  request.SetParameter(u"IV_IN", Variant(u"hello"));
  EXPECT_TRUE(sap->Functions()->Execute(u"Z_ECHO", &request, &response));
  EXPECT_TRUE(response.Parameter(u"OLD").is_empty());
  EXPECT_EQ(response.Parameter(u"EV_OUT"), Variant(u"done"));
  EXPECT_TRUE(sap->Functions()->Execute(u"Z_ECHO", &request, &response));
  EXPECT_TRUE(contains(fake.Control("received"), "set IV_IN=hello 5\n"));
  // Two calls share one open connection, and each call creates two objects and destroys them
  // again. The close comes only when sap is freed.
  EXPECT_EQ(fake.Control("counters"), "loads=1 opens=1 closes=0 creates=4 destroys=4");
  sap.reset();
  EXPECT_EQ(fake.Control("counters"), "loads=1 opens=1 closes=1 creates=4 destroys=4");
}

class SapReadTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_.Control("readtable RFC_READ_TABLE");
    sap_ = TvxSAP::Create(u"100", u"host", u"U", u"P", 0, u"EN");
  }
  // The 0 is the row limit and means no limit: both source rows come back with it, while a limit
  // of 1 further down gives one.
  bool query(const std::u16string& where, const std::vector<std::u16string>& fields) {
    return sap_->ReadTables()->Query(u"ZTAB", where, fields, result_ptr_, 0, u"RFC_READ_TABLE");
  }

  // Declared before sap_ and therefore destroyed after it, so the connection is closed while the
  // fake still exists.
  FakeRfc fake_;
  std::unique_ptr<TvxSAP> sap_;
  TvxSapTable result_;
  TvxSapTable* result_ptr_ = &result_;
};

TEST_F(SapReadTableTest, FieldsBecomeTypedColumnsAtTheirPositions) {
  // Each field is given as name, RFC type letter and length; the rows below list their values in
  // the same order, split by bars.
  fake_.Control("source ZTAB NUM:I:5,AMOUNT:P:8,DAY:D:8,CLOCK:T:6,NOTE:g:6,NAME:C:10,CODE:N:4,"
                "FLAG:X:1,BYTE:B:3,RATE:F:6");
  fake_.Control("sourcerow 42|12.5|20240131|143005|long|Ann|0007|X|200|0.25");
  fake_.Control("sourcerow x|||||Bob|||1|");
  // Leaves a grid of one foreign column and four rows, so the counts of ten and two below prove
  // that Query replaces old content.
  result_.SetCells(u"STALE", 3, Variant(1));
  ASSERT_TRUE(query(u"", {}));

  const std::string received = fake_.Control("received");
  EXPECT_TRUE(contains(received, "append OPTIONS\n")) << received;
  // An empty condition still appends one OPTIONS row but sets no text in it, and an empty field
  // list appends no FIELDS row at all.
  EXPECT_FALSE(contains(received, "set TEXT=")) << received;
  EXPECT_FALSE(contains(received, "append FIELDS\n")) << received;
  EXPECT_TRUE(contains(received, "set DELIMITER=| 1\n")) << received;
  EXPECT_TRUE(contains(received, "set QUERY_TABLE=ZTAB 4\n")) << received;

  struct Expected {
    const char16_t* name;
    uint16_t type;
    Variant row0;
  };
  // Dates and times both become varDate, a time being only the fraction of a day. CODE stays text
  // although it holds digits, because a number would lose the leading zeros of 0007.
  const Expected expected[] = {
      {u"NUM", varInteger, Variant(int64_t(42))},
      {u"AMOUNT", varDouble, Variant(12.5)},
      {u"DAY", varDate, Variant::FromDate(EncodeDate(2024, 1, 31))},
      {u"CLOCK", varDate, Variant::FromDate(EncodeTime(14, 30, 5, 0))},
      {u"NOTE", varUString, Variant(u"long")},
      {u"NAME", varString, Variant(u"Ann")},
      {u"CODE", varString, Variant(u"0007")},
      {u"FLAG", varString, Variant(u"X")},
      {u"BYTE", varInteger, Variant(int64_t(200))},
      {u"RATE", varDouble, Variant(0.25)},
  };
  ASSERT_EQ(result_.ColCount(), std::size(expected));
  ASSERT_EQ(result_.RowCount(), 2u);
  // The column is fetched by position and the cell by name, so a column in the wrong place fails
  // even when its values are right.
  for (size_t f = 0; f < std::size(expected); ++f) {
    SCOPED_TRACE(u8(expected[f].name));
    EXPECT_EQ(result_.Columns()->At(int32_t(f))->Name(), expected[f].name);
    EXPECT_EQ(result_.Columns()->At(int32_t(f))->VarType(), expected[f].type);
    EXPECT_TRUE(result_.Cells(expected[f].name, 0) == expected[f].row0)
        << u8(result_.Cells(expected[f].name, 0).to_string());
  }
  // The "x" in the second source row is no integer, and such a cell reads as -1 instead of
  // raising.
  EXPECT_EQ(result_.Cells(u"NUM", 1), Variant(int64_t(-1)));
  EXPECT_EQ(result_.Cells(u"NAME", 1), Variant(u"Bob"));
}

TEST_F(SapReadTableTest, NamedFieldsQueryLinesAndEmptyResults) {
  fake_.Control("source ZTAB A:C:3,B:C:3");
  // 72 characters is the longest condition line accepted; the 73 tried below raise. With no source
  // rows the result has no columns either, although B was asked for.
  ASSERT_TRUE(query(std::u16string(72, u'q'), {u"B"}));
  EXPECT_EQ(result_.RowCount(), 0u);
  EXPECT_EQ(result_.ColCount(), 0u);
  std::string received = fake_.Control("received");
  EXPECT_TRUE(contains(received, "set TEXT=" + std::string(72, 'q') + " 72\n"));
  EXPECT_TRUE(contains(received, "append FIELDS\nset FIELDNAME=B 1\n")) << received;

  fake_.Control("sourcerow a1|b1");
  fake_.Control("sourcerow a2|b2");
  // Each element becomes an OPTIONS row of its own, sent with its own length: the second line has
  // 11 characters.
  std::vector<std::u16string> lines = {u"A = 'a1'", u"OR A = 'a2'"};
  ASSERT_TRUE(sap_->ReadTables()->Query(u"ZTAB", lines, {u"B"}, result_ptr_, 1, u"RFC_READ_TABLE"));
  ASSERT_EQ(result_.ColCount(), 1u);
  EXPECT_EQ(result_.RowCount(), 1u);  // at most one row
  EXPECT_EQ(result_.Cells(u"B", 0), Variant(u"b1"));
  EXPECT_TRUE(contains(fake_.Control("received"), "set TEXT=OR A = 'a2' 11\n"));

  const std::string before = fake_.Control("received");
  EXPECT_EQ(sap_error_of([&] { query(std::u16string(73, u'q'), {}); }), "length of query (OPTIONS) exceeds max size");
  // An unchanged log shows that the length is checked before anything is sent.
  EXPECT_EQ(fake_.Control("received"), before);
  TvxSapTable* none = nullptr;
  EXPECT_EQ(sap_error_of([&] { sap_->ReadTables()->Query(u"ZTAB", u"", {}, none, 0, u"RFC_READ_TABLE"); }),
            "no result table");
}

TEST_F(SapReadTableTest, EachQueryOpensAndClosesOneMoreConnection) {
  fake_.Control("source ZTAB A:C:3");
  ASSERT_TRUE(query(u"", {}));
  ASSERT_TRUE(query(u"", {}));
  // One connection belongs to sap_ and each query opens another, which makes three; the two closes
  // are those of the queries. The last one closes when sap_ is freed.
  EXPECT_EQ(fake_.Control("counters"), "loads=1 opens=3 closes=2 creates=4 destroys=4");
  sap_.reset();
  EXPECT_EQ(fake_.Control("counters"), "loads=1 opens=3 closes=3 creates=4 destroys=4");
}

}  // namespace
