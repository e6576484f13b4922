// TIFF test files with libtiff (see tiff_fixtures_test_util.h).
#include <tiffio.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "imaging/testing/tiff_fixtures_test_util.h"

namespace vx::test {

namespace {

// Throws in every case, so callers need no return after it.
void fail(const std::string& what) { throw std::runtime_error("test TIFF: " + what); }

// Writes one page as the next directory of the open file: tags first, then the pixel rows as
// strips or tiles, then the directory itself. The tags come first because libtiff derives row,
// strip and tile sizes from them.
void write_page(TIFF* tif, const TestTiffPage& page) {
  const TestImageSpec& spec = page.image;
  const uint32_t width = static_cast<uint32_t>(spec.width), height = static_cast<uint32_t>(spec.height);
  const bool bilevel = spec.bit_depth == 1;
  const uint16_t samples = spec.bit_depth == 24 ? 3 : spec.bit_depth == 32 ? 4 : 1;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bilevel ? 1 : 8);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
  // Samples of a pixel lie side by side, the order in which row_of fills a row.
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, page.compression);
  TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<float>(spec.xres));
  TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<float>(spec.yres));
  TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
  // Later choices override earlier ones: bilevel replaces the grey default, a palette replaces
  // that, and JPEG with three samples replaces them all.
  uint16_t photometric = samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
  if (bilevel) photometric = page.min_is_black ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_MINISWHITE;
  if (page.palette) photometric = PHOTOMETRIC_PALETTE;
  if (page.compression == COMPRESSION_JPEG && samples == 3) {
    photometric = PHOTOMETRIC_YCBCR;
    // The file stores YCbCr while the rows below are RGB; this mode makes libtiff convert. The tag
    // belongs to the JPEG codec, so it can be set only after the compression.
    TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
  }
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
  if (samples == 4) {
    // Declares the fourth sample as alpha not multiplied into the colours.
    const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
  }
  std::vector<uint16_t> r(256), g(256), b(256);
  if (page.palette) {
    for (int i = 0; i < 256; ++i) {
      // A TIFF colour map holds 16-bit values; times 257 spreads a byte over the full range, 255
      // becoming 65535.
      r[i] = static_cast<uint16_t>(i * 257);
      g[i] = static_cast<uint16_t>((255 - i) * 257);
      // The product is taken before the mask: i = 40 gives 280, low byte 24, stored as 6168.
      b[i] = static_cast<uint16_t>((i * 7 & 0xFF) * 257);
    }
    TIFFSetField(tif, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
  }
  // One row of the page's pattern as the file stores it.
  const auto row_of = [&](uint32_t y, uint8_t* out) {
    if (bilevel) {
      const size_t bytes = (width + 7) / 8;
      // The loop below only sets bits, so the row, reused from call to call, has to be cleared
      // first.
      std::fill(out, out + bytes, 0);
      for (uint32_t x = 0; x < width; ++x) {
        const bool black = test_pattern(spec, x, y, 0) == 0;
        // A bit is set for black when 0 means white, and for white when 0 means black.
        if (black != page.min_is_black) out[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
      }
      return;
    }
    for (uint32_t x = 0; x < width; ++x)
      for (uint16_t c = 0; c < samples; ++c) out[x * samples + c] = test_pattern(spec, x, y, samples == 1 ? 0 : c);
  };
  const size_t row_bytes = bilevel ? (width + 7) / 8 : static_cast<size_t>(width) * samples;
  std::vector<uint8_t> row(row_bytes);
  if (page.tiled) {
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, 16);
    TIFFSetField(tif, TIFFTAG_TILELENGTH, 16);
    // libtiff computes the tile size from the tile and sample tags, so this has to follow them.
    std::vector<uint8_t> tile(TIFFTileSize(tif));
    const size_t tile_row = TIFFTileRowSize(tif);
    for (uint32_t ty = 0; ty < height; ty += 16) {
      for (uint32_t tx = 0; tx < width; tx += 16) {
        // Tiles at the right and bottom edges reach past the image; the part without pixels stays
        // 0.
        std::fill(tile.begin(), tile.end(), 0);
        for (uint32_t r2 = 0; r2 < 16 && ty + r2 < height; ++r2) {
          row_of(ty + r2, row.data());
          // Tile columns start at multiples of 16, so a bilevel tile begins on a whole byte: tx =
          // 16 is byte 2.
          const size_t offset = bilevel ? tx / 8 : static_cast<size_t>(tx) * samples;
          // Clips the last tile of a row. For 310 RGB pixels the row has 930 bytes; at tx = 304
          // the offset is 912, so 18 of the 48 bytes are copied.
          const size_t count = std::min(tile_row, row_bytes - offset);
          std::copy(row.begin() + offset, row.begin() + offset + count, tile.begin() + r2 * tile_row);
        }
        if (TIFFWriteTile(tif, tile.data(), tx, ty, 0, 0) < 0) fail("tile");
      }
    }
  } else {
    // JPEG strips need a height that is a multiple of the coding block, 16 rows with libtiff's
    // default chroma subsampling. Group 4 puts the whole page in one strip.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP,
                 page.compression == COMPRESSION_JPEG        ? 16u
                 : page.compression == COMPRESSION_CCITTFAX4 ? height
                                                             : 8u);
    for (uint32_t y = 0; y < height; ++y) {
      row_of(y, row.data());
      if (TIFFWriteScanline(tif, row.data(), y, 0) < 0) fail("row");
    }
  }
  // Finishes this page and leaves the handle ready for the tags of the next.
  if (!TIFFWriteDirectory(tif)) fail("directory");
}

