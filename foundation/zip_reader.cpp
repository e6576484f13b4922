#include "foundation/zip_reader.h"

#include <zip.h>

#include <algorithm>
#include <memory>
#include <string>

#include "foundation/zip_limits.h"
#include "platform/files/file_io.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"

namespace vx {

namespace {

constexpr size_t kZipReadBlock = size_t{1} << 16;
constexpr uint64_t kZipReserveCap = uint64_t{1} << 24;

}  // namespace

struct ZipReader::Archive {
  zip_t* z = nullptr;
  ~Archive() {
    if (z) zip_discard(z);
  }
};

ZipReader::ZipReader(const std::u16string& file) : archive_(std::make_unique<Archive>()) {
  int error = 0;
  archive_->z = zip_open(utf16_to_utf8(file).c_str(), ZIP_RDONLY, &error);
  if (!archive_->z) {
    zip_error_t e;
    zip_error_init_with_code(&e, error);
    std::string message = zip_error_strerror(&e);
    zip_error_fini(&e);
    throw Exception(message);
  }
  count_ = zip_get_num_entries(archive_->z, 0);
  if (count_ < 0) throw Exception(zip_strerror(archive_->z));
  if (uint64_t(count_) > zip_limits().max_entries) throw Exception("too many zip entries");
}

ZipReader::~ZipReader() = default;

int64_t ZipReader::count() const { return count_; }

std::string ZipReader::name(int64_t index) const {
  const char* stored = zip_get_name(archive_->z, zip_uint64_t(index), ZIP_FL_ENC_GUESS);
  if (!stored) throw Exception(zip_strerror(archive_->z));
  return stored;
}

std::string ZipReader::extract(const std::string& stored_name, uint64_t& budget) const {
  const zip_int64_t index = zip_name_locate(archive_->z, stored_name.c_str(), ZIP_FL_ENC_GUESS);
  if (index < 0) throw Exception(zip_strerror(archive_->z));
  zip_file_t* file = zip_fopen_index(archive_->z, zip_uint64_t(index), 0);
  if (!file) throw Exception(zip_strerror(archive_->z));
  std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> closer(file, zip_fclose);
  std::string bytes;
  // The size the archive states, no more than the budget and
  // kZipReserveCap, is reserved and read straight into the string: a member
  // of the size it states is not copied from a read block. The stated size
  // comes from outside and may be false: the room is made ready (filled
  // with zeros) a block and then twice what was read at a time, so a member
  // that states more than it holds costs no more than twice its bytes; bytes
  // beyond the stated size go through a block, and the rest of the stated
  // size is only reserved then, in one step, so a large member is not copied
  // from block to doubled block (twice its size at each step).
  zip_stat_t stat;
  zip_stat_init(&stat);
  uint64_t stated = 0;
  if (zip_stat_index(archive_->z, zip_uint64_t(index), 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) != 0)
    stated = std::min<uint64_t>(stat.size, budget);
  const auto take = [&budget](zip_int64_t n) {
    if (uint64_t(n) > budget) throw Exception("zip extraction limit exceeded");
    budget -= uint64_t(n);
  };
  const size_t room = size_t(std::min<uint64_t>(stated, kZipReserveCap));
  bytes.reserve(room);
  for (size_t filled = 0; filled < room;) {
    if (filled == bytes.size()) bytes.resize(std::min(room, std::max(kZipReadBlock, 2 * filled)));
    const zip_int64_t n = zip_fread(file, bytes.data() + filled, bytes.size() - filled);
    if (n < 0) throw Exception(zip_file_strerror(file));
    if (n == 0) {
      bytes.resize(filled);
      return bytes;
    }
    take(n);
    filled += size_t(n);
  }
  // One byte more tells the end (the common case) from a member longer
  // than the room, read on block by block.
  char more = 0;
  const zip_int64_t probe = zip_fread(file, &more, 1);
  if (probe < 0) throw Exception(zip_file_strerror(file));
  if (probe == 0) return bytes;
  take(probe);
  if (stated > bytes.capacity()) bytes.reserve(size_t(stated));
  bytes += more;
  // Read into uninitialised room: a member's bytes are written before use.
  const std::unique_ptr<char[]> block(new char[kZipReadBlock]);
  for (;;) {
    const zip_int64_t n = zip_fread(file, block.get(), kZipReadBlock);
    if (n < 0) throw Exception(zip_file_strerror(file));
    if (n == 0) return bytes;
    take(n);
    if (bytes.size() + size_t(n) > bytes.capacity() && stated > bytes.capacity()) bytes.reserve(size_t(stated));
    bytes.append(block.get(), size_t(n));
  }
}

void ZipReader::extract_to(int64_t index, int fd, uint64_t& budget) const {
  if (index < 0 || index >= count_) throw Exception("no zip entry " + std::to_string(index));
  zip_file_t* file = zip_fopen_index(archive_->z, zip_uint64_t(index), 0);
  if (!file) throw Exception(zip_strerror(archive_->z));
  std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> closer(file, zip_fclose);
  const std::unique_ptr<char[]> block(new char[kZipReadBlock]);
  for (;;) {
    const zip_int64_t n = zip_fread(file, block.get(), kZipReadBlock);
    if (n < 0) throw Exception(zip_file_strerror(file));
    if (n == 0) return;
    const size_t fits = size_t(std::min<uint64_t>(uint64_t(n), budget));
    if (const Status status = write_all(fd, block.get(), fits); !status) throw Exception(status.ToString());
    budget -= fits;
    if (fits < size_t(n)) throw Exception("zip extraction limit exceeded");
  }
}

}  // namespace vx
