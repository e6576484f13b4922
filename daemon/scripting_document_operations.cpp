// TvxScriptingDocumentHandler: Clone, Export and Log, the members that act
// on the document as a whole (see scripting_document_handler.h). Clone and
// Export make a queue manager (and queue tools) of their own per call, each
// with its own database connection, and free them before they return.
#include <exception>
#include <memory>
#include <string>

#include "daemon/exception_text.h"
#include "daemon/scripting_document_handler.h"
#include "foundation/vx_strings.h"
#include "platform/datetime/clock.h"
#include "platform/rtl/exception.h"
#include "platform/text/trim.h"
#include "queue/queue_record_fill.h"
#include "queue/vx_queue_manager.h"
#include "queue/vx_queue_tools.h"
#include "runtime/vx_console_tools.h"
#include "runtime/vx_velmo.h"

namespace {

constexpr size_t kIdLength = 32;

void log_error(TvxConsoleTools* tools, const std::u16string& text) {
  if (tools) tools->Log(vxLog_Error, text, u"localhost", 0, vxLOT_System);
}

}  // namespace

bool TvxScriptingDocumentHandler::Clone(std::u16string& NewId, const std::u16string& Uploader) {
  try {
    // The record as it was handed over, with its own metadata, table and blobs.
    TDocumentQueueRecord copy = Document;

    NewId = NewId.substr(0, kIdLength);
    if (vx::trim_view(NewId).empty()) NewId = TvxStrings::CreateId().text();
    copy.Id = TIdType(NewId);

    const TDateTime now = Now();
    copy.State = vxQS_Idle;
    copy.Retries = 0;
    copy.CreationDate = now;
    copy.ChangeDate = now;
    copy.ProcessLog = vx::trim_copy(Document.ProcessLog) + u"\r\n" +
                      TvxConsoleTools::CreateLogTextW(u"clone", u"document cloned from " + Document.Id.text(), now,
                                                      u"localhost", false);

    // The scripts' fields over the record's metadata; fields no entry names
    // stay as the record has them.
    for (const TvxDocumentField& field : ProcIndexList) {
      if (vx::trim_view(field.Name).empty()) continue;
      AddQueueRecordMetaValue(copy, field.Name, field.Value, field.VarType, true, 100, TRelRect{}, 0);
    }
    for (const TvxDocumentBlob& blob : ProcBlobList) {
      if (!blob.Active) continue;
      AddQueueRecordBlob(copy, blob.FileName, blob.Name, blob.Data, blob.MimeType, blob.Extension, false, u"", u"", "",
                         -1, -1, vxCM_None);
    }

    auto queue = std::make_unique<TvxQueueManager>();
    if (!queue->CreateQueueRecord(copy, vxBD_FileSystem, vxTM_Copy, Uploader)) throw Exception(queue->Message);
    return true;
  } catch (const std::exception& error) {
    log_error(ConsoleTools, u"document clone exeption (" + ExceptionMessage(error) + u")!");
    return false;
  }
}

bool TvxScriptingDocumentHandler::Export(const std::u16string& FileName, bool CreateZip, bool IncludeOptions) {
  try {
    auto queue = std::make_unique<TvxQueueManager>();
    auto tools = std::make_unique<TvxQueueTools>();
    // The document as stored, not the lists the scripts are changing.
    TDocumentQueueRecord stored;
    if (!queue->GetQueueRecord(stored, Document.Id, -1, true)) throw Exception(queue->Message);
    std::u16string file_name = FileName;
    if (!tools->SaveDocumentXML(file_name, CreateZip, stored, IncludeOptions)) throw Exception(tools->Message);
    return true;
  } catch (const std::exception& error) {
    log_error(ConsoleTools, u"document xml export exeption (" + ExceptionMessage(error) + u")!");
    return false;
  }
}

bool TvxScriptingDocumentHandler::Log(const std::u16string& Text) {
  if (!ConsoleTools) return false;
  return ConsoleTools->DocLog(vxLog_User, Text, Document.Id, Document.StackId, u"localhost", u"SYSTEM",
                              TvxVelmo::GetProgramName(), TvxMetaData{});
}
