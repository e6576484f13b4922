#include "foundation/vx_base64.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(StrToBase64, Rfc4648VectorsAndPadding) {
  struct Case {
    std::string bytes;
    std::string text;
  } cases[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"abc", "YWJj"},
      {"ab", "YWI="},    {"a", "YQ=="},
      {std::string("\x00\xFF\xFE\x3E\x3F", 5), "AP/+Pj8="},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TvxBase64::StrToBase64(c.bytes, false), c.text) << c.bytes;
    EXPECT_EQ(TvxBase64::StrToBase64(c.bytes, true), c.text) << c.bytes;
    EXPECT_EQ(TvxBase64::Base64ToStr(c.text), c.bytes) << c.text;
  }
}

TEST(StrToBase64, FormatBreaksLinesAfter76Characters) {
  struct Case {
    size_t bytes;
    std::string line_lengths;  // lengths of the CR LF separated lines
  } cases[] = {
      {1, "4"}, {57, "76"}, {58, "76,4"}, {114, "76,76"}, {115, "76,76,4"}, {200, "76,76,76,40"},
  };
  for (const auto& c : cases) {
    std::string in(c.bytes, '\0');
    for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<char>(i * 7);
    std::string text = TvxBase64::StrToBase64(in, true);
    std::string lengths;
    size_t start = 0;
    for (;;) {
      size_t end = text.find("\r\n", start);
      lengths += (lengths.empty() ? "" : ",") + std::to_string((end == std::string::npos ? text.size() : end) - start);
      if (end == std::string::npos) break;
      start = end + 2;
    }
    EXPECT_EQ(lengths, c.line_lengths) << c.bytes << " bytes";
    EXPECT_EQ(text.size(), 4 * ((c.bytes + 2) / 3) + 2 * ((c.bytes - 1) / 57)) << c.bytes << " bytes";
    EXPECT_EQ(TvxBase64::Base64ToStr(text), in) << c.bytes << " bytes";
    EXPECT_EQ(TvxBase64::StrToBase64(in, false).find('\n'), std::string::npos);
  }
}

TEST(Base64ToStr, SkipsCharactersOutsideTheAlphabet) {
  struct Case {
    std::string text;
    std::string bytes;
  } cases[] = {
      {"YWJj", "abc"},  {"YW Jj", "abc"},      {"YWJj==", "abc"}, {"Y W J j", "abc"},
      {"YW\r\nJj", "abc"}, {"YWI", "ab"},       {"YWI=", "ab"},    {"YQ", "a"},
      {"Y", ""},        {"", ""},              {"====", ""},      {"Y-W_J.j", "abc"},
      {"YQ==YQ==", std::string("a\x06\x10", 3)},  // "=" in the middle is skipped too
  };
  for (const auto& c : cases) EXPECT_EQ(TvxBase64::Base64ToStr(c.text), c.bytes) << '"' << c.text << '"';
}

}  // namespace
