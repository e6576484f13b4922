// Working files of documents in process and what a killed run leaves of
// them. While a document is in process, every file its run writes or takes
// into the instance's temp folder is named in a small hidden note there
// (".vxwork-<id>", one path a line), written before the file is made, kept
// locked (flock) while the run lives and deleted when it ends; so is the
// folder of its own that a conversion writes its results to
// (".vxconv-<id>/"). A start, holding the instance lock, takes only what
// runs that are gone left: the files and folders of notes whose lock is
// free, and, only while no other live process uses the temp folder (two
// installations may share one), the files found by their names alone: the
// hidden temp files of killed whole-file writes, the temp files of zipped
// uploads, conversion folders. Blob files uploaded for a document upload
// to come are never named so and stay.
// TWorkingFileNote: one object per run, used by one thread at a time.
// DeleteEarlierWorkingFiles: while no other run of the instance's process
// is under way (at the start).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/rtl/unique_fd.h"

class TWorkingFileNote {
 public:
  // TempPath: the instance's temp folder with its trailing "/"; empty: no note.
  explicit TWorkingFileNote(std::u16string TempPath);
  ~TWorkingFileNote();
  TWorkingFileNote(const TWorkingFileNote&) = delete;
  TWorkingFileNote& operator=(const TWorkingFileNote&) = delete;

  // Names File in the note, before the file is made. The note itself is
  // made with the first name; a name noted already, and a file not directly
  // in the temp folder, cost nothing. A note that cannot be written leaves
  // the run as it is (its files then wait for the run's own deletion).
  void Add(const std::u16string& File);
  // A new folder of the run's own directly in the temp folder
  // (".vxconv-<id>/", with its trailing "/"), noted and then made; a start
  // after the run was killed removes it whole, and so does Remove. Empty
  // when it cannot be noted or made (without a temp folder too).
  std::u16string MakeFolder();
  // Removes the run's folders whole, then closes and deletes the note: the
  // run's files are gone or kept for good.
  void Remove();

 private:
  bool note(const std::u16string& Path);

  std::u16string temp_path_;
  std::string note_;
  vx::UniqueFd fd_;
  std::unordered_set<std::u16string> noted_;  // found in constant time: a run may note thousands
  std::vector<std::u16string> folders_;
};

// Deletes in TempPath what runs of processes that are gone left: the files
// and run folders their notes name (directly in TempPath only) and the
// notes; a note still locked by its run stays with its files. Only while no
// other live process uses the folder, also the files found by their names:
// the hidden temp files of killed copies and writes, the temp files of
// zipped document uploads and run folders. With FolderUse, this process's
// use of the folder (a shared flock on the folder itself) is left in it
// until it is closed; without, the use ends on return. The number of files deleted
// (those in run folders too), notes not counted.
int32_t DeleteEarlierWorkingFiles(const std::u16string& TempPath, vx::UniqueFd* FolderUse = nullptr);
