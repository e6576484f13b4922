#include <gtest/gtest.h>

#include <string>

#include "config/vx_net.h"

namespace {

const std::string kBody =
    "--XyZ\r\n"
    "Content-Disposition: form-data; name=\"title\"\r\n"
    "\r\n"
    "Hello\r\n"
    "--XyZ\r\n"
    "Content-Disposition: form-data; name=\"upload\"; filename=\"a.xml\"\r\n"
    "Content-Type: Text/XML\r\n"
    "\r\n"
    "<a/>\r\n"
    "line two\r\n"
    "--XyZ--\r\n";

TEST(ParseMultiPartData, ReadsPlainAndFileFields) {
  std::string body = kBody;
  TMultiParts parts;
  ASSERT_TRUE(TvxNet::ParseMultiPartData(body, parts, false));
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].Name, "title");
  EXPECT_EQ(parts[0].SORTL, "TITLE");
  EXPECT_EQ(parts[0].FileName, u"");
  EXPECT_EQ(parts[0].CType, "");
  EXPECT_EQ(parts[0].Data, "Hello");
  EXPECT_EQ(parts[1].Name, "upload");
  EXPECT_EQ(parts[1].FileName, u"a.xml");
  EXPECT_EQ(parts[1].CType, "Text/XML");
  EXPECT_EQ(parts[1].Data, "<a/>\r\nline two");
  ASSERT_EQ(parts[1].Header.size(), 2u);
  EXPECT_EQ(parts[1].Header[1].Key, u"CONTENT-TYPE");
  EXPECT_EQ(parts[1].Header[1].Value, u"Text/XML");
  EXPECT_EQ(TvxNet::GetMultiPartHeaderValue(parts[1], u"content-type", u"none"), u"Text/XML");
  EXPECT_EQ(TvxNet::GetMultiPartHeaderValue(parts[0], u"content-type", u"none"), u"none");

  ASSERT_TRUE(TvxNet::ParseMultiPartData(body, parts, true));
  EXPECT_EQ(parts[1].CType, "text/xml");
}

TEST(ParseMultiPartData, PartWithoutHeaderLines) {
  std::string body = "--b1\r\n\r\ndata\r\n--b1--\r\n";
  TMultiParts parts;
  ASSERT_TRUE(TvxNet::ParseMultiPartData(body, parts, false));
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(parts[0].Name, "");
  EXPECT_EQ(parts[0].Data, "data");
  EXPECT_TRUE(parts[0].Header.empty());
}

TEST(ParseMultiPartData, RefusesBodiesWithoutBoundaryLine) {
  TMultiParts parts(1);
  parts[0].Name = "kept";
  struct Case {
    std::string body;
    size_t parts_after;
  };
  for (const Case& c : {Case{"", 1}, Case{"\r\n--b\r\n\r\nx\r\n--b--", 1}, Case{"--b without break", 1},
                        Case{"--b\r\nContent-Type: x\r\n", 0}, Case{"--b\r\n\r\nnever closed", 0}}) {
    std::string body = c.body;
    EXPECT_FALSE(TvxNet::ParseMultiPartData(body, parts, false)) << c.body;
    EXPECT_EQ(parts.size(), c.parts_after) << c.body;
  }
}

TEST(GetMultiPartData, FindsNamesRegardlessOfCase) {
  std::string body = kBody;
  TMultiParts parts;
  ASSERT_TRUE(TvxNet::ParseMultiPartData(body, parts, false));
  EXPECT_EQ(TvxNet::GetMultiPartId(parts, "Upload"), 1);
  EXPECT_EQ(TvxNet::GetMultiPartId(parts, "missing"), -1);
  EXPECT_EQ(TvxNet::GetMultiPartData(parts, "TITLE", "d"), "Hello");
  EXPECT_EQ(TvxNet::GetMultiPartData(parts, "absent", "d"), "d");
}

TEST(GetHttpRawHeaderValue, FindsFieldAnywhere) {
  struct Case {
    std::string param;
    std::string header;
    std::string expected;
  };
  for (const Case& c : {
           Case{"BlobHash", "HTTP/1.1 200 OK\r\nBlobHash: ABC\r\nBlobId: 7\r\n", "ABC"},
           Case{"BlobHash", "HTTP/1.1 200 OK\r\nBlobHash: ABC", "ABC"},
           Case{"blobid", "BlobHash: ABC\r\nBLOBID:  7 \r\n", "7"},
           Case{"Error-Message", "BlobHash: ABC\r\n", ""},
           Case{"Length", "Content-Length: 42\r\n", "42"},
       }) {
    EXPECT_EQ(TvxNet::GetHttpRawHeaderValue(c.param, c.header), c.expected) << c.param << " in " << c.header;
  }
}

}  // namespace
