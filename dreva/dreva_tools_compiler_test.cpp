// The document compiler client: the argument vector and messages of both
// forms against a fake compiler, the errors of a run, the rendering and
// clean-up of a source through a recording stand-in of the imaging
// operations, and one run with the real imaging on a scan PDF.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "dreva/dreva_compiler_imaging.h"
#include "dreva/dreva_tools_test_util.h"
#include "foundation/vx_files.h"
#include "imaging/testing/pdf_fixtures_test_util.h"
#include "imaging/testing/tiff_fixtures_test_util.h"
#include "imaging/vx_imaging.h"
#include "platform/datetime/clock.h"
#include "platform/imaging_sdk/gd_picture_imaging.h"
#include "platform/rtl/exception.h"
#include "platform/sysutils/date_time_format.h"
#include "platform/text/text_convert.h"
#include "runtime/vx_console_tools.h"
#include "testing/file_test_util.h"
#include "testing/process_settings_test_util.h"
#include "testing/temp_dir_test_util.h"

namespace {

using vx::utf16_to_utf8;
using vx::utf8_to_utf16;
using vx::test::read_file;
using vx::test::write_file;

// The names in a folder, sorted.
std::vector<std::string> folder_names(const std::string& folder) {
  // directory_iterator returns entries in no specified order, so the names are sorted before a
  // test compares them with a fixed list. Subfolders appear by name and are not entered.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// What the imaging stand-in saw and how it answers.
struct ImagingRecord {
  bool image_only = false;
  bool render_result = true;
  std::vector<int32_t> render_dpis;
  std::vector<std::u16string> render_targets;
  // give_false and raise both write the target before they fail, so a partial result is left for
  // the caller to clear away. true_without_target reports success but leaves no file, which the
  // caller has to notice by itself.
  enum class Optimize { succeed, give_false, raise, true_without_target } optimize = Optimize::succeed;
  int optimize_calls = 0;
  // These start values are the opposite of what the optimisation test expects (false, true and
  // 300), so a call that never arrives cannot pass for a correct one.
  bool delete_source_flag = true;
  bool auto_rotate_flag = false;
  int32_t min_dpi = 0;
  std::u16string images_folder;
  int32_t images_dpi = 0;
};

// The lambdas hold the record by reference, so it has to outlive the returned table. The tests
// declare the record before the scoped setting that takes the table, which means the setting is
// undone first.
vx::DrevaImaging recording_imaging(ImagingRecord& record) {
  vx::DrevaImaging imaging;
  // File kinds are judged by the ending alone and case matters. The content is never read, which
  // is why a file holding just "%PDF-1.4" is enough for these tests.
  imaging.IsPDF = [](const std::u16string& name) { return name.ends_with(u".pdf"); };
  imaging.IsImage = [](const std::u16string& name) { return name.ends_with(u".tif"); };
  imaging.IsImagePDF = [&record](const std::u16string&, bool) { return record.image_only; };
  imaging.ConvertPDFtoTIFF = [&record](const std::u16string&, const std::u16string& target, int32_t dpi, bool, bool,
                                       int32_t, TvxBinarizationMode, int32_t) {
    record.render_dpis.push_back(dpi);
    record.render_targets.push_back(target);
    // The target is written on success only, as a caller may look for the file. It also occupies
    // that name for later renderings in the same folder.
    if (record.render_result) write_file(utf16_to_utf8(target), "tiff");
    return record.render_result;
  };
  imaging.ConvertPDFtoImages = [&record](const std::u16string&, const std::u16string& folder, TStrings* files,
                                         int32_t dpi, int32_t, bool, bool, int32_t, TvxBinarizationMode,
                                         const std::u16string&) {
    record.images_folder = folder;
    record.images_dpi = dpi;
    // The folder and the page name are joined without a separator, so the caller has to pass the
    // folder with its trailing slash. The name goes on the list but no file is created.
    files->Add(folder + u"page-001.tif");
    return true;
  };
  imaging.OptimizeImage = [&record](const std::u16string&, const std::u16string& target, const TRect&,
                                    bool delete_source, bool, bool, bool, bool, bool, bool, bool, bool, bool,
                                    bool auto_rotate, int32_t, TvxBinarizationMode, int32_t min_dpi) {
    ++record.optimize_calls;
    record.delete_source_flag = delete_source;
    record.auto_rotate_flag = auto_rotate;
    record.min_dpi = min_dpi;
    using enum ImagingRecord::Optimize;
    // Writing comes before the throw, so that the raise case leaves a target file behind as well
    // as an exception.
    if (record.optimize != true_without_target) write_file(utf16_to_utf8(target), "optimized");
    if (record.optimize == raise) throw Exception("optimizer broke");
    return record.optimize != give_false;
  };
  return imaging;
}

// The line AddMessage makes, without its time stamp.
std::u16string message_tail(TvxLogInfoType type, const std::u16string& text) {
  // The first 21 characters hold the stamp. Cutting them off makes two lines with the same type
  // and text equal, whenever they were made.
  return TvxConsoleTools::CreateLogTextW(type, text, 0, u"localhost", false).substr(21);
}

}  // namespace

// Runs the document compiler client in a temporary folder against a fake program, which is steered
// through environment variables. VX_DOC_COMPILER_ARGS names the file where the fake stores its
// argument vector, and received_args reads it back after a run. Messages are collected in
// messages_, and source_ is the document both compile helpers pass on.
class DrevaCompiler : public DrevaToolsTest {
 protected:
  void SetUp() override {
    DrevaToolsTest::SetUp();
    // The trailing slash belongs to the value: the expected archive and log paths are this folder
    // with "vxDreva-" appended directly.
    tools().TempPath = utf8_to_utf16(work_.folder()) + u"temp/";
    std::filesystem::create_directories(work_ / "temp");
    tools().Messages = &messages_;
    tools().ConsoleTools = &console_;
    setenv("VX_DOC_COMPILER_ARGS", args_file().c_str(), 1);
    // A mode inherited from the environment of the test process would change how the fake behaves,
    // so each test starts without one.
    unsetenv("VX_DOC_COMPILER_MODE");
    source_ = work_ / "invoice.tif";
    write_file(source_, "source image");
  }
  // The environment belongs to the whole process. Some tests set the mode or the page count and
  // leave it set, so without this the next test would run with their values.
  void TearDown() override {
    unsetenv("VX_DOC_COMPILER_ARGS");
    unsetenv("VX_DOC_COMPILER_MODE");
    unsetenv("VX_DOC_COMPILER_PAGES");
    DrevaToolsTest::TearDown();
  }

