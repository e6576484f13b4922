// Working files of documents in process and what a killed run leaves of
// them. While a document is in process, every file its run writes or takes
// into the instance's temp folder is named in a small hidden note there
// (".vxwork-<id>", one path a line), written before the file is made and
// deleted when the run ends. A start, holding the instance lock, deletes
// what notes of earlier runs name, the hidden temp files of killed
// whole-file writes and the temp files of zipped uploads; blob files
// uploaded for a document upload to come are never named so and stay.
// TWorkingFileNote: one object per run, used by one thread at a time;
// DeleteEarlierWorkingFiles only while no other run of the instance is.
#pragma once

#include <cstdint>
#include <string>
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
  // Closes and deletes the note: the run's files are gone or kept for good.
  void Remove();

 private:
  std::u16string temp_path_;
  std::string note_;
  vx::UniqueFd fd_;
  std::vector<std::u16string> noted_;
};

// Deletes in TempPath what runs of earlier processes left: the files their
// notes name (directly in TempPath only) and the notes, the hidden temp
// files of killed copies and writes, and the temp files of zipped document
// uploads. The number of files deleted, notes not counted.
int32_t DeleteEarlierWorkingFiles(const std::u16string& TempPath);
