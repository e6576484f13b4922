/*
 * Enciphers and deciphers blocks, strings, streams and files with single DES, carrying one cipher
 * state from call to call. The cipher operations pass check_ready first, then feed 8-byte blocks
 * to encipher_in_place or decipher_in_place, which apply the mode and move the chaining value in
 * ctx_.IV. Streams and files share the two chunk loops, which reach their data only through
 * ChunkIo. A key must be loaded first, and outside ECB an IV too; since the IV moves with each
 * block, it must be loaded again before deciphering what was just enciphered.
 */
#include "runtime/des.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "platform/classes/stream.h"
#include "platform/files/file_io.h"
#include "platform/rtl/unique_fd.h"
#include "platform/text/text_convert.h"
#include "runtime/crc32.h"

namespace {

// The printable text form: the xxencode alphabet, six bits per character,
// most significant first, no "=" padding.
constexpr char kTextAlphabet[] = "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// Three bytes give four characters: 00 00 01 becomes "+++-". A rest of one byte gives two
// characters and a rest of two gives three, with zeros in the unused low bits.
std::string to_text_form(const std::string& bytes) {
  std::string out;
  // Rounds size * 4 / 3 up: one 8-byte block needs (32 + 2) / 3 = 11 characters.
  out.reserve((bytes.size() * 4 + 2) / 3);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    uint32_t v = (uint32_t(uint8_t(bytes[i])) << 16) | (uint32_t(uint8_t(bytes[i + 1])) << 8) | uint8_t(bytes[i + 2]);
    for (int s = 18; s >= 0; s -= 6) out.push_back(kTextAlphabet[(v >> s) & 0x3F]);
  }
  size_t rest = bytes.size() - i;
  if (rest == 1) {
    uint32_t v = uint32_t(uint8_t(bytes[i])) << 16;
    out.push_back(kTextAlphabet[(v >> 18) & 0x3F]);
    out.push_back(kTextAlphabet[(v >> 12) & 0x3F]);
  } else if (rest == 2) {
    uint32_t v = (uint32_t(uint8_t(bytes[i])) << 16) | (uint32_t(uint8_t(bytes[i + 1])) << 8);
    for (int s = 18; s >= 6; s -= 6) out.push_back(kTextAlphabet[(v >> s) & 0x3F]);
  }
  return out;
}

// The inverse of kTextAlphabet: two signs, then digits from 2, capitals from 12 and small letters
// from 38, up to 63 for 'z'. The offsets must change together with the alphabet.
int text_value(char c) {
  if (c == '+') return 0;
  if (c == '-') return 1;
  if (c >= '0' && c <= '9') return 2 + (c - '0');
  if (c >= 'A' && c <= 'Z') return 12 + (c - 'A');
  if (c >= 'a' && c <= 'z') return 38 + (c - 'a');
  return -1;
}

// A trailing single character carries no whole byte and gives none.
std::string from_text_form(const std::string& text) {
  std::string out;
  out.reserve(text.size() * 3 / 4);
  uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    int v = text_value(c);
    if (v < 0) throw EConvertError("DES: Error converting from Base64 - invalid character");
    acc = (acc << 6) | uint32_t(v);
    bits += 6;
    // At most six bits wait from earlier characters, so one character completes at most one byte.
    // Eleven characters are 66 bits: eight bytes come out and the last two bits are dropped.
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xFF));
    }
  }
  return out;
}

void xor_block(uint8_t* a, const uint8_t* b) {
  for (int i = 0; i < 8; ++i) a[i] ^= b[i];
}

// Bytes removed by the padding rule: the last byte when it is 1 to 8, else
// one byte; never more than there are.
size_t padding_to_remove(const uint8_t* data, size_t length) {
  // decipher_chunks passes 0 when its last read brought less than one block; the index below would
  // then lie before the buffer.
  if (length == 0) return 0;
  uint8_t c = data[length - 1];
  size_t n = (c >= 1 && c <= 8) ? c : 1;
  return n < length ? n : length;
}

// File names arrive in the ANSI code page and go through UTF-16 to the UTF-8 form handed to the
// system calls.
std::string os_name(const std::string& ansi_name) { return vx::utf16_to_utf8(vx::ansi_to_utf16(ansi_name)); }

