#include "foundation/records_basic.h"

#include <algorithm>
#include <cstring>

#include "platform/text/text_convert.h"

TIdType::TIdType(std::string_view bytes) noexcept {
  length_ = static_cast<uint8_t>(std::min(bytes.size(), kCapacity));
  std::memcpy(chars_, bytes.data(), length_);
}

TIdType::TIdType(std::u16string_view text) {
  // One byte per code point: a surrogate pair needs two code units, so the
  // first 2 * kCapacity code units always hold the first kCapacity bytes.
  *this = TIdType(std::string_view(vx::utf16_to_ansi(text.substr(0, 2 * kCapacity))));
}

std::u16string TIdType::text() const { return vx::ansi_to_utf16(view()); }
