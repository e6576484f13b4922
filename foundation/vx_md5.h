// TvxMD5: MD5 digests (RFC 1321) of a memory block, an 8-bit string or a
// whole file, always as the digest text: 32 upper-case hexadecimal digits.
// Used wherever the system fingerprints content (file comparison, queue and
// blob checksums, configuration exports). Stateless; safe on any thread.
#pragma once

#include <cstdint>
#include <string>

class TvxMD5 {
 public:
  // Digest text of `BufSize` bytes at `Buffer`; a count of 0 or below gives
  // the digest of the empty input. Runs no self-test.
  static std::string GetMD5(const void* Buffer, int32_t BufSize);
  // Digest text of the bytes of `Text`. Raises "MD5 self test failed" when
  // the self-test fails.
  static std::string GetMD5FromString(const std::string& Text);
  // Digest text of the file's content. `AccessMode` is the file access mode
  // word (access 0 read, 1 write, 2 read and write, plus a sharing part that
  // has no meaning here). Raises "MD5 self test failed", "file " + FileName +
  // " not found" for a missing path or a folder, and "file " + FileName +
  // " cannot be opened" / " cannot be read" when the content cannot be read
  // in full.
  static std::string GetMD5FromFile(const std::u16string& FileName, uint16_t AccessMode);
  // True when the digest of the empty input is the RFC 1321 reference.
  static bool MD5SelfTest();
};

namespace vx {

// The unit's start-up check: raises Exception("MD5 self test failed!") when
// MD5SelfTest fails. Run once by the program's start-up self-tests.
void md5_startup_self_test();

}  // namespace vx
