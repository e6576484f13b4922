#include "daemon/working_file_notes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "daemon/document_upload.h"
#include "platform/text/text_convert.h"
#include "testing/cpu_time_test_util.h"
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
// each, and the run's folders; Remove takes the folders whole and the
// note. Nothing is written for a run without such files.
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
  const std::u16string run_folder = note.MakeFolder();
  const std::string run = vx::utf16_to_utf8(run_folder);
  ASSERT_EQ(run.rfind(temp.folder() + ".vxconv-", 0), 0u) << run;
  ASSERT_EQ(run.back(), '/');
  EXPECT_TRUE(fs::is_directory(run));
  write_file(run + "result.pdf", "converted");
  const std::vector<std::string> names = names_below(temp.path());
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0].rfind(".vxconv-", 0), 0u) << names[0];
  EXPECT_EQ(names[1].rfind(".vxwork-", 0), 0u) << names[1];
  EXPECT_EQ(read_file(temp / names[1]), temp / "tok-DOC-001.pdf\n" + temp / "scan.pdf\n" + run + "\n");
  note.Remove();
  EXPECT_TRUE(names_below(temp.path()).empty());
  EXPECT_FALSE(fs::exists(run));
  // Without a temp folder there is no note and no folder: none appears in
  // the working directory, where a note of the empty folder's name would go.
  vx::test::TempDir working;
  const fs::path previous = fs::current_path();
  fs::current_path(working.path());
  {
    TWorkingFileNote without_folder(u"");
    without_folder.Add(u"x.pdf");
    EXPECT_EQ(without_folder.MakeFolder(), u"");
    EXPECT_TRUE(fs::is_empty(working.path()));
  }
  fs::current_path(previous);
}

// A run of many files (one per blob of a document) notes each once at a
// cost that does not grow with the files noted before: 50,000 names and
// each again take a small part of the time a scan of the list per name took
// (tens of seconds).
TEST(WorkingFileNote, ManyFilesAreNotedOnceEachInTimeLinearInTheirNumber) {
  vx::test::TempDir temp;
  const std::u16string folder = vx::utf8_to_utf16(temp.folder());
  constexpr int kFiles = 50000;
  std::vector<std::u16string> files;
  for (int i = 0; i < kFiles; ++i)
    files.push_back(folder + u"0123456789ABCDEF0123456789ABCDEF-" + vx::utf8_to_utf16(std::to_string(i)));
  TWorkingFileNote note(folder);
  const double start = vx::test::thread_cpu_seconds();
  for (int pass = 0; pass < 2; ++pass)
    for (const std::u16string& file : files) note.Add(file);
  EXPECT_LT(vx::test::thread_cpu_seconds() - start, 3.0);
  const std::vector<std::string> names = names_below(temp.path());
  ASSERT_EQ(names.size(), 1u);
  const std::string text = read_file(temp / names[0]);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), kFiles);
}

// What earlier runs left goes at the start: the files and folders their
// notes name in the temp folder, the notes, the hidden temp files of killed
// copies and writes, the temp files of zipped uploads, run folders.
// Uploaded blob files waiting for their document, files a note names
// elsewhere and other sub-folders stay.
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
  // A run killed during its conversion: its note, as the run wrote it,
  // with nobody holding it.
  for (const char* name : {"tok-DOC-001.pdf", "scan.pdf"}) write_file(temp / name, "working");
  fs::create_directories(temp / ".vxconv-KILLED/deeper");
  write_file(temp / ".vxconv-KILLED/result.pdf", "converted");
  write_file(temp / ".vxconv-KILLED/deeper/page.tif", "page");
  write_file(temp / ".vxwork-KILLED", temp / "tok-DOC-001.pdf\n" + temp / "scan.pdf\n" + temp / "never-made.pdf\n" +
                                          temp / ".vxconv-KILLED/\n");
  // A note of another run naming files elsewhere and below the folder, and
  // a folder that is no run folder.
  write_file(temp / ".vxwork-OLD", outside + "\n" + temp / "sub/x.pdf\n" + temp / "../kept.pdf\n" + temp.folder() +
                                       "\n" + temp / "sub\n" + temp / "sub/\n");
  const std::vector<std::string> left = {".~vxcopy-Ab12Cd", ".scan.pdf.vxtmp-Ab12Cd",
                                         "vxdoc-0123456789ABCDEF0123456789ABCDEF~~~.zip",
                                         "vxdoc-0123456789ABCDEF0123456789ABCDEF~~~.xml", ".vxconv-LEFT/result.pdf"};
  for (const std::string& name : left) {
    fs::create_directories(fs::path(temp / name).parent_path());
    write_file(temp / name, "left");
  }

  // The killed run's 2 files and the 2 of its folder, 4 files by name and
  // the 1 of a run folder.
  EXPECT_EQ(DeleteEarlierWorkingFiles(folder), 2 + 2 + 4 + 1);
  EXPECT_EQ(names_below(temp.path()), (std::vector<std::string>{upload, "sub/x.pdf"}));
  EXPECT_TRUE(fs::exists(outside));
  EXPECT_EQ(DeleteEarlierWorkingFiles(folder), 0);
  EXPECT_EQ(DeleteEarlierWorkingFiles(u""), 0);
}

