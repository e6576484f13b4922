// Compressed strings: the system's store form for texts kept in database
// fields and messages, one zlib stream (level 9) over a 4-byte little-endian
// length followed by the bytes. Backs TvxStrings.CompressString and
// TvxStrings.DecompressString. Stateless; safe on any thread.
#pragma once

#include <string>

#include "platform/rtl/exception.h"

// The zlib layer's errors; the message is zlib's short name of the failing
// status ("data error", "buffer error", "stream error", "insufficient memory").
class EZLibError : public Exception {
 public:
  using Exception::Exception;
};
class EZCompressionError : public EZLibError {
 public:
  using EZLibError::EZLibError;
};
class EZDecompressionError : public EZLibError {
 public:
  using EZLibError::EZLibError;
};

namespace vx {

// TvxStrings.CompressString: the compressed string of S. Raises
// EZCompressionError when memory runs out or S is longer than 2 GiB - 1.
std::string compress_string(const std::string& S);

// TvxStrings.DecompressString: the bytes stored in the compressed string S.
// Raises EZDecompressionError("data error") for anything that is not one
// complete zlib stream holding a 4-byte length n >= 0 and exactly n bytes.
std::string decompress_string(const std::string& S);

}  // namespace vx
