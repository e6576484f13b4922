/*
 * Compresses and inflates whole gzip texts in memory with zlib, passing the output through a fixed
 * buffer into a growing string.
 */
#include "config/gzip_stream.h"

#include <zlib.h>

#include "foundation/compressed_strings.h"

namespace vx {
namespace {

// 15 for the largest window (32 KiB) plus 16, which makes zlib use the gzip header and trailer
// instead of its own.
constexpr int kGzipWindowBits = 31;
constexpr size_t kChunk = 16384;

}  // namespace

ProcessSetting<GzipLimits>& gzip_limits_setting() {
  static ProcessSetting<GzipLimits> setting;
  return setting;
}

std::string gzip_compress(const std::string& Data, int level) {
  z_stream z {};
  int rc = deflateInit2(&z, level, Z_DEFLATED, kGzipWindowBits, 8, Z_DEFAULT_STRATEGY);
  if (rc != Z_OK) throw EZCompressionError(zError(rc));
  std::string out;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Data.data()));
  z.avail_in = static_cast<uInt>(Data.size());
  unsigned char buffer[kChunk];
  do {
    z.next_out = buffer;
    z.avail_out = sizeof buffer;
    // All input is there from the start, so Z_FINISH is repeated with an emptied buffer until zlib
    // reports the end of the stream.
    rc = deflate(&z, Z_FINISH);
    if (rc == Z_STREAM_ERROR) {
      deflateEnd(&z);
      throw EZCompressionError(zError(rc));
    }
    out.append(reinterpret_cast<char*>(buffer), sizeof buffer - z.avail_out);
  } while (rc != Z_STREAM_END);
  deflateEnd(&z);
  return out;
}

std::string gzip_inflate(const std::string& Data) {
  return gzip_inflate(Data, gzip_limits_setting().get().max_inflated_bytes);
}

std::string gzip_inflate(const std::string& Data, uint64_t MaxBytes) {
  // An answer without a body (HEAD, 204) says its encoding all the same.
  if (Data.empty()) return std::string();
  z_stream z {};
  int rc = inflateInit2(&z, kGzipWindowBits);
  if (rc != Z_OK) throw EZDecompressionError(zError(rc));
  std::string out;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Data.data()));
  z.avail_in = static_cast<uInt>(Data.size());
  unsigned char buffer[kChunk];
  for (;;) {
    z.next_out = buffer;
    z.avail_out = sizeof buffer;
    rc = inflate(&z, Z_NO_FLUSH);
    const size_t produced = sizeof buffer - z.avail_out;
    // Tested before the append, so out never exceeds MaxBytes and the subtraction cannot wrap.
    // With MaxBytes 20000 a first full chunk of 16384 passes; a second is more than the 3616 left
    // and raises.
    if (produced > MaxBytes - out.size()) {
      inflateEnd(&z);
      throw EZDecompressionError("gzip content inflates to more than " + std::to_string(MaxBytes) + " bytes");
    }
    out.append(reinterpret_cast<char*>(buffer), produced);
    if (rc == Z_STREAM_END) {
      if (z.avail_in == 0) break;
      // The reset keeps the input position, and out keeps growing, so the cap covers all members
      // together.
      inflateReset(&z);  // another member follows
      continue;
    }
    if (rc != Z_OK) {
      inflateEnd(&z);
      // Z_BUF_ERROR here means the input ran out before the stream's end, so a truncated text is
      // reported as a data error.
      throw EZDecompressionError(zError(rc == Z_BUF_ERROR ? Z_DATA_ERROR : rc));
    }
  }
  inflateEnd(&z);
  return out;
}

}  // namespace vx
