// TvxEngineManager: the export of a document by an export engine (see
// vx_engine_manager.h).
#include <sys/stat.h>

#include <cerrno>
#include <exception>
#include <mutex>
#include <string>

#include "engines/engine_internal.h"
#include "engines/engine_value_lines.h"
#include "engines/vx_engine_manager.h"
#include "foundation/vx_conversion.h"
#include "foundation/vx_files.h"
#include "foundation/work_copy.h"
#include "platform/datetime/clock.h"
#include "platform/files/file_attributes.h"
#include "platform/files/file_search.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"

namespace {

// Takes one document through an export engine as a fixed sequence of numbered calls: settings,
// destination and ids, then fields, table rows and files, then the export itself, and last the
// engine buffer on its way back. EngineCallLock is held for the whole run, so the calls of two
// exports never mix. Errors inside the run travel as exceptions and become Message and a false
// result at its end. The overload that takes an engine name first makes sure the engine is
// downloaded, and throws when that fails.
constexpr const char16_t* kFailed = u"library returned an error ";

using vx::engine_internal::error_text;

// The permission bits of a blob file while an engine has it: read-only.
uint32_t read_only_mode(uint32_t mode) { return mode & ~uint32_t(S_IWUSR | S_IWGRP | S_IWOTH); }

// Makes a blob's file read-only for the export: 0 when it is, -1 when there
// is no such file, else the system error. A slot that knows the file's
// permission bits (it made the file) changes them without looking first;
// chmod tells a missing file.
int32_t make_read_only(const TvxDocumentBlob& blob) {
  // The quick path needs known permission bits that still include a write bit: 0664 becomes 0444.
  // A mode such as 0444 has nothing to remove and takes the general path below.
  if (blob.Mode != 0 && vx::is_plain_work_name(blob.FileName) && read_only_mode(blob.Mode) != blob.Mode) {
    if (::chmod(vx::utf16_to_utf8(blob.FileName).c_str(), read_only_mode(blob.Mode)) == 0) return 0;
    const int error = errno;
    // These four errors mean that the name leads to no file, which the caller reports as not
    // found; others, such as EPERM, are reported as missing rights.
    return error == ENOENT || error == ENOTDIR || error == ELOOP || error == ENAMETOOLONG ? -1 : error;
  }
  if (!TvxFiles::FileExists(blob.FileName)) return -1;
  return FileSetAttr(blob.FileName, blob.Attributes | static_cast<int32_t>(vx::faReadOnly));
}

// Gives the blob's file its recorded attributes back after the export.
void restore_attributes(const TvxDocumentBlob& blob) {
  // The same test as in make_read_only, so each file is restored by the path that changed it. A
  // file of mode 0664 went to 0444 and comes back as 0644.
  if (blob.Mode != 0 && vx::is_plain_work_name(blob.FileName) && read_only_mode(blob.Mode) != blob.Mode) {
    // From the read-only bits the export set: only the owner's write bit
    // comes back, as FileSetAttr gives it.
    if ((blob.Attributes & vx::faReadOnly) == 0)
      ::chmod(vx::utf16_to_utf8(blob.FileName).c_str(), read_only_mode(blob.Mode) | S_IWUSR);
    return;
  }
  FileSetAttr(blob.FileName, blob.Attributes);
}

}  // namespace

