// The percent-decoding of URL parameters against the procedure it must
// equal: one pass over the whole text for each code from 255 down to 0.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

#include "runtime/url_percent.h"
#include "testing/cpu_time_test_util.h"

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// The procedure as it reads: code after code, each replacing every "%XY"
// of the text as it stands before its pass.
std::string decode_code_by_code(std::string text) {
  std::string next;
  for (int code = 255; code >= 0; --code) {
    const char pattern[3] = {'%', kHex[code >> 4], kHex[code & 0xF]};
    size_t pos = text.find(std::string_view(pattern, 3));
    if (pos == std::string::npos) continue;
    next.clear();
    size_t from = 0;
    while (pos != std::string::npos) {
      next.append(text, from, pos - from);
      next.push_back(static_cast<char>(code));
      from = pos + 3;
      pos = text.find(std::string_view(pattern, 3), from);
    }
    next.append(text, from, std::string::npos);
    text.swap(next);
  }
  return text;
}

std::string escaped(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

TEST(UrlDecodeAll, LaterLowerCodesCompletedByDecodedBytes) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"%0%35", std::string(1, '\x05')},  // "5" written at 0x35 completes %05
      {"%25%32%30", " "},                 // "2" and "0", then "%", then %20
      {"%3%34", "%34"},                   // completes its own code: not taken again
      {"%2525", "%25"},
      {"%2%35%31", "%1"},    // "5" then "1", then "%25", then "%1" is no code
      {"%%32%35%31", "%1"},  // "5", then "2" after the first "%": "%25%31"
      {"%FF%ff", "\xFF%ff"},
      {"%%%", "%%%"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(escaped(decode_code_by_code(c.in)), escaped(c.out)) << c.in;  // the cases themselves
    EXPECT_EQ(escaped(vx::url_decode_all(c.in)), escaped(c.out)) << c.in;
  }
}

TEST(UrlDecodeAll, EqualsTheCodeByCodeProcedureOnRandomTexts) {
  std::mt19937 random(131);
  const std::string alphabet = "%0123456789ABCDEFa";
  for (int round = 0; round < 10000; ++round) {
    std::string text(std::uniform_int_distribution<size_t>(0, 24)(random), ' ');
    for (char& c : text) c = alphabet[std::uniform_int_distribution<size_t>(0, alphabet.size() - 1)(random)];
    // Every fourth text leans on "%": chains of percent signs.
    if (round % 4 == 0)
      for (char& c : text)
        if (random() % 3 == 0) c = '%';
    ASSERT_EQ(escaped(vx::url_decode_all(text)), escaped(decode_code_by_code(text))) << text;
  }
}

// Texts made by encoding bytes of encoded texts again, so that decoded
// bytes complete codes written around them.
TEST(UrlDecodeAll, EqualsTheCodeByCodeProcedureOnChains) {
  std::mt19937 random(14);
  for (int round = 0; round < 3000; ++round) {
    std::string text(std::uniform_int_distribution<size_t>(1, 6)(random), ' ');
    for (char& c : text) c = static_cast<char>(random() % 256);
    const int steps = std::uniform_int_distribution<int>(1, 12)(random);
    for (int step = 0; step < steps; ++step) {
      const size_t at = random() % text.size();
      const unsigned char c = static_cast<unsigned char>(text[at]);
      text.replace(at, 1, std::string{'%', kHex[c >> 4], kHex[c & 0xF]});
    }
    ASSERT_EQ(escaped(vx::url_decode_all(text)), escaped(decode_code_by_code(text))) << escaped(text);
  }
}

// 16 MiB of "%00" took seconds of CPU when the text was scanned once per
// code; a decoder linear in the text takes a small part of one.
TEST(UrlDecodeAll, LongTextsCostTimeLinearInTheirLength) {
  const size_t codes = 16 * 1024 * 1024 / 3;
  const auto repeated = [](std::string_view piece, size_t count) {
    std::string text(piece.size() * count, ' ');
    for (size_t at = 0; at < text.size(); at += piece.size()) piece.copy(text.data() + at, piece.size());
    return text;
  };
  const std::string zeros = repeated("%00", codes);
  // "%25" before "%32%30" again and again: each decodes to a blank.
  const std::string chain = repeated("%25%32%30", codes / 3);
  const double start = vx::test::thread_cpu_seconds();
  const std::string decoded_zeros = vx::url_decode_all(zeros);
  const std::string decoded_chain = vx::url_decode_all(chain);
  const double spent = vx::test::thread_cpu_seconds() - start;
  EXPECT_EQ(decoded_zeros, std::string(codes, '\0'));
  EXPECT_EQ(decoded_chain, std::string(codes / 3, ' '));
  EXPECT_LT(spent, 2.0);
}

}  // namespace
