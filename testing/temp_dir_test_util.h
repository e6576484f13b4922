// A fresh folder under the temp directory for one test, removed with all it
// holds when the object goes (symbolic links inside are removed, never
// followed; folders a test made read-only are opened up first). Test-only;
// one object per test, not shared between threads.
#pragma once

#include <string>

namespace vx::test {

class TempDir {
 public:
  // Makes "<temp>/<prefix>XXXXXX" (mkdtemp); throws std::runtime_error when
  // that fails.
  explicit TempDir(const std::string& prefix = "vxtest-");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The canonical path of the folder, without a trailing "/".
  const std::string& path() const { return path_; }
  // The path with a trailing "/".
  std::string folder() const { return path_ + "/"; }
  // The path of `name` inside the folder.
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Removes `path` and everything below it without following links; makes
// read-only folders writable when needed. Gives false when something stayed.
bool remove_tree(const std::string& path);

}  // namespace vx::test
