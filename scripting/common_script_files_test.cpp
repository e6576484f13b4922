// The file routines of the common script library, called from scripts in a
// temp folder of the test.
#include <gmock/gmock.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>

#include <memory>
#include <string>

#include "platform/graphics/graphics.h"
#include "platform/script/engine.h"
#include "platform/script/script_error.h"
#include "platform/script/script_test_util.h"
#include "platform/text/text_convert.h"
#include "scripting/vx_common_script_functions.h"
#include "testing/basic_test_util.h"
#include "testing/process_settings_test_util.h"

namespace {

using testing::HasSubstr;
using vx::script::Engine;
using vx::test::u8;

// Scripts see the temp folder as the constant D (ending with "/") and hand
// values out through the variable Out.
class CommonScriptFilesTest : public ::testing::Test {
 protected:
  // Out is bound to the member out_, so what a script assigns to Out can be read from the fixture
  // after the run.
  void SetUp() override {
    TvxCommonScriptFunctions library;
    engine_.AddLibrary(library);
    engine_.DefineClass().AddConstant(u"D", Variant(vx::utf8_to_utf16(dir_)));
    engine_.AddVariable(u"Out", vx::script::VariableBinding(out_));
  }

  // Loads the source into the shared engine and returns what the script assigned to Result.
  // Variables and files from earlier runs remain, so later scripts in a test build on earlier
  // ones.
  Variant run(const std::string& source) {
    engine_.SetSourceCode(vx::utf8_to_utf16(source));
    return engine_.Execute();
  }
  // For scripts that are expected to fail: loads the source as run() does, but lets the helper
  // execute it and returns the error text for matching.
  std::u16string error(const std::string& source) {
    engine_.SetSourceCode(vx::utf8_to_utf16(source));
    return vx::script::testing::error_of(engine_);
  }

  std::string path(const std::string& rel) const { return dir_ + rel; }
  // The ASSERT inside a helper returns from the helper alone. The calling test goes on after a
  // failed write, and `rel` in the message tells which file it was.
  void write(const std::string& rel, const std::string& bytes) const {
    ASSERT_TRUE(vx::test::write_file(path(rel), bytes)) << rel;
  }
  std::string read(const std::string& rel) const { return vx::test::read_file(path(rel)); }
  // lstat does not follow a symbolic link, so a dangling link would count as existing. Files and
  // folders are treated alike.
  bool exists(const std::string& rel) const {
    struct stat st {};
    return ::lstat(path(rel).c_str(), &st) == 0;
  }
  // mkdir creates one level, so a parent must be made before its child, and a second call for the
  // same folder fails.
  void make_folder(const std::string& rel) const { ASSERT_EQ(::mkdir(path(rel).c_str(), 0700), 0) << rel; }
  // Sets the last-write time `minutes` back from now.
  void age(const std::string& rel, int minutes) const {
    // Entry 0 is the access time, which UTIME_OMIT leaves as it is; entry 1 is the last-write
    // time.
    struct timespec times[2];
    times[0].tv_nsec = UTIME_OMIT;
    ::clock_gettime(CLOCK_REALTIME, &times[1]);
    // Minutes to seconds: an age of 30 moves the time back by 1800 seconds.
    times[1].tv_sec -= minutes * 60;
    ASSERT_EQ(::utimensat(AT_FDCWD, path(rel).c_str(), times, 0), 0) << rel;
  }
  // The permission bits without the file type. `st` starts zeroed, so a missing file reads as mode
  // 0.
  mode_t mode(const std::string& rel) const {
    struct stat st {};
    ::stat(path(rel).c_str(), &st);
    return st.st_mode & 07777;
  }

