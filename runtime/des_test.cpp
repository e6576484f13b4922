/*
 * Tests the DES component and the CRC-32 functions against fixed vectors, OpenSSL, zlib and their
 * own round trips. Because a TDES keeps its chaining value between calls, the chained tests load
 * key and IV again through set_fips_key, or use a second object, before they decipher. Random data
 * comes from generators with fixed seeds, so a failure repeats with the same bytes. The file tests
 * work in a temporary folder of their own.
 */
#include "runtime/des.h"

#include <openssl/evp.h>
#include <openssl/provider.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

#include <csignal>
#include <filesystem>
#include <random>

#include <gtest/gtest.h>

#include "platform/classes/stream.h"
#include "runtime/crc32.h"
#include "testing/basic_test_util.h"

namespace {

std::string hex(const std::string& bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 0xF]);
  }
  return out;
}

// Takes two digits at a time; a single digit left at the end is ignored.
std::string unhex(const std::string& text) {
  std::string out;
  for (size_t i = 0; i + 1 < text.size(); i += 2) out.push_back(static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16)));
  return out;
}

// The caller must leave at least eight bytes from `offset` on, as the index is not checked.
TBlock block_of(const std::string& bytes, size_t offset) {
  TBlock b{};
  for (size_t i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(bytes[offset + i]);
  return b;
}

std::string bytes_of(const TBlock& b) { return std::string(b.begin(), b.end()); }

// Loading the IV also restarts the chain, so a call between two operations makes the second begin
// like a fresh object.
void set_fips_key(TDES& des) {
  std::string key = unhex("0123456789ABCDEF");
  des.InitialiseByte(key.data(), 8);
  std::string iv = unhex("1234567890ABCDEF");
  des.LoadIVByte(iv.data(), 8);
}

std::string random_bytes(std::mt19937& rng, size_t n) {
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

// FIPS 81 appendix B: "Now is the time for all " under key 0123456789ABCDEF
// and IV 1234567890ABCDEF, block by block, and back.
TEST(DES, Fips81ModesBlockByBlock) {
  struct Case {
    TCipherMode mode;
    std::string cipher;
  };
  const Case cases[] = {
      {TCipherMode::ECB, "3FA40E8A984D48156A271787AB8883F9893D51EC4B563B53"},
      {TCipherMode::CBC, "E5C7CDDE872BF27C43E934008C389C0F683788499A7C05F6"},
      {TCipherMode::CFB, "F3096249C7F46E51A69E839B1A92F78403467133898EA622"},
      {TCipherMode::OFB, "F3096249C7F46E5135F24A242EEB3D3F3D6D5BE3255AF8C3"},
  };
  // Exactly 24 characters, three whole blocks, since EncBlock adds no padding. The first CFB and
  // OFB blocks agree because both xor the enciphered IV onto the text; they part from the second
  // block on.
  const std::string plain = "Now is the time for all ";
  for (const Case& c : cases) {
    TDES des;
    des.SetCipherMode(c.mode);
    set_fips_key(des);
    std::string cipher;
    for (size_t i = 0; i < plain.size(); i += 8) {
      TBlock out;
      des.EncBlock(block_of(plain, i), out);
      cipher += bytes_of(out);
    }
    EXPECT_EQ(hex(cipher), c.cipher) << static_cast<int>(c.mode);
    // The enciphering loop has moved the IV to a later value, so deciphering must start from the
    // original one.
    set_fips_key(des);
    std::string back;
    for (size_t i = 0; i < cipher.size(); i += 8) {
      TBlock out;
      des.DecBlock(block_of(cipher, i), out);
      back += bytes_of(out);
    }
    EXPECT_EQ(back, plain) << static_cast<int>(c.mode);
  }
}

// Random keys and blocks against OpenSSL's legacy DES.
TEST(DES, BlockFunctionMatchesOpenSslLegacyDes) {
  // Single DES lives in OpenSSL's legacy provider, which some installations lack; the test is then
  // skipped, not failed.
  OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
  EVP_CIPHER* cipher = legacy ? EVP_CIPHER_fetch(nullptr, "DES-ECB", "provider=legacy") : nullptr;
  if (cipher == nullptr) {
    if (legacy) OSSL_PROVIDER_unload(legacy);
    GTEST_SKIP() << "OpenSSL legacy provider not available";
  }
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
    std::string key = random_bytes(rng, 8);
    // Eight blocks per key: in ECB they do not depend on each other, so each is a separate check
    // of the block function.
    std::string plain = random_bytes(rng, 64);
    TDES des;
    des.SetCipherMode(TCipherMode::ECB);
    des.InitialiseByte(key.data(), 8);
    std::string ours;
    for (size_t i = 0; i < plain.size(); i += 8) {
      TBlock out;
      des.EncBlock(block_of(plain, i), out);
      ours += bytes_of(out);
    }
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    ASSERT_EQ(EVP_EncryptInit_ex(ctx, cipher, nullptr, reinterpret_cast<const unsigned char*>(key.data()), nullptr), 1);
    // OpenSSL pads by default, while EncBlock does not; with padding off both sides give 64 bytes.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    std::string theirs(plain.size(), '\0');
    int len = 0;
    EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(theirs.data()), &len,
                      reinterpret_cast<const unsigned char*>(plain.data()), static_cast<int>(plain.size()));
    EVP_CIPHER_CTX_free(ctx);
    ASSERT_EQ(hex(ours), hex(theirs)) << "key " << hex(key);
  }
  EVP_CIPHER_free(cipher);
  OSSL_PROVIDER_unload(legacy);
}

