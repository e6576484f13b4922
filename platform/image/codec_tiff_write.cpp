// TiffWriter (see codec_tiff_internal.h): pages written through libtiff
// into a TIFF held in memory or into an open file, little-endian, each with its resolution in
// pixels per inch. A Group 4 page is one strip, so its coded data can later
// pass into a PDF unchanged; JPEG pages are YCbCr for colour.
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <leptonica/allheaders.h>

#include "platform/image/codec_internal.h"
#include "platform/image/codec_tiff_internal.h"
#include "platform/image/library_messages.h"

namespace vx::image::codec {

namespace {

// Encodes pages one after another into a single TIFF, with libtiff doing all its input and output
// through callbacks on a Handle that stands for either a growing string or a file descriptor. The
// first added page opens the libtiff handle, and each page then sets its tags, writes its rows
// from top to bottom and closes its directory. A finish call closes the handle, which may still
// write, and only then are the bytes or the file's status final. libtiff's errors and warnings go
// to the library message hook.
int tiff_write_message(TIFF*, void*, const char* module, const char* format, va_list args) {
  char text[1024];
  std::vsnprintf(text, sizeof text, format, args);
  report_library_message("libtiff", module ? std::string(module) + ": " + text : std::string(text));
  return 1;
}

// One above the largest 16-bit value, so it cannot equal a real compression tag; add_page replaces
// it before the cast to uint16_t.
constexpr int32_t kTiffAutomatic = 65536;

}  // namespace

bool is_tiff_compression(int32_t compression) {
  switch (compression) {
    case COMPRESSION_NONE:
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4:
    case COMPRESSION_LZW:
    case COMPRESSION_JPEG:
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_PACKBITS:
    case kTiffAutomatic:
      return true;
    default:
      return false;
  }
}

// The bytes go to `bytes`, or to `fd` when it is open (then `size` is the
// file's length and `failed` tells of a write that did not go through).
struct TiffWriter::Handle {
  std::string bytes;
  // The one position that read, write and seek share; file access is positional too, so the
  // descriptor's own offset plays no part.
  uint64_t at = 0;
  int fd = -1;
  uint64_t size = 0;
  bool failed = false;
  TIFF* tif = nullptr;
  // Closing can still call write, which works because the members outlive the destructor's body.
  ~Handle() {
    if (tif) TIFFClose(tif);
  }

  static tmsize_t read(thandle_t h, void* buffer, tmsize_t count) {
    auto* self = static_cast<Handle*>(h);
    if (self->fd >= 0) {
      if (count <= 0) return 0;
      const ssize_t got = ::pread(self->fd, buffer, static_cast<size_t>(count), static_cast<off_t>(self->at));
      if (got < 0) return -1;
      self->at += static_cast<uint64_t>(got);
      return static_cast<tmsize_t>(got);
    }
    // A position at or past the end reads as end of file, which also keeps the subtraction below
    // from wrapping.
    if (count <= 0 || self->at >= self->bytes.size()) return 0;
    const size_t n = std::min<size_t>(static_cast<size_t>(count), self->bytes.size() - self->at);
    std::memcpy(buffer, self->bytes.data() + self->at, n);
    self->at += n;
    return static_cast<tmsize_t>(n);
  }
  static tmsize_t write(thandle_t h, void* buffer, tmsize_t count) {
    auto* self = static_cast<Handle*>(h);
    if (count <= 0) return 0;
    if (self->fd >= 0) return self->write_file(static_cast<const char*>(buffer), static_cast<size_t>(count));
    // Grows only when the write passes the end: with 100 bytes held, 4 bytes at position 4
    // overwrite in place. After a seek past the end, resize fills the gap with zeros.
    if (self->bytes.size() < self->at + count) self->bytes.resize(self->at + count);
    std::memcpy(self->bytes.data() + self->at, buffer, static_cast<size_t>(count));
    self->at += count;
    return count;
  }
  static toff_t seek(thandle_t h, toff_t offset, int whence) {
    auto* self = static_cast<Handle*>(h);
    const uint64_t end = self->fd >= 0 ? self->size : self->bytes.size();
    const uint64_t base = whence == SEEK_CUR ? self->at : whence == SEEK_END ? end : 0;
    // The offset is unsigned, so a negative one arrives wrapped and the 64-bit sum wraps back to
    // the right place.
    self->at = base + offset;
    return self->at;
  }
  // Leaves the descriptor open; closing it stays with whoever passed it to write_to.
  static int close(thandle_t) { return 0; }
  static toff_t size_of(thandle_t h) {
    const auto* self = static_cast<Handle*>(h);
    return self->fd >= 0 ? self->size : self->bytes.size();
  }
  // Zero means no memory mapping, so libtiff goes through read instead.
  static int map(thandle_t, void**, toff_t*) { return 0; }
  static void unmap(thandle_t, void*, toff_t) {}

