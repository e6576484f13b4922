// TvxDocument: loading and saving through document files, the processing
// queue and the TULM work queues, the upload to a KESP daemon, the XML and
// JSON properties and the deletion by origin.
#include <exception>
#include <string>

#include "config/vx_config_manager.h"
#include "foundation/case_copy.h"
#include "foundation/vx_files.h"
#include "platform/files/path_parts.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "queue/vx_queue_manager.h"
#include "queue/vx_queue_tools.h"
#include "tulm/vx_document.h"
#include "tulm/vx_tulm_manager.h"

namespace {

// Decides the format for loading and saving: "doc.JSON" counts as JSON, and whatever has another
// extension or none is handled as XML.
bool document_json_name(const std::u16string& file_name) {
  return LowerCaseCopy(vx::extract_file_ext(file_name)) == u".json";
}

}  // namespace

// --- Files ------------------------------------------------------------------------------

bool TvxDocument::LoadFromFile(const std::u16string& FileName) {
  // The loaders take the name as 8-bit text in the ANSI code page.
  std::string name = vx::utf16_to_ansi(FileName);
  // The extension is judged on the name after its conversion to the ANSI code page and back, which
  // is the form the loader receives.
  const bool loaded = document_json_name(vx::ansi_to_utf16(name))
                          ? QueueTools->LoadDocumentJson(Document, name, false, true, false)
                          : QueueTools->LoadDocumentXML(Document, name, false, true, false);
  // The message is taken over on success and on failure alike, replacing an older one. The origin
  // moves only on success, so a failed load does not redirect a later Delete.
  FMessage = QueueTools->Message;
  if (loaded) set_origin(TvxDocumentOrigin::vxDO_FileSystem, FileName);
  return loaded;
}

bool TvxDocument::SaveToFile(const std::u16string& FileName, bool CreateZip) {
  std::u16string name = FileName;
  const bool saved = document_json_name(FileName)
                         ? QueueTools->SaveDocumentJson(name, CreateZip, Document, FIncludeProcessOptions)
                         : QueueTools->SaveDocumentXML(name, CreateZip, Document, FIncludeProcessOptions);
  FMessage = QueueTools->Message;
  // Remembers the name as the caller gave it, not the local copy handed to the save call.
  if (saved) set_origin(TvxDocumentOrigin::vxDO_FileSystem, FileName);
  return saved;
}

// Only the process options setting applies here; FIncludeBlobData is passed on by JSON() alone.
std::string TvxDocument::XML() {
  std::string xml;
  QueueTools->CreateDocumentXML(Document, xml, FIncludeProcessOptions);
  return xml;
}

// Uses the same loader call as LoadFromFile, with the text in place of a name. Result, message and
// origin are all left aside, so a caller cannot tell from this method whether the text was read.
void TvxDocument::SetXML(const std::string& Value) {
  std::string text = Value;
  QueueTools->LoadDocumentXML(Document, text, false, true, false);
}

std::string TvxDocument::JSON() {
  std::string json;
  QueueTools->CreateDocumentJson(Document, json, FIncludeProcessOptions, FIncludeBlobData);
  return json;
}

// As SetXML, except that text which is not JSON ends in an exception from the loader.
void TvxDocument::SetJSON(const std::string& Value) {
  std::string text = Value;
  QueueTools->LoadDocumentJson(Document, text, false, true, false);
}

// --- Processing queue -------------------------------------------------------------------

bool TvxDocument::LoadFromQueue(const TIdType& DocId) {
  // FMessage is not refreshed here, unlike in SaveToQueue.
  const bool loaded = queue_manager().GetQueueRecord(Document, DocId, -1, true);
  if (loaded) set_origin(TvxDocumentOrigin::vxDO_Queue, u"");
  return loaded;
}

// Updates the record when its id is already in the queue and creates it otherwise.
// BlobTransferMode and Uploader count only for a new record; an update runs under the record's own
// UserName.
bool TvxDocument::SaveToQueue(bool AllowUpdate, TvxTransferMode BlobTransferMode, const std::u16string& Uploader) {
  TvxQueueManager& manager = queue_manager();
  // A failed check counts as a document that is not there.
  const bool exists = manager.QueueRecordExists(Document.Id.str());
  if (exists && !AllowUpdate) {
    // Stored before the throw, so ErrorMessage and the exception give the same text.
    FMessage = u"record " + Document.Id.text() + u" already exists";
    throw Exception(FMessage);
  }
  const bool saved = exists ? manager.ModifyQueueRecord(Document, Document.UserName)
                            : manager.CreateQueueRecord(Document, vxBD_FileSystem, BlobTransferMode, Uploader);
  FMessage = manager.Message;
  if (saved) set_origin(TvxDocumentOrigin::vxDO_Queue, u"");
  return saved;
}

