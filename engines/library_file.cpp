/*
 * Answers questions about a library from its file's bytes alone: each query opens the file, lends
 * a ByteSource to an ELF reader and returns what the callback captured.
 */
#include "engines/library_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <functional>

#include "platform/rtl/unique_fd.h"
#include "platform/text/text_convert.h"
#include "platform/versioninfo/byte_source.h"
#include "platform/versioninfo/elf_image.h"

namespace vx {
namespace {

// Runs `read` on the bytes of a regular file; false when it cannot be opened.
bool with_file(const std::u16string& path, const std::function<void(const ByteSource&)>& read) {
  UniqueFd fd(::open(utf16_to_utf8(path).c_str(), O_RDONLY | O_CLOEXEC));
  struct stat info {};
  // Directories and devices stop here, because st_size bounds the readable bytes only for a
  // regular file.
  if (!fd.valid() || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  FileSource source(fd.get(), static_cast<uint64_t>(info.st_size));
  read(source);
  return true;
}

}  // namespace

std::vector<std::string> library_export_names(const std::u16string& path) {
  std::vector<std::string> names;
  with_file(path, [&](const ByteSource& source) { names = elf_export_names(source); });
  return names;
}

bool is_library_for_this_machine(const std::u16string& path) {
  bool result = false;
  // When the file cannot be opened the callback never runs, so the initial false is the answer.
  with_file(path, [&](const ByteSource& source) { result = is_elf_shared_object_for_this_machine(source); });
  return result;
}

}  // namespace vx