  // The member order matters: dir_ is initialised from temp_, and engine_ holds a binding to out_.
  // Destruction runs in reverse, so the engine goes before the variable it refers to, and the
  // folder goes after both.
  vx::test::ProcessSettingsSaver saver_;
  vx::test::TempDir temp_;
  std::string dir_ = temp_.folder();
  Variant out_;
  Engine engine_;
};

// One chain of steps on a shared tree: files left by one call are the starting point of later
// ones, so moving or removing a step changes the counts further down.
TEST_F(CommonScriptFilesTest, CopyMoveRenameCreateAndDelete) {
  make_folder("src");
  make_folder("src/sub");
  make_folder("dst");
  write("src/a.txt", "A");
  write("src/sub/b.txt", "B");

  // A single file into a folder keeps its name; the target then exists.
  EXPECT_EQ(run("Result := CopyFile(D + 'src/a.txt', D + 'dst/', False);"), Variant(1));
  EXPECT_EQ(read("dst/a.txt"), "A");
  EXPECT_EQ(run("Result := CopyFile(D + 'src/a.txt', D + 'dst/', False);"), Variant(0));
  // A mask copies the tree below the source folder.
  EXPECT_EQ(run("Result := CopyFile(D + 'src/*.*', D + 'dst2/', True);"), Variant(2));
  EXPECT_EQ(read("dst2/sub/b.txt"), "B");
  EXPECT_EQ(read("dst2/a.txt"), "A");

  // "?" without "*" is a single name; a blank name part means the folder.
  make_folder("m");
  write("m/ab.txt", "AB");
  // Without "*" the handler takes the single-file route, where "a?.txt" is looked up literally and
  // does not match ab.txt.
  EXPECT_EQ(run("Result := MoveFile(D + 'm/a?.txt', D + 'dst/', False);"), Variant(0));
  // The name part of "dst/ " is one blank, which trims to nothing, so the destination becomes
  // "dst/" plus "ab.txt".
  EXPECT_EQ(run("Result := MoveFile(D + 'm/ab.txt', D + 'dst/ ', False);"), Variant(1));
  EXPECT_EQ(read("dst/ab.txt"), "AB");
  EXPECT_FALSE(exists("m/ab.txt"));
  // A mask moves without the sub-folders when told so.
  EXPECT_EQ(run("Result := MoveFile(D + 'dst2/*.txt', D + 'moved/', False);"), Variant(1));
  EXPECT_EQ(read("moved/a.txt"), "A");
  EXPECT_TRUE(exists("dst2/sub/b.txt"));

  // Renaming onto an existing name is refused and both files stay, which is why dst/a.txt can
  // still be renamed two lines further down.
  EXPECT_EQ(run("Result := RenameFile(D + 'dst/a.txt', D + 'dst/ab.txt');"), Variant(false));
  EXPECT_EQ(read("dst/ab.txt"), "AB");
  EXPECT_EQ(run("Result := RenameFile(D + 'dst/a.txt', D + 'dst/c.txt');"), Variant(true));
  // An existing file is not blanked: c.txt keeps its "A".
  EXPECT_EQ(run("Result := CreateFile(D + 'dst/c.txt');"), Variant(false));
  EXPECT_EQ(read("dst/c.txt"), "A");
  EXPECT_EQ(run("Result := CreateFile(D + 'dst/new.txt');"), Variant(true));
  EXPECT_TRUE(exists("dst/new.txt"));

  write("src/x.tmp", "");
  write("src/sub/y.tmp", "");
  // Minutes 0 sets no age limit, so the files just written go too: x.tmp, and y.tmp through the
  // sub-folders flag, make 2.
  EXPECT_EQ(run("Result := DeleteFile(D + 'src/*.tmp', 0, True);"), Variant(2));
  EXPECT_FALSE(exists("src/sub/y.tmp"));
  EXPECT_TRUE(exists("src/a.txt"));
  // Only files at least that old go.
  write("src/old.tmp", "");
  write("src/new.tmp", "");
  age("src/old.tmp", 30);
  EXPECT_EQ(run("Result := DeleteFile(D + 'src/*.tmp', 20, False);"), Variant(1));
  EXPECT_TRUE(exists("src/new.tmp"));

  // The part after the last "/" counts as a file name, so "x/y/z" creates x/y and "x/y/z/" creates
  // z as well. PathExists follows the same rule and says true for "x/y/z" while z is still
  // missing.
  EXPECT_EQ(run("Result := CreatePath(D + 'x/y/z');"), Variant(true));
  EXPECT_TRUE(exists("x/y"));
  EXPECT_FALSE(exists("x/y/z"));
  EXPECT_EQ(run("Result := PathExists(D + 'x/y/z');"), Variant(true));
  EXPECT_EQ(run("Result := CreatePath(D + 'x/y/z/');"), Variant(true));
  EXPECT_TRUE(exists("x/y/z"));
  EXPECT_EQ(run("Result := FileExists(D + 'x/y/z');"), Variant(false));
  // FileExists accepts a mask and ignores case here: "*.TXT" finds c.txt.
  EXPECT_EQ(run("Result := FileExists(D + 'dst/*.TXT');"), Variant(true));
  // Folders go deepest first; a folder holding a file stays.
  EXPECT_EQ(run("Result := DeletePath(D + 'x/');"), Variant(true));
  EXPECT_FALSE(exists("x"));
  EXPECT_EQ(run("Result := DeletePath(D + 'src/');"), Variant(false));
  EXPECT_TRUE(exists("src/a.txt"));
}

TEST_F(CommonScriptFilesTest, FileListsAreArraysOnlyWhenNamesWereFound) {
  make_folder("dir");
  // The names are created out of order so that the sorting shows, and x.dat is there to be left
  // out by the "*.txt" mask.
  for (const char* name : {"c.txt", "a.txt", "B.txt", "x.dat"}) write(std::string("dir/") + name, name);
  age("dir/a.txt", 60);
  const std::string d = dir_ + "dir/";
  // Renders a list call as "count:VarType", followed for an array by ":low..high:" and the names,
  // each with a comma. L starts as 5, so a handler that left the argument alone would show up as a
  // wrong VarType; Empty gives 0.
  auto listed = [&](const std::string& call) {
    Variant count = run("L := 5; Result := " + call + "; Out := L;");
    std::string text = std::to_string(count.to_int32()) + ":" + std::to_string(out_.VarType());
    if (out_.is_array()) {
      auto [low, high] = out_.array_bounds(1);
      text += ":" + std::to_string(low) + ".." + std::to_string(high) + ":";
      for (const Variant& item : out_.array_items()) {
        EXPECT_EQ(item.VarType(), 258) << call;
        std::string name = u8(item.to_string());
        // The folder prefix is cut off for short expectations. A name from elsewhere gets a "?"
        // and so cannot match by accident.
        text += (name.starts_with(d) ? name.substr(d.size()) : "?" + name) + ",";
      }
    }
    return text;
  };
  struct Case {
    const char* call;
    const char* listed;
  };
  // With minutes 10, a.txt at 60 minutes is the older one, and B.txt and c.txt are the younger
  // ones. Selector 5 then lists nothing, while the text '0' converts to selector 0. B.txt between
  // a.txt and c.txt shows that the sort ignores case.
  const Case cases[] = {
      {"GetFileList(D + 'dir/*.xyz', 0, 0, L)", "0:0"},
      // Minutes 0: every age, whatever the selector.
      {"GetFileList(D + 'dir/*.txt', 0, 5, L)", "3:8204:0..2:a.txt,B.txt,c.txt,"},
      {"GetFileList(D + 'dir/*.txt', 10, 5, L)", "0:0"},
      {"GetFileList(D + 'dir/*.txt', 10, FAOLDER, L)", "1:8204:0..0:a.txt,"},
      {"GetFileList(D + 'dir/*.txt', 10, '0', L)", "2:8204:0..1:B.txt,c.txt,"},
      {"GetFileList(D + 'missing/*.*', 0, 0, L)", "0:0"},
  };
  for (const Case& c : cases) EXPECT_EQ(listed(c.call), c.listed) << c.call;

  // A failing step still hands the Empty list back before the error ends the call.
  EXPECT_THAT(u8(error("L := 5; try GetFileList(D + 'dir/*.txt', 0, 'abc', L); finally Out := L; end;")),
              HasSubstr("Could not convert"));
  EXPECT_EQ(out_.VarType(), 0);

  make_folder("dir/s2");
  make_folder("dir/s1");
  make_folder("dir/s1/t");
  // The first flag adds the start folder itself, which appears as the empty name before the first
  // comma; the second goes into deeper levels, here s1/t/. In the next call "dir/x" lists the
  // folders of dir/, since x counts as a file name.
  EXPECT_EQ(listed("GetPathList(D + 'dir/', True, True, L)"), "4:8204:0..3:,s1/,s1/t/,s2/,");
  EXPECT_EQ(listed("GetPathList(D + 'dir/x', False, False, L)"), "2:8204:0..1:s1/,s2/,");
  EXPECT_EQ(listed("GetPathList(D + 'dir/s2/', False, True, L)"), "0:0");
}

TEST_F(CommonScriptFilesTest, Attributes) {
  write(".x", "");
  write("f", "");
  ASSERT_EQ(::chmod(path(".x").c_str(), 0444), 0);
  EXPECT_EQ(run("Result := GetFileAttribute(D + 'missing');"), Variant(-1));
  // 35 is 32 (archive) + 2 (hidden, from the leading dot) + 1 (read-only, from mode 0444).
  EXPECT_EQ(run("Result := GetFileAttribute(D + '.x');"), Variant(35));
  EXPECT_EQ(run("Result := GetFileAttribute(D + 'f');"), Variant(32));
  EXPECT_EQ(run("Result := GetFileAttribute(D);"), Variant(16));

  // The hidden flag is accepted but has no effect: the attributes read back are 33, that is 32 +
  // 1, without the 2.
  EXPECT_EQ(run("Result := SetFileAttribute(D + 'f', FAREADONLY or FAHIDDEN);"), Variant(0));
  EXPECT_EQ(mode("f") & S_IWUSR, 0u);
  EXPECT_EQ(run("Result := GetFileAttribute(D + 'f');"), Variant(33));
  // A file without the owner write bit is reported as in use; setting the bit again, below, turns
  // the answer to false.
  EXPECT_EQ(run("Result := FileInUse(D + 'f');"), Variant(true));
  EXPECT_EQ(run("Result := SetFileAttribute(D + 'f', FAARCHIVE);"), Variant(0));
  EXPECT_NE(mode("f") & S_IWUSR, 0u);
  EXPECT_EQ(run("Result := FileInUse(D + 'f');"), Variant(false));
  EXPECT_EQ(run("Result := FileInUse(D + 'missing');"), Variant(false));
  EXPECT_EQ(run("Result := SetFileAttribute(D + 'missing', 1);"), Variant(2));
}

TEST_F(CommonScriptFilesTest, NamesContentsAndDigests) {
  write("abc", "abc");
  write("abc2", "abc");
  write("digits", "123456789");
  write("bytes", "a\xE4\x01");
  age("abc", 90);
  struct Case {
    const char* expression;
    Variant result;
  };
  // The digest and the CRC are the published check values for "abc" and "123456789". That CRC
  // exceeds 2147483647, so it also proves the unsigned result. A missing file has age 0 here, not
  // the -1 the handler gives after an exception. "abc_2" shows that numbering of taken names
  // starts at 2.
  const Case cases[] = {
      {"ExtractFileExt('a/b.c.txt')", Variant(u".txt")},
      {"ExtractFileExt('a.b/c')", Variant(u"")},
      {"ExtractFilePath('a/b.c')", Variant(u"a/")},
      {"ExtractFileName('a/b.c')", Variant(u"b.c")},
      {"CheckPathExt(' a ')", Variant(u"a/")},
      {"CheckPathExt('')", Variant(u"")},
      {"GetFileSize(D + 'missing')", Variant(int64_t{0})},
      {"GetFileSize(D + 'digits')", Variant(int64_t{9})},
      {"GenerateFileHash(D + 'abc')", Variant("900150983CD24FB0D6963F7D28E17F72")},
      {"GenerateFileCRC(D + 'digits')", Variant(uint32_t{3421780262u})},
      {"ReadFileToString(D + 'bytes')", Variant("a\xE4\x01")},
      {"LoadFileToString(D + 'missing')", Variant("")},
      {"CompareFile(D + 'abc', D + 'abc2')", Variant(true)},
      {"CompareFile(D + 'abc', D + 'digits')", Variant(false)},
      {"CompareFile(D + 'abc', D + 'missing')", Variant(false)},
      {"GetFileAgeInMinutes(D + 'abc')", Variant(int64_t{90})},
      {"GetFileAgeInMinutes(D + 'missing')", Variant(int64_t{0})},
      {"GetFreeFileName(D + 'missing.txt', '-') = D + 'missing.txt'", Variant(true)},
      {"GetFreeFileName(D + 'abc', '_') = D + 'abc_2'", Variant(true)},
  };
  for (const Case& c : cases) {
    Variant v = run(std::string("Result := ") + c.expression + ";");
    EXPECT_EQ(v, c.result) << c.expression << " gave " << u8(v.to_string());
    // The kind is checked apart from the value, so a file size returned as a 32-bit 9 instead of a
    // 64-bit one would fail.
    EXPECT_EQ(v.VarType(), c.result.VarType()) << c.expression;
  }
  // Unlike CompareFile, this handler does not catch, so a missing file ends the script with an
  // error.
  EXPECT_THAT(u8(error("Result := GenerateFileHash(D + 'missing');")), HasSubstr("not found"));
}

TEST_F(CommonScriptFilesTest, WholeFilesAreWrittenAs8BitText) {
  // Each character becomes one byte, as in Windows-1252: "ä" is E4 and "€" is 80.
  EXPECT_EQ(run("Result := WriteStringToFile(D + 'w', 'ä€');"), Variant(true));
  EXPECT_EQ(read("w"), "\xE4\x80");
  EXPECT_EQ(run("Result := SaveStringToFile(D + 'w', 'x');"), Variant(true));
  EXPECT_EQ(read("w"), "x");
  // True appends "yz" to the "x" already there; False, in the next call, replaces the content.
  EXPECT_EQ(run("Result := SaveStringToFile2(D + 'w', 'yz', True);"), Variant(true));
  EXPECT_EQ(read("w"), "xyz");
  EXPECT_EQ(run("Result := SaveStringToFile2(D + 'w', 'n', False);"), Variant(true));
  EXPECT_EQ(read("w"), "n");
  EXPECT_EQ(run("Result := SaveStringToFile(D + 'missing/w', 'x');"), Variant(false));

  EXPECT_EQ(run("Result := AddFileToZip(D + 'w', D + 'z.zip');"), Variant(true));
  EXPECT_EQ(read("z.zip").substr(0, 2), "PK");
  EXPECT_EQ(run("Result := AddFileToZip(D + 'missing', D + 'z2.zip');"), Variant(false));

  // The icon thumbnail: size 16 takes the small icon on a 16 x 16 JPEG,
  // width and height alike.
  for (const int size : {16, 48}) {
    const std::string call = "Result := GetJpegIconFromFile(D + 'w', D + 'i.jpg', " + std::to_string(size) + ", True);";
    EXPECT_EQ(run(call), Variant(true)) << size;
    TJPEGImage thumbnail;
    thumbnail.LoadFromStream(read("i.jpg"));
    EXPECT_EQ(thumbnail.Width(), size);
    EXPECT_EQ(thumbnail.Height(), size);
  }
  // A destination that cannot be created raises an error here, whereas SaveStringToFile above
  // returns false for a missing folder.
  EXPECT_THAT(u8(error("Result := GetJpegIconFromFile(D + 'w', D + 'missing/i.jpg', 16, True);")),
              HasSubstr("cannot create file"));
}

TEST_F(CommonScriptFilesTest, IniValues) {
  // [Other] holds the same key name, so a lookup or write that ignored the section would return or
  // change its "o".
  write("t.ini", "; kept\n[Other]\nKey=o\n");
  EXPECT_EQ(run("Result := WriteIni(D + 't.ini', 'Sec', 'Key', 'v');"), Variant(true));
  Variant v = run("Result := ReadIni(D + 't.ini', 'SEC', 'key', 'd');");
  EXPECT_EQ(v, Variant(u"v"));
  EXPECT_EQ(v.VarType(), 258);
  EXPECT_EQ(run("Result := ReadIni(D + 't.ini', 'Sec', 'none', 'd');"), Variant(u"d"));
  EXPECT_EQ(run("Result := ReadIni(D + 'missing.ini', 'Sec', 'Key', 'd');"), Variant(u"d"));
  // Section and key are matched without regard to case, so the existing entry is replaced. The
  // header keeps its spelling [Sec], while the key line takes the new one, "key=w".
  EXPECT_EQ(run("Result := WriteIni(D + 't.ini', 'sec', 'key', 'w');"), Variant(true));
  EXPECT_EQ(read("t.ini"), "; kept\n[Other]\nKey=o\n[Sec]\nkey=w\n");
  EXPECT_EQ(run("Result := WriteIni(D + 'missing/t.ini', 'Sec', 'Key', 'v');"), Variant(false));
}

}  // namespace
