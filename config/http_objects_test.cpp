#include <gtest/gtest.h>

#include <string>

#include "config/http_request.h"
#include "config/http_response.h"
#include "platform/datetime/clock.h"
#include "platform/sysutils/format_settings.h"
#include "testing/basic_test_util.h"
#include "testing/process_settings_test_util.h"

namespace {

std::u16string names_of(const TvxHTTPRequest& request) {
  TStringList list;
  list.Add(u"stale");
  request.GetHeaderList(list);
  return list.CommaText();
}

TEST(TvxHTTPRequest, HeaderNamesIgnoreCaseAndKeepLastSpelling) {
  TvxHTTPRequest request;
  request.SetHeader(u"content-type", "a");
  request.SetHeader(u"Content-Type", "b");
  EXPECT_EQ(request.Header(u"CONTENT-TYPE"), "b");
  EXPECT_EQ(request.Header(u"Accept"), "");
  EXPECT_EQ(names_of(request), u"Content-Type");
}

TEST(TvxHTTPRequest, QueryItemsAreKeyedByLowerCaseName) {
  TvxHTTPRequest request;
  request.SetQuery(u"DocId", u"1");
  request.SetQuery(u"docid", u"2");
  EXPECT_EQ(request.Query(u"DOCID"), u"2");
  EXPECT_EQ(request.Query(u"other"), u"");
  TStringList list;
  request.GetQueryList(list);
  EXPECT_EQ(list.CommaText(), u"docid");
}

TEST(TvxHTTPRequest, RawHeaderWritesTheClientHeadersOnce) {
  TvxHTTPRequest request;
  request.SetCommand(vxHC_Post);
  std::string first = request.RawHeader();
  std::string second = request.RawHeader();
  EXPECT_EQ(names_of(request), u"Date,Accept-Encoding,User-Agent,Content-Type,Content-Length,Content-MD5");
  EXPECT_EQ(first.substr(first.find("Accept")), second.substr(second.find("Accept")));
  EXPECT_EQ(request.Header(u"Content-Type"), "multipart/form-data");
  EXPECT_EQ(request.Header(u"Content-Length"), "0");
  // Base64 of the hexadecimal digest text of nothing, not of its 16 bytes.
  EXPECT_EQ(request.Header(u"Content-MD5"), "RDQxRDhDRDk4RjAwQjIwNEU5ODAwOTk4RUNGODQyN0U=");
  EXPECT_NE(second.find("User-Agent: VELMO 5.2\r\nContent-Type: multipart/form-data\r\n"), std::string::npos) << second;
}

TEST(TvxHTTPRequest, RawHeaderContentTypeAndCredentials) {
  struct Case {
    TvxHTTPCommands command;
    std::u16string content_type;
    std::string expected;
  };
  for (const Case& c : {Case{vxHC_Post, u"", "multipart/form-data"}, Case{vxHC_Put, u"", "application/octet-stream"},
                        Case{vxHC_Get, u"", "application/octet-stream"}, Case{vxHC_Post, u"text/xml", "text/xml"}}) {
    TvxHTTPRequest request;
    request.SetCommand(c.command);
    request.SetContentType(c.content_type);
    request.RawHeader();
    EXPECT_EQ(request.Header(u"Content-Type"), c.expected) << request.CommandStr();
  }

  TvxHTTPRequest request;
  request.Authentication().AuthType = vxHAT_Basic;
  request.Authentication().UserName = u"Aladdin";
  request.Authentication().Password = u"open sesame";
  request.SetContentText("abc");
  std::string raw = request.RawHeader();
  EXPECT_NE(raw.find("Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n"), std::string::npos) << raw;
  EXPECT_EQ(request.Header(u"Content-Length"), "3");

  request.Authentication().AuthType = vxHAT_Bearer;
  request.Authentication().Token = u"t";
  TvxHTTPRequest bearer;
  bearer.Authentication() = request.Authentication();
  EXPECT_EQ(bearer.RawHeader().find("Authorization"), std::string::npos);
}

TEST(TvxHTTPRequest, DateHeaderIsEnglishUnderAnyLocale) {
  vx::test::ProcessSettingsSaver saver;
  vx::ScopedClock clock(vx::FixedClock::at_utc(EncodeDateTime(1994, 11, 6, 8, 49, 37, 0)));
  SetDefaultFormatSettings(TFormatSettings::FromLocaleName(u"de-DE"));
  TvxHTTPRequest request;
  request.RawHeader();
  EXPECT_EQ(request.Header(u"Date"), "Sun, 06 Nov 1994 08:49:37 GMT");
}

TEST(TvxHTTPRequest, CommandAndCommandText) {
  TvxHTTPRequest request;
  struct Case {
    std::string written;
    TvxHTTPCommands command;
    std::string stored;
  };
  for (const Case& c : {Case{"get", vxHC_Get, "GET"}, Case{"Options", vxHC_Options, "OPTIONS"},
                        Case{"proppatch", vxHC_Proppatch, "PROPPATCH"}, Case{"put", vxHC_Put, "PUT"},
                        Case{"fetch", vxHC_Unknown, "FETCH"}}) {
    request.SetCommandStr(c.written);
    EXPECT_EQ(request.Command(), c.command) << c.written;
    EXPECT_EQ(request.CommandStr(), c.stored);
  }
  struct Back {
    TvxHTTPCommands command;
    std::string text;
  };
  for (const Back& b : {Back{vxHC_Unknown, "PUT"}, Back{vxHC_None, "PUT"}, Back{vxHC_Option, "OPTIONS"},
                        Back{vxHC_Delete, "DELETE"}, Back{vxHC_View, "VIEW"}}) {
    request.SetCommand(b.command);
    EXPECT_EQ(request.CommandStr(), b.text);
    EXPECT_EQ(request.Command(), b.command);
  }
}

TEST(TvxHTTPRequest, ClearKeepsMethodCredentialsAndQuery) {
  TvxHTTPRequest request;
  request.SetCommand(vxHC_Get);
  request.Authentication().UserName = u"u";
  request.SetQuery(u"a", u"1");
  request.SetURI("/x?a=1");
  request.SetHeader(u"X", "y");
  request.SetContentType(u"text/plain");
  request.SetContentText("body");
  request.Clear();
  EXPECT_EQ(names_of(request), u"");
  EXPECT_EQ(request.ContentType(), u"");
  EXPECT_EQ(request.ContentLength(), 0u);
  EXPECT_EQ(request.CommandStr(), "GET");
  EXPECT_EQ(request.Authentication().UserName, u"u");
  EXPECT_EQ(request.Query(u"a"), u"1");
  EXPECT_EQ(request.URI(), "/x?a=1");
  EXPECT_EQ(request.ContentStream().Size(), 0);
}

TEST(TvxHTTPRequest, LoadFromFileTakesBytesAndMimeType) {
  vx::test::TempDir dir;
  ASSERT_TRUE(vx::test::write_file(dir / "body.xml", "<a/>"));
  TvxHTTPRequest request;
  request.LoadFromFile(vx::utf8_to_utf16(dir / "body.xml"));
  EXPECT_EQ(request.ContentText(), "<a/>");
  EXPECT_EQ(request.ContentType(), u"text/xml");
}

TEST(TvxHTTPResponse, StartsWith200AndClearMakesZero) {
  TvxHTTPResponse response;
  EXPECT_EQ(response.Code(), 200);
  response.SetHeader(u"content-length", "3");
  response.SetHeader(u"Content-Length", "4");
  response.SetContentText("abc");
  response.SetCharSet("utf-8");
  TStringList list;
  response.GetHeaderList(list);
  EXPECT_EQ(list.CommaText(), u"Content-Length");
  EXPECT_EQ(response.ContentLength(), 3u);
  response.Clear();
  EXPECT_EQ(response.Code(), 0);
  EXPECT_EQ(response.Header(u"Content-Length"), "");
  EXPECT_EQ(response.ContentText(), "");
  EXPECT_EQ(response.CharSet(), "utf-8");
}

}  // namespace
