// The document upload of the HTTP interface: ImportDocumentXml makes a
// queue record of an uploaded document XML, ExtractZippedDocument takes the
// document out of an uploaded zip archive. Used by the PUT commands of
// TClientManager on the server's connection threads; each call uses only
// its own objects and the context's queue manager (held under its
// DatabaseLock while the record is written), so calls may run at once.
#pragma once

#include <string>
#include <string_view>

#include "foundation/records_basic.h"
#include "platform/http/request_budget.h"
#include "platform/rtl/exception.h"

class TDaemonContext;

// The uploader name of records made from uploads.
inline constexpr char16_t kUploaderName[] = u"VELMO KESP DAEMON";

// Reads DocumentXml as text (never as a file name; blob references only as
// plain names in the context's TempPath, followed but not read), keeps the
// id written in it, gives the record the state that StateText names when
// it names one, and creates the queue record with the settings'
// BlobDestination, the referenced files moved into the blob store.
// DocumentId gets the record's id once the XML is read. On failure Message
// is "exception during xml queue upload (" + reason + ")", logged as error
// with PeerAddress, and the result false. Never raises.
bool ImportDocumentXml(TDaemonContext& Context, const std::u16string& PeerAddress, std::string& DocumentXml,
                       const std::u16string& StateText, TIdType& DocumentId, std::u16string& Message);

// Raised by ExtractZippedDocument when the request's budget has no room
// for the unzipped document.
class ENoRoomForDocument : public Exception {
 public:
  using Exception::Exception;
};

// The bytes of the first entry of the zip archive Archive: the archive is
// written to TempPath + "vxdoc-" + a new id + "~~~.zip" and the entry
// extracted to TempPath + "vxdoc-" + another new id + "~~~.xml"; both files
// are named in a working-file note of their own while they exist and
// deleted before the call returns, also on failure. The extraction stops
// at the XML loader's size cap (vx::xml_limits()) and one byte more, and
// an entry that long raises the loader's "document larger than " + cap +
// " bytes"; within the limits of vx::zip_limits() otherwise. The entry's
// bytes are taken from Budget (null: not counted) into Memory before they
// are read; without room raises ENoRoomForDocument. Raises "unzip
// operation failed!" when the archive has no readable first entry, and
// the file error's text when a temporary file cannot be written or read.
std::string ExtractZippedDocument(const std::u16string& TempPath, const std::string& Archive, vx::RequestBudget* Budget,
                                  vx::RequestBudget::Hold& Memory);

// The name rule of those two files, made and recognised in one place: a
// leaf "vxdoc-" + an id + "~~~" + Extension (".zip" or ".xml"). The start
// deletes files of this name that killed uploads left.
std::u16string ZipUploadTempName(const std::u16string& Extension);
bool IsZipUploadTempName(std::string_view Leaf);
