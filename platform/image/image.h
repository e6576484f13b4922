// One raster image of the image layer: a leptonica PIX (1, 8 or 32 bits)
// with the GDI+ pixel format it stands for, two resolutions, and the
// compressed bytes it was decoded from while its pixels are unchanged. A
// JPEG read from a file or bytes decodes its pixels when they are first
// used (its size, format, resolution and bytes are there before). An
// image loaded as a multi-page TIFF also holds its document (the pages and
// the selected one), and the first image of a multi-page output file holds
// that file until it is closed. The header shows only our types; leptonica
// stays in the .cpp files of this folder. One thread at a time per image.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/image/image_status.h"

struct Pix;

namespace vx::image {

// The GDI+ pixel formats the imaging SDK reports. 16- and 24-bit images are
// held as 32-bit pixels with their format; GetBitDepth follows the format.
enum PixelFormat : int32_t {
  kFormat1bppIndexed = 196865,  // leptonica depth 1, no colour map, 1 = black
  kFormat8bppIndexed = 198659,  // depth 8: grey, or indexed through a colour map
  kFormat16bppRgb555 = 135173,  // depth 32, three samples
  kFormat24bppRgb = 137224,     // depth 32, three samples
  kFormat32bppRgb = 139273,     // depth 32, three samples
  kFormat32bppArgb = 2498570,   // depth 32, four samples (alpha in the low byte)
};

// 1, 8, 16, 24 or 32.
int32_t bit_depth_of(PixelFormat format);

struct PixDeleter {
  void operator()(Pix* pix) const;
};
using PixPtr = std::unique_ptr<Pix, PixDeleter>;

// The compressed form an image was decoded from, kept so that a writer can
// pass it on unchanged (a PDF page image, SaveAsJPEG without a quality).
struct EncodedOrigin {
  enum class Kind { jpeg, jpeg2000, ccitt_g4 };
  Kind kind = Kind::jpeg;
  // JPEG: the whole file. JPEG 2000: the JP2 file or the bare codestream
  // (jp2_file). Group 4: the coded data of the one strip, most significant
  // bit first.
  std::string bytes;
  int32_t width = 0;
  int32_t height = 0;
  int32_t components = 1;          // colour components (with alpha, for JPEG 2000)
  int32_t bits_per_component = 8;  // 1 for Group 4
  bool jp2_file = false;           // JPEG 2000: a JP2 file rather than a codestream
  bool black_is_1 = true;          // Group 4: decoded 1 bits are black (MINISWHITE)
  // The resolution written in the bytes (JPEG); 0 when they hold none.
  double xres = 0;
  double yres = 0;
};

// The pixels of one page and what belongs to them.
struct PageState {
  PixPtr pix;
  PixelFormat format = kFormat24bppRgb;
  double xres = 96;
  double yres = 96;
  std::unique_ptr<EncodedOrigin> origin;
  // The TIFF compression code of the page it was read from; 0 for another
  // kind of file.
  int32_t tiff_compression = 0;
};

class MultiPageDocument;  // image_multipage.cpp
class TiffOutputFile;     // codec_tiff_write.cpp
class Jbig2OutputFile;    // jbig2_encode.cpp
struct MultiPageDocumentDeleter {
  void operator()(MultiPageDocument* document) const;
};
struct TiffOutputFileDeleter {
  void operator()(TiffOutputFile* output) const;
};
struct Jbig2OutputFileDeleter {
  void operator()(Jbig2OutputFile* output) const;
};

class Image {
 public:
  // Takes the page; a null pix is allowed only with a JPEG origin, whose
  // bytes give the pixels when they are first used.
  explicit Image(PageState page);
  ~Image();
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  int32_t width() const;
  int32_t height() const;
  PixelFormat pixel_format() const { return page_.format; }
  int32_t bit_depth() const { return bit_depth_of(page_.format); }
  double xres() const { return page_.xres; }
  double yres() const { return page_.yres; }
  // A change of resolution keeps the encoded origin.
  void set_xres(double xres) { page_.xres = xres; }
  void set_yres(double yres) { page_.yres = yres; }
  int32_t tiff_compression() const { return page_.tiff_compression; }

  // Decodes deferred pixels now: 0, or the status of a decode that failed
  // (damage inside the data that only the decode finds, which stays the
  // image's answer until its pixels are replaced, or 3 for memory). Every
  // operation that uses the pixels asks this first and fails with it, so a
  // damaged JPEG is never taken for a white page.
  GdPictureStatus decode_pixels() const;
  // The pixels, for reading (decoded now when they were deferred; a failed
  // allocation throws std::bad_alloc, and damage that only the decode finds
  // leaves the image white for a use that did not ask decode_pixels).
  Pix* pix() const {
    decode_deferred();
    return page_.pix.get();
  }
  // The pixels, for a change: the encoded origin is dropped.
  Pix* pix_for_change();
  // New pixels and format (a conversion); the encoded origin is dropped.
  void replace_pixels(PixPtr pix, PixelFormat format);
  // The bytes the pixels were decoded from, or null after a change.
  const EncodedOrigin* encoded_origin() const { return page_.origin.get(); }

  // Bytes of the pixels held: the current page and, for a document, the
  // pages kept in memory. The registry counts them against its cap.
  uint64_t pixel_bytes() const;

  // The current page as it is, with its pixels (the document swaps pages
  // through it).
  PageState& page() {
    decode_deferred();
    return page_;
  }
  const PageState& page() const {
    decode_deferred();
    return page_;
  }

  // A multi-page TIFF loaded through this image, or null.
  MultiPageDocument* document() const { return document_.get(); }
  void set_document(std::unique_ptr<MultiPageDocument, MultiPageDocumentDeleter> document);
  // The multi-page output file this image began, or null.
  TiffOutputFile* output() const { return output_.get(); }
  void set_output(std::unique_ptr<TiffOutputFile, TiffOutputFileDeleter> output);
  std::unique_ptr<TiffOutputFile, TiffOutputFileDeleter> take_output();
  // The multi-page JBIG2 output file this image began, or null.
  Jbig2OutputFile* jbig2_output() const { return jbig2_output_.get(); }
  void set_jbig2_output(std::unique_ptr<Jbig2OutputFile, Jbig2OutputFileDeleter> output);
  std::unique_ptr<Jbig2OutputFile, Jbig2OutputFileDeleter> take_jbig2_output();

 private:
  // The pixels of a deferred JPEG from its origin's bytes.
  void decode_deferred() const {
    if (!page_.pix) decode_origin();
  }
  void decode_origin() const;

  // Mutable for the deferred decode only: the pixels come in at the first
  // use, whatever the use.
  mutable PageState page_;
  // The status of a deferred decode that failed; 0 while none did.
  mutable GdPictureStatus undecodable_ = kStatusOk;
  std::unique_ptr<MultiPageDocument, MultiPageDocumentDeleter> document_;
  std::unique_ptr<TiffOutputFile, TiffOutputFileDeleter> output_;
  std::unique_ptr<Jbig2OutputFile, Jbig2OutputFileDeleter> jbig2_output_;
};

// Bytes of a leptonica image's pixel rows.
uint64_t pix_bytes(const Pix* pix);

}  // namespace vx::image
