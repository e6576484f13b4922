/*
 * Converts between the two encoding enumerations by casting the ordinal, once a range check has
 * refused anything above the last member.
 */
#include "config/cipher_encoding_map.h"

#include "platform/rtl/exception.h"

namespace vx {

// The casts below hold only while both enumerations number their members alike.
static_assert(vx::enum_member_count<TvxEncoding>() == 7 && vx::enum_member_count<TvxCipherEncoding>() == 7);
static_assert(int(vxENC_Internal) == int(vxCIPHENC_Internal) && int(vxENC_DCW) == int(vxCIPHENC_DCW));

TvxCipherEncoding EncodingToCipherEncoding(TvxEncoding Encoding) {
  if (Encoding > vxENC_Internal) throw Exception("invalid encoding");
  return static_cast<TvxCipherEncoding>(Encoding);
}

TvxEncoding CipherEncodingToEncoding(TvxCipherEncoding Encoding) {
  if (Encoding > vxCIPHENC_Internal) throw Exception("invalid encoding");
  return static_cast<TvxEncoding>(Encoding);
}

}  // namespace vx
