// TGA, our own reader and writer. The reader takes image types 1
// (colour-mapped), 2 (true colour), 3 (grey) and their run-length forms 9,
// 10 and 11, with 8, 15, 16, 24 or 32 bits per pixel, either origin; every
// read is bounded by the bytes given, and the size is checked against the
// caps before the pixels are allocated. The writer writes uncompressed grey,
// true-colour or colour-mapped images with the origin at the top left. TGA
// holds no resolution: reads give 96 dpi.
#include <leptonica/allheaders.h>

#include <cstring>

#include "platform/image/codec_internal.h"

namespace vx::image::codec {

namespace {

// Turns TGA bytes into a page and a page back into TGA bytes. read_tga loads the fixed 18-byte
// header into this struct, refuses combinations it can't decode, then moves one cursor over the id
// field, the colour map and the pixel data in file order. tga_pixels expands the pixel data into a
// flat buffer that keeps the file's row order; the row loop then applies the origin flags, with
// tga_colour making the colour words. write_tga builds its header byte by byte and appends rows
// from the top.
struct TgaHeader {
  uint8_t id_length, map_type, image_type;
  uint16_t map_first, map_length;
  uint8_t map_entry_bits;
  uint16_t width, height;
  uint8_t bits, descriptor;
};

// TGA numbers are stored low byte first, so bytes 2C 01 give 300. Building them from single bytes
// also works at odd offsets, such as the map length at 5.
uint16_t little16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// One colour of 15, 16, 24 or 32 bits, as a leptonica word.
uint32_t tga_colour(const uint8_t* p, int bits, bool use_alpha) {
  // 15 and 16 bits share one layout of five bits per colour; the top bit is ignored and the result
  // is opaque.
  if (bits == 15 || bits == 16) {
    const uint16_t v = little16(p);
    const uint32_t r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
    // Repeating the top three bits at the bottom stretches 0-31 over the full 0-255: 31 becomes
    // 248 | 7 = 255 and 16 becomes 128 | 4 = 132.
    return rgba_word((r << 3) | (r >> 2), (g << 3) | (g >> 2), (b << 3) | (b >> 2), 255);
  }
  // The file holds blue first. p[3] is read only for 32 bits, so a three-byte colour at the very
  // end of the data isn't overrun.
  return rgba_word(p[2], p[1], p[0], bits == 32 && use_alpha ? p[3] : 255);
}

// The pixel bytes, run-length decoded when the type says so: exactly
// width x height pixels of `size` bytes, or false when the data ends early.
bool tga_pixels(const uint8_t*& at, const uint8_t* end, bool rle, size_t size, size_t count,
                std::vector<uint8_t>& out) {
  // Relies on the caller having checked the count against the caps, since the whole output is
  // allocated here.
  out.resize(size * count);
  if (!rle) {
    if (static_cast<size_t>(end - at) < out.size()) return false;
    std::memcpy(out.data(), at, out.size());
    at += out.size();
    return true;
  }
  size_t done = 0;
  while (done < count) {
    if (at >= end) return false;
    const uint8_t packet = *at++;
    // The low seven bits hold the run length minus one. The cut to the pixels left keeps a long
    // last packet inside `out`: with 10 pixels to go, a packet of 32 fills 10.
    const size_t run = std::min<size_t>((packet & 0x7F) + 1, count - done);
    // With the high bit set, one stored pixel is repeated; otherwise `run` different pixels
    // follow. Both branches check the bytes left before they copy.
    if (packet & 0x80) {
      if (static_cast<size_t>(end - at) < size) return false;
      for (size_t i = 0; i < run; ++i) std::memcpy(out.data() + (done + i) * size, at, size);
      at += size;
    } else {
      if (static_cast<size_t>(end - at) < run * size) return false;
      std::memcpy(out.data() + done * size, at, run * size);
      at += run * size;
    }
    done += run;
  }
  return true;
}

}  // namespace

// `page` is changed only after the last step that can fail, so a refused file leaves it as it was.
GdPictureStatus read_tga(std::string_view bytes, PageState& page) {
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  const uint8_t* end = data + bytes.size();
  if (bytes.size() < 18) return kStatusGenericError;
  const TgaHeader h{data[0],
                    data[1],
                    data[2],
                    little16(data + 3),
                    little16(data + 5),
                    data[7],
                    little16(data + 12),
                    little16(data + 14),
                    data[16],
                    data[17]};
  // The low three bits give the kind of image and bit 3 the run-length form: 10 is 8 + 2. The test
  // against 11 is still needed, as 18 would otherwise pass for type 2.
  const uint8_t type = h.image_type & 7;
  const bool rle = h.image_type & 8;
  if ((type != 1 && type != 2 && type != 3) || h.image_type > 11) return kStatusUnsupportedImageFormat;
  if ((type == 1 && (h.bits != 8 || h.map_type != 1)) || (type == 3 && h.bits != 8) ||
      (type == 2 && h.bits != 15 && h.bits != 16 && h.bits != 24 && h.bits != 32))
    return kStatusUnsupportedImageFormat;
  const int map_bits = h.map_entry_bits;
  // A true-colour or grey file may carry a map too. It has to be stepped over, so its entry size
  // must be known whatever the image type.
  if (h.map_type == 1 && map_bits != 15 && map_bits != 16 && map_bits != 24 && map_bits != 32)
    return kStatusUnsupportedImageFormat;
  const size_t map_entry = h.map_type == 1 ? static_cast<size_t>((map_bits + 7) / 8) : 0;
  const uint8_t* at = data + 18 + h.id_length;
  const size_t map_bytes = map_entry * h.map_length;
  // The first test must come first: with the cursor past the end, the difference would be negative
  // and turn into a huge size.
  if (at > end || static_cast<size_t>(end - at) < map_bytes) return kStatusGenericError;
  const uint8_t* map = at;
  at += map_bytes;

  const uint32_t width = h.width, height = h.height;
  // A file too short for its pixels fails before they are allocated: a run
  // packet covers at most 128 pixels.
  const size_t pixel_size = (h.bits + 7) / 8;
  const size_t count = static_cast<size_t>(width) * height;
  // For 300 run-length pixels of 3 bytes, at least 3 packets of 4 bytes are needed, so 12 bytes.
  const size_t least = rle ? (count + 127) / 128 * (1 + pixel_size) : count * pixel_size;
  const GdPictureStatus size_status = check_size(width, height, 32);
  if (size_status != kStatusOk) return size_status;
  if (static_cast<size_t>(end - at) < least) return kStatusGenericError;
  // The low four descriptor bits count the alpha bits. When they are zero the fourth byte is
  // ignored and the pixels read as opaque.
  const bool alpha = h.bits == 32 && (h.descriptor & 0x0F) != 0;
  const bool map_alpha = type == 1 && map_bits == 32;
  // A map with alpha is expanded to 32-bit pixels, because the colour map built below takes only
  // red, green and blue.
  const int32_t depth = type == 3 || (type == 1 && !map_alpha) ? 8 : 32;
  PixPtr pix;
  GdPictureStatus status = new_pix(width, height, depth, alpha || map_alpha, pix);
  if (status != kStatusOk) return status;
  std::vector<uint8_t> pixels;
  if (!tga_pixels(at, end, rle, pixel_size, count, pixels)) return kStatusGenericError;

  if (type == 1 && !map_alpha) {
    PIXCMAP* colours = pixcmapCreate(8);
    // All 256 places are filled so that every index byte has a colour. The file's map starts at
    // map_first: if that is 16, index 20 takes entry 4. Indices outside the map become black.
    for (int i = 0; i < 256; ++i) {
      const int entry = i - h.map_first;
      uint32_t word = 0xFF;
      if (entry >= 0 && entry < h.map_length) word = tga_colour(map + entry * map_entry, map_bits, false);
      pixcmapAddColor(colours, word >> 24, (word >> 16) & 0xFF, (word >> 8) & 0xFF);
    }
    pixSetColormap(pix.get(), colours);
  }
  // Without this bit the file's first row is the bottom one, so output row 0 comes from source row
  // height - 1.
  const bool top_down = h.descriptor & 0x20;
  const bool right_to_left = h.descriptor & 0x10;
  std::vector<uint8_t> row(width);
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* source = pixels.data() + static_cast<size_t>(top_down ? y : height - 1 - y) * width * pixel_size;
    uint32_t* line = pix_line(pix.get(), y);
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t* p = source + static_cast<size_t>(right_to_left ? width - 1 - x : x) * pixel_size;
      if (depth == 8) {
        row[x] = p[0];
      } else if (type == 1) {
        const int entry = p[0] - h.map_first;
        line[x] = entry >= 0 && entry < h.map_length ? tga_colour(map + entry * map_entry, 32, true) : 0xFF;
      } else {
        line[x] = tga_colour(p, h.bits, alpha);
      }
    }
    if (depth == 8) put_packed_row(line, row.data(), width);
  }
  page.pix = std::move(pix);
  // 32-bit pixels also hold 15-, 16- and 24-bit sources; the format is what remembers the source
  // depth.
  page.format = depth == 8           ? kFormat8bppIndexed
                : alpha || map_alpha ? kFormat32bppArgb
                : h.bits <= 16       ? kFormat16bppRgb555
                : h.bits == 24       ? kFormat24bppRgb
                                     : kFormat32bppRgb;
  page.xres = page.yres = kDefaultResolution;
  return kStatusOk;
}

