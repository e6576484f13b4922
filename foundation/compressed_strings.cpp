#include "foundation/compressed_strings.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace vx {
namespace {

// zlib takes its counts as 32-bit values; longer buffers go in slices.
constexpr size_t kMaxSlice = 1u << 30;

// Deflate never expands data by more than about 1032:1, so a stream of
// `input` bytes cannot yield more than this; it bounds what a damaged length
// field can make us allocate.
size_t max_inflated_size(size_t input) { return input * 1032 + 1024; }

[[noreturn]] void raise_decompression(int status) { throw EZDecompressionError(zError(status)); }

class Deflater {
 public:
  Deflater() {
    int rc = deflateInit2(&z_, Z_BEST_COMPRESSION, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY);
    if (rc != Z_OK) throw EZCompressionError(zError(rc));
  }
  ~Deflater() { deflateEnd(&z_); }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;
  z_stream* operator->() { return &z_; }
  z_stream* get() { return &z_; }

 private:
  z_stream z_{};
};

class Inflater {
 public:
  Inflater() {
    int rc = inflateInit2(&z_, 15);  // zlib format only
    if (rc != Z_OK) raise_decompression(rc);
  }
  ~Inflater() { inflateEnd(&z_); }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
  z_stream* get() { return &z_; }

 private:
  z_stream z_{};
};

}  // namespace

std::string compress_string(const std::string& S) {
  if (S.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
    throw EZCompressionError("string too long to compress");
  const uint32_t n = static_cast<uint32_t>(S.size());
  const unsigned char header[4] = {static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8),
                                   static_cast<unsigned char>(n >> 16),
                                   static_cast<unsigned char>(n >> 24)};
  Deflater d;
  std::string out(deflateBound(d.get(), n + 4), '\0');
  d->next_out = reinterpret_cast<Bytef*>(out.data());
  d->avail_out = static_cast<uInt>(out.size());

  d->next_in = const_cast<Bytef*>(header);
  d->avail_in = 4;
  int rc = deflate(d.get(), Z_NO_FLUSH);
  if (rc != Z_OK) throw EZCompressionError(zError(rc));
  d->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(S.data()));
  d->avail_in = n;
  rc = deflate(d.get(), Z_FINISH);
  if (rc != Z_STREAM_END) throw EZCompressionError(zError(rc == Z_OK ? Z_BUF_ERROR : rc));
  out.resize(d->total_out);
  return out;
}

std::string decompress_string(const std::string& S) {
  Inflater inflater;
  z_stream* z = inflater.get();
  size_t input_left = S.size();
  z->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(S.data()));

  // Inflates into [out, out + size) until it is full or the stream ends;
  // returns the status of the last inflate call.
  auto inflate_into = [&](unsigned char* out, size_t size, size_t& produced) {
    produced = 0;
    int rc = Z_OK;
    while (produced < size) {
      if (z->avail_in == 0 && input_left > 0) {
        z->avail_in = static_cast<uInt>(std::min(input_left, kMaxSlice));
        input_left -= z->avail_in;
      }
      z->next_out = out + produced;
      z->avail_out = static_cast<uInt>(std::min(size - produced, kMaxSlice));
      const uInt before = z->avail_out;
      rc = inflate(z, Z_NO_FLUSH);
      produced += before - z->avail_out;
      if (rc == Z_STREAM_END) return rc;
      if (rc == Z_BUF_ERROR && z->avail_in == 0 && input_left == 0)
        raise_decompression(Z_DATA_ERROR);  // the stream is cut short
      if (rc != Z_OK && rc != Z_BUF_ERROR) raise_decompression(rc == Z_NEED_DICT ? Z_DATA_ERROR : rc);
    }
    return rc;
  };

  unsigned char header[4];
  size_t produced = 0;
  int rc = inflate_into(header, 4, produced);
  if (produced < 4) raise_decompression(Z_DATA_ERROR);
  const int32_t n = static_cast<int32_t>(static_cast<uint32_t>(header[0]) |
                                         static_cast<uint32_t>(header[1]) << 8 |
                                         static_cast<uint32_t>(header[2]) << 16 |
                                         static_cast<uint32_t>(header[3]) << 24);
  if (n < 0) raise_decompression(Z_DATA_ERROR);
  const size_t length = static_cast<size_t>(n);

  std::string result;
  if (length > 0) {
    if (rc == Z_STREAM_END || length > max_inflated_size(S.size())) raise_decompression(Z_DATA_ERROR);
    // Grow the result as the stream yields, so that a false length field
    // costs no more memory than the stream can really produce.
    result.resize(std::min(length, std::max<size_t>(64 * 1024, S.size() * 4)));
    size_t filled = 0;
    while (filled < length) {
      if (filled == result.size()) result.resize(std::min(length, result.size() * 2));
      rc = inflate_into(reinterpret_cast<unsigned char*>(result.data()) + filled, result.size() - filled,
                        produced);
      filled += produced;
      if (rc == Z_STREAM_END && filled < length) raise_decompression(Z_DATA_ERROR);
    }
  }
  // The stream must end here: no bytes beyond the stated length, and a
  // complete stream with a matching checksum.
  while (rc != Z_STREAM_END) {
    unsigned char extra;
    rc = inflate_into(&extra, 1, produced);
    if (produced != 0) raise_decompression(Z_DATA_ERROR);
  }
  return result;
}

}  // namespace vx
