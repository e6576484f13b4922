// TiffReader (see codec_tiff_internal.h). Pages of 1, 2, 4, 8 or 16 bits
// per sample in grey, palette and RGB(A), stripped or tiled, are read row by
// row into leptonica's pixels; every other layout libtiff's RGBA interface
// takes (CMYK, YCbCr, separate planes, old JPEG, ...) goes through it.
// Each page's size is checked against the caps before any pixel is
// allocated, libtiff's single allocations are capped, and its messages go
// to the library message hook through per-handle handlers.
#include <fcntl.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <leptonica/allheaders.h>

#include "platform/image/codec_internal.h"
#include "platform/image/codec_tiff_internal.h"
#include "platform/image/image_limits.h"
#include "platform/image/library_messages.h"
#include "platform/rtl/unique_fd.h"

namespace vx::image::codec {

// Set when libtiff refused an allocation above the cap of the open options
// (outside the anonymous namespace: TiffReader::Handle holds one).
struct TiffReadFlags {
  // Lives in the Handle, whose address libtiff keeps from opening on. The message handler sets it,
  // read_page clears it before each page, and both open and read_page use it to tell a refused
  // allocation from a damaged file.
  bool over_allocation_cap = false;
};

namespace {

// Serves errors and warnings alike. Returning 1 tells libtiff the message is dealt with, so its
// global handlers aren't called as well.
int tiff_read_message(TIFF*, void* user, const char* module, const char* format, va_list args) {
  char text[1024];
  std::vsnprintf(text, sizeof text, format, args);
  const std::string message = text;
  // The refusal is recognised by its wording. If libtiff changed this phrase, an oversized image
  // would be reported as a generic error.
  if (user && message.find("byte limit defined in open options") != std::string::npos)
    static_cast<TiffReadFlags*>(user)->over_allocation_cap = true;
  report_library_message("libtiff", module ? std::string(module) + ": " + message : message);
  return 1;
}

}  // namespace

// The source libtiff reads through: a file descriptor or bytes.
struct TiffReader::Handle {
  // A valid descriptor selects file mode; otherwise `bytes` is the source. `at` is the read
  // position in both modes, because pread doesn't move the descriptor's own offset.
  UniqueFd fd;
  TiffReadFlags flags;
  std::string_view bytes;
  uint64_t size = 0;
  uint64_t at = 0;
  TIFF* tif = nullptr;
  ~Handle() {
    // The destructor body runs before the members are destroyed, so the descriptor and the flags
    // still exist while libtiff closes.
    if (tif) TIFFClose(tif);
  }

