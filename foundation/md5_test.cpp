#include "foundation/vx_md5.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/files/shared_open.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "testing/basic_test_util.h"

namespace {

// OpenSSL's one-shot MD5 of `data`, as upper-case digest text.
std::string reference_md5(const std::string& data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EXPECT_EQ(EVP_Digest(data.data(), data.size(), digest, &size, EVP_md5(), nullptr), 1);
  static const char hex[] = "0123456789ABCDEF";
  std::string text;
  for (unsigned i = 0; i < size; ++i) {
    text += hex[digest[i] >> 4];
    text += hex[digest[i] & 15];
  }
  return text;
}

std::string pattern_bytes(size_t size) {
  std::string s(size, '\0');
  uint32_t x = 12345;
  for (auto& c : s) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  return s;
}

TEST(TvxMD5, Rfc1321SuiteInUpperCase) {
  struct Case {
    std::string input;
    std::string digest;
  } cases[] = {
      {"", "D41D8CD98F00B204E9800998ECF8427E"},
      {"a", "0CC175B9C0F1B6A831C399E269772661"},
      {"abc", "900150983CD24FB0D6963F7D28E17F72"},
      {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
      {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "D174AB98D277D9F5A5611C2C9F419D9F"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57EDF4A22BE3C955AC49DA2E2107B67A"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TvxMD5::GetMD5FromString(c.input), c.digest) << '"' << c.input << '"';
    EXPECT_EQ(TvxMD5::GetMD5(c.input.data(), static_cast<int32_t>(c.input.size())), c.digest)
        << '"' << c.input << '"';
  }
  EXPECT_EQ(TvxMD5::GetMD5(nullptr, 0), "D41D8CD98F00B204E9800998ECF8427E");
  EXPECT_TRUE(TvxMD5::MD5SelfTest());
  EXPECT_NO_THROW(vx::md5_startup_self_test());
}

TEST(TvxMD5, PiecewiseDigestEqualsOneShotDigest) {
  // Around the 64-byte block and the 16384-byte piece boundaries.
  for (size_t size : {1u, 55u, 56u, 63u, 64u, 65u, 119u, 120u, 16383u, 16384u, 16385u, 32768u, 100000u}) {
    std::string data = pattern_bytes(size);
    EXPECT_EQ(TvxMD5::GetMD5(data.data(), static_cast<int32_t>(size)), reference_md5(data))
        << size << " bytes";
    EXPECT_EQ(TvxMD5::GetMD5FromString(data), reference_md5(data)) << size << " bytes";
  }
}

class MD5File : public ::testing::Test {
 protected:
  std::u16string write(const std::string& name, const std::string& content) {
    vx::test::write_file(dir_ + "/" + name, content);
    return vx::utf8_to_utf16(dir_ + "/" + name);
  }
  std::u16string path(const std::string& name) { return vx::utf8_to_utf16(dir_ + "/" + name); }

  vx::test::TempDir temp_{"vx_md5_test_"};
  std::string dir_ = temp_.path();
};

TEST_F(MD5File, DigestsTheWholeContent) {
  std::string data = pattern_bytes(40000);
  EXPECT_EQ(TvxMD5::GetMD5FromFile(write("data.bin", data), 32), reference_md5(data));
  EXPECT_EQ(TvxMD5::GetMD5FromFile(write("Pr\xC3\xBC" "fung.txt", "abc"), 64),
            "900150983CD24FB0D6963F7D28E17F72");
  EXPECT_EQ(TvxMD5::GetMD5FromFile(write(".hidden", ""), 32), "D41D8CD98F00B204E9800998ECF8427E");
}

// The sharing part of the access mode holds as for LoadFileToString: a file
// that another opener writes is refused with "others may read" (32) and
// digested with "others may read and write" (64).
TEST_F(MD5File, SharingPartOfTheAccessModeCounts) {
  const std::u16string name = write("blob.bin", "abc");
  vx::UniqueFd writer = vx::open_shared(dir_ + "/blob.bin", vx::fmOpenWrite | vx::fmShareDenyNone, 0);
  ASSERT_TRUE(writer.valid());
  EXPECT_THROW(TvxMD5::GetMD5FromFile(name, 32), Exception);
  EXPECT_EQ(TvxMD5::GetMD5FromFile(name, 64), "900150983CD24FB0D6963F7D28E17F72");
}

TEST_F(MD5File, FolderOrMissingPathRaisesNotFound) {
  std::filesystem::create_directory(dir_ + "/sub");
  for (const std::u16string& name : {path("sub"), path("sub/"), path("missing.txt"), std::u16string()}) {
    try {
      std::string digest = TvxMD5::GetMD5FromFile(name, 32);
      ADD_FAILURE() << vx::utf16_to_utf8(name) << ": got digest " << digest;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), u"file " + name + u" not found") << vx::utf16_to_utf8(name);
    }
  }
}

TEST_F(MD5File, UnreadableContentRaisesInsteadOfDigestingNothing) {
  struct Case {
    std::u16string name;
    uint16_t mode;
    std::u16string message;
  } cases[] = {
      // Opened for writing only: nothing can be read.
      {write("w.txt", "abc"), 33, u"file " + path("w.txt") + u" cannot be read"},
      // Opens, but reading fails (address 0 of the process is not mapped).
      {u"/proc/self/mem", 32, u"file /proc/self/mem cannot be read"},
  };
  for (const auto& c : cases) {
    try {
      std::string digest = TvxMD5::GetMD5FromFile(c.name, c.mode);
      ADD_FAILURE() << vx::utf16_to_utf8(c.name) << ": got digest " << digest;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.message) << vx::utf16_to_utf8(c.name);
    }
  }
  if (geteuid() != 0) {  // root reads any file regardless of its permissions
    std::u16string locked = write("locked.txt", "abc");
    chmod((dir_ + "/locked.txt").c_str(), 0);
    try {
      TvxMD5::GetMD5FromFile(locked, 32);
      ADD_FAILURE() << "no exception for a file without read permission";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), u"file " + locked + u" cannot be opened");
    }
  }
}

}  // namespace
