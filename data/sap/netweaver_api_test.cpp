/*
 * Checks how the RFC library is loaded, how its error records become exceptions, what logon pairs
 * it is given and how text buffers grow. The tests run against fake builds of the library:
 * FakeRfc's Control takes text commands that prepare data and returns logs and counters of the
 * calls that arrived. The loading tests start child processes, because a process keeps the first
 * library it loads. The other tests share one loaded library within the test process, so they
 * expect nothing about failed loads.
 */
#include "data/sap/netweaver_api.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "data/sap/fake_rfc_test_util.h"
#include "data/sap/sap_connection_parameter.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "testing/basic_test_util.h"

namespace {

using vx::sap::NetWeaverExport;
using vx::test::FakeRfc;

using vx::test::sap_error_of;

// Loading is process-wide and never undone, so each loading scenario runs in
// a fresh child process; a failed check there prints itself and exits 1.
#define CHILD_CHECK(condition)                                              \
  do {                                                                      \
    if (!(condition)) {                                                     \
      std::fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #condition);  \
      std::exit(1);                                                         \
    }                                                                       \
  } while (0)

class NetWeaverLoading : public ::testing::Test {
 protected:
  // The threadsafe style runs the test binary again for the child instead of only forking it. A
  // plain fork would inherit a library that the parent had already loaded, and the loader counts
  // would be off.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// A failed load is not remembered: three constructions with a bad path run the loader three times,
// and the fourth, with a good path, succeeds. After that the count stays at 4 however many objects
// are built, and the library itself reports a single load.
TEST_F(NetWeaverLoading, FailedLoadsRetryAndTheFirstSuccessIsTheLast) {
  EXPECT_EXIT(
      {
        vx::sap::sapnwrfc_library_setting().set("/nonexistent/libsapnwrfc.so");
        for (int attempt = 1; attempt <= 3; ++attempt) {
          // The lambda builds the object inside sap_error_of, which gives back the text of the
          // exception for the comparison.
          CHILD_CHECK(sap_error_of([] { TvxNetWeaverAPI api; }) == "netweaver api init failed");
          CHILD_CHECK(TvxNetWeaverAPI::LoaderRuns() == attempt);
          CHILD_CHECK(!TvxNetWeaverAPI::IsLoaded());
        }
        vx::sap::sapnwrfc_library_setting().set(VX_FAKE_SAPNWRFC_PATH);
        { TvxNetWeaverAPI api; }
        CHILD_CHECK(TvxNetWeaverAPI::IsLoaded());
        CHILD_CHECK(TvxNetWeaverAPI::LoaderRuns() == 4);
        for (int i = 0; i < 3; ++i) TvxNetWeaverAPI api;
        CHILD_CHECK(TvxNetWeaverAPI::LoaderRuns() == 4);
        FakeRfc fake;
        CHILD_CHECK(fake.Control("counters").rfind("loads=1 ", 0) == 0);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// A library that lacks one function still loads. The error appears when that entry point is asked
// for, while opening and closing a connection through the same library go on working.
TEST_F(NetWeaverLoading, AMissingExportFailsOnlyTheCallThatNeedsIt) {
  struct Case {
    const char* path;
    NetWeaverExport missing;
    const char* text;
  };
  const Case cases[] = {
      {VX_FAKE_SAPNWRFC_NOVERSION_PATH, NetWeaverExport::RfcGetVersion,
       "netweaver api function RfcGetVersion not available"},
      {VX_FAKE_SAPNWRFC_NODESCRIBE_PATH, NetWeaverExport::RfcDescribeType,
       "netweaver api function RfcDescribeType not available"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Each variant needs its own child, since the second path would have no effect in a process
    // that has loaded the first.
    EXPECT_EXIT(
        {
          FakeRfc fake(c.path);
          std::string text;
          try {
            // If this call does not raise, text stays empty and the check below ends the child
            // with code 1.
            TvxNetWeaverAPI::EntryPoint(c.missing);
          } catch (const Exception& e) {
            text = e.what();
          }
          CHILD_CHECK(text == c.text);
          TvxSAPConnectionParameter logon;
          RFC_ERROR_INFO error{};
          auto open = TvxNetWeaverAPI::Entry<RfcOpenConnection_fn>(NetWeaverExport::RfcOpenConnection);
          RFC_CONNECTION_HANDLE connection = open(logon.GetRfcConnectionParameters(), 12, &error);
          CHILD_CHECK(connection != nullptr && error.code == Rfc_Ok);
          TvxNetWeaverAPI::Entry<RfcCloseConnection_fn>(NetWeaverExport::RfcCloseConnection)(
              connection, &error);
          CHILD_CHECK(fake.Control("counters") == "loads=1 opens=1 closes=1 creates=0 destroys=0");
          std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

// Copies the units without adding a terminator, so the caller must pass a zeroed record and at
// most 512 units. Shorter texts then end at the zeros already there.
void fill_message(RFC_ERROR_INFO& info, std::u16string_view text) {
  std::copy(text.begin(), text.end(), info.message);
}

// The raised text is the code's name, " - " and the message up to its first zero. Rfc_Ok raises
// nothing even when a message is present, and an empty message still leaves the separator.
TEST(NetWeaverCheckError, RaisesTheCodeNameAndTheLibraryMessage) {
  struct Case {
    Rfc_Rc code;
    std::u16string message;  // up to 512 units; no terminator when 512
    std::string raised;
  };
  // Fills the message field to its last unit, so reading must stop at the field's size and not
  // search for a zero beyond it.
  const std::u16string full(512, u'm');
  // The explicit length 14 in the NOT_FOUND case counts 9 letters, the zero and 4 letters of junk.
  // Without it the string would end at the zero and the cut would go untested.
  const Case cases[] = {
      {Rfc_Ok, u"whatever the library wrote", "(nothing raised)"},
      {Rfc_Logon_Failure, u"Name or password is incorrect", "Rfc_Logon_Failure - Name or password is incorrect"},
      {Rfc_Communication_Failure, u"", "Rfc_Communication_Failure - "},
      {Rfc_Abap_Exception, std::u16string(u"NOT_FOUND\0junk", 14), "Rfc_Abap_Exception - NOT_FOUND"},
      {Rfc_Authorization_Failure, full, "Rfc_Authorization_Failure - " + std::string(512, 'm')},
      // The message passes the 8-bit code page: a Polish letter becomes its Latin base.
      {Rfc_Abap_Message, u"Bel\u00e9g \u0142\u00f3d\u017a", vx::utf16_to_utf8(u"Rfc_Abap_Message - Bel\u00e9g l\u00f3dz")},
  };
  for (const Case& c : cases) {
    RFC_ERROR_INFO info{};
    info.code = c.code;
    fill_message(info, c.message);
    // This start value tells "no exception" apart from an exception with an empty text.
    std::string raised = "(nothing raised)";
    try {
      TvxNetWeaverAPI::CheckError(info);
    } catch (const Exception& e) {
      raised = e.what();
    }
    EXPECT_EQ(raised, c.raised) << RfcRcName(c.code);
  }
}

TEST(SapConnectionParameter, TwelvePairsInTheLibraryOrderEmptyValuesIncluded) {
  TvxSAPConnectionParameter empty;
  // An assertion, because the loops below index 12 pairs without a further check.
  ASSERT_EQ(empty.GetRfcConnectionParametersCount(), 12);
  const RFC_CONNECTION_PARAMETER* pairs = empty.GetRfcConnectionParameters();
  const char16_t* names[] = {u"ashost", u"sysnr", u"client",   u"user",      u"passwd", u"lang",
                             u"group",  u"mshost", u"trace", u"codepage", u"saprouter", u"r3name"};
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(std::u16string(pairs[i].name), names[i]);
    // A value that is not set must be an empty string, not null; the assertion also protects the
    // dereference in the next check.
    ASSERT_NE(pairs[i].value, nullptr);
    EXPECT_EQ(pairs[i].value[0], u'\0');
  }

  TvxSAPConnectionParameter logon;
  // The fields stand in the same order as names, so field i gets a text that contains names[i],
  // and a swapped pair would show up.
  std::u16string* fields[] = {&logon.AsHost, &logon.SysNr, &logon.Client,   &logon.User,
                              &logon.Password, &logon.Lang, &logon.Group,  &logon.MsHost,
                              &logon.Trace,  &logon.CodePage, &logon.SapRouter, &logon.R3Name};
  for (int i = 0; i < 12; ++i) *fields[i] = u"value of " + std::u16string(names[i]);
  // A copy hands out pointers into its own texts, also after the original is gone.
  auto copy = std::make_unique<TvxSAPConnectionParameter>(logon);
  // The texts travel from logon to copy to assigned, covering both copy construction and
  // assignment. Then logon is overwritten and copy destroyed, so pointers taken over from either
  // would no longer lead to the expected values.
  TvxSAPConnectionParameter assigned;
  assigned = *copy;
  logon = TvxSAPConnectionParameter();
  copy.reset();
  pairs = assigned.GetRfcConnectionParameters();
  for (int i = 0; i < 12; ++i)
    EXPECT_EQ(std::u16string(pairs[i].value), u"value of " + std::u16string(names[i]));
}

// Six fields are set and six left empty; the log shows that the empty ones are passed too, as in
// "group=".
TEST(SapConnectionParameter, TheLibraryReceivesThePairsInOrder) {
  FakeRfc fake;
  // Makes the fake accept this user and password; the second open below, with another password, is
  // refused.
  fake.Control("logon ALICE secret");
  TvxSAPConnectionParameter logon;
  logon.AsHost = u"sap.example", logon.SysNr = u"0", logon.Client = u"100";
  logon.User = u"ALICE", logon.Password = u"secret", logon.Lang = u"DE";
  RFC_ERROR_INFO error{};
  auto open = TvxNetWeaverAPI::Entry<RfcOpenConnection_fn>(NetWeaverExport::RfcOpenConnection);
  RFC_CONNECTION_HANDLE connection =
      open(logon.GetRfcConnectionParameters(), logon.GetRfcConnectionParametersCount(), &error);
  ASSERT_NE(connection, nullptr);
  TvxNetWeaverAPI::Entry<RfcCloseConnection_fn>(NetWeaverExport::RfcCloseConnection)(connection,
                                                                                   &error);
  EXPECT_EQ(fake.Control("pairs"),
            "ashost=sap.example\nsysnr=0\nclient=100\nuser=ALICE\npasswd=secret\nlang=DE\n"
            "group=\nmshost=\ntrace=\ncodepage=\nsaprouter=\nr3name=\n");

  logon.Password = u"wrong";
  // The pairs are fetched again after the password changed. The failed open returns null and
  // leaves its reason in error, which CheckError then turns into the exception text.
  EXPECT_EQ(open(logon.GetRfcConnectionParameters(), 12, &error), nullptr);
  EXPECT_EQ(sap_error_of([&] { TvxNetWeaverAPI::CheckError(error); }),
            "Rfc_Logon_Failure - Name or password is incorrect (repeat logon)");
}

// The first try uses a buffer of 2050 units. LONG reports 3000, so a second call passes 3001, one
// more for the terminator. SHORT fits at once and needs a single call.
TEST(NetWeaverTexts, GrowTheBufferOnceToTheReportedLength) {
  FakeRfc fake;
  const std::string long_text(3000, 'L');
  fake.Control("value SHORT=abc");
  fake.Control("value LONG=" + long_text);
  TvxNetWeaverAPI api;
  RFC_ERROR_INFO error{};
  std::u16string text;

  EXPECT_EQ(api.RfcGetString2(nullptr, u"LONG", text, &error), Rfc_Ok);
  EXPECT_EQ(vx::utf16_to_utf8(text), long_text);
  // Reuses the variable that holds the long text: the buffer starts at 2050 again and the old
  // content is replaced.
  EXPECT_EQ(api.RfcGetString2(nullptr, u"SHORT", text, &error), Rfc_Ok);
  EXPECT_EQ(text, u"abc");
  // Indexes count from zero in the order of the value commands, so 1 is LONG and the same two
  // calls follow.
  EXPECT_EQ(api.RfcGetStringByIndex2(nullptr, 1, text, &error), Rfc_Ok);
  EXPECT_EQ(text.size(), 3000u);
  // A failed call that reports no length gives the empty text and its code.
  text = u"before";
  // Without a reported length there is nothing to grow to, so the log shows one call for MISSING.
  EXPECT_EQ(api.RfcGetString2(nullptr, u"MISSING", text, &error), Rfc_Invalid_Parameter);
  EXPECT_EQ(text, u"");
  EXPECT_EQ(fake.Control("received"),
            "RfcGetString LONG 2050\nRfcGetString LONG 3001\nRfcGetString SHORT 2050\n"
            "RfcGetStringByIndex 1 2050\nRfcGetStringByIndex 1 3001\nRfcGetString MISSING 2050\n");
}

// Here the buffer grows in steps of 2050 units until the content fits: 2050 and 4100 are too small
// for 5000 units, 6150 is enough.
TEST(NetWeaverTexts, StructureBufferGrowsAndEndsWithTheContent) {
  FakeRfc fake;
  const std::string content(5000, 'S');
  fake.Control("structure " + content);
  TvxNetWeaverAPI api;
  RFC_ERROR_INFO error{};
  std::u16string text;
  EXPECT_EQ(api.RfcGetStructureIntoCharBuffer2(nullptr, text, &error), Rfc_Ok);
  // Nothing of the buffer behind the content reaches the text.
  EXPECT_EQ(vx::utf16_to_utf8(text), content);
  EXPECT_EQ(fake.Control("received"),
            "RfcGetStructureIntoCharBuffer 2050\nRfcGetStructureIntoCharBuffer 4100\n"
            "RfcGetStructureIntoCharBuffer 6150\n");
}

}  // namespace