// Two installations sharing a temp folder and an instance number: the
// start of one takes only what its killed run left, and keeps every live
// file of the other (a document's noted files and conversion folder, a
// copy under way, a zipped upload's temp files). A start alone in the
// folder later takes what is left by name.
TEST(DeleteEarlierWorkingFiles, TwoInstallationsSharingTheFolderKeepEachOthersLiveFiles) {
  vx::test::TempDir temp;
  const std::u16string folder = vx::utf8_to_utf16(temp.folder());
  // A is running: its start took the folder's use, a document is in process.
  vx::UniqueFd a_use;
  EXPECT_EQ(DeleteEarlierWorkingFiles(folder, &a_use), 0);
  ASSERT_TRUE(a_use.valid());
  auto a_run = std::make_unique<TWorkingFileNote>(folder);
  a_run->Add(folder + u"A-DOC-001.pdf");
  write_file(temp / "A-DOC-001.pdf", "working");
  const std::string conversion = vx::utf16_to_utf8(a_run->MakeFolder());
  ASSERT_FALSE(conversion.empty());
  write_file(conversion + "result.pdf", "converting");
  const std::string zip = vx::utf16_to_utf8(ZipUploadTempName(u".zip"));
  const std::vector<std::string> by_name = {".~vxcopy-Ab12Cd", ".A-DOC-002.pdf.vxtmp-Ab12Cd", zip};
  for (const std::string& name : by_name) write_file(temp / name, "under way");
  // B's run was killed: what its note names is B's alone.
  write_file(temp / "B-DOC-001.pdf", "working");
  write_file(temp / ".vxwork-B", temp / "B-DOC-001.pdf\n");
  const std::vector<std::string> a_files = names_below(temp.path());

  vx::UniqueFd b_use;
  EXPECT_EQ(DeleteEarlierWorkingFiles(folder, &b_use), 1);
  std::vector<std::string> expected = a_files;
  std::erase(expected, "B-DOC-001.pdf");
  std::erase(expected, ".vxwork-B");
  EXPECT_EQ(names_below(temp.path()), expected);

  // A's run ends; the next start, with B still running, keeps the files
  // found by name; once nobody else uses the folder, they go.
  a_run.reset();
  a_use.reset();
  EXPECT_EQ(DeleteEarlierWorkingFiles(folder), 0);
  EXPECT_EQ(names_below(temp.path()).size(), by_name.size() + 1) << "and A's document file";
  b_use.reset();
  EXPECT_EQ(DeleteEarlierWorkingFiles(folder), static_cast<int32_t>(by_name.size()));
  EXPECT_EQ(names_below(temp.path()), std::vector<std::string>{"A-DOC-001.pdf"});
}

// The zipped upload's temp names are the ones the start recognises.
TEST(ZipUploadTempName, IsRecognisedAndNothingElseIs) {
  for (const char16_t* extension : {u".zip", u".xml"})
    EXPECT_TRUE(IsZipUploadTempName(vx::utf16_to_utf8(ZipUploadTempName(extension))));
  for (const char* other : {"vxdoc-.zip", "vxdoc-ABC~~~.pdf", "xvxdoc-ABC~~~.zip", "vxdoc-ABC~~.xml", "ABC~~~.zip"})
    EXPECT_FALSE(IsZipUploadTempName(other)) << other;
}

}  // namespace
