#include "daemon/working_file_notes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/text/text_convert.h"
#include "testing/file_test_util.h"
#include "testing/temp_dir_test_util.h"

namespace {

namespace fs = std::filesystem;
using vx::test::read_file;
using vx::test::write_file;

std::vector<std::string> names_below(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (!entry.is_directory()) names.push_back(fs::relative(entry.path(), folder).string());
  std::sort(names.begin(), names.end());
  return names;
}

// A note names the files of its run directly in the temp folder, once
// each, and goes with Remove; nothing is written for a run without such
// files.
TEST(WorkingFileNote, NamesTheRunsFilesInTheTempFolderUntilItIsRemoved) {
  vx::test::TempDir temp;
  vx::test::TempDir elsewhere;
  const std::u16string folder = vx::utf8_to_utf16(temp.folder());
  {
    TWorkingFileNote note(folder);
    note.Add(vx::utf8_to_utf16(elsewhere / "a.pdf"));
    note.Add(folder + u"sub/b.pdf");
    EXPECT_TRUE(names_below(temp.path()).empty());
  }
  TWorkingFileNote note(folder);
  note.Add(folder + u"tok-DOC-001.pdf");
  note.Add(folder + u"scan.pdf");
  note.Add(folder + u"tok-DOC-001.pdf");
  const std::vector<std::string> names = names_below(temp.path());
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0].rfind(".vxwork-", 0), 0u) << names[0];
  EXPECT_EQ(read_file(temp / names[0]), temp / "tok-DOC-001.pdf\n" + temp / "scan.pdf\n");
  note.Remove();
  EXPECT_TRUE(names_below(temp.path()).empty());
  // Without a temp folder there is no note: none appears in the working
  // directory, where a note of the empty folder's name would go.
  vx::test::TempDir working;
  const fs::path previous = fs::current_path();
  fs::current_path(working.path());
  {
    TWorkingFileNote without_folder(u"");
    without_folder.Add(u"x.pdf");
    EXPECT_TRUE(names_below(working.path()).empty());
  }
  fs::current_path(previous);
}

// What earlier runs left goes at the start: the files their notes name in
// the temp folder, the notes, the hidden temp files of killed copies and
// writes, the temp files of zipped uploads. Uploaded blob files waiting for
// their document, files a note names elsewhere and sub-folders stay.
TEST(DeleteEarlierWorkingFiles, DeletesWhatEarlierRunsLeftAndKeepsUploadedBlobs) {
  vx::test::TempDir temp;
  vx::test::TempDir elsewhere;
  const std::u16string folder = vx::utf8_to_utf16(temp.folder());
  const std::string upload = "0123456789ABCDEF0123456789ABCDEF.pdf";
  const std::string outside = elsewhere / "kept.pdf";
  const std::vector<std::string> kept = {upload, "sub/x.pdf"};
  for (const std::string& name : kept) {
    fs::create_directories(fs::path(temp / name).parent_path());
    write_file(temp / name, name);
  }
  write_file(outside, "elsewhere");
  // A run killed with its note open (never removed).
  TWorkingFileNote killed(folder);
  for (const char* name : {"tok-DOC-001.pdf", "scan.pdf", "never-made.pdf"}) {
    killed.Add(folder + vx::utf8_to_utf16(name));
    if (std::string(name) != "never-made.pdf") write_file(temp / name, "working");
  }
  // A note of another run naming files elsewhere and below the folder.
  write_file(temp / ".vxwork-OLD", outside + "\n" + temp / "sub/x.pdf\n" + temp / "../kept.pdf\n" + temp.folder() +
                                       "\n" + temp / "sub\n");
  const std::vector<std::string> left = {".~vxcopy-Ab12Cd", ".scan.pdf.vxtmp-Ab12Cd",
                                         "vxdoc-0123456789ABCDEF0123456789ABCDEF~~~.zip",
                                         "vxdoc-0123456789ABCDEF0123456789ABCDEF~~~.xml"};
  for (const std::string& name : left) write_file(temp / name, "left");

  EXPECT_EQ(DeleteEarlierWorkingFiles(folder), 6);
  EXPECT_EQ(names_below(temp.path()), (std::vector<std::string>{upload, "sub/x.pdf"}));
  EXPECT_TRUE(fs::exists(outside));
  EXPECT_EQ(DeleteEarlierWorkingFiles(folder), 0);
  EXPECT_EQ(DeleteEarlierWorkingFiles(u""), 0);
}

}  // namespace
