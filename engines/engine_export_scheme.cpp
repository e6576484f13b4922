// TvxEngineManager::ExecuteExportScheme: a document through the export
// engines of a scheme, step by step, resumable at a failed step (see
// vx_engine_manager.h).
#include <exception>
#include <set>
#include <string>
#include <vector>

#include "engines/engine_internal.h"
#include "engines/vx_engine_manager.h"
#include "foundation/vx_files.h"
#include "platform/datetime/clock.h"
#include "platform/files/path_parts.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/last_error.h"
#include "platform/text/text_convert.h"
#include "runtime/vx_velmo.h"

namespace {

using vx::engine_internal::error_text;

// The work copies of one run. Each active blob gets its own name in the
// work folder once, on the first step: its file-name part, or the next free
// name when another blob of the document took that already (two files of
// the same name from different folders). Every later step reuses the name
// and copies the blob's file again only when its copy is gone.
class WorkCopies {
 public:
  explicit WorkCopies(std::u16string folder) : folder_(std::move(folder)) {}

  bool active() const { return !folder_.empty(); }
  const std::u16string& folder() const { return folder_; }

  void place(const TvxDocumentBlobs& originals, TvxDocumentBlobs& working) {
    const bool naming = names_.empty();
    if (naming) names_.resize(originals.size());
    std::set<std::u16string> taken;
    for (size_t i = 0; i < originals.size() && i < working.size(); ++i) {
      const TvxDocumentBlob& original = originals[i];
      if (!original.Active || original.FileName.empty()) continue;
      if (naming) {
        std::u16string target = folder_ + vx::extract_file_name(original.FileName);
        if (taken.count(target) != 0) target = TvxFiles::GetFreeFileName(target, 99999999, u"-", false, false);
        taken.insert(target);
        names_[i] = target;
      }
      working[i].FileName = names_[i];
      if (!TvxFiles::FileExists(names_[i])) TvxFiles::CopyFile32(original.FileName, names_[i]);
    }
  }

  // Deletes the run's copies and the folder with whatever else is in it;
  // a failure there does not change the run's result.
  void remove(const TvxDocumentBlobs& working) const noexcept {
    if (!active()) return;
    try {
      for (const TvxDocumentBlob& blob : working)
        if (blob.Active && !blob.FileName.empty() && blob.FileName.starts_with(folder_))
          TvxFiles::ForceDeleteFile(blob.FileName);
      TvxFiles::DeleteFile32(folder_ + u"*", 0, true, false);
      TvxFiles::DeletePath(folder_, true);
    } catch (...) {
      vx::record_current_exception("remove export work folder");
    }
  }

 private:
  std::u16string folder_;
  std::vector<std::u16string> names_;
};

}  // namespace

bool TvxEngineManager::ExecuteExportScheme(const std::u16string& Scheme, std::u16string& Step,
                                           TvxDocumentFields& IndexList, TvxMetaTableData& PosData,
                                           TvxDocumentBlobs& BlobList, std::u16string& EngineBuffer,
                                           const std::u16string& Destination, const std::u16string& Subject) {
  return ExecuteExportScheme(Scheme, Step, IndexList, BlobList, PosData, Destination, Subject, false, true,
                             EngineBuffer, "", false, false, "");
}

bool TvxEngineManager::ExecuteExportScheme(const std::u16string& Scheme, std::u16string& Step,
                                           TvxDocumentFields& IndexList, TvxDocumentBlobs& BlobList,
                                           TvxMetaTableData& PosData, const std::u16string& Destination,
                                           const std::u16string& Subject, bool DeleteFiles, bool DelOnError,
                                           std::u16string& EngineBuffer, const std::string& StackId, bool StackStart,
                                           bool StackEnd, const std::string& DocId) {
  const uint32_t start = vx::tick_count();
  Message = u"";
  if (ConsoleTools)
    log_debug(Step.empty() ? u"executing exportscheme " + Scheme
                           : u"executing exportscheme " + Scheme + u" (step " + Step + u")");
  TvxDocumentBlobs working;
  WorkCopies copies(u"");
  try {
    // A copy of the scheme: the cache lock is not held while engines run.
    const TExportScheme scheme = export_scheme_for_run(Scheme);
    size_t first = 0;
    if (!Step.empty())
      for (size_t i = 0; i < scheme.Steps.size(); ++i)
        if (scheme.Steps[i].Exportservice == Step) {
          first = i;
          break;
        }
    working = BlobList;
    if (first + 2 <= scheme.Steps.size()) copies = WorkCopies(TvxVelmo::GetTempWorkPath());

    for (size_t i = first; i < scheme.Steps.size(); ++i) {
      const TExportStep& step = scheme.Steps[i];
      Step = step.Exportservice;
      if (copies.active()) copies.place(BlobList, working);
      TvxDocumentFields mapped_fields;
      TvxMetaTableData mapped_table;
      const bool mapped = !step.FieldMappingScheme.empty();
      if (mapped) {
        const TMappingScheme mapping = mapping_scheme_for_run(step.FieldMappingScheme);
        mapped_fields = map_fields(mapping, IndexList);
        mapped_table = map_columns(mapping, PosData);
      }
      const bool last = i + 1 == scheme.Steps.size();
      if (!ExecuteExport(step.EngineId, mapped ? mapped_fields : IndexList, working, mapped ? mapped_table : PosData,
                         step.Destination.empty() ? Destination : step.Destination, Subject, DeleteFiles && last, false,
                         EngineBuffer, StackId, StackStart, StackEnd, DocId))
        throw Exception(Message.get());
    }
    copies.remove(working);
    Message =
        u"exportscheme successfully processed (" + vx::utf8_to_utf16(std::to_string(vx::tick_count() - start)) + u"ms)";
    Step.clear();
    if (ConsoleTools) log_debug(Message);
    return true;
  } catch (const std::exception& error) {
    const std::u16string text = error_text(error);
    copies.remove(working);
    if (DelOnError)
      for (const TvxDocumentBlob& blob : BlobList)
        if (blob.Active && !blob.FileName.empty()) TvxFiles::ForceDeleteFile(blob.FileName);
    Message = text;
    return false;
  }
}
