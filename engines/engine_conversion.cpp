// TvxEngineManager: the conversion of a document's files by a conversion
// engine (see vx_engine_manager.h).
#include <exception>
#include <mutex>
#include <string>
#include <vector>

#include "engines/engine_internal.h"
#include "engines/engine_value_lines.h"
#include "engines/vx_engine_manager.h"
#include "foundation/vx_conversion.h"
#include "foundation/vx_files.h"
#include "platform/datetime/clock.h"
#include "platform/files/file_attributes.h"
#include "platform/files/file_search.h"
#include "platform/files/path_parts.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "runtime/vx_velmo.h"

// What AddResultBlob needs of the running conversion.
struct TvxEngineManager::ConversionRun {
  // Must end with a separator, because AddResultBlob puts the file name directly behind it.
  // CheckPathExt is applied before it is stored here.
  std::u16string out_path;
  // The caller's own list, not a copy. It is cleared once the inputs are dealt with, and
  // AddResultBlob then appends to it.
  TvxDocumentBlobs& blobs;
};

namespace {

// The trailing blank matters: the function number follows directly, as in "convert engine library
// returned an error (500) - ...".
constexpr const char16_t* kConvertFailed = u"convert engine library returned an error ";
constexpr const char16_t* kLibraryFailed = u"library returned an error ";

using vx::engine_internal::error_text;
using vx::engine_internal::number;

// An input file of the conversion: one it keeps beside its results, or one
// of the list as it was given.
struct InputFile {
  std::u16string file_name;
  std::u16string name;
};

}  // namespace

std::u16string TvxEngineManager::FormatFieldValue(const Variant& Value, uint16_t VarType) {
  return vx::engine_display_value(Value, VarType, v4FormatSettings);
}

// Brings one file into the output folder and appends it to the list. A file already at out_path
// under its own name stays put. Any other gets a free name there, so an existing out/r2.pdf is not
// overwritten by elsewhere/r2.pdf. Results are moved, retained inputs are copied. A failed move or
// copy throws, which ends the conversion with false.
void TvxEngineManager::AddResultBlob(ConversionRun& run, int32_t Index, const std::u16string& FileName,
                                     const std::u16string& ViewName, bool Move) {
  const std::u16string name = vx::extract_file_name(FileName);
  std::u16string target = FileName;
  // Exact comparison: the file system tells ".../Out/" from ".../out/".
  if (FileName != run.out_path + name) {
    target = TvxFiles::GetFreeFileName(run.out_path + name, 99999999, u"-", false, false);
    if (Move) {
      if (!TvxFiles::MoveFile32(FileName, target))
        throw Exception(u"error moving file from " + FileName + u" to " + target);
    } else if (!TvxFiles::CopyFile32(FileName, target)) {
      throw Exception(u"error copying file from " + FileName + u" to " + target);
    }
  }
  // The view name is built from FileName and not from target, so an addition made to find a free
  // file name does not show up in it.
  AddBlob(run.blobs, target, GetBlobViewName(Index, FileName, ViewName), u"", "", vxDO_Conversion);
}

