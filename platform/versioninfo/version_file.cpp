#include "platform/versioninfo/version_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>
#include <memory>

#include "platform/files/file_io.h"
#include "platform/rtl/unique_fd.h"
#include "platform/versioninfo/elf_image.h"
#include "platform/versioninfo/pe_image.h"

namespace vx {

namespace {

// Opens a regular file for reading; O_NONBLOCK keeps a FIFO from blocking
// the open.
bool open_regular(const std::string& path, UniqueFd& fd, struct stat& st) {
  fd.reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) return false;
  return ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode);
}

struct Located {
  ByteRange range;
  std::string bytes;
};

std::optional<Located> locate(const ByteSource& image) {
  const auto range = find_version_block(image);
  if (!range) return std::nullopt;
  Located found{*range, std::string(range->size, '\0')};
  if (!image.read(range->offset, found.bytes.data(), found.bytes.size())) return std::nullopt;
  return found;
}

// Writes a copy of `source` (of `size` bytes, mode `st`) with `bytes` at
// `offset` to a temporary file beside `target`, then renames it over `target`
// with file and folder flushed.
bool replace_with_patched_copy(int source, const struct stat& st, const std::string& target, uint64_t offset,
                               const std::string& bytes) {
  const size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  ReplaceOptions options;
  options.durability = Durability::file_and_folder;
  options.temp = folder + "." + base + ".vxver-XXXXXX";
  Status status = replace_file_with(target, options, [&](int out) {
    std::unique_ptr<char[]> buffer(new char[1 << 16]);
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    for (uint64_t at = 0; at < size;) {
      const size_t want = static_cast<size_t>(std::min<uint64_t>(size - at, 1 << 16));
      const ssize_t got = ::pread(source, buffer.get(), want, static_cast<off_t>(at));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return Status::Error("read", "", got < 0 ? errno : EIO);
      // Put the patched block into this chunk where they overlap.
      const uint64_t end = at + static_cast<uint64_t>(got);
      const uint64_t from = std::max(at, offset), to = std::min(end, offset + bytes.size());
      for (uint64_t i = from; i < to; ++i) buffer[i - at] = bytes[i - offset];
      Status written = write_all(out, buffer.get(), static_cast<size_t>(got));
      if (!written) return written;
      at = end;
    }
    // A file that grew meanwhile would lose its tail: give up instead.
    char extra;
    if (::pread(source, &extra, 1, static_cast<off_t>(size)) != 0) return Status::Error("read", "", EAGAIN);
    if (::fchmod(out, st.st_mode & 07777) != 0) return Status::FromErrno("chmod", "");
    if (::fchown(out, st.st_uid, st.st_gid) != 0) {
      // Keeping the owner needs privileges; the file then belongs to us.
    }
    return Status::Ok();
  });
  return status.ok();
}

}  // namespace

std::optional<ByteRange> find_version_block(const ByteSource& image) {
  if (auto pe = find_pe_version_resource(image)) return pe;
  return find_elf_section(image, kVersionSectionName);
}

std::optional<VersionBlock> load_version_block(const std::string& path) {
  UniqueFd fd;
  struct stat st;
  if (!open_regular(path, fd, st)) return std::nullopt;
  auto found = locate(FileSource(fd.get(), static_cast<uint64_t>(st.st_size)));
  if (!found) return std::nullopt;
  return VersionBlock::parse(std::move(found->bytes));
}

std::optional<VersionBlock> load_own_version_block() { return load_version_block("/proc/self/exe"); }

bool update_version_block(const std::string& path, const std::function<bool(VersionBlock&)>& edit) {
  // Patch the file a symbolic link names, not the link.
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  if (!real) return false;
  const std::string target = real.get();
  UniqueFd fd;
  struct stat st;
  if (!open_regular(target, fd, st)) return false;
  auto found = locate(FileSource(fd.get(), static_cast<uint64_t>(st.st_size)));
  if (!found) return false;
  auto block = VersionBlock::parse(found->bytes);
  if (!block || !edit(*block)) return false;
  if (block->bytes() == found->bytes) return true;
  return replace_with_patched_copy(fd.get(), st, target, found->range.offset, block->bytes());
}

bool set_file_fixed_version(const std::string& path, uint16_t major, uint16_t minor, uint16_t revision,
                            uint16_t build) {
  const uint32_t ms = version_ms(major, minor), ls = version_ls(revision, build);
  return update_version_block(path, [&](VersionBlock& b) { return b.set_fixed_versions(ms, ls, ms, ls); });
}

bool set_file_string_values(const std::string& path,
                            const std::vector<std::pair<std::u16string, std::u16string>>& values) {
  return update_version_block(path, [&](VersionBlock& b) {
    for (const Translation& t : b.translations()) {
      const std::u16string key = translation_key(t);
      for (const auto& [name, value] : values) b.set_string_value(key, name, value);
    }
    return true;
  });
}

}  // namespace vx