// Walks one object through its states, so each step relies on the mode and key left by the one
// before. FAIL ends the test when the expected exception does not come.
TEST(DES, MissingKeyIvOrWrongModeRaise) {
  TDES des;
  TBlock out;
  des.SetCipherMode(TCipherMode::ECB);
  try {
    des.EncBlock(TBlock{}, out);
    FAIL();
  } catch (const EKeyError& e) {
    EXPECT_STREQ(e.what(), "DES: Key not set");
  }
  des.InitialiseString("key");
  // The key is now set, so in CBC only the IV is missing.
  des.SetCipherMode(TCipherMode::CBC);
  try {
    std::string s;
    des.EncString("x", s);
    FAIL();
  } catch (const EKeyError& e) {
    EXPECT_STREQ(e.what(), "DES: IV not set");
  }
  // ECB with a key would pass check_ready, so the exception here can come only from the mode test.
  des.SetCipherMode(TCipherMode::ECB);
  try {
    des.CBCMACBlock(out);
    FAIL();
  } catch (const EKeyError& e) {
    EXPECT_STREQ(e.what(), "DES: Mode must be CBC for CBCMAC");
  }
  // The mode is still ECB after Burn, so what raises next is the missing key and not a missing IV.
  des.Burn();
  EXPECT_THROW(des.EncBlock(TBlock{}, out), EKeyError);
}

TEST(DES, StringLengthsAndTextForm) {
  TDES des;
  des.SetCipherMode(TCipherMode::ECB);
  des.InitialiseString("secret");
  struct Case {
    size_t plain;
    size_t text;
  };
  // Padding first rounds up to the next multiple of 8, then three bytes become four characters. So
  // 7 characters give 8 bytes and 11 characters of text, 8 give 16 and 22, and 16 give 24 and 32.
  for (Case c : {Case{0, 0}, Case{1, 11}, Case{7, 11}, Case{8, 22}, Case{15, 22}, Case{16, 32}}) {
    std::string plain(c.plain, 'x');
    std::string text;
    des.EncString(plain, text);
    EXPECT_EQ(text.size(), c.text) << c.plain;
    EXPECT_EQ(text.find_first_not_of("+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"),
              std::string::npos);
    std::string back;
    des.DecString(text, back);
    EXPECT_EQ(back, plain);
  }
  des.SetStringMode(smNormal);
  std::string raw;
  des.EncString("12345678", raw);
  EXPECT_EQ(raw.size(), 16u);
  std::string back;
  des.DecString(raw, back);
  EXPECT_EQ(back, "12345678");
}

TEST(DES, DecStringRejectsShortAndForeignText) {
  TDES des;
  des.SetCipherMode(TCipherMode::ECB);
  des.InitialiseString("secret");
  // The old value shows that Output is emptied even when DecString raises.
  std::string out = "old";
  try {
    // Ten characters carry 60 bits, only seven whole bytes, one short of a block.
    des.DecString("ABCDEFGHIJ", out);
    FAIL();
  } catch (const EInputError& e) {
    EXPECT_STREQ(e.what(), "DES: Input not valid - too short");
  }
  EXPECT_EQ(out, "");
  try {
    // The space is outside the alphabet, so the conversion raises before any length is checked.
    des.DecString("ABCDEF GHIJK", out);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "DES: Error converting from Base64 - invalid character");
  }
  // Twelve characters are nine bytes: the incomplete last block is ignored.
  des.DecString("ABCDEFGHIJKL", out);
  EXPECT_LE(out.size(), 8u);
}

TEST(DES, PaddingByteOutsideOneToEightRemovesOneByte) {
  // One value just below the range, one just above and one far above; in each case only the last
  // byte may go and the seven letters must stay.
  for (uint8_t last : {uint8_t{0}, uint8_t{9}, uint8_t{200}}) {
    std::string plain = "abcdefg";
    plain.push_back(static_cast<char>(last));
    TDES des;
    des.SetCipherMode(TCipherMode::ECB);
    des.SetStringMode(smNormal);
    des.InitialiseString("k");
    // A raw cipher block without padding, made block by block.
    TBlock out;
    // EncString would add padding of its own and hide the odd last byte, so the block is
    // enciphered directly.
    des.EncBlock(block_of(plain, 0), out);
    std::string back;
    des.DecString(bytes_of(out), back);
    EXPECT_EQ(back, "abcdefg") << int(last);
  }
}

