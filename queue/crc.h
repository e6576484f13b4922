// TvxCRC: the CRC-32 checksum (ISO-HDLC / IEEE 802.3 / ZIP, check value
// CBF43926 for "123456789") of byte strings, texts and files. Class methods
// only; the script functions hand the file checksum to scripts.
// Stateless; safe on any thread.
#pragma once

#include <cstdint>
#include <string>

class TvxCRC {
 public:
  TvxCRC() = delete;

  // The checksum of the bytes; 0 for no bytes.
  static uint32_t GetFromString(const std::string& Data);
  // The checksum of the text taken as ISO 8859-1, one byte per character;
  // a character at or above U+0100 raises EConvertError "Long string
  // conversion error".
  static uint32_t GetFromString(const std::u16string& Data);
  // The checksum of the file's bytes, read to its end in 64000-byte blocks
  // (others may read it meanwhile, writers are denied); 0 when the file is
  // missing, locked or cannot be read.
  static uint32_t GetFromFile(const std::u16string& FileName);
};
