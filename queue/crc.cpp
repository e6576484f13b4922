#include "queue/crc.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "platform/files/shared_open.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"

namespace {

constexpr size_t kBlockSize = 64000;

// zlib's crc32 is this very checksum (reflected EDB88320, preset and final
// XOR FFFFFFFF); it takes at most 4 GiB per call, which a block never nears.
uint32_t crc_update(uint32_t crc, const void* data, size_t size) {
  return static_cast<uint32_t>(::crc32(crc, static_cast<const Bytef*>(data), static_cast<uInt>(size)));
}

}  // namespace

uint32_t TvxCRC::GetFromString(const std::string& Data) {
  uint32_t crc = 0;
  for (size_t done = 0; done < Data.size(); done += kBlockSize)
    crc = crc_update(crc, Data.data() + done, std::min(kBlockSize, Data.size() - done));
  return crc;
}

uint32_t TvxCRC::GetFromString(const std::u16string& Data) {
  std::string bytes(Data.size(), '\0');
  for (size_t i = 0; i < Data.size(); ++i) {
    if (Data[i] > 0xFF) throw EConvertError("Long string conversion error");
    bytes[i] = static_cast<char>(Data[i]);
  }
  return GetFromString(bytes);
}

uint32_t TvxCRC::GetFromFile(const std::u16string& FileName) {
  const std::string path = vx::utf16_to_utf8(FileName);
  struct stat info;
  if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return 0;
  vx::UniqueFd file = vx::open_shared(path, vx::fmOpenRead | vx::fmShareDenyWrite, O_NOCTTY);
  if (!file.valid() || ::fstat(file.get(), &info) != 0) return 0;
  ::posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);

  // The whole 64-bit size is read, so a file of 4 GiB or more gets the
  // checksum of all its bytes.
  const int64_t size = info.st_size;
  auto buffer = std::make_unique<unsigned char[]>(kBlockSize);
  uint32_t crc = 0;
  int64_t total = 0;
  while (total < size) {
    ssize_t got = ::read(file.get(), buffer.get(), kBlockSize);
    if (got < 0) {
      if (errno == EINTR) continue;
      return 0;
    }
    if (got == 0) break;
    crc = crc_update(crc, buffer.get(), static_cast<size_t>(got));
    total += got;
  }
  return crc;
}
