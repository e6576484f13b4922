// The identity of a file on Linux (device and inode, links followed): two
// paths name the same file when their identities are equal, and a file
// that was deleted and created again under its name has a new identity
// while the old one is still held open. Used by callers that keep a file
// open across calls and must notice that its path now names another file.
// Stateless; safe on any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vx {

struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The identity of the file at the path (UTF-8); empty when it cannot be read.
std::optional<FileIdentity> file_identity(const std::string& path);

}  // namespace vx
