// TvxQueueTools::UploadDocumentXML: a document sent to another KESP daemon,
// every blob with one PUT of "vxblobupload", then the document XML with one
// PUT of "vxdocupload".
#include <string>
#include <vector>

#include "config/vx_indy.h"
#include "config/vx_net.h"
#include "foundation/vx_files.h"
#include "foundation/vx_md5.h"
#include "platform/classes/stream.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "queue/exchange_common.h"
#include "queue/vx_queue_tools.h"

namespace {

// Sends a queue record to another daemon over HTTP. The blobs go first, and the BlobId from each
// reply is stored in the record before the document XML is built from it. A blob reply must have
// status 201 and return the MD5 digest of what was sent. The first failure stops the upload and
// becomes false with a Message, while ids already stored remain.
std::string header_value(const char* name, const std::string& raw_header) {
  return TvxNet::GetHttpRawHeaderValue(name, raw_header);
}

// 201 or the receiver's Error-Message.
void check_created(int32_t code, const std::string& raw_header) {
  // Other success codes such as 200 count as failures too. The document PUT is judged here as well
  // and fails with the same wording.
  if (code != 201)
    throw Exception("blob upload exception - server returned an error (" + header_value("Error-Message", raw_header) +
                    ")");
}

// The source letter tells in the message whether the bytes came from a file (F) or from memory
// (M).
void check_hash(char source, const std::string& digest, const std::string& raw_header) {
  const std::string received = header_value("BlobHash", raw_header);
  if (received != digest)
    throw Exception(std::string("blob upload exception - hash mismatch [") + source + "] (" + digest + " / " +
                    received + ") - possible network problem");
}

}  // namespace

bool TvxQueueTools::UploadDocumentXML(TDocumentQueueRecord& QueueItem, const std::u16string& ServerUrl,
                                      bool DeleteSourceBlobs, std::string& DocId, const std::string& SessionId) {
  try {
    const std::u16string root = TvxNet::CheckRootUrlSuffix(ServerUrl);
    const std::u16string session = vx::ansi_to_utf16(SessionId);
    for (TvxBlob& blob : QueueItem.Blobs) {
      // The callback is optional. It gets -1.0 in place of a progress value, with the blob's name.
      if (HttpProgressCallBackProc) HttpProgressCallBackProc(-1.0, blob.BlobName);
      const std::u16string url = vx::ansi_to_utf16(TvxNet::BuildUrl(
          root, u"vxblobupload", {u"extension=" + blob.Extension, u"sessionid=" + session}, vxENC_Mega));
      int32_t code = 0;
      std::string raw_header;
      // An existing file takes precedence over bytes in memory; a link to a missing file falls
      // through to them.
      if (!blob.BlobLink.empty() && TvxFiles::FileExists(blob.BlobLink)) {
        const std::string digest = TvxMD5::GetMD5FromFile(blob.BlobLink, fmShareDenyNone);
        TFileStream stream(blob.BlobLink, fmOpenRead | fmShareDenyNone);
        TvxIndy::HTTPPut(url, stream, blob.MimeType, code, raw_header, vxHHT_Raw);
        check_created(code, raw_header);
        check_hash('F', digest, raw_header);
        blob.BlobRefId = header_value("BlobId", raw_header);
      } else {
        // A blob with neither file nor bytes fails, even if it already has a BlobRefId.
        if (blob.BlobData.empty()) throw Exception("empty blob data");
        std::string bytes = vx::exchange_blob_bytes(blob);
        // Hashes the bytes as they are sent, since BlobData may be in compressed form.
        const std::string digest = TvxMD5::GetMD5FromString(bytes);
        TvxIndy::HTTPPut(url, bytes, blob.MimeType, code, raw_header, vxHHT_Raw);
        check_created(code, raw_header);
        check_hash('M', digest, raw_header);
        blob.BlobRefId = header_value("BlobId", raw_header);
        // Cleared after status and hash have passed. A later failure does not bring the bytes
        // back.
        blob.BlobData.clear();
      }
    }

    std::string xml;
    // CreateDocumentXML reports by return value; raising its Message leads to the common exit
    // below.
    if (!CreateDocumentXML(QueueItem, xml, true)) throw Exception(Message);
    if (HttpProgressCallBackProc) HttpProgressCallBackProc(-1.0, u"Index data");
    std::vector<std::u16string> parameters;
    if (!QueueItem.Repository.empty()) parameters = {u"sessionid=" + session, u"repository=" + QueueItem.Repository};
    const std::u16string url = vx::ansi_to_utf16(TvxNet::BuildUrl(root, u"vxdocupload", parameters, vxENC_Mega));
    int32_t code = 0;
    std::string raw_header;
    TvxIndy::HTTPPut(url, xml, u"text/xml", code, raw_header, vxHHT_Raw);
    check_created(code, raw_header);

    // Source files go only after the document itself was accepted, so a failed upload keeps them.
    if (DeleteSourceBlobs)
      for (const TvxBlob& blob : QueueItem.Blobs)
        if (!blob.BlobLink.empty() && TvxFiles::FileExists(blob.BlobLink)) TvxFiles::ForceDeleteFile(blob.BlobLink);
    DocId = header_value("DocumentId", raw_header);
    Message.clear();
    return true;
  } catch (const std::exception& e) {
    Message = vx::utf8_to_utf16(e.what());
    return false;
  }
}