bool TvxEngineManager::ExecuteConversion(int32_t EngineId, const std::u16string& OutPath,
                                         const std::u16string& BlobNamePrefix, TvxDocumentFields& IndexList,
                                         TvxMetaTableData& PosData, TvxDocumentBlobs& BlobList, bool RetainOriginal,
                                         bool StackStart, bool StackEnd, bool AllowNoBlobs) {
  // Held until the method returns: the calls below form one sequence inside the engine, and
  // BlobNamePrefix and BlobNameFields belong to the manager. A second conversion in between would
  // mix up both.
  std::lock_guard call(EngineCallLock);
  // Returns before Message is reset and before the engine id is checked, so an empty list leaves
  // the text of the previous operation in place.
  if (BlobList.empty() && !AllowNoBlobs) return true;
  const uint32_t start = vx::tick_count();
  Message = u"";
  this->BlobNamePrefix = BlobNamePrefix;
  BlobNameFields = IndexList;
  // The files and names of the list as given, removed slots included:
  // results that name one of its files take that blob's name.
  std::vector<InputFile> given;
  given.reserve(BlobList.size());
  for (const TvxDocumentBlob& blob : BlobList) given.push_back({blob.FileName, blob.Name});
  try {
    ConversionRun run{TvxFiles::CheckPathExt(OutPath.empty() ? TvxVelmo::GetTempPath(true, false) : OutPath), BlobList};
    CondenseBlobList(BlobList);
    const TEngine& engine = checked_engine(EngineId, vxET_ConversionEngine, "wrong engine type selected");
    // The list was not empty on entry, but it may have held nothing except removed slots, which
    // are gone after condensing. That case is an error, whereas a list that was empty from the
    // start counts as success.
    if (BlobList.empty() && !AllowNoBlobs) throw Exception("no blobs to convert found");
    // Protects the inputs while the engine works with them. Without RetainOriginal the attribute
    // is lifted again after the results have been counted.
    for (const TvxDocumentBlob& blob : BlobList) FileSetAttr(blob.FileName, static_cast<int32_t>(vx::faReadOnly));

    // Only the first blob shapes the template: with a.tif and b.pdf the engine is told "a".
    // Without blobs the base is "file".
    const std::u16string name_base =
        BlobList.empty()
            ? std::u16string(u"file")
            : ExpandBlobNameTemplate(GetDefaultBlobNameTemplate(), TvxFiles::ExtractPureFileName(BlobList[0].FileName),
                                     BlobList[0].Name);
    sequence_call(EngineId, 110, engine.Config, kConvertFailed);
    std::u16string ignored, ignored_message;
    // The results of the 115 calls are dropped on purpose of the sequence: an engine that rejects
    // these hints is still used, while a failing sequence_call ends the conversion.
    ExecEngineFuncEx2(EngineId, 115, u"MaxSingleBlobNameLength=" + number(MaxSingleBlobNameLen), ignored,
                      ignored_message);
    ExecEngineFuncEx2(EngineId, 115, u"MaxOutputBlobNameLength=" + number(MaxOutputBlobNameLen), ignored,
                      ignored_message);
    ExecEngineFuncEx2(EngineId, 115, u"DefaultBlobNameTemplate=" + name_base, ignored, ignored_message);
    sequence_call(EngineId, 550, u"", kConvertFailed);
    sequence_call(EngineId, 130, run.out_path, kConvertFailed);

    const int32_t version = engine.InterfaceVersion;
    for (const std::u16string& line :
         vx::engine_field_lines(IndexList, version, vx::EngineLinesFor::conversion, v4FormatSettings))
      sequence_call(EngineId, 400, line, kLibraryFailed);
    for (const vx::EngineRowLines& row :
         vx::engine_table_lines(PosData, version, vx::EngineLinesFor::conversion, v4FormatSettings)) {
      // Just the cells are sent. The separate row lines (460) that an export sends from interface
      // version 4 on are not part of a conversion.
      for (const std::u16string& cell : row.cells) sequence_call(EngineId, 450, cell, kLibraryFailed);
    }
    for (const TvxDocumentBlob& blob : BlobList) sequence_call(EngineId, 500, blob.FileName, kConvertFailed);

    if (StackStart) sequence_call(EngineId, 700, u"", kLibraryFailed);
    std::u16string engine_message;
    sequence_call(EngineId, 600, u"", kConvertFailed, &engine_message);
    if (!engine_message.empty()) log_process(u"engine message: " + engine_message);
    if (StackEnd) sequence_call(EngineId, 710, u"", kLibraryFailed);

    // A count that is no whole number fails like 0: going on would treat
    // every input file as converted away and report an empty list as done.
    const int64_t count = TvxConversion::StrToInt(sequence_call(EngineId, 200, u"", kConvertFailed), -1);
    if (count <= 0) throw Exception("engine returned no conversion results");
    const auto result_name = [&](int64_t index) { return sequence_call(EngineId, 300, number(index), kConvertFailed); };
    // Asks the engine again for each index until a name matches, so two inputs and two results can
    // cost four 300 calls. It has to run before the inputs are deleted.
    const auto is_result = [&](const std::u16string& file_name) {
      for (int64_t i = 0; i < count; ++i) {
        if (result_name(i) == file_name) return true;
      }
      return false;
    };

    std::vector<InputFile> kept;
    for (const TvxDocumentBlob& blob : BlobList) {
      if (RetainOriginal) {
        // An input that the engine also returned as a result is left out here; otherwise it would
        // end up in the list twice.
        if (!is_result(blob.FileName)) kept.push_back({blob.FileName, blob.Name});
        continue;
      }
      FileSetAttr(blob.FileName, static_cast<int32_t>(vx::faArchive));
      // Files from the file system or of unknown origin are never deleted. For the others the
      // engine is asked last, and an input that is itself a result survives.
      if (blob.Origin != vxDO_FileSystem && blob.Origin != vxDO_Unknown && !is_result(blob.FileName))
        TvxFiles::ForceDeleteFile(blob.FileName);
    }

    BlobList.clear();
    std::vector<std::u16string> results;
    for (int64_t i = 0; i < count; ++i) results.push_back(result_name(i));
    std::vector<bool> result_used(results.size(), false);
    std::vector<bool> given_used(given.size(), false);
    // First pass: a result that is one of the given files takes that blob's name. given_used lets
    // each given entry name at most one result, even if the list holds the same file twice.
    for (size_t r = 0; r < results.size(); ++r) {
      for (size_t b = 0; b < given.size(); ++b) {
        if (given_used[b] || given[b].file_name.empty() || given[b].file_name != results[r]) continue;
        AddResultBlob(run, static_cast<int32_t>(r), results[r], given[b].name, true);
        result_used[r] = true;
        given_used[b] = true;
        break;
      }
    }
    std::u16string first_view_name;
    // The remaining results share the first non-empty name among the inputs that are not results
    // themselves. It stays empty if there is none.
    for (size_t b = 0; b < given.size() && first_view_name.empty(); ++b) {
      if (!given_used[b]) first_view_name = given[b].name;
    }
    for (size_t r = 0; r < results.size(); ++r) {
      if (!result_used[r]) AddResultBlob(run, static_cast<int32_t>(r), results[r], first_view_name, true);
    }
    // The retained inputs follow the results, with their own index starting at 0. They are copied,
    // so the originals stay where they were.
    for (size_t k = 0; k < kept.size(); ++k)
      AddResultBlob(run, static_cast<int32_t>(k), kept[k].file_name, kept[k].name, false);

    Message = u"successfully converted (" + number(vx::tick_count() - start) + u"ms)";
    return true;
  } catch (const std::exception& error) {
    Message = error_text(error);
    return false;
  }
}

bool TvxEngineManager::ExecuteConversion(const std::u16string& Engine, TvxDocumentFields& IndexList,
                                         TvxMetaTableData& PosData, TvxDocumentBlobs& BlobList, bool RetainOriginal,
                                         bool StackStart, bool StackEnd, bool AllowNoBlobs) {
  // Here a missing engine raises an exception, while a conversion that fails later returns false
  // with the reason in Message. Callers have to handle both.
  if (!DownloadEngine(Engine, vxET_ConversionEngine)) throw Exception(Message.get());
  const int32_t id = GetEngineIntId(vxET_ConversionEngine, Engine);
  if (id == -1) throw Exception(u"engine " + Engine + u" not found");
  return ExecuteConversion(id, u"", u"", IndexList, PosData, BlobList, RetainOriginal, StackStart, StackEnd,
                           AllowNoBlobs);
}
