// Inside the image layer: TIFF through libtiff. TiffReader reads the pages
// of a TIFF from a file (kept open, read with pread) or from bytes, with
// libtiff's messages and allocations under the layer's caps; TiffWriter
// writes pages into a TIFF held in memory. libtiff's header stays in their
// .cpp files. One thread at a time per object.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/image/image.h"
#include "platform/image/image_status.h"

namespace vx::image::codec {

class TiffReader {
 public:
  ~TiffReader();
  // Opens the file (kept open until the reader goes) or the bytes (which
  // must outlive the reader); counts the pages against the directory cap
  // (64 above it).
  static GdPictureStatus open_file(const std::string& path, std::unique_ptr<TiffReader>& reader);
  static GdPictureStatus open_bytes(std::string_view bytes, std::unique_ptr<TiffReader>& reader);

  int32_t page_count() const { return pages_; }
  // Page `index` (from 0) as a new page state.
  GdPictureStatus read_page(int32_t index, PageState& page);

 private:
  struct Handle;
  explicit TiffReader(std::unique_ptr<Handle> handle);
  static GdPictureStatus open(std::unique_ptr<Handle> handle, std::unique_ptr<TiffReader>& reader);
  GdPictureStatus read_page_at(int32_t index, PageState& page);
  std::unique_ptr<Handle> handle_;
  int32_t pages_ = 0;
};

// The compressions a TIFF page can be written with: 1 none, 2 CCITT RLE,
// 3 Group 3, 4 Group 4 (the three for 1-bit pages only), 5 LZW, 7 JPEG,
// 8 Deflate, 32773 PackBits, and 65536, the automatic choice (4 for 1 bit,
// 5 otherwise).
bool is_tiff_compression(int32_t compression);

class TiffWriter {
 public:
  TiffWriter();
  ~TiffWriter();
  TiffWriter(const TiffWriter&) = delete;
  TiffWriter& operator=(const TiffWriter&) = delete;

  // Appends a page: 2 for an unknown compression, 62 for a fax compression
  // of a page above 1 bit. JPEG takes `quality` (1-100); a page with
  // alpha is composed over white for it, a 1-bit page written as grey.
  GdPictureStatus add_page(const PageState& page, int32_t compression, int32_t quality);
  int32_t pages() const { return pages_; }
  // Ends the file and gives its bytes.
  GdPictureStatus finish(std::string& bytes);

  // Writes into the open file `fd` (read and written from its start)
  // instead of memory: each page's directory goes out when it is added, so
  // memory holds one page. Called before the first page.
  void write_to(int fd);
  // Ends a file written through `fd`: 1 when a write to it failed.
  GdPictureStatus finish_file();

 private:
  struct Handle;
  std::unique_ptr<Handle> handle_;
  int32_t pages_ = 0;
};

}  // namespace vx::image::codec