// --- TULM work queues -------------------------------------------------------------------

bool TvxDocument::LoadFromTULM(const TIdType& DocId, bool GetPageCount) {
  try {
    // The manager is made inside the try block, so a failure to create it also ends as false.
    tulm_manager().GetQueueRecord(Document, DocId, true, true, GetPageCount);
  } catch (const std::exception&) {
    // A document that cannot be read is only a false result: the caller
    // gets no message, and ErrorMessage keeps what it held.
    return false;
  }
  set_origin(TvxDocumentOrigin::vxDO_TULM, u"");
  return true;
}

// The caller chooses between update and creation; nothing here checks whether the record exists,
// as SaveToQueue does. Queue and BlobTransferMode are used only when creating.
bool TvxDocument::SaveToTULM(const std::u16string& Queue, TvxTransferMode BlobTransferMode,
                             const std::u16string& Uploader, bool Update) {
  TvxTULMManager& manager = tulm_manager();
  const bool saved = Update ? manager.UpdateQueueRecord(Document, Uploader)
                            : manager.CreateQueueRecord(Document, Queue, false, BlobTransferMode, Uploader);
  FMessage = manager.Message.get();
  if (saved) set_origin(TvxDocumentOrigin::vxDO_TULM, u"");
  return saved;
}

// --- Upload -----------------------------------------------------------------------------

bool TvxDocument::Upload(const std::u16string& Url) {
  // For callers that do not need the id that the upload hands back.
  std::string discarded;
  return Upload(discarded, Url);
}

bool TvxDocument::Upload(std::string& DocId, const std::u16string& Url) {
  std::u16string url = Url;
  // An empty Url means the configured KESP service address; the configuration is opened only in
  // that case.
  if (url.empty()) {
    TvxConfigManager store(false, u"", u"vx_configuration");
    url = store.GetServiceUrl(vxESVC_KESP, 0, 0);
  }
  const bool sent = QueueTools->UploadDocumentXML(Document, url, false, DocId, "");
  FMessage = QueueTools->Message;
  return sent;
}

// --- Deletion ---------------------------------------------------------------------------

bool TvxDocument::DeleteBlobFiles() {
  // ForceDeleteFile takes the name as it stands, so a link with "*" or "?" reaches no other file.
  // Results are not collected and the links stay in the record.
  for (const TvxBlob& blob : Document.Blobs)
    if (!blob.BlobLink.empty()) TvxFiles::ForceDeleteFile(blob.BlobLink);
  return true;
}

// Deletes from wherever the record was last loaded or saved, as noted by set_origin. The record in
// memory and its origin stay unchanged, so the object can still be read afterwards.
bool TvxDocument::Delete(const std::u16string& UserName) {
  switch (FOrigin) {
    case TvxDocumentOrigin::vxDO_Queue: {
      TvxQueueManager& manager = queue_manager();
      const bool deleted = manager.DeleteQueueRecord(Document.Id.str(), UserName);
      FMessage = manager.Message;
      return deleted;
    }
    case TvxDocumentOrigin::vxDO_TULM: {
      TvxTULMManager& manager = tulm_manager();
      manager.DeleteQueueRecord(Document.Id, UserName);
      FMessage = manager.Message.get();
      // True means only that the call came back without an exception; what the manager reported is
      // in FMessage.
      return true;
    }
    case TvxDocumentOrigin::vxDO_FileSystem:
      // Blob files go first, but the result speaks only for the document file.
      DeleteBlobFiles();
      return TvxFiles::ForceDeleteFile(FFileName);
    case TvxDocumentOrigin::vxDO_Unknown:
      break;
  }
  // Reached for Unknown, the state after construction or Clear, and for a value outside the
  // enumeration; the number in the text is the origin's, 0 for Unknown.
  throw Exception("unknown data origin (" + std::to_string(static_cast<int>(FOrigin)) + ")");
}