// Reads four bytes in the file's order; the caller makes sure that they lie inside the string.
uint32_t get32(const std::string& b, size_t at, bool big) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t{static_cast<uint8_t>(b[at + (big ? i : 3 - i)])} << (24 - 8 * i);
  return v;
}
uint16_t get16(const std::string& b, size_t at, bool big) {
  return static_cast<uint16_t>(big ? (static_cast<uint8_t>(b[at]) << 8) | static_cast<uint8_t>(b[at + 1])
                                   : static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8));
}
void set16(std::string& b, size_t at, uint16_t v, bool big) {
  b[at + (big ? 0 : 1)] = static_cast<char>(v >> 8);
  b[at + (big ? 1 : 0)] = static_cast<char>(v & 0xFF);
}
void set32(std::string& b, size_t at, uint32_t v, bool big) {
  for (int i = 0; i < 4; ++i) b[at + (big ? i : 3 - i)] = static_cast<char>(v >> (24 - 8 * i));
}

// Rewrites ImageWidth and ImageLength of every directory as SHORT or LONG.
void set_size_tag_types(std::string& bytes, bool big, bool long_tags) {
  // The header keeps the offset of the first directory at byte 4.
  uint32_t offset = get32(bytes, 4, big);
  while (offset != 0 && offset + 2 <= bytes.size()) {
    const uint16_t entries = get16(bytes, offset, big);
    for (uint16_t i = 0; i < entries; ++i) {
      const size_t at = offset + 2 + 12u * i;
      const uint16_t tag = get16(bytes, at, big), type = get16(bytes, at + 2, big);
      if (tag != 256 && tag != 257) continue;
      // The value has to be read under its old type before type and field are overwritten.
      const uint32_t value = type == 3 ? get16(bytes, at + 8, big) : get32(bytes, at + 8, big);
      set16(bytes, at + 2, long_tags ? 4 : 3, big);
      // Clears all four bytes, so a SHORT leaves no remains of a LONG in the second half. The
      // count is left as it is.
      set32(bytes, at + 8, 0, big);
      if (long_tags)
        set32(bytes, at + 8, value, big);
      else
        set16(bytes, at + 8, static_cast<uint16_t>(value), big);
    }
    // The entries keep their size, so the next offset is still where libtiff put it.
    offset = get32(bytes, offset + 2 + 12u * entries, big);
  }
}

}  // namespace

// Lets libtiff write the whole file, then patches the size tags in the finished bytes and writes
// them back. The patch works in place and moves no offset.
void write_test_tiff(const std::string& path, const TestTiffFile& file) {
  // The second letter forces the byte order whatever the machine: b for big-endian, l for
  // little-endian.
  TIFF* tif = TIFFOpen(path.c_str(), file.big_endian ? "wb" : "wl");
  if (!tif) fail("open " + path);
  for (const TestTiffPage& page : file.pages) write_page(tif, page);
  // Closing completes the file on disk, so it has to come before the file is read back.
  TIFFClose(tif);
  std::string bytes;
  {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  set_size_tag_types(bytes, file.big_endian, file.long_size_tags);
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TestTiffFile tiff_of_pages(int pages, const TestImageSpec& spec, uint16_t compression) {
  TestTiffFile file;
  for (int i = 0; i < pages; ++i) {
    TestTiffPage page;
    page.image = spec;
    // A seed of its own lets the pattern differ between pages of the same description.
    page.image.seed = static_cast<uint32_t>(i + 1);
    page.compression = compression;
    file.pages.push_back(page);
  }
  return file;
}

}  // namespace vx::test
