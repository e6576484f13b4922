// Conversions between the text forms of the system: UTF-16 text
// (std::u16string), UTF-8 at the operating-system boundary, and 8-bit text in
// the ANSI code page (Windows-1252 unless changed) or the OEM code page (850).
// Stateless apart from the process-wide ANSI code page; safe on any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vx {

// Four UTF-16 code units below 0x80, read as one little-endian 64-bit word,
// as their four bytes: the word-at-a-time step of the ASCII fast paths.
inline uint32_t pack_ascii4(uint64_t units) {
  units = (units | (units >> 8)) & 0x0000FFFF0000FFFFull;
  return static_cast<uint32_t>((units | (units >> 16)) & 0xFFFFFFFFull);
}

// UTF-8 -> UTF-16. Invalid sequences become U+FFFD, one per bad byte.
std::u16string utf8_to_utf16(std::string_view text);
// UTF-16 -> UTF-8. Unpaired surrogates become U+FFFD.
std::string utf16_to_utf8(std::u16string_view text);
// The same written into `out`, whose buffer is kept.
void utf16_to_utf8(std::u16string_view text, std::string& out);
// True when the bytes are well-formed UTF-8 (no overlongs, no surrogates).
bool is_valid_utf8(std::string_view text);

// The code pages the 8-bit text may be in.
enum class CodePage { windows_1252 = 1252, ibm_850 = 850 };

// The process-wide ANSI code page; Windows-1252 by default.
CodePage ansi_code_page();
void set_ansi_code_page(CodePage page);

// 8-bit text in `page` -> UTF-16; every byte maps to exactly one code unit.
std::u16string bytes_to_utf16(std::string_view bytes, CodePage page);
// UTF-16 -> 8-bit text in `page`, one byte per code point. A character the
// code page lacks becomes its best-fit Latin letter ("Ł" -> "L") when there
// is one, else "?".
std::string utf16_to_bytes(std::u16string_view text, CodePage page);

// Shorthands for the ANSI and OEM code pages.
std::u16string ansi_to_utf16(std::string_view bytes);
std::string utf16_to_ansi(std::u16string_view text);
// As utf16_to_ansi, but without best fits: every character the code page
// lacks becomes one "?" ("Ł" -> "?"). For the few places whose format
// demands it; everything else converts with the best fit.
std::string utf16_to_ansi_strict(std::u16string_view text);
std::u16string oem_to_utf16(std::string_view bytes);
std::string utf16_to_oem(std::u16string_view text);

// Reads the bytes of a text file of the OS: a UTF-8, UTF-16LE or UTF-16BE
// byte-order mark decides the form; without one the bytes are UTF-8 when
// they are valid UTF-8, else ANSI.
std::u16string decode_text_file(std::string_view bytes);

}  // namespace vx
