#include "foundation/vx_base64.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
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

// Long texts go a block of characters at a time: whatever stands where in
// a block, and however long the text, the bytes are those of the alphabet
// characters alone, decoded in groups of four; the buffer of
// Base64DecodedMax characters is never written past (the sanitizer build
// checks the heap buffer).
TEST(Base64Decode, BlocksGiveTheBytesOfTheAlphabetCharactersAlone) {
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const auto reference = [&alphabet](const std::string& text) {
    std::string bytes;
    uint32_t acc = 0;
    int held = 0;
    for (char c : text) {
      const size_t v = alphabet.find(c);
      if (v == std::string::npos || c == '\0') continue;
      acc = acc << 6 | static_cast<uint32_t>(v);
      if (++held == 4) {
        bytes += static_cast<char>(acc >> 16);
        bytes += static_cast<char>(acc >> 8);
        bytes += static_cast<char>(acc);
        acc = 0;
        held = 0;
      }
    }
    if (held == 3) bytes += {static_cast<char>(acc >> 10), static_cast<char>(acc >> 2)};
    if (held == 2) bytes += static_cast<char>(acc >> 4);
    return bytes;
  };
  const auto decode = [](const std::string& text) {
    const std::unique_ptr<char[]> out(new char[TvxBase64::Base64DecodedMax(text.size())]);
    return std::string(out.get(), TvxBase64::Base64Decode(text, out.get()));
  };
  // Every alphabet character in every lane, the text cut at every length.
  std::string all;
  for (int round = 0; round < 3; ++round) all += alphabet.substr(static_cast<size_t>(round)) + alphabet;
  for (size_t length = 0; length <= all.size(); ++length) {
    const std::string text = all.substr(0, length);
    EXPECT_EQ(decode(text), reference(text)) << length << " characters";
  }
  // The neighbours of the alphabet's ranges and other outside bytes, at
  // every place of the first blocks.
  const std::string outside = std::string("@[`{./:,=-_ \r\n\t\x7F\x80\xC3\xFF") + '\0';
  for (char c : outside)
    for (size_t at = 0; at < 56; ++at) {
      std::string text = all.substr(0, 96);
      text.insert(at, 1, c);
      EXPECT_EQ(decode(text), reference(text)) << static_cast<int>(static_cast<unsigned char>(c)) << " at " << at;
    }
  // Every byte value decoded back from its unbroken and its broken text.
  std::string bytes(1000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 37 + i / 256);
  EXPECT_EQ(decode(TvxBase64::StrToBase64(bytes, false)), bytes);
  EXPECT_EQ(decode(TvxBase64::StrToBase64(bytes, true)), bytes);
}

}  // namespace