  std::string args_file() const { return work_ / "args"; }
  // The argument vector the fake received, program first.
  std::vector<std::string> received_args() const {
    // Each argument ends with a NUL, the one character an argument cannot contain, so spaces and
    // quotes inside a value cannot blur the borders. The bytes "a", NUL, "b", NUL give two
    // entries; an empty argument stays as an empty entry, and bytes after the last NUL are
    // dropped.
    std::vector<std::string> args;
    const std::string bytes = read_file(args_file());
    size_t start = 0;
    for (size_t nul = bytes.find('\0'); nul != std::string::npos; nul = bytes.find('\0', start)) {
      args.push_back(bytes.substr(start, nul - start));
      start = nul + 1;
    }
    return args;
  }
  // Runs the first form with fixed values for whatever the tests do not vary. These constants
  // reappear in the vector expected by FirstFormHandsEveryParameterAsOneArgument, so a change here
  // needs the same change there.
  std::u16string compile_first(const std::string& id, bool advanced_objects, const TvxBarcodeOptions& barcode,
                               const std::u16string& languages = u"deu+eng") {
    return tools().CompileDocument(utf8_to_utf16(VX_DOC_COMPILER_FIXTURE), utf8_to_utf16(source_), u"/orig/a.pdf", id,
                                   advanced_objects, true, false, barcode, u"tesseract", languages, 0, false,
                                   u"key-5f2a", u"https://ocr.example/api");
  }
  // Runs the second form, with the id fixed to "B2". Calls within one test therefore share the
  // archive and log names. The engine names, the language, the page limit of 3 and "latin" are
  // expected again in SecondFormRendersAnImageOnlyPdfFirst.
  std::u16string compile_second(bool pdf_as_images_auto, bool optimize) {
    return tools().CompileDocument(utf8_to_utf16(VX_DOC_COMPILER_FIXTURE), utf8_to_utf16(source_), "B2", true, false,
                                   true, optimize, false, false, TvxBarcodeOptions{}, false, 72, u"pdfium",
                                   u"tesseract", u"deu", 5.0, 1.5, 3, true, u"latin", pdf_as_images_auto);
  }
  // The --logfile argument ends after the id, whereas the file on disk also carries the current
  // day and ".txt". For id ID6 on 15 June 2024 the name is vxDreva-ID6-20240615.txt.
  std::string log_file(const std::string& id) const {
    return work_.folder() + "temp/vxDreva-" + id + "-" + utf16_to_utf8(FormatDateTime(u"yyyymmdd", Now())) + ".txt";
  }
  // Looks for a message by type and text, leaving out the time. Both sides lose the same 21
  // characters, so this number and the one in message_tail must change together.
  bool has_message(TvxLogInfoType type, const std::u16string& text) const {
    const std::u16string tail = message_tail(type, text);
    // The length test comes first because substr throws when the start lies beyond the end of a
    // shorter message.
    for (int32_t i = 0; i < messages_.Count(); ++i)
      if (messages_.Strings(i).size() > 21 && messages_.Strings(i).substr(21) == tail) return true;
    return false;
  }

