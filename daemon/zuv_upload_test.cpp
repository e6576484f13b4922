#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "daemon/zuv_tools.h"
#include "platform/text/text_convert.h"
#include "testing/file_test_util.h"
#include "testing/temp_dir_test_util.h"
#include "testing/utf16_test_util.h"

namespace {

using vx::test::u8;

using vx::test::exists;
using vx::test::u16;

int stat_mode_of(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

// Every regular file below folder, recursively.
std::vector<std::string> files_below(const std::string& folder) {
  std::vector<std::string> files;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return files;
  while (dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = folder + "/" + name;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) continue;
    if (S_ISDIR(info.st_mode)) {
      for (std::string& inner : files_below(path)) files.push_back(std::move(inner));
    } else if (S_ISREG(info.st_mode)) {
      files.push_back(path);
    }
  }
  ::closedir(dir);
  return files;
}

constexpr const char* kPassword = "s3cret pass&word";

// The import tool: a script that records its arguments (one per line), its
// standard input and that input's permission bits into a folder of its
// own, writes `error_text` to standard error and ends with `exit_line`.
class ZUVUploadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(vx::test::write_file(docs_ / "scan.pdf", "%PDF scan"));
    tools_.TempPath = u16(temp_.folder());
    tools_.ZUVBinPath = u16(bin_.path());
    tools_.ZUVImportTool = u"docimport.sh";
    tools_.ZUVServer = u"zuv.local";
    tools_.ZUVPort = 11001;
    tools_.ZUVUser = u"importer";
    tools_.ZUVPassword = u16(kPassword);
    tools_.ZUVClient = u"a b&c";
    tools_.ZUVFileId = u"F-17";
    tools_.ZUVFileType = u"invoice";
    tools_.ZUVDocRegister = u"Invoices";
  }

  void write_tool(const std::string& error_text, const std::string& exit_line) {
    const std::string rec = record_.path();
    const std::string script = "#!/bin/sh\n: > '" + rec + "/args'\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" +
                               rec + "/args'; done\nstat -L -c %a /dev/stdin > '" + rec + "/mode'\ncat > '" + rec +
                               "/stdin'\nprintf '%s' '" + error_text + "' >&2\n" + exit_line + "\n";
    ASSERT_TRUE(vx::test::write_file(bin_ / "docimport.sh", script));
    ASSERT_EQ(::chmod((bin_ / "docimport.sh").c_str(), 0755), 0);
  }

  std::vector<std::string> recorded_args() const { return vx::test::read_lines(record_ / "args"); }
  std::string recorded_input() const { return vx::test::read_file(record_ / "stdin"); }

  // No file of the temp folder, the tool's folder or the documents' folder
  // holds the password (the tool's own record is kept apart).
  void expect_password_in_no_file() const {
    for (const vx::test::TempDir* dir : {&temp_, &bin_, &docs_})
      for (const std::string& file : files_below(dir->path()))
        EXPECT_EQ(vx::test::read_file(file).find(kPassword), std::string::npos) << file;
  }

  vx::test::TempDir temp_;
  vx::test::TempDir bin_;
  vx::test::TempDir docs_;
  vx::test::TempDir record_;
  TvxZUVTools tools_;
};