bool TvxEngineManager::ExecuteExport(int32_t EngineId, TvxDocumentFields& IndexList, TvxDocumentBlobs& BlobList,
                                     TvxMetaTableData& PosData, const std::u16string& Destination,
                                     const std::u16string& Subject, bool DeleteFiles, bool DelOnError,
                                     std::u16string& EngineBuffer, const std::string& StackId, bool StackStart,
                                     bool StackEnd, const std::string& DocId) {
  std::lock_guard call(EngineCallLock);
  const uint32_t start = vx::tick_count();
  // Stays false until the engine has answered call 550, so a run that fails earlier deletes
  // nothing, whatever the caller asked for. The lambda captures it by reference and sees the later
  // answer.
  bool consent = false;
  const auto delete_files = [&] {
    if (!DeleteFiles || !consent) return;
    for (const TvxDocumentBlob& blob : BlobList) {
      if (blob.Active && !blob.FileName.empty()) TvxFiles::ForceDeleteFile(blob.FileName);
    }
  };
  try {
    if (!valid_id(EngineId)) throw Exception("bad engineid selected");
    {
      std::u16string name;
      {
        std::lock_guard list(EngineListLock);
        // The name is copied so that the list lock is free again before the logging.
        name = Engines[EngineId].Name;
      }
      log_debug(u"executing exportservice " + name);
    }
    const TEngine& engine = checked_engine(EngineId, vxET_ExportService, "wrong engine type selected");
    const std::u16string stack_id = vx::ansi_to_utf16(StackId);

    sequence_call(EngineId, 110, engine.Config, kFailed);
    consent = TvxConversion::StrToBool(sequence_call(EngineId, 550, u"", kFailed));
    log_debug(u"export destination [" + Destination + u"]");
    sequence_call(EngineId, 130, Destination, kFailed);
    // Call 250 opens a stack and call 650 closes it; the caller sets StackStart and StackEnd for
    // the documents at its two ends.
    if (StackStart) sequence_call(EngineId, 250, stack_id, kFailed);
    sequence_call(EngineId, 200, u"", kFailed);
    sequence_call(EngineId, 160, EngineBuffer, kFailed);
    sequence_call(EngineId, 300, Subject, kFailed);
    sequence_call(EngineId, 350, vx::ansi_to_utf16(DocId), kFailed);

    const int32_t version = engine.InterfaceVersion;
    for (const std::u16string& line :
         vx::engine_field_lines(IndexList, version, vx::EngineLinesFor::export_engine, v4FormatSettings))
      sequence_call(EngineId, 400, line, kFailed);
    for (const vx::EngineRowLines& row :
         vx::engine_table_lines(PosData, version, vx::EngineLinesFor::export_engine, v4FormatSettings)) {
      // A row may come without a line of its own; its cells are sent all the same.
      if (!row.row.empty()) sequence_call(EngineId, 460, row.row, kFailed);
      for (const std::u16string& cell : row.cells) sequence_call(EngineId, 450, cell, kFailed);
    }

    for (const TvxDocumentBlob& blob : BlobList) {
      if (!blob.Active) continue;
      // The file becomes read-only before the engine learns its name. The sign tells the cases
      // apart: negative for a missing file, positive for a system error.
      const int32_t made = make_read_only(blob);
      if (made < 0) throw Exception(u"file " + blob.FileName + u" not found!");
      if (made != 0)
        throw Exception(u"not enough rights on file " + blob.FileName + u" - please verify permissions!");
      sequence_call(EngineId, 500, blob.FileName, kFailed);
      sequence_call(EngineId, 510, blob.Name, kFailed);
      sequence_call(EngineId, 530, blob.DocType, kFailed);
    }

    // The engine buffer comes back whatever the run did; a failed run is
    // rolled back when the document belongs to a stack.
    std::u16string failure;
    // The error is kept as text instead of ending the run, so that the buffer can still be
    // fetched.
    try {
      std::u16string engine_message;
      sequence_call(EngineId, 600, u"", kFailed, &engine_message);
      log_debug(u"export successfully processed");
      if (!engine_message.empty()) log_process(u"engine message [" + engine_message + u"]");
    } catch (const std::exception& error) {
      failure = error_text(error);
    }
    try {
      // If this call throws, the assignment does not happen and the caller's buffer keeps its
      // value.
      EngineBuffer = sequence_call(EngineId, 170, EngineBuffer, kFailed);
      log_debug(u"engine buffer [" + EngineBuffer + u"]");
    } catch (const std::exception& error) {
      // The export's own error takes precedence over a later one from fetching the buffer.
      if (failure.empty()) failure = error_text(error);
    }
    if (!failure.empty()) {
      if (!StackId.empty()) {
        std::u16string answer, message;
        // Called directly for its return code, so a failed roll back is added to the original
        // error and does not replace it.
        if (ExecEngineFuncEx2(EngineId, 700, stack_id, answer, message) != 0)
          failure += u" (roll back failed - " + Message.get() + u")";
      }
      throw Exception(failure);
    }
    std::u16string last = EngineBuffer;
    // The answer that closes the stack goes only into the final message; EngineBuffer keeps the
    // value from call 170.
    if (StackEnd) last = sequence_call(EngineId, 650, stack_id, kFailed);

    for (const TvxDocumentBlob& blob : BlobList) {
      if (blob.Active) restore_attributes(blob);
    }
    // Comes after the loop above, which still needs the files to give them their attributes back.
    delete_files();
    Message = u"successfully exported: " + last + u" (" + vx::utf8_to_utf16(std::to_string(vx::tick_count() - start)) +
              u"ms)";
    return true;
  } catch (const std::exception& error) {
    // DelOnError alone deletes nothing: DeleteFiles and the engine's consent are needed as well.
    if (DelOnError) delete_files();
    Message = error_text(error);
    return false;
  }
}

bool TvxEngineManager::ExecuteExport(const std::u16string& Engine, TvxDocumentFields& IndexList,
                                     TvxMetaTableData& PosData, TvxDocumentBlobs& BlobList,
                                     std::u16string& EngineBuffer, const std::u16string& Destination,
                                     const std::u16string& Subject) {
  if (!DownloadEngine(Engine, vxET_ExportService)) throw Exception(Message.get());
  const int32_t id = GetEngineIntId(vxET_ExportService, Engine);
  if (id == -1) throw Exception(u"engine " + Engine + u" not found");
  // With an empty stack id and both stack flags false, calls 250, 650 and the roll back are left
  // out. DeleteFiles is false, so the document's files stay even though DelOnError is true.
  return ExecuteExport(id, IndexList, BlobList, PosData, Destination, Subject, false, true, EngineBuffer, "", false,
                       false, "");
}
