#include "einvoice/embedded_file.h"

#include "einvoice/model_document.h"
#include "einvoice/model_lists.h"
#include "foundation/vx_base64.h"
#include "platform/files/new_file_in_folder.h"
#include "platform/text/text_convert.h"
#include "platform/text/trim.h"

namespace vx {

std::string decode_embedded_base64(std::string utf8) {
  // Plain Base64 (the rule) is decoded as it stands.
  unsigned char high = 0;
  for (char c : utf8) high |= static_cast<unsigned char>(c);
  if (high < 0x80) return TvxBase64::Base64ToStr(utf8);
  std::string ascii;
  ascii.reserve(utf8.size());
  for (char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80)
      ascii.push_back(c);
    else if (byte >= 0xF0)
      ascii += "??";  // four bytes: two UTF-16 code units
    else if (byte >= 0xC0)
      ascii.push_back('?');  // a lead byte; continuation bytes add nothing
  }
  return TvxBase64::Base64ToStr(ascii);
}

bool store_embedded_file(TvxEINVOICEDocument& document, const std::u16string& folder,
                         const std::u16string& original_name, const std::string& bytes,
                         const std::u16string& description, const std::u16string& mime_type,
                         const std::u16string& type_code) {
  if (trim_view(original_name).empty() || trim_view(std::string_view(bytes)).empty()) return false;
  std::string written;
  if (!write_new_file_in_folder(utf16_to_utf8(folder), utf16_to_utf8(original_name), bytes, written).ok()) return false;
  const std::u16string path = utf8_to_utf16(written);
  document.addattachment(original_name, description, path, mime_type, type_code);
  entry_at<TvxEINVOICEAttachment>(document.attachments, document.attachments.Count() - 1)->ReaderCreatedPath = path;
  return true;
}

}  // namespace vx