TEST_F(ZUVUploadTest, ToolEndingWithZeroTakesTheChangedFieldsAndFiles) {
  write_tool("", "exit 0");
  TvxZUVField kept;
  kept.NodeName = u"Kept";
  kept.Value = u"unchanged";
  tools_.Fields.push_back(kept);
  tools_.SetFieldValue(u"Total", u" 12.50 \r\n");
  tools_.SetFieldValue(u"Grid", u"<TABLE><tr><td title=\"a\">1 & 2</td></tr></table>");
  tools_.AddBlob(u16(docs_ / "scan.pdf"), u"Invoice 2024/01");
  tools_.AddBlob(u16(docs_ / "missing.pdf"), u"");
  TvxZUVBlob unchanged;
  unchanged.FileName = u16(docs_ / "scan.pdf");
  tools_.Blobs.push_back(unchanged);

  ASSERT_TRUE(tools_.SendWorkflowChanges(u"checked", u"")) << u8(tools_.Message);
  EXPECT_EQ(u8(tools_.Message), "upload successful finished");
  EXPECT_EQ(recorded_args(), (std::vector<std::string>{"-s", "zuv.local", "-p", "11001", "-u", "importer", "-l",
                                                       kPassword, "-m", "a b&c", "-c", "xml"}));
  EXPECT_EQ(recorded_input(),
            "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><file comment=\"checked\" type=\"invoice\" id=\"F-17\">"
            "<document register=\"Invoices\">" +
                docs_ / "Invoice 202401.pdf" +
                "</document>"
                "<field name=\"Total\">12.50</field>"
                "<field name=\"Grid\"><![CDATA[<TABLE><tr><td title=\"a\">1 & 2</td></tr></table>]]></field></file>");
  EXPECT_EQ(vx::test::read_lines(record_ / "mode"), std::vector<std::string>{"600"});
  // The upload file and the error file are gone; the renamed file has its
  // name back.
  EXPECT_EQ(files_below(temp_.path()), std::vector<std::string>{});
  EXPECT_TRUE(exists(docs_ / "scan.pdf"));
  EXPECT_FALSE(exists(docs_ / "Invoice 202401.pdf"));
  EXPECT_EQ(u8(tools_.Blobs[0].FileName), docs_ / "scan.pdf");
  expect_password_in_no_file();
}

TEST_F(ZUVUploadTest, KeyNameAndTargetFolderReachTheToolAsGiven) {
  write_tool("", "exit 0");
  tools_.ZUVFolder = u"In box";
  tools_.ZUVBinPath = u16(bin_.folder());
  ASSERT_TRUE(tools_.SendWorkflowChanges(u"c", u"K1")) << u8(tools_.Message);
  EXPECT_EQ(recorded_args(), (std::vector<std::string>{"-s", "zuv.local", "-p", "11001", "-u", "importer", "-l",
                                                       kPassword, "-m", "a b&c", "-o", "In box", "-c", "xml"}));
  EXPECT_EQ(recorded_input(),
            "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><file comment=\"c\" type=\"invoice\" key=\"K1\"/>");
}

TEST_F(ZUVUploadTest, ToolThatFailsLeavesItsErrorTextAndTheFilesTheirNames) {
  struct Case {
    const char* name;
    std::string error_text;
    std::string exit_line;
    std::string message;
  };
  const Case cases[] = {
      {"exit 1", "  bad login\n", "exit 1", "error uploading workflow changes (upload failed (bad login))"},
      {"signal", "", "kill -KILL $$", "error uploading workflow changes (upload failed ())"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_tool(c.error_text, c.exit_line);
    tools_.Blobs.clear();
    tools_.AddBlob(u16(docs_ / "scan.pdf"), u"Renamed");
    EXPECT_FALSE(tools_.SendWorkflowChanges(u"c", u""));
    EXPECT_EQ(u8(tools_.Message), c.message);
    EXPECT_NE(recorded_input().find(docs_ / "Renamed.pdf"), std::string::npos) << recorded_input();
    EXPECT_TRUE(exists(docs_ / "scan.pdf"));
    EXPECT_FALSE(exists(docs_ / "Renamed.pdf"));
    EXPECT_EQ(files_below(temp_.path()), std::vector<std::string>{});
    expect_password_in_no_file();
  }
}

TEST_F(ZUVUploadTest, SettingsThatCannotWorkFailBeforeAnythingIsWritten) {
  struct Case {
    const char* name;
    std::u16string tool;
    std::u16string encoding;
    std::string message;
  };
  const Case cases[] = {
      {"no tool", u"", u"ISO-8859-1", "error uploading workflow changes (import tool not configured)"},
      {"encoding", u"docimport.sh", u"windows-1250",
       "error uploading workflow changes (unsupported encoding (windows-1250))"},
      {"missing tool", u"missing.sh", u"UTF-8", "error uploading workflow changes (unable to start the import tool ("},
  };
  write_tool("", "exit 0");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tools_.ZUVImportTool = c.tool;
    tools_.Encoding = c.encoding;
    tools_.Blobs.clear();
    tools_.AddBlob(u16(docs_ / "scan.pdf"), u"Renamed");
    EXPECT_FALSE(tools_.SendWorkflowChanges(u"c", u""));
    EXPECT_EQ(u8(tools_.Message).substr(0, c.message.size()), c.message);
    EXPECT_FALSE(exists(record_ / "args"));
    EXPECT_TRUE(exists(docs_ / "scan.pdf"));
    EXPECT_EQ(files_below(temp_.path()), std::vector<std::string>{});
  }
}

