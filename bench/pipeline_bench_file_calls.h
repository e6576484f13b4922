// The fair replay's file work (benchmarks only): per blob of a replayed
// document, the system calls the pipeline's file steps cannot do without,
// as bare calls on files made before the timing. Per blob, in the
// pipeline's order:
//   the copy into the temp folder: open of the source, its share-mode calls
//   (two F_OFD_SETLK for the "reads" and "denies writing" bytes, one
//   F_OFD_GETLK over the two bytes whose holders conflict, and the lease
//   probe: F_SETSIG, F_SETLEASE and its release), the exclusive creation of
//   the temporary name, copy_file_range, futimens (the date set to now),
//   close of both, rename without replacing to the blob's name;
//   a stat for the index log's line;
//   chmod 0444 for the export and 0644 after it;
//   unlink of the copy and of the queue's file.
// One object per replay, used by one thread.
#pragma once

#include <string>

namespace vx::bench {

class BareBlobFiles {
 public:
  static constexpr int kCallsPerBlob = 18;

  // Makes `documents` x `blobs` source files of 64 KiB in `folder` (which
  // must exist) and a temp folder beside them.
  BareBlobFiles(const std::string& folder, int documents, int blobs);
  // Removes what the calls left (documents not reached).
  ~BareBlobFiles();
  BareBlobFiles(const BareBlobFiles&) = delete;
  BareBlobFiles& operator=(const BareBlobFiles&) = delete;

  // The calls for every blob of document `index` (0-based); false, with
  // the first failure kept, when a call failed.
  bool run(int index);
  int blobs() const { return blobs_; }
  const std::string& failure() const { return failure_; }

 private:
  std::string source(int index, int blob) const;
  std::string target(int index, int blob) const;
  bool fail(const std::string& call, const std::string& path);

  std::string folder_;
  int documents_ = 0;
  int blobs_ = 0;
  std::string failure_;
};

}  // namespace vx::bench
