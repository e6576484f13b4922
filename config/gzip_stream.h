// Gzip streams of HTTP bodies (zlib deflate with a gzip header and trailer,
// window bits 31): the compressed answers of the servers (TvxIndy) and the
// inflation of compressed answers by the client facade (TvxHTTP).
// The inflation is capped (GzipLimits, a process-wide setting, internally
// locked); otherwise stateless and safe on any thread.
#pragma once

#include <cstdint>
#include <string>

#include "platform/rtl/process_setting.h"

namespace vx {

// A compressed answer of a few kilobytes can inflate a thousandfold, and
// concatenated members without end: the bytes one inflation may give.
struct GzipLimits {
  uint64_t max_inflated_bytes = uint64_t{1} << 30;  // 1 GiB
};

// The process-wide setting itself (get, set, scoped).
ProcessSetting<GzipLimits>& gzip_limits_setting();

// The gzip stream of Data at a zlib level (0 none ... 9 best, -1 default).
// Raises EZCompressionError when zlib fails.
std::string gzip_compress(const std::string& Data, int level);
// The bytes of the gzip stream Data (concatenated members too). Raises
// EZDecompressionError with zlib's short text when Data is no complete
// gzip stream, and with "gzip content inflates to more than <n> bytes" as
// soon as it would give more than the process's cap (the first form) or
// MaxBytes; the empty text gives the empty text.
std::string gzip_inflate(const std::string& Data);
std::string gzip_inflate(const std::string& Data, uint64_t MaxBytes);

}  // namespace vx