  static tmsize_t read(thandle_t h, void* buffer, tmsize_t count) {
    auto* self = static_cast<Handle*>(h);
    if (count <= 0 || self->at >= self->size) return 0;
    // Cut to what is left of the source, so a read near the end returns a short count and one at
    // or past the end returns 0.
    const uint64_t n = std::min<uint64_t>(static_cast<uint64_t>(count), self->size - self->at);
    if (!self->fd.valid()) {
      std::memcpy(buffer, self->bytes.data() + self->at, n);
      self->at += n;
      return static_cast<tmsize_t>(n);
    }
    uint64_t done = 0;
    while (done < n) {
      // pread may deliver less than asked, so the loop goes on from `done`. An interrupted call is
      // repeated; an error or an early end of file stops the loop, and libtiff sees the short
      // count.
      const ssize_t got =
          ::pread(self->fd.get(), static_cast<char*>(buffer) + done, n - done, static_cast<off_t>(self->at + done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      done += static_cast<uint64_t>(got);
    }
    self->at += done;
    return static_cast<tmsize_t>(done);
  }
  // The source is read-only, so a write is refused.
  static tmsize_t write(thandle_t, void*, tmsize_t) { return -1; }
  static toff_t seek(thandle_t h, toff_t offset, int whence) {
    auto* self = static_cast<Handle*>(h);
    uint64_t base = whence == SEEK_CUR ? self->at : whence == SEEK_END ? self->size : 0;
    // The arithmetic is unsigned, so a negative offset wraps to the right place: from 100, an
    // offset of -20 gives 80. A position past the end is accepted here, and read then returns 0.
    self->at = base + offset;
    return self->at;
  }
  // Nothing to close here: the descriptor belongs to the Handle.
  static int close(thandle_t) { return 0; }
  static toff_t size_of(thandle_t h) { return static_cast<Handle*>(h)->size; }
  // Lends libtiff the caller's bytes in place, without a copy. For a file it returns 0, and
  // libtiff uses read instead.
  static int map(thandle_t h, void** base, toff_t* size) {
    auto* self = static_cast<Handle*>(h);
    if (self->fd.valid()) return 0;
    *base = const_cast<char*>(self->bytes.data());
    *size = self->size;
    return 1;
  }
  static void unmap(thandle_t, void*, toff_t) {}
};

TiffReader::TiffReader(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}

// Defined here and not in the header, because unique_ptr needs the complete Handle type to destroy
// it.
TiffReader::~TiffReader() = default;

// `handle` owns the source until the reader takes it over, so each early return after opening
// closes the TIFF through the Handle's destructor. `reader` is set only on success.
GdPictureStatus TiffReader::open(std::unique_ptr<Handle> handle, std::unique_ptr<TiffReader>& reader) {
  const ImageLimits limits = image_limits();
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (!options) return kStatusOutOfMemory;
  // The cap and the handlers must be in the options before the open call, which already reads the
  // first directory and may allocate or report.
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(limits.max_image_bytes));
  TIFFOpenOptionsSetErrorHandlerExtR(options, tiff_read_message, &handle->flags);
  TIFFOpenOptionsSetWarningHandlerExtR(options, tiff_read_message, &handle->flags);
  // The "m" turns memory mapping off for files; bytes are opened without it so that map can lend
  // them.
  handle->tif = TIFFClientOpenExt("image", handle->fd.valid() ? "rm" : "r", handle.get(), Handle::read, Handle::write,
                                  Handle::seek, Handle::close, Handle::size_of, Handle::map, Handle::unmap, options);
  // libtiff has taken over the settings by now, so the options can go whether or not the open
  // succeeded.
  TIFFOpenOptionsFree(options);
  if (!handle->tif) return handle->flags.over_allocation_cap ? kStatusMaxDocumentSizeReached : kStatusGenericError;
  const tdir_t directories = TIFFNumberOfDirectories(handle->tif);
  // The count is checked before a reader exists, which also keeps it in range for the 32-bit
  // pages_.
  if (directories > limits.max_tiff_directories) return kStatusMaxPagesReached;
  if (directories == 0) return kStatusGenericError;
  reader.reset(new TiffReader(std::move(handle)));
  reader->pages_ = static_cast<int32_t>(directories);
  return kStatusOk;
}

GdPictureStatus TiffReader::open_file(const std::string& path, std::unique_ptr<TiffReader>& reader) {
  auto handle = std::make_unique<Handle>();
  handle->fd = UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  // A missing file or a path through something that isn't a directory counts as not found; other
  // causes, such as a lack of permission, give the generic error.
  if (!handle->fd.valid()) return errno == ENOENT || errno == ENOTDIR ? kStatusFileNotFound : kStatusGenericError;
  struct stat info;
  // Only regular files are taken, since the size from fstat is what bounds the reads and seeks.
  if (::fstat(handle->fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return kStatusFileNotFound;
  handle->size = static_cast<uint64_t>(info.st_size);
  return open(std::move(handle), reader);
}

GdPictureStatus TiffReader::open_bytes(std::string_view bytes, std::unique_ptr<TiffReader>& reader) {
  auto handle = std::make_unique<Handle>();
  handle->bytes = bytes;
  handle->size = bytes.size();
  return open(std::move(handle), reader);
}

namespace {

// The tags of one page that decide how it is read. `extra` points into libtiff's own directory
// data, so it is valid only while that page stays selected.
struct PageLayout {
  uint32_t width = 0, height = 0;
  uint16_t bits = 1, samples = 1, photometric = PHOTOMETRIC_MINISWHITE, planar = PLANARCONFIG_CONTIG;
  uint16_t compression = COMPRESSION_NONE;
  uint16_t extra_count = 0;
  uint16_t* extra = nullptr;
};

// Rows of the direct path, converted one at a time into the page's pixels.
class RowConverter {
 public:
  RowConverter(TIFF* tif, const PageLayout& layout, Pix* pix) : layout_(layout), pix_(pix) {
    if (layout.photometric == PHOTOMETRIC_PALETTE) {
      uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
      if (TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b)) {
        const size_t entries = size_t{1} << layout.bits;
        // TIFF colour maps hold 16-bit values, of which the high byte is kept: 0xFFFF becomes 255.
        // A 4-bit page fills 16 entries; the rest stay zero, which set_palette turns into black.
        for (size_t i = 0; i < entries && i < 256; ++i) map_[i] = rgba_word(r[i] >> 8, g[i] >> 8, b[i] >> 8, 255);
      }
    }
    alpha_ = layout.extra_count > 0 &&
             (layout.extra[0] == EXTRASAMPLE_ASSOCALPHA || layout.extra[0] == EXTRASAMPLE_UNASSALPHA);
    // Associated alpha means the stored colours are already multiplied by it; convert undoes that.
    premultiplied_ = alpha_ && layout.extra[0] == EXTRASAMPLE_ASSOCALPHA;
    row_.resize(pixGetWidth(pix) + 8);
  }
  // The pixel depth and format the layout reads as.
  static int32_t depth_of(const PageLayout& l, bool& alpha, PixelFormat& format) {
    // Must stay the same test as the one for alpha_ in the constructor: this one decides whether
    // the pixels are created with alpha, that one whether convert reads it.
    const bool has_alpha =
        l.extra_count > 0 && (l.extra[0] == EXTRASAMPLE_ASSOCALPHA || l.extra[0] == EXTRASAMPLE_UNASSALPHA);
    alpha = false;
    if (l.photometric == PHOTOMETRIC_RGB) {
      alpha = has_alpha;
      format = alpha ? kFormat32bppArgb : l.samples > 3 ? kFormat32bppRgb : kFormat24bppRgb;
      return 32;
    }
    if (l.samples > 1) {  // grey and alpha
      alpha = has_alpha;
      format = alpha ? kFormat32bppArgb : kFormat24bppRgb;
      return 32;
    }
    // A 1-bit palette page falls through to 8 bits, where it can carry its two colours in a colour
    // map.
    if (l.bits == 1 && l.photometric != PHOTOMETRIC_PALETTE) {
      format = kFormat1bppIndexed;
      return 1;
    }
    format = kFormat8bppIndexed;
    return 8;
  }

  // Takes one full row as libtiff decoded it. The depth chosen by depth_of picks the path: 1 bit
  // copied, 8 bits for grey or indices, 32 bits for colour or alpha.
  void convert(const uint8_t* in, uint32_t y) {
    uint32_t* line = pix_line(pix_, y);
    const uint32_t width = layout_.width;
    const int32_t depth = pixGetDepth(pix_);
    if (depth == 1) {
      const size_t bytes = (width + 7) / 8;
      put_packed_row(line, in, bytes);
      // In leptonica a set 1-bit pixel is black, so rows where 0 is black are inverted, in whole
      // words. That sets the padding bits too, which is why the mask has to follow: at width 50
      // two words are inverted and the second keeps only its top 18 bits.
      if (layout_.photometric == PHOTOMETRIC_MINISBLACK)
        for (size_t i = 0; i < (bytes + 3) / 4; ++i) line[i] = ~line[i];
      // The padding bits after the last pixel stay clear.
      if (width % 32) line[(width - 1) / 32] &= ~uint32_t{0} << (32 - width % 32);
      return;
    }
    const uint32_t max = (1u << std::min<uint32_t>(layout_.bits, 16)) - 1;
    const auto sample = [&](size_t index) -> uint32_t {  // sample `index` of the row, scaled to 8 bits
      switch (layout_.bits) {
        case 8:
          return in[index];
        case 16:
          // libtiff has already put 16-bit samples into the machine's byte order, so the shift
          // gives the more significant byte on any platform.
          return reinterpret_cast<const uint16_t*>(in)[index] >> 8;
        default: {
          const size_t bit = index * layout_.bits;
          // Samples are packed from the high bit down. For 4 bits, sample 3 starts at bit 12, so
          // it is the low half of byte 1, with a shift of 0.
          const uint32_t v = (in[bit / 8] >> (8 - layout_.bits - bit % 8)) & max;
          // Palette values are indices and must not be scaled. Grey is stretched to the full
          // range: the 4-bit value 7 becomes 7 * 255 / 15 = 119.
          return layout_.photometric == PHOTOMETRIC_PALETTE ? v : v * 255 / max;
        }
      }
    };
    if (depth == 8) {
      for (uint32_t x = 0; x < width; ++x) {
        uint32_t v = sample(x);
        // Here 0 means white in the file, while 255 is white in an 8-bit page. Palette indices
        // don't enter this branch.
        if (layout_.photometric == PHOTOMETRIC_MINISWHITE) v = 255 - v;
        row_[x] = static_cast<uint8_t>(v);
      }
      put_packed_row(line, row_.data(), width);
      return;
    }
    // Stepping by all samples skips any extra ones the loop doesn't use.
    const size_t step = layout_.samples;
    for (uint32_t x = 0; x < width; ++x) {
      uint32_t r, g, b, a = 255;
      if (layout_.photometric == PHOTOMETRIC_RGB) {
        r = sample(x * step);
        g = sample(x * step + 1);
        b = sample(x * step + 2);
        if (alpha_) a = sample(x * step + 3);
      } else {
        r = g = b = sample(x * step);
        if (layout_.photometric == PHOTOMETRIC_MINISWHITE) r = g = b = 255 - r;
        if (alpha_) a = sample(x * step + 1);
      }
      // Undoes the multiplication: with alpha 128, a stored 64 becomes 127. Alpha 0 would divide
      // by zero and 255 changes nothing. The limit catches a colour larger than its alpha: 200 at
      // alpha 128 would give 398.
      if (premultiplied_ && a != 0 && a != 255) {
        r = std::min(255u, r * 255 / a);
        g = std::min(255u, g * 255 / a);
        b = std::min(255u, b * 255 / a);
      }
      line[x] = rgba_word(r, g, b, a);
    }
  }
  // A palette page of 8 bits keeps its indices; its colour map is set here.
  void set_palette() {
    PIXCMAP* map = pixcmapCreate(8);
    for (int i = 0; i < 256; ++i) pixcmapAddColor(map, map_[i] >> 24, (map_[i] >> 16) & 0xFF, (map_[i] >> 8) & 0xFF);
    // The pixels own the colour map from here on.
    pixSetColormap(pix_, map);
  }

 private:
  // A reference, and pix_ is a plain pointer: the layout and the pixels must both outlive the
  // converter.
  const PageLayout& layout_;
  Pix* pix_;
  uint32_t map_[256] = {};
  bool alpha_ = false;
  bool premultiplied_ = false;
  std::vector<uint8_t> row_;
};

// The gate for the direct path, and the promise RowConverter relies on: interleaved samples,
// palettes of at most 8 bits, and at least 8 bits per sample wherever there is more than one.
// Separate planes don't matter with a single sample, as there is just one plane.
bool direct_layout(const PageLayout& l) {
  if (l.planar != PLANARCONFIG_CONTIG && l.samples > 1) return false;
  if (l.bits != 1 && l.bits != 2 && l.bits != 4 && l.bits != 8 && l.bits != 16) return false;
  switch (l.photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
      return l.samples == 1 || (l.samples == 2 && l.bits >= 8);
    case PHOTOMETRIC_PALETTE:
      return l.samples == 1 && l.bits <= 8;
    case PHOTOMETRIC_RGB:
      return l.samples >= 3 && l.bits >= 8;
    default:
      return false;
  }
}

// The rows of a stripped or tiled page through the converter.
GdPictureStatus read_rows(TIFF* tif, const PageLayout& layout, RowConverter& converter) {
  // The bytes of one full image row, used below as the distance between rows in both the strip and
  // the band buffer.
  const uint64_t row_size = TIFFScanlineSize64(tif);
  const uint64_t cap = image_limits().max_image_bytes;
  if (row_size == 0) return kStatusGenericError;
  if (!TIFFIsTiled(tif)) {
    uint32_t rows_per_strip = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rows_per_strip);
    // A missing tag defaults to a huge number, meaning one strip for the whole page, so it is cut
    // to the height. Raising 0 to 1 keeps the loop below moving.
    rows_per_strip = std::min(std::max(rows_per_strip, 1u), layout.height);
    const uint64_t strip_size = row_size * rows_per_strip;
    if (strip_size > cap) return kStatusMaxDocumentSizeReached;
    std::vector<uint8_t> strip(strip_size);
    for (uint32_t y = 0; y < layout.height; y += rows_per_strip) {
      // The last strip may be shorter: 100 rows in strips of 32 end with one of 4.
      const uint32_t rows = std::min(rows_per_strip, layout.height - y);
      if (TIFFReadEncodedStrip(tif, TIFFComputeStrip(tif, y, 0), strip.data(), static_cast<tmsize_t>(row_size * rows)) <
          0)
        return kStatusGenericError;
      for (uint32_t r = 0; r < rows; ++r) converter.convert(strip.data() + r * row_size, y + r);
    }
    return kStatusOk;
  }
  uint32_t tile_width = 0, tile_height = 0;
  TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tile_width);
  TIFFGetField(tif, TIFFTAG_TILELENGTH, &tile_height);
  const uint64_t tile_size = TIFFTileSize64(tif);
  const uint64_t tile_row = TIFFTileRowSize64(tif);
  if (tile_width == 0 || tile_height == 0 || tile_size == 0 || tile_row == 0) return kStatusGenericError;
  // convert needs whole rows but a tile holds only part of each, so one line of tiles is gathered
  // in a full-width band first.
  const uint64_t band_size = row_size * tile_height;
  if (tile_size > cap || band_size > cap) return kStatusMaxDocumentSizeReached;
  std::vector<uint8_t> tile(tile_size), band(band_size + tile_row);
  const uint64_t bits_per_pixel = uint64_t{layout.bits} * layout.samples;
  for (uint32_t y = 0; y < layout.height; y += tile_height) {
    // Tiles at the bottom are stored at full height; only the rows inside the image are taken from
    // them.
    const uint32_t rows = std::min(tile_height, layout.height - y);
    for (uint32_t x = 0; x < layout.width; x += tile_width) {
      if (TIFFReadEncodedTile(tif, TIFFComputeTile(tif, x, y, 0, 0), tile.data(), static_cast<tmsize_t>(tile_size)) < 0)
        return kStatusGenericError;
      // Tile widths are multiples of 16 pixels, so a tile starts on a byte.
      const uint64_t offset = uint64_t{x} * bits_per_pixel / 8;
      // Cuts the part of the last tile that lies beyond the right edge. For 8-bit grey of width
      // 100 with 64-pixel tiles, the second starts at offset 64 and gives 36 bytes. Without the
      // cut it would spill into the next row of the band.
      const uint64_t count = std::min<uint64_t>(tile_row, row_size - offset);
      for (uint32_t r = 0; r < rows; ++r)
        std::memcpy(band.data() + r * row_size + offset, tile.data() + r * tile_row, count);
    }
    for (uint32_t r = 0; r < rows; ++r) converter.convert(band.data() + r * row_size, y + r);
  }
  return kStatusOk;
}

// Any other layout through libtiff's RGBA interface, into 32 bits.
GdPictureStatus read_rgba(TIFF* tif, const PageLayout& layout, PageState& page) {
  char message[1024];
  // Asks before anything is allocated whether libtiff can convert this layout; when it can't, it
  // writes the reason into `message`.
  if (!TIFFRGBAImageOK(tif, message)) {
    report_library_message("libtiff", message);
    return kStatusUnsupportedImageFormat;
  }
  // Any extra sample with a stated meaning counts as alpha; an unspecified one leaves the page
  // opaque.
  const bool alpha = layout.extra_count > 0 && layout.extra[0] != EXTRASAMPLE_UNSPECIFIED;
  PixPtr pix;
  GdPictureStatus status = new_pix(layout.width, layout.height, 32, alpha, pix);
  if (status != kStatusOk) return status;
  // A 32-bit image of leptonica holds its rows without padding: one raster.
  auto* raster = reinterpret_cast<uint32_t*>(pix_line(pix.get(), 0));
  if (!TIFFReadRGBAImageOriented(tif, layout.width, layout.height, raster, ORIENTATION_TOPLEFT, 0))
    return kStatusGenericError;
  const uint64_t count = uint64_t{layout.width} * layout.height;
  // libtiff packs A B G R from the high byte down; leptonica R G B A.
  for (uint64_t i = 0; i < count; ++i) raster[i] = __builtin_bswap32(raster[i]);
  page.pix = std::move(pix);
  page.format = alpha ? kFormat32bppArgb : kFormat24bppRgb;
  return kStatusOk;
}

// The raw data of a page coded as one Group 4 strip, kept for writers that
// pass it on.
void keep_group4(TIFF* tif, const PageLayout& layout, PageState& page) {
  uint16_t fill = FILLORDER_MSB2LSB;
  TIFFGetFieldDefaulted(tif, TIFFTAG_FILLORDER, &fill);
  // The data can be passed on only if it is a single complete Group 4 stream: one strip, no tiles,
  // one bit and one sample, high bit first. If a condition fails, or the read below does, the page
  // simply has no origin and its decoded pixels serve.
  if (layout.compression != COMPRESSION_CCITTFAX4 || TIFFIsTiled(tif) || TIFFNumberOfStrips(tif) != 1 ||
      fill != FILLORDER_MSB2LSB || layout.bits != 1 || layout.samples != 1)
    return;
  const uint64_t size = TIFFGetStrileByteCount(tif, 0);
  // The byte count comes from the file, so it is checked against the cap before the buffer is
  // sized by it.
  if (size == 0 || size > image_limits().max_image_bytes) return;
  auto origin = std::make_unique<EncodedOrigin>();
  origin->bytes.resize(size);
  // Reads the strip still encoded. A short read drops the origin, as a cut stream would not give
  // the whole page.
  if (TIFFReadRawStrip(tif, 0, origin->bytes.data(), static_cast<tmsize_t>(size)) != static_cast<tmsize_t>(size))
    return;
  origin->kind = EncodedOrigin::Kind::ccitt_g4;
  origin->width = static_cast<int32_t>(layout.width);
  origin->height = static_cast<int32_t>(layout.height);
  origin->components = 1;
  origin->bits_per_component = 1;
  // Where 0 is white, the 1 bits are the black ones.
  origin->black_is_1 = layout.photometric == PHOTOMETRIC_MINISWHITE;
  page.origin = std::move(origin);
}

}  // namespace

GdPictureStatus TiffReader::read_page(int32_t index, PageState& page) {
  // The flag stays set once raised, by opening or by an earlier page. Without this reset, a later
  // page that is merely damaged would be reported as too large.
  handle_->flags.over_allocation_cap = false;
  const GdPictureStatus status = read_page_at(index, page);
  if (status == kStatusGenericError && handle_->flags.over_allocation_cap) return kStatusMaxDocumentSizeReached;
  return status;
}

GdPictureStatus TiffReader::read_page_at(int32_t index, PageState& page) {
  TIFF* tif = handle_->tif;
  if (index < 0 || index >= pages_) return kStatusInvalidParameter;
  // Selects the page for all the tag and pixel calls that follow, which work on the current
  // directory.
  if (!TIFFSetDirectory(tif, static_cast<tdir_t>(index))) return kStatusGenericError;
  PageLayout layout;
  if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &layout.width) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &layout.height))
    return kStatusGenericError;
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &layout.bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &layout.samples);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &layout.planar);
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &layout.compression);
  TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &layout.extra_count, &layout.extra);
  // Without the tag the meaning is inferred: three or more samples are taken as RGB, 1-bit pages
  // as 0 for white, other grey as 0 for black.
  if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &layout.photometric))
    layout.photometric = layout.samples >= 3 ? PHOTOMETRIC_RGB
                         : layout.bits == 1  ? PHOTOMETRIC_MINISWHITE
                                             : PHOTOMETRIC_MINISBLACK;
  if (!TIFFIsCODECConfigured(layout.compression)) return kStatusUnsupportedImageFormat;
  // JPEG pages in YCbCr come out of libtiff's JPEG codec as RGB.
  if (layout.compression == COMPRESSION_JPEG && layout.photometric == PHOTOMETRIC_YCBCR) {
    // Has to come before the row, strip and tile sizes are asked for, since it changes the form of
    // the decoded data. With the photometric changed to match, the page can take the direct path.
    TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    layout.photometric = PHOTOMETRIC_RGB;
  }
  GdPictureStatus status;
  if (direct_layout(layout)) {
    bool alpha = false;
    const int32_t depth = RowConverter::depth_of(layout, alpha, page.format);
    PixPtr pix;
    status = new_pix(layout.width, layout.height, depth, alpha, pix);
    if (status != kStatusOk) return status;
    // The converter writes through a plain pointer, so `pix` keeps ownership until all rows are
    // in; a failed read then frees the pixels and never hands them to the page.
    RowConverter converter(tif, layout, pix.get());
    status = read_rows(tif, layout, converter);
    if (status != kStatusOk) return status;
    if (layout.photometric == PHOTOMETRIC_PALETTE) converter.set_palette();
    page.pix = std::move(pix);
  } else {
    status = check_size(layout.width, layout.height, 32);
    if (status != kStatusOk) return status;
    status = read_rgba(tif, layout, page);
    if (status != kStatusOk) return status;
  }
  float xres = 0, yres = 0;
  uint16_t unit = RESUNIT_INCH;
  TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
  // Turns values per centimetre into dots per inch: 100 becomes 254.
  const double scale = unit == RESUNIT_CENTIMETER ? 2.54 : 1;
  // 0 stands for a missing or unusable value until the lines below replace it.
  page.xres = TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xres) && xres > 0 ? xres * scale : 0;
  page.yres = TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yres) && yres > 0 ? yres * scale : 0;
  // A missing direction takes the other's value, so a page with only a vertical 200 reads as 200
  // by 200. Without a unit the numbers give only a ratio, and both directions get the default.
  if (page.xres <= 0 || unit == RESUNIT_NONE)
    page.xres = page.yres > 0 && unit != RESUNIT_NONE ? page.yres : kDefaultResolution;
  if (page.yres <= 0 || unit == RESUNIT_NONE) page.yres = page.xres;
  // Both Deflate codes become 8 and old-style JPEG becomes 7, the codes TiffWriter takes, so the
  // value can be used when the page is written again.
  page.tiff_compression = layout.compression == COMPRESSION_ADOBE_DEFLATE || layout.compression == COMPRESSION_DEFLATE
                              ? COMPRESSION_ADOBE_DEFLATE
                          : layout.compression == COMPRESSION_OJPEG ? COMPRESSION_JPEG
                                                                    : layout.compression;
  // Clears what an earlier read may have left in `page`, because keep_group4 sets an origin only
  // when the data qualifies.
  page.origin.reset();
  keep_group4(tif, layout, page);
  return kStatusOk;
}

}  // namespace vx::image::codec
