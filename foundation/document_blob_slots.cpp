// The slots of a document's blob list (see document_blob_slots.h).
#include "foundation/document_blob_slots.h"

#include <sys/stat.h>

#include "foundation/case_copy.h"
#include "foundation/vx_files.h"
#include "platform/files/file_attributes.h"
#include "platform/files/file_search.h"
#include "platform/files/path_parts.h"
#include "platform/rtl/last_error.h"
#include "platform/text/text_convert.h"

namespace vx {

namespace {

// The first free slot (appended when there is none) with what every added
// blob takes from its file name; Size, Attributes and Mode are left to the
// caller. Raises what the look-ups raise.
TvxDocumentBlob& fill_free_slot(TvxDocumentBlobs& blobs, const std::u16string& file_name, const std::u16string& name,
                                const std::u16string* doc_type, const std::string& data, TvxDataOrigin origin) {
  size_t slot = 0;
  while (slot < blobs.size() && blobs[slot].Active) ++slot;
  if (slot == blobs.size()) blobs.emplace_back();
  TvxDocumentBlob& blob = blobs[slot];
  blob.FileName = file_name;
  blob.Name = name.empty() && !file_name.empty() ? TvxFiles::ExtractPureFileName(file_name) : name;
  if (doc_type != nullptr) blob.DocType = *doc_type;
  blob.Data = data;
  blob.Origin = origin;
  blob.Extension = UpperCaseCopy(extract_file_ext(file_name));
  blob.MimeType = UpperCaseCopy(TvxFiles::GetMIMEType(file_name, u""));
  blob.Mode = 0;
  return blob;
}

}  // namespace

bool add_document_blob(TvxDocumentBlobs& blobs, const std::u16string& file_name, const std::u16string& name,
                       const std::u16string* doc_type, const std::string& data, TvxDataOrigin origin,
                       uint16_t missing_file_attributes) {
  try {
    TvxDocumentBlob& blob = fill_free_slot(blobs, file_name, name, doc_type, data, origin);
    FileSearchEntry entry;
    if (data.empty() && !file_name.empty() &&
        extract_file_name(file_name).find_first_of(u"*?") == std::u16string::npos &&
        stat_entry(utf16_to_utf8(file_name), entry)) {
      // A named file that can be read: its size and attributes from one look-up.
      blob.Size = static_cast<uint32_t>(entry.size);
      blob.Attributes = static_cast<uint16_t>(entry.attributes);
    } else if (data.empty()) {
      // A pattern, or a name that cannot be read (a dangling link still
      // gives its own size).
      blob.Size = static_cast<uint32_t>(TvxFiles::GetSizeOfFile(file_name));
      const int32_t attributes = file_name.empty() ? -1 : FileGetAttr(file_name);
      blob.Attributes = attributes < 0 ? missing_file_attributes : static_cast<uint16_t>(attributes);
    } else {
      blob.Size = static_cast<uint32_t>(data.size());
      blob.Attributes = 0;
    }
    blob.Active = true;
    return true;
  } catch (...) {
    record_current_exception("add blob");
    return false;
  }
}

bool add_described_blob(TvxDocumentBlobs& blobs, const std::u16string& file_name, const std::u16string& name,
                        const std::u16string& doc_type, TvxDataOrigin origin, int64_t size, uint32_t mode) {
  try {
    TvxDocumentBlob& blob = fill_free_slot(blobs, file_name, name, &doc_type, std::string(), origin);
    blob.Size = static_cast<uint32_t>(size);
    blob.Attributes = static_cast<uint16_t>(faArchive | ((mode & S_IWUSR) ? 0 : faReadOnly));
    blob.Mode = mode;
    blob.Active = true;
    return true;
  } catch (...) {
    record_current_exception("add blob");
    return false;
  }
}

bool free_document_blob(TvxDocumentBlobs& blobs, int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= blobs.size()) return false;
  TvxDocumentBlob& blob = blobs[static_cast<size_t>(index)];
  blob.Active = false;
  blob.FileName.clear();
  blob.Data.clear();
  blob.Extension.clear();
  blob.MimeType.clear();
  blob.Name.clear();
  blob.Size = 0;
  blob.Mode = 0;
  blob.Origin = vxDO_Unknown;
  return true;
}

}  // namespace vx
