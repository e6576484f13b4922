// The record digest: see queue_checksum.h.
#include "queue/queue_checksum.h"

#include "foundation/vx_md5.h"
#include "platform/text/text_convert.h"

namespace vx {

namespace {

bool is_ascii(std::string_view bytes) {
  for (const char c : bytes)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

TIdType digest_of(const TIdType& id, const std::string& ansi_meta_data) {
  std::string text;
  text.reserve(id.view().size() + 2 + ansi_meta_data.size());
  text.append(id.view()).append(kQueueCheckSumInfix).append(ansi_meta_data);
  return TIdType(TvxMD5::GetMD5FromString(text));
}

}  // namespace

TIdType queue_record_checksum(const TIdType& id, std::u16string_view meta_data) {
  return digest_of(id, utf16_to_ansi(meta_data));
}

TIdType queue_record_checksum(const TIdType& id, std::string_view meta_data_buffer) {
  // Most buffers are plain ASCII, which reads the same in both forms.
  if (is_ascii(meta_data_buffer)) return digest_of(id, std::string(meta_data_buffer));
  return queue_record_checksum(id, utf8_to_utf16(meta_data_buffer));
}

}  // namespace vx