TEST(DES, KeyFoldsOverEightBytes) {
  auto encipher = [](const std::string& key) {
    TDES des;
    des.SetCipherMode(TCipherMode::ECB);
    des.InitialiseString(key);
    std::string out;
    des.EncString("plain text", out);
    return out;
  };
  EXPECT_EQ(encipher("abcdefghX"), encipher("Xbcdefgh"));
  // Shows that the first byte matters at all; without this, a cipher that ignored it would pass
  // the line above.
  EXPECT_NE(encipher("abcdefgh"), encipher("Xbcdefgh"));
}

TEST(DES, CbcChainsAcrossCallsAndGivesTheMac) {
  TDES des;
  set_fips_key(des);
  std::string first, second, fresh;
  des.EncString("same input", first);
  // Continues from the last cipher block of the first call, so the same text must give another
  // result.
  des.EncString("same input", second);
  TDES other;
  set_fips_key(other);
  other.EncString("same input", fresh);
  EXPECT_EQ(first, fresh);
  EXPECT_NE(second, fresh);
  std::string mac;
  des.CBCMACString(mac);
  std::string raw;
  TDES raw_des;
  set_fips_key(raw_des);
  raw_des.SetStringMode(smNormal);
  raw_des.EncString("same input", raw);
  // The second call replaces the contents of raw, which then holds the two blocks that end the
  // same chain as in `des`. The last eight bytes must be its code.
  raw_des.EncString("same input", raw);
  EXPECT_EQ(mac, hex(raw.substr(raw.size() - 8)));
}

TEST(DES, StreamsRoundTripAndKeepTheCrc) {
  std::mt19937 rng(3);
  // Covers an empty stream, a single byte, one byte to either side of the 4096-byte chunk, the
  // chunk itself and a length of several chunks.
  for (size_t size : {size_t{0}, size_t{1}, size_t{4095}, size_t{4096}, size_t{4097}, size_t{10000}}) {
    std::string plain = random_bytes(rng, size);
    TMemoryStream in, cipher, back;
    in.WriteBuffer(plain.data(), static_cast<int64_t>(plain.size()));
    TDES des;
    set_fips_key(des);
    des.SetCrcCaclFlage(true);
    // Writing left `in` at its end. The stream is rewound because the no-position flag is off.
    des.EncStream(in, cipher);
    // An empty stream gets no padding block; the other sizes grow to the next multiple of 8, so
    // 4095 gives 4096 and 4096 gives 4104.
    EXPECT_EQ(cipher.Size(), size == 0 ? 0 : static_cast<int64_t>(size / 8 * 8 + 8)) << size;
    EXPECT_EQ(des.Crc32Value(), static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(plain.data()),
                                                            static_cast<uInt>(plain.size()))));
    // A second object starts with a CRC of 0, so its sum can be compared directly with the one
    // from enciphering.
    TDES dec;
    set_fips_key(dec);
    dec.SetCrcCaclFlage(true);
    dec.DecStream(cipher, back);
    EXPECT_EQ(std::string(back.Memory().begin(), back.Memory().end()), plain) << size;
    EXPECT_EQ(dec.Crc32Value(), des.Crc32Value());
  }
}

TEST(DES, StreamFromItsPositionWithNoPosFlag) {
  TMemoryStream in, out;
  in.WriteBuffer("skipDATA", 8);
  // Four bytes remain after "skip"; with four bytes of padding they make the single block expected
  // below. A rewind would give all eight bytes and so two blocks.
  in.SetPosition(4);
  TDES des;
  des.SetCipherMode(TCipherMode::ECB);
  des.InitialiseString("k");
  des.SetEncDecNoPosFlage(true);
  des.EncStream(in, out);
  EXPECT_EQ(out.Size(), 8);
  std::string expected;
  des.EncString("DATA", expected);  // text form of the same single block
  // The stream holds raw bytes, so the expected value is made again in raw form. ECB keeps no
  // chain, so the earlier call does not affect it.
  des.SetStringMode(smNormal);
  des.EncString("DATA", expected);
  EXPECT_EQ(std::string(out.Memory().begin(), out.Memory().end()), expected);
}

class DesFileTest : public ::testing::Test {
 protected:
  void write(const std::string& name, const std::string& data) { vx::test::write_file(dir_ + name, data); }
  std::string read(const std::string& name) { return vx::test::read_file(dir_ + name); }
  // Must stay declared before dir_, which is initialised from it.
  vx::test::TempDir temp_{"vx_des_"};
  std::string dir_ = temp_.folder();
};

