// What the document exchange formats (XML and JSON) share: the text
// options, the bytes a blob
// is exchanged with, the completion of a blob just read (extension, MIME
// type, the look-up of its referenced file, its size), whether a reader's
// input names a file, and writing a document file with its archive. Used by
// the writers, readers and the upload of TvxQueueTools. Stateless; safe on
// any thread.
#pragma once

#include <string>

#include "foundation/records_document.h"
#include "queue/queue_record.h"

namespace vx {

// The text options of both formats from "UserName" to "ExportScheme", in
// the order they are written, with the record field each one carries.
struct ExchangeTextOption {
  const char16_t* name;
  std::u16string TDocumentQueueRecord::*field;
};
inline constexpr ExchangeTextOption kExchangeTextOptions[] = {
    {u"UserName", &TDocumentQueueRecord::UserName},
    {u"Client", &TDocumentQueueRecord::Client},
    {u"Application", &TDocumentQueueRecord::Application},
    {u"Origin", &TDocumentQueueRecord::Origin},
    {u"Project", &TDocumentQueueRecord::Project},
    {u"Destination", &TDocumentQueueRecord::Destination},
    {u"ExportTitle", &TDocumentQueueRecord::ExportTitle},
    {u"Exportservice", &TDocumentQueueRecord::ExportService},
    {u"EngineBuffer", &TDocumentQueueRecord::EngineBuffer},
    {u"ScriptBuffer", &TDocumentQueueRecord::ScriptBuffer},
    {u"ConvertScheme", &TDocumentQueueRecord::ConvertScheme},
    {u"ScriptScheme", &TDocumentQueueRecord::ScriptScheme},
    {u"PostScriptScheme", &TDocumentQueueRecord::PostScriptScheme},
    {u"ExportScheme", &TDocumentQueueRecord::ExportScheme},
};

// The bytes of the blob as exchanged: BlobData expanded when Compressed;
// the blob itself is not changed. Raises the expansion's exception.
std::string exchange_blob_bytes(const TvxBlob& blob);

// The path of the file of a blob reference: base_folder + reference +
// extension when that is a regular file (not a symbolic link), else the
// same in temp_folder; an empty folder is skipped, never read as the
// current one (a document given as text has no folder of its own). The reference must be one plain file name (1 to 200
// characters, no "/", "\" or control character, not beginning with ".")
// and the extension empty or "." and 1 to 16 letters, digits, "-" or "_".
// Raises Exception "referenced blob with id <reference> not found
// (<reference><extension>)" when either rule fails or no file is found.
std::u16string find_referenced_blob(const std::u16string& base_folder, const std::u16string& temp_folder,
                                    const std::string& reference, const std::u16string& extension);

// Where and how the readers resolve blob references.
struct BlobReferenceOptions {
  std::u16string base_folder;  // the folder of the loaded file; empty for a text
  std::u16string temp_folder;  // the tools' BlobTempPath
  bool load_refs = false;
  bool load_ref_data = false;
};

// After a blob was read: an empty extension from the MIME type ("." and its
// extension), an empty MIME type from the extension; with load_refs a blob
// without data but with a reference gets BlobLink and OrgLink of its file
// (find_referenced_blob), with load_ref_data its bytes ("unable to load
// blob data from <path>" when they cannot be read), and a size of 0 the
// file's size; any other blob with size 0 gets the length of its data.
void complete_read_blob(TvxBlob& blob, const BlobReferenceOptions& options);

// True when text is the absolute path of an existing file whose extension
// is `extension` in any case (".xml", ".json"): the readers then load that
// file. `path` gets the path as UTF-16 text (8-bit text in the ANSI code
// page).
bool exchange_source_is_file(const std::string& text, const std::u16string& extension, std::u16string& path);

// Writes text to file_name (missing folders created) and, with create_zip,
// adds that file to file_name with ".zip" in place of its extension.
// Raises Exception "streaming to file <name> failed", "created file <name>
// does not exists" and the same two for the "zip file".
void write_exchange_file(const std::u16string& file_name, std::string& text, bool create_zip);

}  // namespace vx
