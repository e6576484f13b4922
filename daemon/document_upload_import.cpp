// ImportDocumentXml: see document_upload.h.
#include <exception>
#include <memory>
#include <mutex>

#include "daemon/daemon_context.h"
#include "daemon/document_upload.h"
#include "daemon/exception_text.h"
#include "daemon/stop_queue_lock.h"
#include "platform/rtl/exception.h"
#include "queue/queue_record.h"
#include "queue/vx_queue_manager.h"
#include "queue/vx_queue_tools.h"
#include "runtime/vx_console_tools.h"

// Every failing step throws, so the single catch below turns a bad XML, a missing manager, a stop
// and a refused record into the same kind of message.
bool ImportDocumentXml(TDaemonContext& Context, const std::u16string& PeerAddress, std::string& DocumentXml,
                       const std::u16string& StateText, TIdType& DocumentId, std::u16string& Message) {
  DocumentId = TIdType();
  Message.clear();
  try {
    // Fetched once and held for the call, so BlobPath and BlobDestination come from the same
    // settings object.
    const std::shared_ptr<const TDaemonSettings> settings = Context.Settings.Get();
    TvxQueueTools tools;
    tools.BlobPath = settings->BlobPath;
    tools.BlobTempPath = Context.TempPath;
    TDocumentQueueRecord record;
    if (!tools.LoadDocumentXMLFromText(record, DocumentXml, false, true, false)) throw Exception(tools.Message);
    // Set before the later steps, so the caller has the id even when the record is then refused.
    DocumentId = record.Id;
    if (!StateText.empty()) record.State = StrToQueueState(StateText, record.State);
    if (!Context.QueueManager) throw Exception("queue manager not available");
    TvxQueueManager& manager = *Context.QueueManager;
    // The manager's Message is shared by every caller: read it under the
    // lock that serialises its work.
    TQueueLock guard;
    // A throw after this point copies its text while guard is still in scope; unwinding destroys
    // guard before the catch block runs, so the failure is logged without this lock.
    if (!LockQueueUnlessStopping(manager, guard)) throw Exception(kStoppingFailure);
    if (!manager.CreateQueueRecord(record, settings->BlobDestination, vxTM_Move, kUploaderName))
      throw Exception(manager.Message);
    return true;
  } catch (const std::exception& e) {
    Message = u"exception during xml queue upload (" + ExceptionMessage(e) + u")";
    if (Context.ConsoleTools) Context.ConsoleTools->Log(vxLog_Error, Message, PeerAddress, 0, vxLOT_System);
    return false;
  }
}
