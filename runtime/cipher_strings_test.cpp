/*
 * Pins the string ciphers down with round trips, expected cipher lengths and tables of stored and
 * decoded texts. The cases on the KeyRingTest fixture use a test key ring, because logon, private
 * and dcw strings take their keys or tables from it; EncodeString and DecodeString get the key
 * from the caller. Some cases replace or remove the ring after a text was enciphered and check
 * what the decoder then returns.
 */
#include <gtest/gtest.h>

#include "runtime/key_ring_test_util.h"
#include "runtime/vx_cipher.h"

namespace {

using vx::test::KeyRingTest;

TEST(CipherStrings, EmptyTextOrKeyGivesTheEmptyText) {
  EXPECT_EQ(TvxCipher::EncodeString("", "key"), "");
  EXPECT_EQ(TvxCipher::EncodeString("text", ""), "");
  EXPECT_EQ(TvxCipher::DecodeString("", "key"), "");
  EXPECT_EQ(TvxCipher::DecodeString("ABCDEFGHIJK", ""), "");
}

TEST(CipherStrings, RoundTripForEveryLengthAroundTheBlock) {
  // Lengths 1 to 25 reach below, onto and just past the ends of one, two and three 8-byte blocks.
  for (size_t n = 1; n <= 25; ++n) {
    std::string plain;
    for (size_t i = 0; i < n; ++i) plain.push_back(static_cast<char>('!' + (i * 7) % 90));
    for (const std::string key : {"k", "a longer key than eight"}) {
      std::string cipher = TvxCipher::EncodeString(plain, key);
      // Padding adds 1 to 8 bytes, so n = 8 already takes two blocks. Those 16 bytes become (16 *
      // 4 + 2) / 3 = 22 characters, the base64 length without "=" signs.
      EXPECT_EQ(cipher.size(), (8 * (n / 8 + 1) * 4 + 2) / 3) << n;
      EXPECT_EQ(TvxCipher::DecodeString(cipher, key), plain) << n << " " << key;
    }
  }
}

TEST(CipherStrings, DecodeStringPassesTheComponentErrorsOn) {
  EXPECT_THROW(TvxCipher::DecodeString("short", "k"), Exception);
  EXPECT_THROW(TvxCipher::DecodeString("not a cipher text", "k"), EConvertError);
}

TEST_F(KeyRingTest, LogonStringsRoundTripAndPlainPasswordsPass) {
  EXPECT_EQ(TvxCipher::EncodeLogon(""), "");
  for (const std::string plain : {"p", "secret", "exactly8", "a password with blanks & more", "ä€"}) {
    std::string cipher = TvxCipher::EncodeLogon(plain);
    EXPECT_NE(cipher, plain);
    EXPECT_EQ(TvxCipher::DecodeLogon(cipher), plain);
  }
  struct Case {
    std::string stored, read;
  };
  // Eleven characters of 6 bits hold the 64 bits of one block, so such a text deciphers, lacks the
  // marker and comes back unchanged; ten hold only 60 bits.
  const Case cases[] = {
      {"abcDEF12345", "abcDEF12345"},    // eleven letters and digits: kept in plain
      {"abc+DEF-123", "abc+DEF-123"},    // "+" and "-" belong to the text form
      {"abcDEF123456", "abcDEF123456"},  // twelve: the incomplete last block is ignored
      {"abcDEF1234", ""},                // too short for a cipher block
      {"abc DEF12345", ""},              // a blank is no cipher text
      {"abc!DEF12345", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(TvxCipher::DecodeLogon(c.stored), c.read) << c.stored;
}

TEST_F(KeyRingTest, LogonStringsNeedTheRing) {
  std::string cipher = TvxCipher::EncodeLogon("secret");
  setenv("VX_KEYRING", (dir_ + "missing.json").c_str(), 1);
  vx::reload_key_ring();
  // DecodeLogon turns the ring's error into the empty text, even for a plain password. EncodeLogon
  // has no try, so the same error reaches the caller below.
  EXPECT_EQ(TvxCipher::DecodeLogon(cipher), "");
  EXPECT_EQ(TvxCipher::DecodeLogon("abcDEF12345"), "");
  try {
    TvxCipher::EncodeLogon("secret");
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()).rfind("key ring not available (", 0), 0u) << e.what();
  }
}

TEST_F(KeyRingTest, LogonStringsDependOnTheRing) {
  std::string cipher = TvxCipher::EncodeLogon("secret");
  use_ring(vx::test::test_key_ring_json(2));
  // Only inequality is certain: under another key the text may fail to decipher and give the empty
  // text, or lack the marker and come back as the cipher text.
  EXPECT_NE(TvxCipher::DecodeLogon(cipher), "secret");
}

TEST_F(KeyRingTest, PrivateStringsUseThePrefix) {
  EXPECT_EQ(TvxCipher::EncodePrivateString("text", ""), "");
  EXPECT_EQ(TvxCipher::DecodePrivateString("ABCDEFGHIJK", ""), "");
  std::string cipher = TvxCipher::EncodePrivateString("text", "key");
  EXPECT_EQ(TvxCipher::DecodePrivateString(cipher, "key"), "text");
  // Fixes how the key is composed: the ring's prefix directly in front of the caller's key.
  EXPECT_EQ(cipher, TvxCipher::EncodeString("text", "77-1key"));
}

TEST_F(KeyRingTest, DcwDecoderShiftsOverTheTables) {
  // Test ring: symbols A-Z a-z 0-9 "-._~!*()$", plain a-z A-Z 0-9 " .-_@:/,+",
  // row 0 "31415927", row 1 "31417038".
  struct Case {
    std::string value, plain;
  };
  // E, F and G are symbols 5, 6 and 7; less 3, 1 and 4 they give 2, 5 and 3, the letters b, e and
  // c. In "E1" the "1" selects the row and is decoded too: symbol 54 less 1 is 53, the plain "0".
  const Case cases[] = {
      {"EFG", "bec"},     // row 0: E-3, F-1, G-4
      {"E1", "b0"},       // the last symbol "1" stands for the digit 1: row 1
      {" E#1 ", "b0"},    // trimmed; "#" is no symbol and dropped
      {"B", ","},         // 2 - 3 wraps around to 70
      {"###", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(TvxCipher::DCWEncDecoder(c.value), c.plain) << c.value;
}

}  // namespace
