// Fuzz target: the text conversions: UTF-8, UTF-16, the ANSI and OEM code
// pages and the text-file decoding, with their round-trip promises.
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz/fuzz_target.h"
#include "platform/text/text_convert.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::u16string from_utf8 = vx::utf8_to_utf16(bytes);
  if (vx::is_valid_utf8(bytes)) fuzz_check(vx::utf16_to_utf8(from_utf8) == bytes, "UTF-8 round trip");
  fuzz_check(vx::utf16_to_ansi(vx::ansi_to_utf16(bytes)) == bytes, "every ANSI byte round-trips");
  (void)vx::utf16_to_oem(vx::oem_to_utf16(bytes));
  (void)vx::decode_text_file(bytes);
  // The bytes as UTF-16 code units, unpaired surrogates included.
  std::u16string units(size / 2, u'\0');
  std::memcpy(units.data(), data, units.size() * 2);
  const std::string utf8 = vx::utf16_to_utf8(units);
  fuzz_check(vx::is_valid_utf8(utf8), "UTF-16 to UTF-8 writes valid UTF-8");
  (void)vx::utf16_to_ansi(units);
  (void)vx::utf16_to_oem(units);
  return 0;
}