  // Members are destroyed in reverse order, so the saver, declared first, goes last. The tools
  // object is given the addresses of console_ and messages_, which therefore have to live through
  // every call made on it.
  vx::test::ProcessSettingsSaver saver_;
  vx::test::TempDir work_;
  TvxConsoleTools console_{false};
  TStringList messages_;
  // The compile helpers read this at the time of the call, so a test switches to another document
  // by assigning a new path first.
  std::string source_;
};

// Compares the whole vector, so an added, missing or reordered argument fails here.
// FirstFormVariants relies on this order when it picks entries 3, 5 and 9 by index.
TEST_F(DrevaCompiler, FirstFormHandsEveryParameterAsOneArgument) {
  const std::string temp = work_.folder() + "temp/";
  const std::u16string archive = compile_first("ID1", true, TvxBarcodeOptions{});
  // The returned path is TempPath, "vxDreva-", the id and "~~~.zip", the same string the compiler
  // gets as --target.
  EXPECT_EQ(archive, utf8_to_utf16(temp + "vxDreva-ID1~~~.zip"));
  EXPECT_TRUE(std::filesystem::exists(utf16_to_utf8(archive)));
  const std::vector<std::string> expected = {VX_DOC_COMPILER_FIXTURE,
                                             "--source=" + source_,
                                             "--orgsource=/orig/a.pdf",
                                             "--target=" + temp + "vxDreva-ID1~~~.zip",
                                             "--unit=twips",
                                             "--objprocessing=ADVANCED",
                                             "--readbarcodes=True",
                                             "--barcodesonly=False",
                                             "--recoengine=tesseract",
                                             "--languages=deu+eng",
                                             "--pagelimit=0",
                                             "--tesseractfastmode=False",
                                             "--freeocrapikey=key-5f2a",
                                             "--freeocrapiendpoint=https://ocr.example/api",
                                             "--createlog=true",
                                             "--logfile=" + temp + "vxDreva-ID1"};
  EXPECT_EQ(received_args(), expected);
}

// What the compiler writes is what the archive reader takes: every page in
// its place, its text with CR LF, the zone with its font of the table.
TEST_F(DrevaCompiler, TheCompilersArchiveReadsBackPageByPage) {
  // Has to be set before the run, since the fake takes its page count from the environment.
  // TearDown removes it again.
  setenv("VX_DOC_COMPILER_PAGES", "3", 1);
  const std::u16string archive = compile_first("ID3", false, TvxBarcodeOptions{});
  TvxDrevaPages pages;
  TStringList fonts;
  ASSERT_TRUE(tools().LoadDrevaDocCompilerResults(archive, pages, fonts, false)) << utf16_to_utf8(tools().Message);
  // The font list is filled by the reader along with the pages. Zones name the second font,
  // Courier, so a reader that took the first entry for every zone would be found out.
  EXPECT_EQ(utf16_to_utf8(fonts.Text()), "Arial\r\nCourier\r\n");
  ASSERT_EQ(pages.size(), 3u);
  for (size_t i = 0; i < pages.size(); ++i) {
    // The page text counts from 1 and the vector from 0, so pages[0] has to hold "page 1". A
    // swapped page order would show up here.
    const std::string number = std::to_string(i + 1);
    EXPECT_EQ(utf16_to_utf8(pages[i].PageContent), "page " + number + "\r\nsecond line");
    ASSERT_EQ(pages[i].Zones.size(), 1u);
    EXPECT_EQ(utf16_to_utf8(pages[i].Zones[0].Text), "page " + number);
    EXPECT_EQ(utf16_to_utf8(pages[i].Zones[0].FontName), "Courier");
  }
}

TEST_F(DrevaCompiler, FirstFormVariants) {
  // Two numbers and two switches differ from their defaults, so that a value handed to the wrong
  // argument becomes visible among the zeros and False entries.
  TvxBarcodeOptions barcode;
  barcode.Advanced = true;
  barcode.MinLength = 4;
  barcode.RangeEnd = 13;
  barcode.ReadMultipleBarcodes = true;
  barcode.QRCodes = true;
  const std::vector<std::string> barcode_args = {"--BC_MinLength=4",
                                                 "--BC_MaxLength=0",
                                                 "--BC_NoiseReduction=0",
                                                 "--BC_ColorThreshold=0",
                                                 "--BC_ColorProcessLevel=0",
                                                 "--BC_LineJump=0",
                                                 "--BC_QuietZoneSize=0",
                                                 "--BC_SkewLineJump=0",
                                                 "--BC_SkewTolerance=0",
                                                 "--BC_DeskewMode=0",
                                                 "--BC_ScanDirection=0",
                                                 "--BC_RangeStart=0",
                                                 "--BC_RangeEnd=13",
                                                 "--BC_ReadMultipleBarcodes=True",
                                                 "--BC_Oversampling=False",
                                                 "--BC_MedianFilter=False",
                                                 "--BC_ConvertUPCETtoEAN13=False",
                                                 "--BC_CheckCode25Checksum=False",
                                                 "--BC_CheckCode39Checksum=False",
                                                 "--BC_CheckCode39StartStopChar=False",
                                                 "--BC_Code39ErrorCorrection=False",
                                                 "--BC_ReturnCheckDigit=False",
                                                 "--BC_OnlyNumeric=False",
                                                 "--BC_Code128=False",
                                                 "--BC_Code25Interleaved=False",
                                                 "--BC_Code39=False",
                                                 "--BC_ExtendedCode39=False",
                                                 "--BC_Codabar=False",
                                                 "--BC_EAN13=False",
                                                 "--BC_EAN8=False",
                                                 "--BC_PDF_417=False",
                                                 "--BC_MicroPDF_417=False",
                                                 "--BC_DataMatrix=False",
                                                 "--BC_GS_1Databar=False",
                                                 "--BC_UPC_A=False",
                                                 "--BC_UPC_E=False",
                                                 "--BC_PatchCodes=False",
                                                 "--BC_QRCodes=True"};
  // The size check in the loop adds 38 for the advanced options. This ties that number to the list
  // above.
  ASSERT_EQ(barcode_args.size(), 38u);

  struct Case {
    const char* what;
    std::string id;
    bool advanced_objects;
    bool barcode_advanced;
    std::u16string languages;
  } cases[] = {
      {"no advanced objects", "ID2", false, false, u"deu"},
      {"advanced barcode options", "ID3", true, true, u"deu"},
      {"a quote in a value", "ID4", true, false, u"de\" --x=\"1"},
      {"a fresh id", "", true, false, u"deu"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The other options stay set when Advanced is off. Such a case thereby shows that the switch
    // alone decides whether any --BC_ argument is passed.
    TvxBarcodeOptions options = barcode;
    options.Advanced = c.barcode_advanced;
    const std::u16string archive = compile_first(c.id, c.advanced_objects, options, c.languages);
    const std::vector<std::string> args = received_args();
    // The fixed part has 16 entries, program included, and the advanced options bring it to 54. In
    // the quote case the count also proves that the value was not split into a second argument.
    ASSERT_EQ(args.size(), 16u + (c.barcode_advanced ? 38u : 0u));
    EXPECT_EQ(args[5], c.advanced_objects ? "--objprocessing=ADVANCED" : "--objprocessing=NONE");
    EXPECT_EQ(args[9], "--languages=" + utf16_to_utf8(c.languages));
    if (c.barcode_advanced) {
      // The barcode arguments follow the fixed ones as a block, starting at index 16 and reaching
      // to the end of the vector.
      EXPECT_EQ(std::vector<std::string>(args.begin() + 16, args.end()), barcode_args);
    }
    const std::string name = std::filesystem::path(utf16_to_utf8(archive)).filename();
    if (c.id.empty()) {
      // An empty id is replaced by 32 upper-case hexadecimal digits. They start at index 8, after
      // "vxDreva-", so the first other character has to be the tilde at 8 + 32 = 40.
      ASSERT_EQ(name.size(), std::string("vxDreva-~~~.zip").size() + 32) << name;
      EXPECT_EQ(name.find_first_not_of("0123456789ABCDEF", 8), 40u) << name;
    } else {
      EXPECT_EQ(name, "vxDreva-" + c.id + "~~~.zip");
    }
    EXPECT_EQ(args[3], "--target=" + utf16_to_utf8(archive));
  }
}

TEST_F(DrevaCompiler, DebugMessagesHideTheKeyAndCarryTheLog) {
  // The option has to be on before the run. It makes the client record the command and pass on the
  // compiler's log lines as debug messages.
  tools().ProcessOptions.include(vxRO_DebugMessages);
  compile_first("ID5", true, TvxBarcodeOptions{});
  ASSERT_GE(messages_.Count(), 1);
  // The command comes first in the list, ahead of the log lines. The program stands without quotes
  // and each argument checked here is quoted as a whole.
  const std::u16string command = messages_.Strings(0);
  EXPECT_NE(command.find(u"compiler cmd " + utf8_to_utf16(VX_DOC_COMPILER_FIXTURE) + u" \"--source="),
            std::u16string::npos)
      << utf16_to_utf8(command);
  EXPECT_NE(command.find(u"\"--freeocrapikey=***\" \"--freeocrapiendpoint="), std::u16string::npos);
  // The key must be absent from every message, the log lines included, and not merely masked in
  // the command.
  for (int32_t i = 0; i < messages_.Count(); ++i)
    EXPECT_EQ(messages_.Strings(i).find(u"key-5f2a"), std::u16string::npos) << utf16_to_utf8(messages_.Strings(i));
  // Every log line but the debug and trace lines, as debug messages.
  for (const char16_t* line : {u"info line", u"warning line", u"error line", u"critical line"})
    EXPECT_TRUE(has_message(vxLog_Debug, line)) << utf16_to_utf8(line);
  EXPECT_FALSE(has_message(vxLog_Debug, u"debug line"));
  EXPECT_FALSE(has_message(vxLog_Debug, u"trace line"));
  // One command and four log lines make 5, so a line of another level slipping through would break
  // the count.
  EXPECT_EQ(messages_.Count(), 5);
}

TEST_F(DrevaCompiler, TheLogIsRemovedOutsideDeveloperModeAndByTheSecondFormAlways) {
  compile_first("ID6", true, TvxBarcodeOptions{});
  EXPECT_FALSE(std::filesystem::exists(log_file("ID6")));
  // From here on the first form keeps its log. The value stays on for the run of the second form
  // below, which shows that this form deletes its log even then. The ids differ, so no check can
  // meet the log of another run.
  set_system_value(u"Development", Variant(true));
  compile_first("ID7", true, TvxBarcodeOptions{});
  EXPECT_TRUE(std::filesystem::exists(log_file("ID7")));

  compile_second(false, false);
  EXPECT_FALSE(std::filesystem::exists(log_file("B2")));
}

// Checks three failures: a missing program, a run without an archive and a run that deletes its
// source. The exception carries the inner text inside "compiler exception (...)", while the
// Message property keeps the inner text alone.
TEST_F(DrevaCompiler, ErrorsAreWrappedWithTheCompilersErrorLines) {
  const std::string temp = work_.folder() + "temp/";
  struct Case {
    const char* mode;
    std::u16string program;
    std::u16string inner;
    bool compiler_ran;
  } cases[] = {
      {"", utf8_to_utf16(work_ / "missing-compiler"),
       u"document compiler " + utf8_to_utf16(work_ / "missing-compiler") + u" not found!", false},
      {"no-target", utf8_to_utf16(VX_DOC_COMPILER_FIXTURE),
       u"document compiler result file " + utf8_to_utf16(temp) + u"vxDreva-E1~~~.zip not found!", true},
      {"delete-source", utf8_to_utf16(VX_DOC_COMPILER_FIXTURE),
       u"sourcefile \"" + utf8_to_utf16(source_) + u"\" deleted by document compiler!", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    setenv("VX_DOC_COMPILER_MODE", c.mode, 1);
    // Every round starts from the same state. The source is written again as a mode may delete it,
    // and an archive left over could hide that the compiler produced none.
    write_file(source_, "source image");
    std::filesystem::remove(temp + "vxDreva-E1~~~.zip");
    messages_.Clear();
    tools().Message.clear();
    try {
      tools().CompileDocument(c.program, utf8_to_utf16(source_), u"", "E1", false, false, false, TvxBarcodeOptions{},
                              u"", u"", 0, false, u"", u"");
      // Reached only when no exception came. Without this line a run that wrongly succeeds would
      // skip the check of the text.
      ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
      EXPECT_EQ(utf16_to_utf8(e.Message()), utf16_to_utf8(u"compiler exception (" + c.inner + u")"));
    }
    EXPECT_EQ(utf16_to_utf8(tools().Message), utf16_to_utf8(c.inner));
    // The compiler's error, warning and critical lines, as error messages.
    EXPECT_EQ(messages_.Count(), c.compiler_ran ? 3 : 0);
    if (c.compiler_ran) {
      for (const char16_t* line : {u"warning line", u"error line", u"critical line"})
        EXPECT_TRUE(has_message(vxLog_Error, line)) << utf16_to_utf8(line);
    }
    // The log has to be gone after a failed run too, by which time its lines have already been
    // copied into the messages.
    EXPECT_FALSE(std::filesystem::exists(log_file("E1")));
  }
}

TEST_F(DrevaCompiler, ANulCharacterInAParameterFailsTheRun) {
  try {
    // The length 9 is given because a plain literal would end at the NUL and leave "deu". The
    // string thus really contains "deu", NUL and "--x=1".
    compile_first("ID8", true, TvxBarcodeOptions{}, std::u16string(u"deu\0--x=1", 9));
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(utf16_to_utf8(e.Message()), "compiler exception (invalid compiler parameter)");
  }
  // No argument file means that the fake never started: the parameter was refused before the
  // launch instead of being cut off at the NUL.
  EXPECT_FALSE(std::filesystem::exists(args_file()));
}

// Rendering needs both conditions, a PDF made of images only and the automatic switch. With either
// one missing, the PDF itself goes to the compiler.
TEST_F(DrevaCompiler, SecondFormRendersAnImageOnlyPdfFirst) {
  const std::string pdf = work_ / "scan.pdf";
  write_file(pdf, "%PDF-1.4");
  struct Case {
    bool image_only;
    bool auto_images;
    std::string expected_source;
  } cases[] = {
      {true, true, work_ / "scan.tif"},
      {false, true, pdf},
      {true, false, pdf},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected_source + (c.auto_images ? " auto" : ""));
    std::filesystem::remove(work_ / "scan.tif");
    ImagingRecord record;
    record.image_only = c.image_only;
    // Replaces the process-wide imaging table until the end of the round. The record is declared
    // earlier and so outlives the lambdas that refer to it.
    vx::ProcessSetting<vx::DrevaImaging>::Scoped imaging(vx::dreva_imaging_setting(), recording_imaging(record));
    source_ = pdf;
    compile_second(c.auto_images, false);
    const std::vector<std::string> args = received_args();
    // Program, source and the 14 entries below make 16. The check stops the test before args[1] or
    // begin() + 2 could reach past the end.
    ASSERT_GE(args.size(), 16u);
    EXPECT_EQ(args[1], "--source=" + c.expected_source);
    const std::vector<std::string> rest(args.begin() + 2, args.end());
    const std::string temp = work_.folder() + "temp/";
    const std::vector<std::string> expected = {"--target=" + temp + "vxDreva-B2~~~.zip",
                                               "--unit=twips",
                                               "--compiletext=True",
                                               "--objprocessing=NONE",
                                               "--pdfengine=pdfium",
                                               "--optimizepdf=True",
                                               "--readbarcodes=False",
                                               "--barcodesonly=False",
                                               "--ocrengine=tesseract",
                                               "--ocrlanguage=deu",
                                               "--charmapping=latin",
                                               "--pagelimit=3",
                                               "--createlog=true",
                                               "--logfile=" + temp + "vxDreva-B2"};
    EXPECT_EQ(rest, expected);
  }
}

TEST_F(DrevaCompiler, RenderingHoldsTheResolutionAndPassesOtherFilesOn) {
  ImagingRecord record;
  vx::ProcessSetting<vx::DrevaImaging>::Scoped imaging(vx::dreva_imaging_setting(), recording_imaging(record));
  const std::u16string pdf = utf8_to_utf16(work_ / "a.pdf");
  write_file(work_ / "a.tif", "taken");
  // The resolution is held between 150 and 600: 72 is raised to 150, 1200 is lowered to 600 and
  // 300 passes unchanged.
  for (int32_t dpi : {72, 1200, 300}) tools().PDFtoMultiPageTIFF(pdf, dpi, 0);
  EXPECT_EQ(record.render_dpis, (std::vector<int32_t>{150, 600, 300}));
  // The name beside the PDF is taken: the next free one.
  ASSERT_EQ(record.render_targets.size(), 3u);
  EXPECT_EQ(record.render_targets[0], utf8_to_utf16(work_ / "a-2.tif"));

  const std::u16string tif = utf8_to_utf16(work_ / "b.tif");
  // A file that is not a PDF comes back under its own name, and the count of three below shows
  // that nothing was rendered.
  EXPECT_EQ(tools().PDFtoMultiPageTIFF(tif, 72, 0), tif);
  EXPECT_EQ(record.render_dpis.size(), 3u);

  TStringList files;
  // An entry put in beforehand shows that PDFtoTIFF replaces the list instead of adding to it. The
  // second call likewise has to drop the name left by the first.
  files.Add(u"stale");
  EXPECT_TRUE(tools().PDFtoTIFF(tif, 72, files, 0));
  EXPECT_EQ(files.Count(), 1);
  EXPECT_EQ(files.Strings(0), tif);
  EXPECT_TRUE(tools().PDFtoTIFF(pdf, 1200, files, 0));
  EXPECT_EQ(record.images_folder, utf8_to_utf16(work_.folder()));
  EXPECT_EQ(record.images_dpi, 600);
  EXPECT_EQ(files.Count(), 1);
}

TEST_F(DrevaCompiler, PreProcessingErrorsReachTheCallerUnwrapped) {
  ImagingRecord record;
  record.image_only = true;
  // The PDF qualifies for rendering, but the renderer reports failure. The error thus arises
  // before the compiler is started.
  record.render_result = false;
  vx::ProcessSetting<vx::DrevaImaging>::Scoped imaging(vx::dreva_imaging_setting(), recording_imaging(record));
  source_ = work_ / "scan.pdf";
  write_file(source_, "%PDF-1.4");
  // A marker value: a failure in this early step must leave Message as it was, unlike the compiler
  // errors, which store their inner text there.
  tools().Message = u"before";
  try {
    compile_second(true, false);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(utf16_to_utf8(e.Message()), "pdf to tiff conversion exception (rendering " + source_ + " failed)");
  }
  EXPECT_EQ(tools().Message, u"before");
  EXPECT_EQ(messages_.Count(), 0);
  EXPECT_FALSE(std::filesystem::exists(args_file()));
}

// The optimised image may take the place of the source only if the call succeeds and its target
// exists. In every other case the source keeps its content and the caller gets an exception.
TEST_F(DrevaCompiler, ImageOptimizationReplacesTheSourceOnlyOnSuccess) {
  using enum ImagingRecord::Optimize;
  struct Case {
    ImagingRecord::Optimize optimize;
    std::string error;  // empty: success
  } cases[] = {
      {succeed, ""},
      {give_false, "image optimization failed (" + source_ + ")"},
      {raise, "optimizer broke"},
      {true_without_target, "image optimization failed (" + source_ + ")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    write_file(source_, "source image");
    ImagingRecord record;
    record.optimize = c.optimize;
    vx::ProcessSetting<vx::DrevaImaging>::Scoped imaging(vx::dreva_imaging_setting(), recording_imaging(record));
    try {
      EXPECT_TRUE(tools().ExecuteImageOptimization(utf8_to_utf16(source_), true));
      // Arriving here in an error case fails, as the expected exception did not come. An exception
      // in the success case fails too, its text being compared with an empty one.
      EXPECT_TRUE(c.error.empty());
    } catch (const Exception& e) {
      EXPECT_EQ(utf16_to_utf8(e.Message()), c.error);
    }
    EXPECT_EQ(record.optimize_calls, 1);
    // The imaging layer is told not to delete the source, because the source has to survive when
    // the optimisation fails afterwards.
    EXPECT_FALSE(record.delete_source_flag);
    EXPECT_TRUE(record.auto_rotate_flag);
    EXPECT_EQ(record.min_dpi, 300);
    EXPECT_EQ(read_file(source_), c.error.empty() ? "optimized" : "source image");
    EXPECT_EQ(folder_names(work_.path()), (std::vector<std::string>{"invoice.tif", "temp"}));
  }
  // A file that is no image is left alone.
  ImagingRecord record;
  vx::ProcessSetting<vx::DrevaImaging>::Scoped imaging(vx::dreva_imaging_setting(), recording_imaging(record));
  EXPECT_TRUE(tools().ExecuteImageOptimization(utf8_to_utf16(work_ / "note.txt"), true));
  EXPECT_EQ(record.optimize_calls, 0);
}

TEST_F(DrevaCompiler, SecondFormOptimizesTheSourceBeforeTheRun) {
  ImagingRecord record;
  vx::ProcessSetting<vx::DrevaImaging>::Scoped imaging(vx::dreva_imaging_setting(), recording_imaging(record));
  // The result replaces the source under the same path, so --source stays unchanged while the file
  // behind it now holds the optimised content.
  compile_second(false, true);
  EXPECT_EQ(record.optimize_calls, 1);
  EXPECT_EQ(read_file(source_), "optimized");
  EXPECT_EQ(received_args().at(1), "--source=" + source_);
}

TEST_F(DrevaCompiler, AScanPdfIsRenderedToOneMultiPageTiffWithTheRealImaging) {
  vx::test::ScanPdfSpec spec = vx::test::default_scan_pdf(100);
  // Two pages are needed, since the multi-page check at the end would not hold for a TIFF with a
  // single page.
  spec.pages.resize(2);
  source_ = work_ / "scan.pdf";
  write_file(source_, vx::test::scan_pdf_bytes(spec));
  // If the real check did not take this file for an image-only PDF, rendering would be skipped and
  // the later failures would point to the wrong place.
  ASSERT_TRUE(TvxImaging::IsImagePDF(utf8_to_utf16(source_), false));
  compile_second(true, false);
  const std::string tiff = work_ / "scan.tif";
  EXPECT_EQ(received_args().at(1), "--source=" + tiff);
  ASSERT_TRUE(std::filesystem::exists(tiff));
  EXPECT_TRUE(TvxImaging::IsMultiPageTIFF(utf8_to_utf16(tiff)));
}

// The default imaging runs the real optimisation: a colour page comes back
// over the source as a 1-bit page.
TEST_F(DrevaCompiler, TheDefaultImagingOptimizesWithTheImagingLayer) {
  vx::test::write_test_tiff(source_, vx::test::tiff_of_pages(1, vx::test::TestImageSpec{400, 300, 24, 300, 300}, 5));
  EXPECT_TRUE(tools().ExecuteImageOptimization(utf8_to_utf16(source_), false));
  vx::imaging_sdk::GdPictureImaging imaging;
  const int32_t id = imaging.CreateGdPictureImageFromFile(utf8_to_utf16(source_));
  // An id of 0 means that the image could not be loaded, so the test stops before using it. A
  // valid id has to be released by hand, as done below.
  ASSERT_NE(id, 0);
  EXPECT_EQ(imaging.GetBitDepth(id), 1);
  imaging.ReleaseGdPictureImage(id);
  EXPECT_EQ(folder_names(work_.path()), (std::vector<std::string>{"invoice.tif", "temp"}));
}

TEST(DrevaMergeRects, TakesTheOuterEdgesOfBoth) {
  // The helper takes left, top, width and height. The second zone therefore reaches from 5 to 20
  // across and from -5 to 8 down, and the first zone supplies the left edge 0 and the bottom edge
  // 10.
  const TRelRect merged = TvxDrevaTools::MergeRects(vx::test::zone_of(0, 0, 10, 10), vx::test::zone_of(5, -5, 15, 13));
  EXPECT_EQ(merged.Left, 0);
  EXPECT_EQ(merged.Top, -5);
  EXPECT_EQ(merged.Right, 20);
  EXPECT_EQ(merged.Bottom, 10);
  // The extents follow from the merged edges: 20 - 0 = 20 and 10 - (-5) = 15.
  EXPECT_EQ(merged.Width, 20);
  EXPECT_EQ(merged.Height, 15);
}
