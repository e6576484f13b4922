// Files embedded in an e-invoice (Base64 in an element): decoding the
// element text and storing the bytes as an attachment of the document. The
// name comes from the invoice, so the file is created only through
// vx::write_new_file_in_folder (base name, free name, exclusive, 0600).
// Used by the CII and UBL readers. Stateless; a document belongs to one
// thread at a time.
#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

class TvxEINVOICEDocument;

namespace vx {

// Bytes decoded from Base64, in a buffer of their own that was never
// zero-filled (embedded files run to megabytes).
struct DecodedBytes {
  std::unique_ptr<char[]> data;
  size_t size = 0;
  std::string_view view() const { return {data.get(), size}; }
  bool operator==(std::string_view other) const { return view() == other; }
};

// The bytes of Base64 text given as UTF-8, decoded from the text as it
// stands. Characters beyond ASCII read as one "?" per UTF-16 code unit, as
// when the text went through UTF-16 first; the decoding passes over them
// either way, as over every byte that is no Base64.
DecodedBytes decode_embedded_base64(std::string_view utf8);

// Writes bytes to a new file named after original_name inside folder and
// appends the attachment (original name, description, written path, MIME
// type, type code; ReaderCreatedPath set). False, and nothing written or
// added, when the name or the bytes are blank or the write fails.
bool store_embedded_file(TvxEINVOICEDocument& document, const std::u16string& folder,
                         const std::u16string& original_name, std::string_view bytes,
                         const std::u16string& description, const std::u16string& mime_type,
                         const std::u16string& type_code);

}  // namespace vx
