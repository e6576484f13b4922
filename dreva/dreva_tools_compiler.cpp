// The document compiler client: the two ways of running the outside
// compiler, and the rendering and clean-up of a source before a run.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "dreva/dreva_compiler_imaging.h"
#include "dreva/vx_dreva_tools.h"
#include "foundation/vx_conversion.h"
#include "foundation/vx_files.h"
#include "foundation/vx_tools.h"
#include "platform/datetime/clock.h"
#include "platform/files/file_io.h"
#include "platform/process/child_process.h"
#include "platform/rtl/exception.h"
#include "platform/sysutils/date_time_format.h"
#include "platform/text/text_convert.h"
#include "runtime/vx_console_tools.h"
#include "runtime/vx_velmo.h"

namespace {

// The text comes from TvxConversion::BoolToStr, so every flag on the compiler's command line has
// the same spelling. Changing that conversion changes the arguments of both CompileDocument forms.
std::u16string bool_text(bool value) { return TvxConversion::BoolToStr(value); }
std::u16string int_text(int32_t value) { return vx::utf8_to_utf16(std::to_string(value)); }

// The folder with its "/" and the name without its extension.
struct SplitName {
  // Joined in the order folder, base, extension, the parts give the original path again. The
  // folder is empty when the path has no slash, so a new name built from it stays relative as
  // well.
  std::u16string folder;
  std::u16string base;
  std::u16string extension;  // with its dot; empty when there is none
};
// Only a dot after the last slash starts an extension. "/in/a.b/scan.tif" gives "/in/a.b/", "scan"
// and ".tif", while "/in/a.b/scan" gives the base "scan" and no extension, because its last dot
// belongs to the folder.
SplitName split_file_name(const std::u16string& path) {
  const size_t slash = path.find_last_of(u'/');
  const size_t name_start = slash == std::u16string::npos ? 0 : slash + 1;
  SplitName split;
  split.folder = path.substr(0, name_start);
  const size_t dot = path.find_last_of(u'.');
  // The dot may equal name_start: a name such as ".tif" then has an empty base and is all
  // extension.
  if (dot == std::u16string::npos || dot < name_start) {
    split.base = path.substr(name_start);
  } else {
    split.base = path.substr(name_start, dot - name_start);
    split.extension = path.substr(dot);
  }
  return split;
}

// The first free name of the form the compiler client uses beside a source.
std::u16string free_name_beside(const std::u16string& wanted) {
  return TvxFiles::GetFreeFileName(wanted, 99999999, u"-", false, false);
}

// Out-of-range resolutions are moved to the nearer limit instead of being refused: 72 becomes 150,
// 300 stays and 1200 becomes 600. Both PDF renderings go through here.
int32_t held_render_dpi(int32_t dpi) { return std::clamp<int32_t>(dpi, 150, 600); }

// Builds "name=value" items without the leading "--", which run_compiler adds. The names are what
// the outside compiler is given, so renaming an option field must not change the text beside it.
std::vector<std::u16string> barcode_items(const TvxBarcodeOptions& o) {
  return {u"BC_MinLength=" + int_text(o.MinLength),
          u"BC_MaxLength=" + int_text(o.MaxLength),
          u"BC_NoiseReduction=" + int_text(o.NoiseReduction),
          u"BC_ColorThreshold=" + int_text(o.ColorThreshold),
          u"BC_ColorProcessLevel=" + int_text(o.ColorProcessLevel),
          u"BC_LineJump=" + int_text(o.LineJump),
          u"BC_QuietZoneSize=" + int_text(o.QuietZoneSize),
          u"BC_SkewLineJump=" + int_text(o.SkewLineJump),
          u"BC_SkewTolerance=" + int_text(o.SkewTolerance),
          u"BC_DeskewMode=" + int_text(o.DeskewMode),
          u"BC_ScanDirection=" + int_text(o.ScanDirection),
          u"BC_RangeStart=" + int_text(o.RangeStart),
          u"BC_RangeEnd=" + int_text(o.RangeEnd),
          u"BC_ReadMultipleBarcodes=" + bool_text(o.ReadMultipleBarcodes),
          u"BC_Oversampling=" + bool_text(o.Oversampling),
          u"BC_MedianFilter=" + bool_text(o.MedianFilter),
          u"BC_ConvertUPCETtoEAN13=" + bool_text(o.ConvertUPCETtoEAN13),
          u"BC_CheckCode25Checksum=" + bool_text(o.CheckCode25Checksum),
          u"BC_CheckCode39Checksum=" + bool_text(o.CheckCode39Checksum),
          u"BC_CheckCode39StartStopChar=" + bool_text(o.CheckCode39StartStopChar),
          u"BC_Code39ErrorCorrection=" + bool_text(o.Code39ErrorCorrection),
          u"BC_ReturnCheckDigit=" + bool_text(o.ReturnCheckDigit),
          u"BC_OnlyNumeric=" + bool_text(o.OnlyNumeric),
          u"BC_Code128=" + bool_text(o.Code128),
          u"BC_Code25Interleaved=" + bool_text(o.Code25Interleaved),
          u"BC_Code39=" + bool_text(o.Code39),
          u"BC_ExtendedCode39=" + bool_text(o.ExtendedCode39),
          u"BC_Codabar=" + bool_text(o.Codabar),
          u"BC_EAN13=" + bool_text(o.EAN13),
          u"BC_EAN8=" + bool_text(o.EAN8),
          u"BC_PDF_417=" + bool_text(o.PDF_417),
          u"BC_MicroPDF_417=" + bool_text(o.MicroPDF_417),
          u"BC_DataMatrix=" + bool_text(o.DataMatrix),
          u"BC_GS_1Databar=" + bool_text(o.GS_1Databar),
          u"BC_UPC_A=" + bool_text(o.UPC_A),
          u"BC_UPC_E=" + bool_text(o.UPC_E),
          u"BC_PatchCodes=" + bool_text(o.PatchCodes),
          u"BC_QRCodes=" + bool_text(o.QRCodes)};
}

// The files of one run, named after its id.
struct RunFiles {
  // Serves both as the "target" item and as the proof of a successful run; CompileDocument returns
  // this path to its caller.
  std::u16string archive;
  std::u16string log_base;  // handed to the compiler
  std::u16string log_file;  // the name the compiler writes: base + "-yyyymmdd.txt"
};

// A given id makes the names predictable for the caller, and an empty one gets a new id. With the
// temp path "/tmp/" and the id "A1" the archive is "/tmp/vxDreva-A1~~~.zip" and the log base
// "/tmp/vxDreva-A1". The temp path is joined without a separator, so it has to end in one.
RunFiles run_files(const std::u16string& temp_path, const std::string& given_id) {
  const std::string id = given_id.empty() ? TvxTools::CreateId().str() : given_id;
  const std::u16string base = temp_path + u"vxDreva-" + vx::ansi_to_utf16(id);
  RunFiles files;
  files.archive = base + u"~~~.zip";
  files.log_base = base;
  files.log_file = base + u"-" + FormatDateTime(u"yyyymmdd", Now()) + u".txt";
  return files;
}

// One run of the compiler with the items (without "--") of its command
// line; `secret_item` is the index of the item whose value messages hide
// (-1 none). Raises the wrapped error; removes the log unless kept.
void run_compiler(TvxDrevaTools& tools, const std::u16string& program, const std::u16string& source,
                  const RunFiles& files, const std::vector<std::u16string>& items, int secret_item,
                  const TvxBarcodeOptions& barcode, bool keep_log_in_dev_mode) {
  try {
    std::vector<std::u16string> all = items;
    // The barcode items go in only for advanced options, and at the end, so the index in
    // secret_item still points at the same item.
    if (barcode.Advanced) {
      std::vector<std::u16string> bc = barcode_items(barcode);
      all.insert(all.end(), bc.begin(), bc.end());
    }
    // The masking works on a copy: the compiler needs the real value from `all`, while messages
    // may only see `shown`.
    std::vector<std::u16string> shown = all;
    if (secret_item >= 0) {
      const std::u16string& item = shown[static_cast<size_t>(secret_item)];
      // Everything up to and including the first "=" is kept, so "freeocrapikey=abc" is shown as
      // "freeocrapikey=***". Cutting at the first one also hides a value that contains "=" itself.
      shown[static_cast<size_t>(secret_item)] = item.substr(0, item.find(u'=') + 1) + u"***";
    }
    // This joined string is for the message only; the process is started from the argument list
    // built below. It is logged before the checks, so a run that fails on them still leaves its
    // command in the debug messages.
    tools.AddMessage(vxLog_Debug, u"compiler cmd " + program + u" " + TvxConsoleTools::BuildParamString(shown, "--"));

    if (!TvxFiles::FileExists(program)) throw Exception(u"document compiler " + program + u" not found!");

    // One argument per item: no value can move the argument boundaries, and
    // a NUL would cut an argument short.
    std::vector<std::string> argv;
    argv.reserve(all.size() + 1);
    if (program.find(u'\0') != std::u16string::npos) throw Exception("invalid compiler parameter");
    argv.push_back(vx::utf16_to_utf8(program));
    for (const std::u16string& item : all) {
      if (item.find(u'\0') != std::u16string::npos) throw Exception("invalid compiler parameter");
      argv.push_back("--" + vx::utf16_to_utf8(item));
    }
    vx::ChildProcess child;
    // A failed start raises nothing at this point. The check for the archive below is what turns a
    // run without a result into an error.
    if (vx::start_process(argv, vx::SpawnOptions{}, child)) {
      uint32_t exit_code = 0;  // not looked at: the result files tell
      child.wait(std::chrono::milliseconds(-1), exit_code);
    }

    // These checks stand inside the try block, so their errors also bring the compiler's log into
    // the messages and get the common wrapper text.
    if (!TvxFiles::FileExists(files.archive))
      throw Exception(u"document compiler result file " + files.archive + u" not found!");
    if (!TvxFiles::FileExists(source)) throw Exception(u"sourcefile \"" + source + u"\" deleted by document compiler!");

    if (tools.ProcessOptions.contains(vxRO_DebugMessages)) {
      TStringList lines;
      TvxConsoleTools::ParseLogFile(files.log_file, lines, 0, 3);
      for (int32_t i = 0; i < lines.Count(); ++i) tools.AddMessage(vxLog_Debug, lines.Strings(i));
    }
  } catch (const std::exception& error) {
    // Message receives the bare reason, while the caller's exception carries the same text inside
    // "compiler exception (...)".
    const std::u16string text = vx::utf8_to_utf16(error.what());
    tools.Message = text;
    try {
      TStringList lines;
      TvxConsoleTools::ParseLogFile(files.log_file, lines, 0, 2);
      // Logged as errors, these lines pass AddMessage without the debug option, which a successful
      // run needs for its log to be read at all.
      for (int32_t i = 0; i < lines.Count(); ++i) tools.AddMessage(vxLog_Error, lines.Strings(i));
    } catch (const std::exception& log_error) {
      // The compiler's error stays the one reported; an unreadable log adds
      // its own reason to the messages.
      tools.AddMessage(vxLog_Error, vx::utf8_to_utf16(log_error.what()));
    }
    // The log has to be read before this line and removed before the throw, since the removal
    // after the try block is not reached on failure. It survives only when the caller allows
    // keeping it and development mode is active.
    if (!keep_log_in_dev_mode || !TvxVelmo::IsDevModeActive()) TvxFiles::ForceDeleteFile(files.log_file);
    throw Exception(u"compiler exception (" + text + u")");
  }
  if (!keep_log_in_dev_mode || !TvxVelmo::IsDevModeActive()) TvxFiles::ForceDeleteFile(files.log_file);
}

}  // namespace