  // Repeats after short writes: if 60 of 100 bytes go through, the next call puts 40 at position
  // at + 60. Position and size move only once all bytes are written, and a result of 0 counts as
  // failure so that the loop ends.
  tmsize_t write_file(const char* data, size_t count) {
    size_t done = 0;
    while (done < count) {
      const ssize_t put = ::pwrite(fd, data + done, count - done, static_cast<off_t>(at + done));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) {
        failed = true;
        return -1;
      }
      done += static_cast<size_t>(put);
    }
    at += count;
    // Rewriting an earlier part, such as a directory link, must not shorten the recorded length.
    size = std::max(size, at);
    return static_cast<tmsize_t>(count);
  }
};

TiffWriter::TiffWriter() : handle_(std::make_unique<Handle>()) {}

// Defined here because destroying the unique_ptr needs the complete Handle type.
TiffWriter::~TiffWriter() = default;

GdPictureStatus TiffWriter::add_page(const PageState& page, int32_t compression, int32_t quality) {
  if (!is_tiff_compression(compression)) return kStatusInvalidParameter;
  if (!handle_->tif) {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) return kStatusOutOfMemory;
    TIFFOpenOptionsSetErrorHandlerExtR(options, tiff_write_message, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, tiff_write_message, nullptr);
    // Opening for writing sends the header through the callbacks at once; the "l" asks for
    // little-endian order.
    handle_->tif = TIFFClientOpenExt("image", "wl", handle_.get(), Handle::read, Handle::write, Handle::seek,
                                     Handle::close, Handle::size_of, Handle::map, Handle::unmap, options);
    TIFFOpenOptionsFree(options);
    if (!handle_->tif) return kStatusGenericError;
  }
  TIFF* tif = handle_->tif;
  Pix* pix = page.pix.get();
  const uint32_t width = pixGetWidth(pix), height = pixGetHeight(pix);
  RowKind kind = natural_row_kind(page);
  const bool bilevel = kind == RowKind::bilevel;
  if (compression == kTiffAutomatic) compression = bilevel ? COMPRESSION_CCITTFAX4 : COMPRESSION_LZW;
  const bool fax = compression == COMPRESSION_CCITTRLE || compression == COMPRESSION_CCITTFAX3 ||
                   compression == COMPRESSION_CCITTFAX4;
  // Fax codes hold 1-bit data only; the check comes before any tag of this page is set.
  if (fax && !bilevel) return kStatusUnsupportedPixelFormat;
  const bool jpeg = compression == COMPRESSION_JPEG;
  PIXCMAP* map = pixGetColormap(pix);
  // Such a page keeps its 8-bit indices and a colour table instead of being expanded to RGB.
  const bool palette = !jpeg && pixGetDepth(pix) == 8 && map && kind == RowKind::rgb;
  if (jpeg && kind == RowKind::bilevel) kind = RowKind::grey;
  if (jpeg && kind == RowKind::rgba) kind = RowKind::rgb;

  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  // Comes before the JPEG quality and colour mode tags, which libtiff knows only once the JPEG
  // codec is chosen.
  TIFFSetField(tif, TIFFTAG_COMPRESSION, static_cast<uint16_t>(compression));
  TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<float>(page.xres));
  TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<float>(page.yres));
  TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  uint16_t samples = 1, bits = 8;
  if (bilevel && !jpeg) {
    bits = 1;
    // In leptonica's 1-bit pixels 1 is black, so the bits can be written without inversion.
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  } else if (palette) {
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
  } else if (kind == RowKind::grey) {
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  } else {
    samples = kind == RowKind::rgba ? 4 : 3;
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, jpeg ? PHOTOMETRIC_YCBCR : PHOTOMETRIC_RGB);
    if (samples == 4) {
      const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
      TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
  }
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
  if (palette) {
    std::vector<uint16_t> r(256), g(256), b(256);
    for (int i = 0; i < pixcmapGetCount(map) && i < 256; ++i) {
      l_int32 rv, gv, bv;
      pixcmapGetColor(map, i, &rv, &gv, &bv);
      // Multiplying by 257 spreads 8 bits over 16 exactly: 255 becomes 65535 and 128 becomes
      // 32896. Entries beyond the map's count stay 0.
      r[i] = static_cast<uint16_t>(rv * 257);
      g[i] = static_cast<uint16_t>(gv * 257);
      b[i] = static_cast<uint16_t>(bv * 257);
    }
    TIFFSetField(tif, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
  }
  if (jpeg) {
    TIFFSetField(tif, TIFFTAG_JPEGQUALITY, quality < 1 ? 1 : quality > 100 ? 100 : quality);
    // Lets the rows go in as RGB while libtiff converts them to the YCbCr declared above.
    if (samples == 3) TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
  }
  // A fax page is one strip; JPEG strips are whole MCU rows (16 with YCbCr).
  const uint32_t rows_per_strip = compression == COMPRESSION_CCITTFAX4 ? height
                                  : jpeg ? std::max(16u, TIFFDefaultStripSize(tif, 0) / 16 * 16)
                                         : TIFFDefaultStripSize(tif, 0);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, std::min(rows_per_strip, height));

  // 1-bit and mapped rows are the leptonica bytes in file order; every
  // other kind comes through the row reader.
  const bool packed = (bilevel && !jpeg) || palette;
  const RowReader reader(page, kind, true);
  std::vector<uint8_t> row(packed ? (pixGetDepth(pix) == 1 ? (width + 7) / 8 : width) : row_bytes(kind, width));
  for (uint32_t y = 0; y < height; ++y) {
    if (packed)
      get_packed_row(pix_line(pix, y), row.data(), row.size());
    else
      reader.read(y, row.data());
    if (TIFFWriteScanline(tif, row.data(), y, 0) < 0) return kStatusGenericError;
  }
  if (!TIFFWriteDirectory(tif)) return kStatusGenericError;
  // Counts a page only after its directory is written.
  ++pages_;
  return kStatusOk;
}

// Must come before the first add_page, since opening already writes the header to the chosen
// target.
void TiffWriter::write_to(int fd) { handle_->fd = fd; }

GdPictureStatus TiffWriter::finish_file() {
  if (!handle_->tif) return kStatusGenericError;
  TIFFClose(handle_->tif);
  handle_->tif = nullptr;
  // TIFFClose returns nothing, so a write that failed while closing, or earlier, shows only in
  // this flag.
  return handle_->failed ? kStatusGenericError : kStatusOk;
}

GdPictureStatus TiffWriter::finish(std::string& bytes) {
  if (!handle_->tif) return kStatusGenericError;
  TIFFClose(handle_->tif);
  handle_->tif = nullptr;
  // Taken after the close, which may still add or patch bytes.
  bytes = std::move(handle_->bytes);
  handle_->bytes.clear();
  return kStatusOk;
}

}  // namespace vx::image::codec
