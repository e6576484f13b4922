// Fuzz target: the TIFF directory reader (TvxTIFF::ReadTIFFInfo's walk)
// over the input's bytes. A read that succeeds counts each directory once,
// so never more directories than the input has bytes; a read that fails
// leaves the record as it was.
#include <string_view>

#include "fuzz/fuzz_target.h"
#include "imaging/tiff_info_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vx::imaging::TiffMemorySource source(std::string_view(reinterpret_cast<const char*>(data), size));
  TvxTIFFInfo info;
  info.Images = -1;
  info.CompStr = "untouched";
  if (vx::imaging::read_tiff_info(source, info)) {
    fuzz_check(info.Images >= 1 && static_cast<size_t>(info.Images) <= size, "each directory counted once");
    fuzz_check(info.CompStr.size() < 40, "a compression name");
  } else {
    fuzz_check(info.Images == -1 && info.CompStr == "untouched", "a failed read leaves the record");
  }
  return 0;
}