// Compiles the source as it is, without rendering or image optimization beforehand. The result is
// the path of the archive; a failed run raises an exception instead of returning an empty path.
std::u16string TvxDrevaTools::CompileDocument(const std::u16string& DocCompilerCmd, const std::u16string& SourceFile,
                                              const std::u16string& OrgSourceFile, const std::string& ProcessId,
                                              bool AdvObjectCompiling, bool BarcodeRecogntion, bool BarcodeOnly,
                                              TvxBarcodeOptions BarcodeOptions, const std::u16string& RecoEngine,
                                              const std::u16string& Languages, int32_t PageLimit,
                                              bool TesseractFastMode, const std::u16string& FreeOcrApiKey,
                                              const std::u16string& FreeOcrApiEndPoint) {
  const RunFiles files = run_files(TempPath, ProcessId);
  const std::vector<std::u16string> items = {
      u"source=" + SourceFile,
      u"orgsource=" + OrgSourceFile,
      u"target=" + files.archive,
      u"unit=twips",
      u"objprocessing=" + std::u16string(AdvObjectCompiling ? u"ADVANCED" : u"NONE"),
      u"readbarcodes=" + bool_text(BarcodeRecogntion),
      u"barcodesonly=" + bool_text(BarcodeOnly),
      u"recoengine=" + RecoEngine,
      u"languages=" + Languages,
      u"pagelimit=" + int_text(PageLimit),
      u"tesseractfastmode=" + bool_text(TesseractFastMode),
      u"freeocrapikey=" + FreeOcrApiKey,
      u"freeocrapiendpoint=" + FreeOcrApiEndPoint,
      u"createlog=true",
      u"logfile=" + files.log_base};
  // Position of "freeocrapikey" in the list above, counted from 0 ("source" is 0, "pagelimit" 9).
  // Inserting or moving an item before it requires a new number, otherwise the key appears in the
  // debug messages and another value is masked.
  constexpr int kKeyItem = 11;
  run_compiler(*this, DocCompilerCmd, SourceFile, files, items, kKeyItem, BarcodeOptions, true);
  return files.archive;
}