// Reads until `count` bytes or the end; -1 on a read error.
int64_t read_full(int fd, uint8_t* buffer, int64_t count) {
  int64_t done = 0;
  while (done < count) {
    ssize_t n = ::read(fd, buffer + done, static_cast<size_t>(count - done));
    // A signal that arrives before any data is no read error; the same read is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += n;
  }
  return done;
}

}  // namespace

// Where the chunks come from and go to.
struct TDES::ChunkIo {
  virtual ~ChunkIo() = default;
  // Up to `count` bytes; fewer only at the end of the data.
  virtual int64_t read(uint8_t* buffer, int64_t count) = 0;
  virtual void write(const uint8_t* buffer, int64_t count) = 0;
};

namespace {

// Repeats Read until the count is reached, because the chunk loops take a short chunk as the end
// of the data and would pad or strip there.
struct StreamIo : TDES::ChunkIo {
  StreamIo(TStream& in, TStream& out) : in_(in), out_(out) {}
  int64_t read(uint8_t* buffer, int64_t count) override {
    int64_t done = 0;
    while (done < count) {
      int64_t n = in_.Read(buffer + done, count - done);
      if (n <= 0) break;
      done += n;
    }
    return done;
  }
  void write(const uint8_t* buffer, int64_t count) override { out_.WriteBuffer(buffer, count); }
  TStream& in_;
  TStream& out_;
};

// Owns the input descriptor through `in`, while `out` is only borrowed from cipher_files and must
// stay open as long as the cipher runs.
struct FileIo : TDES::ChunkIo {
  int64_t read(uint8_t* buffer, int64_t count) override {
    int64_t n = read_full(in.get(), buffer, count);
    return n < 0 ? 0 : n;
  }
  void write(const uint8_t* buffer, int64_t count) override {
    if (!vx::write_all(out, reinterpret_cast<const char*>(buffer), static_cast<size_t>(count)))
      throw EFileError("DES: Error writing output file");
  }
  // Opens the input; gives its size.
  int64_t open_input(const std::string& input) {
    in.reset(::open(os_name(input).c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (!in.valid() || ::fstat(in.get(), &st) != 0) throw EFileError("DES: Input file not found");
    return st.st_size;
  }
  vx::UniqueFd in;
  int out = -1;
};

// Runs `cipher` (given the io and the input's size) from one file into the
// other. A regular output file, new or old, is written beside and renamed
// into place when complete: a failure leaves the old file as it was, and an
// output that names the input does not destroy the input while it is read.
// Other outputs (a device, a pipe) are written directly.
template <class Cipher>
void cipher_files(const std::string& input, const std::string& output, Cipher cipher) {
  FileIo io;
  // The input is opened before the output is touched, so a missing input leaves an existing output
  // as it was.
  const int64_t size = io.open_input(input);
  std::string target = os_name(output);
  struct stat st {};
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) {
    vx::UniqueFd out(::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
    if (!out.valid()) throw EFileError("DES: Could not open output file");
    io.out = out.get();
    cipher(io, size);
    return;
  }
  if (exists) {  // a link keeps pointing at the file it named
    // Renaming onto a link would replace the link itself, so the real path becomes the target.
    // With a null buffer realpath allocates the result, hence the free; if it fails, the name
    // stays as given.
    if (char* real = ::realpath(target.c_str(), nullptr)) {
      target = real;
      std::free(real);
    }
  }
  vx::ReplaceOptions options;
  options.durability = vx::Durability::file;
  options.new_file_mode = true;
  if (exists) options.mode = static_cast<int>(st.st_mode & 07777);
  // Holds an exception from the cipher while replace_file_with returns in the normal way. The
  // callback reports a failed status instead of throwing, and the EIO in it never reaches the
  // caller.
  std::exception_ptr failure;
  vx::Status status = vx::replace_file_with(target, options, [&](int fd) {
    io.out = fd;
    try {
      cipher(io, size);
    } catch (...) {
      failure = std::current_exception();
      return vx::Status::Error("write", "", EIO);
    }
    return vx::Status::Ok();
  });
  // Must come before the status test: a failed cipher also fails the status, and its own exception
  // would otherwise be replaced by a general EFileError.
  if (failure) std::rethrow_exception(failure);
  if (!status)
    throw EFileError(status.operation() == "create" ? "DES: Could not open output file" : "DES: Error writing output file");
}

}  // namespace

TDES::~TDES() { Burn(); }

void TDES::InitialiseString(const std::string& Key) { InitialiseByte(Key.data(), static_cast<int32_t>(Key.size())); }

void TDES::InitialiseByte(const void* Key, int32_t Keylength) {
  uint8_t key[8] = {};
  const auto* bytes = static_cast<const uint8_t*>(Key);
  // With the key "abcdefghX" index 8 falls on key byte 0, so the X overwrites the a and the key
  // works as "Xbcdefgh".
  for (int32_t i = 0; bytes != nullptr && i < Keylength; ++i) key[i % 8] = bytes[i];
  vx::des_make_key_schedules(key, ctx_.FEncKey, ctx_.FDecKey);
  ctx_.ct.fill(0);
  ctx_.ByteBuffer.fill(0);
  ctx_.KeyInit = true;
  std::memset(key, 0, sizeof key);
}

void TDES::LoadIVString(const std::string& IVString) {
  LoadIVByte(IVString.data(), static_cast<int32_t>(IVString.size()));
}

void TDES::LoadIVByte(const void* IVByte, int32_t IVLength) {
  // Starting from zero makes a second load independent of the chain so far; this is how a caller
  // starts a new message.
  ctx_.IV.fill(0);
  const auto* bytes = static_cast<const uint8_t*>(IVByte);
  // Unlike the key, bytes eight apart both count: 0x12 at index 0 and 0x34 at index 8 give 0x26.
  for (int32_t i = 0; bytes != nullptr && i < IVLength; ++i) ctx_.IV[i % 8] ^= bytes[i];
  ctx_.IVInit = true;
}

// ECB never reads the IV and so needs none. The mode is looked at when an operation runs, so a
// switch from ECB to CBC can make the next call raise.
void TDES::check_ready() const {
  if (!ctx_.KeyInit) throw EKeyError("DES: Key not set");
  if (cipher_mode_ != TCipherMode::ECB && !ctx_.IVInit) throw EKeyError("DES: IV not set");
}

// Changes the block and, outside ECB, leaves in ctx_.IV the value the next block needs. Blocks
// must therefore come in message order, each exactly once.
void TDES::encipher_in_place(uint8_t* block) {
  uint8_t* iv = ctx_.IV.data();
  switch (cipher_mode_) {
    case TCipherMode::ECB:
      vx::des_crypt_block(ctx_.FEncKey, block, block);
      break;
    case TCipherMode::CBC:
      // CBC mixes in the previous cipher block before the block function; the result is then kept
      // as the next chaining value.
      xor_block(block, iv);
      vx::des_crypt_block(ctx_.FEncKey, block, block);
      std::memcpy(iv, block, 8);
      break;
    case TCipherMode::CFB:
      // CFB enciphers the chaining value, not the data, and xors the result onto the block. The
      // cipher block made this way is the next chaining value.
      vx::des_crypt_block(ctx_.FEncKey, iv, ctx_.ByteBuffer.data());
      xor_block(block, ctx_.ByteBuffer.data());
      std::memcpy(iv, block, 8);
      break;
    case TCipherMode::OFB:
      // In OFB the chaining value is enciphered over itself and never takes in data, so the same
      // two steps also decipher.
      vx::des_crypt_block(ctx_.FEncKey, iv, iv);
      xor_block(block, iv);
      break;
  }
}

void TDES::decipher_in_place(uint8_t* block) {
  uint8_t* iv = ctx_.IV.data();
  switch (cipher_mode_) {
    case TCipherMode::ECB:
      vx::des_crypt_block(ctx_.FDecKey, block, block);
      break;
    case TCipherMode::CBC:
      // Deciphering overwrites the block in place, yet its cipher form is the next chaining value,
      // so it is saved first.
      std::memcpy(ctx_.ct.data(), block, 8);
      vx::des_crypt_block(ctx_.FDecKey, block, block);
      xor_block(block, iv);
      std::memcpy(iv, ctx_.ct.data(), 8);
      break;
    case TCipherMode::CFB:
      std::memcpy(ctx_.ct.data(), block, 8);
      // The enciphering schedule is right here: CFB deciphers by making the same key stream again
      // and xor-ing it off.
      vx::des_crypt_block(ctx_.FEncKey, iv, ctx_.ByteBuffer.data());
      xor_block(block, ctx_.ByteBuffer.data());
      std::memcpy(iv, ctx_.ct.data(), 8);
      break;
    case TCipherMode::OFB:
      vx::des_crypt_block(ctx_.FEncKey, iv, iv);
      xor_block(block, iv);
      break;
  }
}

// Works on a copy, so Input and Output may be the same array.
void TDES::EncBlock(const TBlock& Input, TBlock& Output) {
  check_ready();
  TBlock block = Input;
  encipher_in_place(block.data());
  Output = block;
}

void TDES::DecBlock(const TBlock& Input, TBlock& Output) {
  check_ready();
  TBlock block = Input;
  decipher_in_place(block.data());
  Output = block;
}

// Input and Output must be different strings, because Output is emptied before Input is read.
void TDES::EncString(const std::string& Input, std::string& Output) {
  check_ready();
  Output.clear();
  if (Input.empty()) return;
  // Between 1 and 8, never 0: 10 bytes get six bytes of value 6, and 8 bytes get a whole block of
  // value 8. DecString can so find a length in the last byte.
  size_t pad = 8 - Input.size() % 8;
  std::string data = Input;
  data.append(pad, static_cast<char>(pad));
  auto* p = reinterpret_cast<uint8_t*>(data.data());
  for (size_t i = 0; i < data.size(); i += 8) encipher_in_place(p + i);
  Output = string_mode_ == smEncode ? to_text_form(data) : data;
}

void TDES::DecString(const std::string& Input, std::string& Output) {
  check_ready();
  Output.clear();
  if (Input.empty()) return;
  std::string data = string_mode_ == smEncode ? from_text_form(Input) : Input;
  // Checked after the text form is undone: ten characters give only seven bytes and raise, eleven
  // give the one block needed.
  if (data.size() < 8) throw EInputError("DES: Input not valid - too short");
  data.resize(data.size() / 8 * 8);
  auto* p = reinterpret_cast<uint8_t*>(data.data());
  for (size_t i = 0; i < data.size(); i += 8) decipher_in_place(p + i);
  data.erase(data.size() - padding_to_remove(p, data.size()));  // never grows
  Output = std::move(data);
}

// Enciphers up to `length` bytes and ends with 1 to 8 padding bytes. For 4097 bytes the first
// round writes 4096, and the second reads one byte, adds seven of value 7 and writes 8. A length
// of 0 still writes one padding block.
void TDES::encipher_chunks(ChunkIo& io, int64_t length, bool keep_crc) {
  uint8_t* buf = buffer_.data();
  int64_t remaining = length;
  while (true) {
    int64_t want = remaining < kChunkSize ? remaining : kChunkSize;
    int64_t got = io.read(buf, want);
    remaining -= got;
    // Taken before the block loop overwrites the plain data. It continues from the current crc_,
    // so a caller who wants a new sum sets that to 0 first.
    if (keep_crc) crc_ = UpdateCRC32(crc_, buf, got);
    bool last = got < kChunkSize || remaining <= 0;
    if (!last) {
      for (int64_t i = 0; i < got; i += 8) encipher_in_place(buf + i);
      io.write(buf, got);
      continue;
    }
    if (got == kChunkSize) {  // the data ends on a chunk: padding goes alone
      for (int64_t i = 0; i < got; i += 8) encipher_in_place(buf + i);
      io.write(buf, got);
      // The full chunk is already written; with nothing left over, the code below builds eight
      // bytes of value 8 at the start of the buffer.
      got = 0;
    }
    int64_t pad = 8 - got % 8;
    std::memset(buf + got, static_cast<int>(pad), static_cast<size_t>(pad));
    int64_t total = got + pad;
    for (int64_t i = 0; i < total; i += 8) encipher_in_place(buf + i);
    io.write(buf, total);
    return;
  }
}

// Takes the CRC after deciphering and stripping, so it covers the same plain bytes as in
// encipher_chunks. A length of 0 writes nothing.
void TDES::decipher_chunks(ChunkIo& io, int64_t length, bool keep_crc) {
  uint8_t* buf = buffer_.data();
  int64_t remaining = length;
  while (remaining > 0) {
    int64_t want = remaining < kChunkSize ? remaining : kChunkSize;
    int64_t got = io.read(buf, want);
    remaining -= got;
    bool last = got < want || remaining <= 0;
    int64_t whole = got / 8 * 8;  // an incomplete last block is ignored
    for (int64_t i = 0; i < whole; i += 8) decipher_in_place(buf + i);
    // Only the last chunk ends in padding; the last byte of an earlier one is data. For 4104
    // cipher bytes the second chunk holds 8, of which padding of value 7 leaves one.
    int64_t keep = last ? whole - static_cast<int64_t>(padding_to_remove(buf, static_cast<size_t>(whole))) : whole;
    io.write(buf, keep);
    if (keep_crc) crc_ = UpdateCRC32(crc_, buf, keep);
    if (last) return;
  }
}

int64_t TDES::stream_length(TStream& Input, TStream& Output) const {
  if (no_pos_flag_) return Input.Size() - Input.Position();
  Input.SetPosition(0);
  Output.SetPosition(0);
  return Input.Size();
}

void TDES::EncStream(TStream& Input, TStream& Output) {
  check_ready();
  int64_t length = stream_length(Input, Output);
  if (length <= 0) return;
  StreamIo io(Input, Output);
  encipher_chunks(io, length, crc_flag_);
}

void TDES::DecStream(TStream& Input, TStream& Output) {
  check_ready();
  int64_t length = stream_length(Input, Output);
  if (length <= 0) return;
  StreamIo io(Input, Output);
  decipher_chunks(io, length, crc_flag_);
}

void TDES::EncFile(const std::string& InputFileName, const std::string& OutputFileName) {
  // Tested before cipher_files opens anything, so a missing key or IV cannot truncate a device.
  check_ready();
  // Without the length test of EncStream, an empty file becomes one padding block of 8 bytes.
  // Files leave crc_ unchanged.
  cipher_files(InputFileName, OutputFileName, [this](FileIo& io, int64_t size) { encipher_chunks(io, size, false); });
}

void TDES::DecFile(const std::string& InputFileName, const std::string& OutputFileName) {
  check_ready();
  cipher_files(InputFileName, OutputFileName, [this](FileIo& io, int64_t size) { decipher_chunks(io, size, false); });
}

// After CBC enciphering the IV holds the last cipher block, which is the code returned; before any
// block it is the loaded IV. When this raises, MAC is already all zeros.
void TDES::CBCMACBlock(TBlock& MAC) {
  MAC.fill(0);
  if (cipher_mode_ != TCipherMode::CBC) throw EKeyError("DES: Mode must be CBC for CBCMAC");
  check_ready();
  MAC = ctx_.IV;
}

void TDES::CBCMACString(std::string& MAC) {
  TBlock block;
  CBCMACBlock(block);
  static constexpr char kHex[] = "0123456789ABCDEF";
  MAC.clear();
  for (uint8_t b : block) {
    MAC.push_back(kHex[b >> 4]);
    MAC.push_back(kHex[b & 0xF]);
  }
}

void TDES::Burn() {
  // Writes through a volatile pointer cannot be dropped by the compiler, even when the destructor
  // calls this and nothing reads the memory again.
  volatile uint8_t* p = reinterpret_cast<volatile uint8_t*>(&ctx_);
  for (size_t i = 0; i < sizeof ctx_; ++i) p[i] = 0;
  volatile uint8_t* b = buffer_.data();
  for (size_t i = 0; i < buffer_.size(); ++i) b[i] = 0;
  // Sets KeyInit and IVInit back to false by their defaults. The modes, flags and crc_ lie outside
  // ctx_ and keep their values.
  ctx_ = Tdes_ctx{};
}
