// Inside the imaging layer: the directory walk of TvxTIFF::ReadTIFFInfo over
// any source of bytes (a file, or bytes in memory for the fuzz target).
// One source per read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "imaging/vx_tiff.h"

namespace vx::imaging {

class TiffByteSource {
 public:
  virtual ~TiffByteSource() = default;
  virtual uint64_t size() = 0;
  // Reads up to count bytes at offset; the bytes read (fewer at the end).
  virtual size_t read(uint64_t offset, void* out, size_t count) = 0;
};

// Bytes in memory, which outlive the source.
class TiffMemorySource : public TiffByteSource {
 public:
  explicit TiffMemorySource(std::string_view bytes) : bytes_(bytes) {}
  uint64_t size() override { return bytes_.size(); }
  size_t read(uint64_t offset, void* out, size_t count) override;

 private:
  std::string_view bytes_;
};

// ReadTIFFInfo's walk and first-directory read over the source.
bool read_tiff_info(TiffByteSource& source, TvxTIFFInfo& info);

}  // namespace vx::imaging
