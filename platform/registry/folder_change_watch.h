// Tells whether anything in one folder may have changed since a moment the
// caller noted, at the cost of one non-blocking read and one stat (inotify).
// The registry store checks its cached hives with it instead of locking
// and stating the hive files at every read. Not locked: the owner
// serialises the calls.
//
// What it sees: entries of the folder created, written, renamed, deleted or
// given new attributes, through any process, and the folder itself deleted,
// moved or replaced at its path. What it cannot see: a file of the folder
// changed through a hard link elsewhere or, for a symbolic link, its target
// (the caller keeps to the full check for those).
#pragma once

#include <cstdint>
#include <string>

namespace vx {

class FolderChangeWatch {
 public:
  FolderChangeWatch() = default;
  ~FolderChangeWatch();
  FolderChangeWatch(const FolderChangeWatch&) = delete;
  FolderChangeWatch& operator=(const FolderChangeWatch&) = delete;

  // The state of `folder` as a number: equal answers of two calls mean
  // that nothing in the folder changed between them. It grows with every
  // change seen, lost events, a new folder and a start after fork(); 0
  // when the folder cannot be watched (missing, no inotify), which never
  // equals an earlier answer.
  uint64_t state(const std::string& folder);

 private:
  void stop();
  bool start(const std::string& folder);
  // Reads every pending event; false when the watch ended.
  bool drain();

  int fd_ = -1;
  int watch_ = -1;
  std::string folder_;
  uint64_t device_ = 0, inode_ = 0;  // the watched folder
  uint64_t fork_count_ = 0;         // forks seen when the watch began
  uint64_t state_ = 1;
};

}  // namespace vx
