// TvxTIFF: the system's own reader of a TIFF file's directory chain,
// without the imaging SDK: the number of image directories (pages) and the
// first image's size, resolution and compression. The page count of a TIFF
// and the multi-page test of TvxImaging rest on it. Class methods only;
// every read keeps its state to itself, so reads on several threads run at
// once.
#pragma once

#include <cstdint>
#include <string>

struct TvxTIFFInfo {
  int32_t Width = 0;     // ImageWidth of the first directory (tag 256)
  int32_t Height = 0;    // ImageLength (257)
  int32_t XRes = 0;      // XResolution (282) in the file's unit, rounded half to even; 0 without
  int32_t YRes = 0;      // YResolution (283)
  int32_t Images = 0;    // directories in the chain
  int32_t CompType = 0;  // Compression (259), 16 bits
  std::string CompStr;   // its name: "No", "LZW", ..., "an Invalid (00000007) type of"
};

class TvxTIFF {
 public:
  TvxTIFF() = delete;

  // True when the file starts with a TIFF header (II 42 or MM 42) and its
  // chain holds at least one directory; TIFFinfo is filled then and left as
  // it was otherwise. A file that cannot be opened raises the file stream's
  // EFOpenError. Every read is bounded by the file's size; the walk ends at
  // a next offset of 0, one that points at its own field, one beyond the end,
  // a short read, a return to any directory counted, or after 1,000,000
  // directories.
  static bool ReadTIFFInfo(const std::u16string& AFile, TvxTIFFInfo& TIFFinfo);
};