TEST_F(DesFileTest, FilesRoundTripInChunks) {
  std::mt19937 rng(5);
  // 4096 and 8192 end exactly on a chunk, where the padding is written on its own. Unlike a
  // stream, the empty file gives 8 bytes, so the size formula needs no exception for it.
  for (size_t size : {size_t{0}, size_t{5}, size_t{4096}, size_t{8192}, size_t{9000}}) {
    std::string plain = random_bytes(rng, size);
    write("plain", plain);
    TDES des;
    set_fips_key(des);
    des.EncFile(dir_ + "plain", dir_ + "cipher");
    EXPECT_EQ(read("cipher").size(), size / 8 * 8 + 8) << size;
    set_fips_key(des);
    des.DecFile(dir_ + "cipher", dir_ + "back");
    EXPECT_EQ(read("back"), plain) << size;
  }
}

TEST_F(DesFileTest, FileErrors) {
  TDES des;
  des.SetCipherMode(TCipherMode::ECB);
  des.InitialiseString("k");
  try {
    des.EncFile(dir_ + "missing", dir_ + "out");
    FAIL();
  } catch (const EFileError& e) {
    EXPECT_STREQ(e.what(), "DES: Input file not found");
  }
  write("in", "data");
  try {
    // The input is there but the output's folder is not, so the failure comes from creating the
    // new file.
    des.EncFile(dir_ + "in", dir_ + "no/such/out");
    FAIL();
  } catch (const EFileError& e) {
    EXPECT_STREQ(e.what(), "DES: Could not open output file");
  }
  // On Linux this device can be opened but fails each write for lack of space. As it is no regular
  // file, it also takes the direct path without a rename.
  if (access("/dev/full", W_OK) == 0) {
    try {
      des.EncFile(dir_ + "in", "/dev/full");
      FAIL();
    } catch (const EFileError& e) {
      EXPECT_STREQ(e.what(), "DES: Error writing output file");
    }
  }
}

// The output is replaced only when complete: a failed write keeps the old
// file, and an output that names the input round-trips in place.
TEST_F(DesFileTest, OutputReplacedOnlyWhenComplete) {
  std::mt19937 rng(7);
  // Far above the limit of 1000 bytes set below, so the write must fail after the output has been
  // started.
  const std::string plain = random_bytes(rng, 70000);
  write("in", plain);
  write("out", "old");
  TDES des;
  set_fips_key(des);
  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Going over the file size limit raises this signal, which by default ends the process. When it
  // is ignored, the write returns an error instead.
  auto old_handler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  // Only the soft limit is lowered; the hard one stays, so the process may raise it again
  // afterwards.
  small.rlim_cur = 1000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  bool thrown = false;
  try {
    des.EncFile(dir_ + "in", dir_ + "out");
  } catch (const EFileError& e) {
    thrown = true;
    EXPECT_STREQ(e.what(), "DES: Error writing output file");
  }
  // Put back before the checks, since the limit holds for the whole process and would hit later
  // writes too.
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, old_handler);
  EXPECT_TRUE(thrown);
  EXPECT_EQ(read("out"), "old");
  size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir_)) ++files;
  EXPECT_EQ(files, 2u);  // no temp file left

  // The failed call had already enciphered some blocks and moved the IV, so the chain must be
  // started again.
  set_fips_key(des);
  // Input and output are the same name: the old contents must stay readable until the new file is
  // complete.
  des.EncFile(dir_ + "in", dir_ + "in");
  EXPECT_EQ(read("in").size(), plain.size() / 8 * 8 + 8);
  set_fips_key(des);
  des.DecFile(dir_ + "in", dir_ + "in");
  EXPECT_TRUE(read("in") == plain);
}

TEST(CRC32, CheckValueContinuationAndZlib) {
  EXPECT_EQ(UpdateCRC32(0, "123456789", 9), 0xCBF43926u);
  // Feeding the data in two parts, with the first result as the start of the second, must equal
  // one pass; the chunk loops rely on this.
  EXPECT_EQ(UpdateCRC32(UpdateCRC32(0, "12345", 5), "6789", 4), 0xCBF43926u);
  // With no data pointer the result is 0, whatever the starting value and the length.
  EXPECT_EQ(UpdateCRC32(0x1234, nullptr, 5), 0u);
  std::mt19937 rng(11);
  std::string data = random_bytes(rng, 1000);
  EXPECT_EQ(UpdateCRC32(0, data.data(), 1000),
            static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()), 1000)));
  EXPECT_EQ(MakeCRC32Table()[1], 0x77073096u);
}

}  // namespace