// Prepares the source first, then runs the compiler on the prepared file. MaxAcceptCharSpace and
// MaxAcceptVertSkew are accepted but have no effect here.
std::u16string TvxDrevaTools::CompileDocument(const std::u16string& DocCompilerCmd, const std::u16string& SourceFile,
                                              const std::string& myId, bool CompileTextLayout, bool AdvObjectCompiling,
                                              bool OptimizePDF, bool OptimizeImage, bool BarcodeRecogntion,
                                              bool BarcodeOnly, TvxBarcodeOptions BarcodeOptions, bool PDFAsImages,
                                              int32_t PDFRenderQuality, const std::u16string& PDFEngine,
                                              const std::u16string& OCREngine, const std::u16string& OCRLanguage,
                                              double /*MaxAcceptCharSpace*/, double /*MaxAcceptVertSkew*/,
                                              int32_t PageLimit, bool AutoRotate, const std::u16string& CharMapping,
                                              bool PDFAsImagesAuto) {
  // The pre-processing runs outside the guarded steps: its errors reach the
  // caller as they are.
  const vx::DrevaImaging imaging = vx::dreva_imaging_setting().get();
  std::u16string source = SourceFile;
  // The PDF's content is examined only when PDFAsImages is off and PDFAsImagesAuto is on; a forced
  // rendering skips that test. From here on `source` may name a new TIFF beside the original.
  if (imaging.IsPDF(source) && (PDFAsImages || (PDFAsImagesAuto && imaging.IsImagePDF(source, false))))
    source = PDFtoMultiPageTIFF(source, PDFRenderQuality, PageLimit);
  // Works in place: if no TIFF was rendered and SourceFile is an image, the caller's own file is
  // replaced. A PDF that was not rendered passes through as long as the imaging does not count it
  // as an image.
  if (OptimizeImage) ExecuteImageOptimization(source, AutoRotate);

  const RunFiles files = run_files(TempPath, myId);
  const std::vector<std::u16string> items = {
      u"source=" + source,
      u"target=" + files.archive,
      u"unit=twips",
      u"compiletext=" + bool_text(CompileTextLayout),
      u"objprocessing=" + std::u16string(AdvObjectCompiling ? u"ADVANCED" : u"NONE"),
      u"pdfengine=" + PDFEngine,
      u"optimizepdf=" + bool_text(OptimizePDF),
      u"readbarcodes=" + bool_text(BarcodeRecogntion),
      u"barcodesonly=" + bool_text(BarcodeOnly),
      u"ocrengine=" + OCREngine,
      u"ocrlanguage=" + OCRLanguage,
      u"charmapping=" + CharMapping,
      u"pagelimit=" + int_text(PageLimit),
      u"createlog=true",
      u"logfile=" + files.log_base};
  // Passes `source`, not SourceFile, so the check for a deleted source looks at the file the
  // compiler was really given. No item is secret here (-1), and the log is removed even in
  // development mode.
  run_compiler(*this, DocCompilerCmd, source, files, items, -1, BarcodeOptions, false);
  return files.archive;
}

