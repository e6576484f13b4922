// The blob files of the queue: see queue_blob_files.h.
#include "queue/queue_blob_files.h"

#include <cerrno>
#include <functional>

#include "foundation/free_name_attempts.h"
#include "foundation/vx_files.h"
#include "platform/files/file_io.h"
#include "platform/text/text_convert.h"

namespace vx {
namespace {

// The free-name loop around one exclusive creation.
Status at_free_name(const std::u16string& path, std::u16string& created,
                    const std::function<Status(const std::string& target)>& create) {
  Status status;
  // A result of 0 means that no candidate could be made. `status` keeps the outcome of the last
  // creation, while `created` follows each candidate and so names the last one tried even on
  // failure.
  const uint32_t number = create_at_free_name(path, 1, [&](const std::u16string& candidate) {
    created = candidate;
    // Saves a needless creation only; another machine can take the name right after this test, so
    // the exclusive creation decides.
    if (TvxFiles::FileExists(candidate)) return FreeNameAttempt::taken;
    status = create(utf16_to_utf8(candidate));
    if (status.ok()) return FreeNameAttempt::created;
    // EEXIST is a lost race for this name, so the next is tried; another error, such as a full
    // disk, ends the loop.
    return status.code() == EEXIST ? FreeNameAttempt::taken : FreeNameAttempt::failed;
  });
  // If every candidate already existed, `create` never ran and `status` is still ok, so the
  // failure needs its own error.
  if (number == 0 && status.ok()) return Status::Error("create", utf16_to_utf8(path), EEXIST);
  return status;
}

}  // namespace

Status write_blob_at_free_name(const std::u16string& path, std::string_view bytes, std::u16string& created) {
  ReplaceOptions options;
  options.durability = Durability::file;
  options.no_replace = true;
  options.new_file_mode = true;
  return at_free_name(path, created, [&](const std::string& target) { return replace_file(target, bytes, options); });
}

Status copy_blob_at_free_name(const std::u16string& source, const std::u16string& path, std::u16string& created) {
  const std::string from = utf16_to_utf8(source);
  return at_free_name(path, created, [&](const std::string& target) { return copy_file(from, target, true); });
}

}  // namespace vx
