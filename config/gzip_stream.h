// Gzip streams of HTTP bodies (zlib deflate with a gzip header and trailer,
// window bits 31): the compressed answers of the servers (TvxIndy) and the
// inflation of compressed answers by the client facade (TvxHTTP).
// Stateless; safe on any thread.
#pragma once

#include <string>

namespace vx {

// The gzip stream of Data at a zlib level (0 none ... 9 best, -1 default).
// Raises EZCompressionError when zlib fails.
std::string gzip_compress(const std::string& Data, int level);
// The bytes of the gzip stream Data (concatenated members too). Raises
// EZDecompressionError with zlib's short text when Data is no complete
// gzip stream; the empty text gives the empty text.
std::string gzip_inflate(const std::string& Data);

}  // namespace vx
