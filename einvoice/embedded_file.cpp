/*
 * Decodes the Base64 text of an embedded file and stores file bytes on disk as an attachment of
 * the document. The two functions share no state.
 */
#include "einvoice/embedded_file.h"

#include "einvoice/model_document.h"
#include "einvoice/model_lists.h"
#include "foundation/vx_base64.h"
#include "platform/files/new_file_in_folder.h"
#include "platform/text/text_convert.h"
#include "platform/text/trim.h"

namespace vx {

DecodedBytes decode_embedded_base64(std::string_view utf8) {
  DecodedBytes bytes;
  // The size is only an upper bound and the buffer starts uninitialised; bytes.size, the count
  // really decoded, keeps view() within what was written.
  bytes.data = std::make_unique_for_overwrite<char[]>(TvxBase64::Base64DecodedMax(utf8.size()));
  bytes.size = TvxBase64::Base64Decode(utf8, bytes.data.get());
  return bytes;
}

bool store_embedded_file(TvxEINVOICEDocument& document, const std::u16string& folder,
                         const std::u16string& original_name, std::string_view bytes,
                         const std::u16string& description, const std::u16string& mime_type,
                         const std::u16string& type_code) {
  if (trim_view(original_name).empty() || trim_view(bytes).empty()) return false;
  std::string written;
  if (!write_new_file_in_folder(utf16_to_utf8(folder), utf16_to_utf8(original_name), bytes, written).ok()) return false;
  const std::u16string path = utf8_to_utf16(written);
  document.addattachment(original_name, description, path, mime_type, type_code);
  // The entry just added is the last one, so its path is set before anything else can be appended.
  entry_at<TvxEINVOICEAttachment>(document.attachments, document.attachments.Count() - 1)->ReaderCreatedPath = path;
  return true;
}

}  // namespace vx