TEST_F(ZUVUploadTest, UploadXmlIsWrittenInTheDeclaredEncoding) {
  struct Case {
    std::u16string encoding;
    std::string expected;
  };
  const Case cases[] = {
      {u"ISO-8859-1",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><file comment=\"c\" type=\"invoice\" id=\"F-17\">"
       "<field name=\"N\">Gr\xFC\xDF"
       "e &#8364;</field>"
       "<field name=\"T\"><![CDATA[<table>\xFC]]>&#8364;<![CDATA[</table>]]></field></file>"},
      {u"utf-8",
       "<?xml version=\"1.0\" encoding=\"utf-8\"?><file comment=\"c\" type=\"invoice\" id=\"F-17\">"
       "<field name=\"N\">Grüße €</field><field name=\"T\"><![CDATA[<table>ü€</table>]]></field></file>"},
  };
  write_tool("", "exit 0");
  for (const Case& c : cases) {
    SCOPED_TRACE(u8(c.encoding));
    tools_.Encoding = c.encoding;
    tools_.Fields.clear();
    tools_.SetFieldValue(u"N", u"Grüße €");
    tools_.SetFieldValue(u"T", u"<table>ü€</table>");
    ASSERT_TRUE(tools_.SendWorkflowChanges(u"c", u"")) << u8(tools_.Message);
    EXPECT_EQ(recorded_input(), c.expected);
  }

  tools_.Encoding = u"UTF-16";
  ASSERT_TRUE(tools_.SendWorkflowChanges(u"c", u"")) << u8(tools_.Message);
  const std::string utf16 = recorded_input();
  const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>";
  ASSERT_GE(utf16.size(), 2 + 2 * declaration.size());
  EXPECT_EQ(utf16.substr(0, 2), "\xFF\xFE");
  std::string narrow;
  for (size_t i = 2; i < 2 + 2 * declaration.size(); i += 2) narrow += utf16[i];
  EXPECT_EQ(narrow, declaration);
}

// With Debug the upload XML stays under the upload file's name and the
// tool's error text beside it, both for the owner only; the files keep the
// names they were uploaded under.
TEST_F(ZUVUploadTest, DebugKeepsTheUploadXmlAndTheErrorText) {
  write_tool("warning: slow", "exit 0");
  tools_.Debug = true;
  tools_.SetFieldValue(u"A", u"1");
  tools_.AddBlob(u16(docs_ / "scan.pdf"), u"Renamed");
  ASSERT_TRUE(tools_.SendWorkflowChanges(u"c", u"")) << u8(tools_.Message);
  std::vector<std::string> kept = files_below(temp_.path());
  std::sort(kept.begin(), kept.end());
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].substr(kept[0].size() - 4), ".log");
  EXPECT_EQ(kept[1].substr(kept[1].size() - 4), ".xml");
  EXPECT_EQ(kept[1].substr(temp_.folder().size(), 12), "vxzuvexport-");
  EXPECT_EQ(vx::test::read_file(kept[0]), "warning: slow");
  EXPECT_EQ(vx::test::read_file(kept[1]), recorded_input());
  EXPECT_EQ(stat_mode_of(kept[0]), 0600);
  EXPECT_EQ(stat_mode_of(kept[1]), 0600);
  EXPECT_TRUE(exists(docs_ / "Renamed.pdf"));
  expect_password_in_no_file();
}

}  // namespace