// Gives the smallest rectangle around both. Edges 10, 10, 50, 30 (left, top, right, bottom) merged
// with 40, 5, 80, 20 give 10, 5, 80, 30. An all-zero rectangle is not treated as empty: it pulls
// positive left and top edges to 0.
TRelRect TvxDrevaTools::MergeRects(TRelRect Rect1, TRelRect Rect2) {
  TRelRect result = Rect1;
  if (Rect2.Left < result.Left) result.Left = Rect2.Left;
  if (Rect2.Top < result.Top) result.Top = Rect2.Top;
  if (Rect2.Right > result.Right) result.Right = Rect2.Right;
  if (Rect2.Bottom > result.Bottom) result.Bottom = Rect2.Bottom;
  // Height and Width are derived again from the merged edges, 25 and 70 in that example; the sizes
  // passed in are ignored.
  result.Height = result.Bottom - result.Top;
  result.Width = result.Right - result.Left;
  return result;
}

// A source that is no PDF comes back unchanged, so callers must go on with the returned name and
// cannot assume a new file. Failures of the rendering raise an exception with the conversion
// prefix.
std::u16string TvxDrevaTools::PDFtoMultiPageTIFF(const std::u16string& SourceFile, int32_t RenderDPI,
                                                 int32_t PageLimit) {
  const vx::DrevaImaging imaging = vx::dreva_imaging_setting().get();
  try {
    if (!imaging.IsPDF(SourceFile)) return SourceFile;
    const SplitName name = split_file_name(SourceFile);
    const std::u16string target = free_name_beside(name.folder + name.base + u".tif");
    // A rendering that reports failure leaves no usable TIFF: the run would
    // otherwise go on with a missing source.
    if (!imaging.ConvertPDFtoTIFF(SourceFile, target, held_render_dpi(RenderDPI), true, false, PageLimit, vxBM_Default,
                                  90))
      throw Exception(u"rendering " + SourceFile + u" failed");
    return target;
  } catch (const std::exception& error) {
    throw Exception(u"pdf to tiff conversion exception (" + vx::utf8_to_utf16(error.what()) + u")");
  }
}

