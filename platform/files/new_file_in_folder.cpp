/*
 * Reduces a name from outside to a single path component, then tries it and its numbered variants
 * until an exclusive create succeeds. Creating and removing go through one open descriptor of the
 * folder, so both act on the same folder even if its path is renamed meanwhile. The caller's path
 * is set only after writing and closing have succeeded.
 */
#include "platform/files/new_file_in_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/files/file_io.h"

namespace vx {
namespace {

constexpr int kMaxAttempts = 99999999;

// name, name-2, name-3, ... with the counter before the extension.
std::string candidate(const std::string& name, int attempt) {
  if (attempt == 1) return name;
  const size_t dot = name.rfind('.');
  // A dot in first place starts no extension: ".profile" becomes ".profile-2", while "a.tar.gz"
  // becomes "a.tar-2.gz".
  const bool has_ext = dot != std::string::npos && dot > 0;
  const std::string stem = has_ext ? name.substr(0, dot) : name;
  const std::string ext = has_ext ? name.substr(dot) : std::string();
  return stem + "-" + std::to_string(attempt) + ext;
}

std::string with_slash(const std::string& folder) {
  return !folder.empty() && folder.back() == '/' ? folder : folder + "/";
}

}  // namespace

std::string safe_outside_file_name(std::string_view outside_name) {
  const size_t sep = outside_name.find_last_of("/\\");
  std::string name(sep == std::string_view::npos ? outside_name : outside_name.substr(sep + 1));
  if (name.size() >= 2 && name[1] == ':' && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
    name.erase(0, 2);
  // The cast keeps UTF-8 bytes from 0x80 up, which would be negative in a signed char and count as
  // control characters.
  for (char& c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '_';
  // Checked last, because the steps above can produce these names: "C:.." is ".." only once the
  // drive is gone.
  if (name.empty() || name == "." || name == "..") name = "attachment";
  return name;
}

Status write_new_file_in_folder(const std::string& folder, std::string_view outside_name, std::string_view bytes,
                                std::string& path) {
  path.clear();
  char resolved[PATH_MAX];
  if (realpath(folder.c_str(), resolved) == nullptr) return Status::FromErrno("realpath", folder);
  const std::string root = with_slash(resolved);
  const int dir = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return Status::FromErrno("open", root);
  const std::string name = safe_outside_file_name(outside_name);
  // Returned as it stands when every attempt finds its name taken.
  Status result = Status::Error("create", root + name, EEXIST);
  for (int attempt = 1; attempt <= kMaxAttempts; ++attempt) {
    const std::string leaf = candidate(name, attempt);
    // The name holds no "/" and is neither "." nor "..", so it names an
    // entry of the folder itself.
    const int fd = create_new_file_at(dir, leaf, 0600).release();
    if (fd < 0) {
      // Both errors mean a taken name, ELOOP standing for a symbolic link; anything else ends the
      // search.
      if (errno == EEXIST || errno == ELOOP) continue;
      result = Status::FromErrno("create", root + leaf);
      break;
    }
    result = write_all(fd, bytes);
    // close can report a write error that came late; an earlier error from write_all is kept.
    if (close(fd) != 0 && result.ok()) result = Status::FromErrno("close", root + leaf);
    if (!result.ok()) {
      unlinkat(dir, leaf.c_str(), 0);
      break;
    }
    path = root + leaf;
    break;
  }
  close(dir);
  return result;
}

}  // namespace vx
