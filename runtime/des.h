// TDES: the DES component. Single DES (our own FIPS 46-3 block function) in
// the modes ECB, CBC, CFB and OFB over blocks, strings, streams and files,
// with padding, a printable text form for cipher strings, an optional CRC-32
// of streamed data and a CBC message authentication code. The string
// ciphers (vx_cipher.h) create one per call. An instance keeps running state
// (chaining value, chunk buffer, CRC): one caller at a time.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/classes/object.h"
#include "platform/rtl/exception.h"
#include "runtime/des_block.h"

class TStream;

using TBlock = std::array<uint8_t, 8>;

enum class TCipherMode { CBC, ECB, CFB, OFB };
// smEncode: cipher strings in the printable text form; smNormal: raw bytes.
enum TStringMode { smEncode, smNormal };

// The cipher state.
struct Tdes_ctx {
  bool KeyInit = false;
  bool IVInit = false;
  TBlock IV{};  // the running chaining value
  TBlock ct{};  // the saved cipher block of the current step
  vx::DesKeySchedule FEncKey{};
  vx::DesKeySchedule FDecKey{};
  TBlock ByteBuffer{};  // the working block
};

// Key, IV or mode missing or wrong.
class EKeyError : public Exception {
 public:
  using Exception::Exception;
};
// A file that cannot be opened, created or written.
class EFileError : public Exception {
 public:
  using Exception::Exception;
};
// Cipher input that is not valid (too short).
class EInputError : public Exception {
 public:
  using Exception::Exception;
};

class TDES : public TObject {
 public:
  static constexpr int kChunkSize = 4096;

  TDES() = default;
  ~TDES() override;
  TDES(const TDES&) = delete;
  TDES& operator=(const TDES&) = delete;

  // The key: the i-th character (byte) goes to key byte (i - 1) mod 8, later
  // ones replacing earlier ones. The IV is left as it is.
  void InitialiseString(const std::string& Key);
  void InitialiseByte(const void* Key, int32_t Keylength);
  // The IV: the i-th character (byte) is xor-ed into IV byte (i - 1) mod 8.
  void LoadIVString(const std::string& IVString);
  void LoadIVByte(const void* IVByte, int32_t IVLength);

  // One block in the current mode, without padding. Every operation below
  // raises EKeyError "DES: Key not set" without a key and "DES: IV not set"
  // outside ECB without an IV.
  void EncBlock(const TBlock& Input, TBlock& Output);
  void DecBlock(const TBlock& Input, TBlock& Output);
  // Whole files (ANSI names) in 4096-byte chunks; padded / stripped. Raise
  // EFileError "DES: Input file not found", "DES: Could not open output
  // file" and "DES: Error writing output file".
  void EncFile(const std::string& InputFileName, const std::string& OutputFileName);
  void DecFile(const std::string& InputFileName, const std::string& OutputFileName);
  // Whole streams (from their start, or from their position with
  // EncDecNoPosFlage) in 4096-byte chunks; an empty input writes nothing.
  void EncStream(TStream& Input, TStream& Output);
  void DecStream(TStream& Input, TStream& Output);
  // Whole strings in the string mode. DecString raises EInputError "DES:
  // Input not valid - too short" below 8 cipher bytes and EConvertError
  // "DES: Error converting from Base64 - invalid character" for a character
  // outside the text form. An incomplete last cipher block is ignored.
  void EncString(const std::string& Input, std::string& Output);
  void DecString(const std::string& Input, std::string& Output);
  // The CBC-MAC so far (the running IV); EKeyError "DES: Mode must be CBC for
  // CBCMAC" in another mode. The text form is 16 upper-case hex digits.
  void CBCMACBlock(TBlock& MAC);
  void CBCMACString(std::string& MAC);
  // Clears the whole cipher state; key and IV must be set again.
  void Burn();
  std::string GetVersion() const { return "DES 1.15"; }

  TCipherMode CipherMode() const { return cipher_mode_; }
  void SetCipherMode(TCipherMode Value) { cipher_mode_ = Value; }
  TStringMode StringMode() const { return string_mode_; }
  void SetStringMode(TStringMode Value) { string_mode_ = Value; }
  // Streams keep a CRC-32 of the plain data in Crc32Value.
  bool CrcCaclFlage() const { return crc_flag_; }
  void SetCrcCaclFlage(bool Value) { crc_flag_ = Value; }
  uint32_t Crc32Value() const { return crc_; }
  void SetCrc32Value(uint32_t Value) { crc_ = Value; }
  bool EncDecNoPosFlage() const { return no_pos_flag_; }
  void SetEncDecNoPosFlage(bool Value) { no_pos_flag_ = Value; }

 public:
  // Where the chunks of a stream or file come from and go to (des.cpp).
  struct ChunkIo;

 private:
  void check_ready() const;
  // The bytes a stream operation works on; from the start unless
  // EncDecNoPosFlage (both streams are then rewound).
  int64_t stream_length(TStream& Input, TStream& Output) const;
  void encipher_in_place(uint8_t* block);
  void decipher_in_place(uint8_t* block);
  void encipher_chunks(ChunkIo& io, int64_t length, bool keep_crc);
  void decipher_chunks(ChunkIo& io, int64_t length, bool keep_crc);

  Tdes_ctx ctx_;
  TCipherMode cipher_mode_ = TCipherMode::CBC;
  TStringMode string_mode_ = smEncode;
  bool crc_flag_ = false;
  uint32_t crc_ = 0;
  bool no_pos_flag_ = false;
  // One chunk plus room for a padding block.
  std::array<uint8_t, kChunkSize + 8 + 1> buffer_{};
};