// Unlike PDFtoMultiPageTIFF, this hands a reported rendering failure back as false; only
// exceptions are wrapped and raised. The images go into the source's own folder.
bool TvxDrevaTools::PDFtoTIFF(const std::u16string& SourceFile, int32_t RenderDPI, TStrings& OutFiles,
                              int32_t PageLimit) {
  const vx::DrevaImaging imaging = vx::dreva_imaging_setting().get();
  try {
    // Cleared before anything else, so names from an earlier call cannot mix with this result. A
    // source that is no PDF then becomes the single entry.
    OutFiles.Clear();
    if (!imaging.IsPDF(SourceFile)) {
      OutFiles.Add(SourceFile);
      return true;
    }
    return imaging.ConvertPDFtoImages(SourceFile, split_file_name(SourceFile).folder, &OutFiles,
                                      held_render_dpi(RenderDPI), 90, true, false, PageLimit, vxBM_Default, u"");
  } catch (const std::exception& error) {
    throw Exception(u"pdf to tiff conversion exception (" + vx::utf8_to_utf16(error.what()) + u")");
  }
}

// Returns true for an optimized image and also for a file that is no image, which is left alone.
// Every failure raises an exception, so false is not a result callers will see.
bool TvxDrevaTools::ExecuteImageOptimization(const std::u16string& SourceFile, bool AutoRotate) {
  const vx::DrevaImaging imaging = vx::dreva_imaging_setting().get();
  std::u16string target;
  // Whatever happens before the rename, the source stays and no working
  // file is left behind.
  auto remove_target = [&target] {
    // The name is still empty if the failure comes before a working file was chosen; then there is
    // nothing to remove.
    if (!target.empty() && TvxFiles::FileExists(target)) TvxFiles::ForceDeleteFile(target);
  };
  bool optimized = false;
  try {
    if (!imaging.IsImage(SourceFile)) return true;
    const SplitName name = split_file_name(SourceFile);
    // "scan.tif" is worked on as "scan~~~.tif" if that name is free. Staying in the source's
    // folder keeps both names on one file system, which a replacing rename needs.
    target = free_name_beside(name.folder + name.base + u"~~~" + name.extension);
    optimized = imaging.OptimizeImage(SourceFile, target, TRect{}, false, true, true, true, false, false, true, true,
                                      true, true, AutoRotate, 0, vxBM_Default, 300);
  } catch (const std::exception& error) {
    remove_target();
    throw Exception(vx::utf8_to_utf16(error.what()));
  }
  const std::u16string failed = u"image optimization failed (" + SourceFile + u")";
  // A reported success is not enough: without the target file there would be nothing to put in the
  // source's place.
  if (!optimized || !TvxFiles::FileExists(target)) {
    remove_target();
    throw Exception(failed);
  }
  // The result takes the source's place in one step.
  const vx::Status renamed = vx::rename_replacing(vx::utf16_to_utf8(target), vx::utf16_to_utf8(SourceFile));
  // On a failed rename the source is still the unoptimized file, so only the working file has to
  // go. The system's reason is added to the error text.
  if (!renamed.ok()) {
    const std::u16string reason = vx::utf8_to_utf16(std::strerror(renamed.code()));
    remove_target();
    throw Exception(u"image optimization failed (" + SourceFile + u": " + reason + u")");
  }
  return true;
}
