// Files embedded in an e-invoice (Base64 in an element): decoding the
// element text and storing the bytes as an attachment of the document. The
// name comes from the invoice, so the file is created only through
// vx::write_new_file_in_folder (base name, free name, exclusive, 0600).
// Used by the CII and UBL readers. Stateless; a document belongs to one
// thread at a time.
#pragma once
#include <string>

class TvxEINVOICEDocument;

namespace vx {

// The bytes of Base64 text given as UTF-8 (each character beyond ASCII
// becomes one "?" per UTF-16 code unit before the decoding, which passes
// over what is no Base64).
std::string decode_embedded_base64(std::string utf8);

// Writes bytes to a new file named after original_name inside folder and
// appends the attachment (original name, description, written path, MIME
// type, type code; ReaderCreatedPath set). False, and nothing written or
// added, when the name or the bytes are blank or the write fails.
bool store_embedded_file(TvxEINVOICEDocument& document, const std::u16string& folder,
                         const std::u16string& original_name, const std::string& bytes,
                         const std::u16string& description, const std::u16string& mime_type,
                         const std::u16string& type_code);

}  // namespace vx