GdPictureStatus write_tga(const PageState& page, std::string& out) {
  Pix* pix = page.pix.get();
  const uint32_t width = pixGetWidth(pix), height = pixGetHeight(pix);
  // The header has 16 bits for each side.
  if (width > 65535 || height > 65535) return kStatusMaxDocumentSizeReached;
  const RowKind natural = natural_row_kind(page);
  PIXCMAP* colours = pixGetColormap(pix);
  // A page with a colour map that would read as rgb keeps its indices: one byte per pixel and a
  // 768-byte map instead of three bytes per pixel.
  const bool mapped = pixGetDepth(pix) == 8 && colours && natural == RowKind::rgb;
  // 1-bit rows are widened to grey, since the header written here has no 1-bit form.
  const RowKind kind = natural == RowKind::bilevel ? RowKind::grey : natural;
  const uint8_t bits = mapped || kind == RowKind::grey ? 8 : kind == RowKind::rgb ? 24 : 32;
  uint8_t header[18] = {};
  header[1] = mapped ? 1 : 0;
  header[2] = mapped ? 1 : kind == RowKind::grey ? 3 : 2;
  if (mapped) {
    header[5] = 0;  // 256 entries of 24 bits from index 0
    header[6] = 1;
    header[7] = 24;
  }
  header[12] = static_cast<uint8_t>(width);
  header[13] = static_cast<uint8_t>(width >> 8);
  header[14] = static_cast<uint8_t>(height);
  header[15] = static_cast<uint8_t>(height >> 8);
  header[16] = bits;
  // These are the bits read_tga tests: 0x20 for top-down rows, and a nonzero low half so that
  // alpha is kept when the file is read back.
  header[17] = static_cast<uint8_t>(0x20 | (bits == 32 ? 8 : 0));  // top-left origin, alpha bits
  out.assign(reinterpret_cast<const char*>(header), sizeof header);
  if (mapped) {
    // The header promises 256 entries, so a shorter colour map is padded with black.
    for (int i = 0; i < 256; ++i) {
      l_int32 r = 0, g = 0, b = 0;
      if (i < pixcmapGetCount(colours)) pixcmapGetColor(colours, i, &r, &g, &b);
      out += static_cast<char>(b);
      out += static_cast<char>(g);
      out += static_cast<char>(r);
    }
  }
  const size_t size = bits / 8;
  std::vector<uint8_t> row(mapped ? width : row_bytes(kind, width));
  // Composing is off because 32-bit rows carry their alpha into the file.
  const RowReader reader(page, kind, false);
  std::string line(width * size, '\0');
  for (uint32_t y = 0; y < height; ++y) {
    if (mapped) {
      get_packed_row(pix_line(pix, y), row.data(), width);
      out.append(reinterpret_cast<const char*>(row.data()), width);
      continue;
    }
    reader.read(y, row.data());
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t* p = row.data() + x * size;
      char* q = line.data() + x * size;
      if (size == 1) {
        q[0] = static_cast<char>(p[0]);
        continue;
      }
      q[0] = static_cast<char>(p[2]);  // B G R (A)
      q[1] = static_cast<char>(p[1]);
      q[2] = static_cast<char>(p[0]);
      if (size == 4) q[3] = static_cast<char>(p[3]);
    }
    out += line;
  }
  return kStatusOk;
}

}  // namespace vx::image::codec
