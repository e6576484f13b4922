// The slots of a document's blob list (TvxDocumentBlobs): adding a blob
// into the first free slot and freeing a slot, as the engine manager's and
// the Dreva toolkit's AddBlob and RemoveBlob do. Stateless; safe on any
// thread that has the list to itself.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/enumerations.h"
#include "foundation/records_document.h"

namespace vx {

// Fills the first inactive slot, else appends one: Name defaults to the
// file's stem, Extension (with its dot) and MimeType come upper-cased from
// FileName; with Data empty Size and Attributes come from the file
// (missing_file_attributes when it cannot be read), otherwise Size is the
// length of Data and Attributes 0. DocType is set when given, else the slot
// keeps its own. False for an error (recorded as the thread's last error);
// an appended slot then stays inactive.
bool add_document_blob(TvxDocumentBlobs& blobs, const std::u16string& file_name, const std::u16string& name,
                       const std::u16string* doc_type, const std::string& data, TvxDataOrigin origin,
                       uint16_t missing_file_attributes);

// As add_document_blob without Data, for a file the caller has just made:
// Size is `size`, Attributes come from the permission bits `mode`
// (read-only without the owner's write bit), which the slot keeps as Mode;
// the file is not looked at.
bool add_described_blob(TvxDocumentBlobs& blobs, const std::u16string& file_name, const std::u16string& name,
                        const std::u16string& doc_type, TvxDataOrigin origin, int64_t size, uint32_t mode);

// Marks the slot free: texts and Data emptied, Origin vxDO_Unknown, Size 0;
// DocType and Attributes stay, the list keeps its length. False, and
// nothing changed, when index is no index of the list.
bool free_document_blob(TvxDocumentBlobs& blobs, int32_t index);

}  // namespace vx
