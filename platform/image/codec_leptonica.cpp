// GIF, BMP and PNM through leptonica (GIF through its giflib binding). Each
// reader first walks the file's header itself and checks the sizes it
// declares against the caps, since leptonica and giflib allocate from them;
// leptonica's results are then brought to the layer's pixel forms. GIF is
// written with an exact palette up to 256 colours and octree quantisation
// above; BMP as leptonica writes it (24 bits for colour), except that
// five-bit RGB is written, and read, as 16-bit BMP by our own code.
#include <leptonica/allheaders.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "platform/image/codec_internal.h"
#include "platform/image/image_limits.h"

namespace vx::image::codec {

namespace {

uint16_t lept_le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t lept_le32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

// Brings a leptonica result to the layer's forms: 1 bit without a colour map
// (1 = black), 8 bits (grey or mapped), or 32 bits with three samples.
GdPictureStatus normalise_leptonica(PIX* raw, PixPtr& out, PixelFormat& format) {
  PixPtr pix(raw);
  if (!pix) return kStatusGenericError;
  const int32_t depth = pixGetDepth(pix.get());
  PIXCMAP* map = pixGetColormap(pix.get());
  if (depth == 1) {
    if (map && pixcmapGetCount(map) == 2) {
      l_int32 r0, g0, b0, r1, g1, b1;
      pixcmapGetColor(map, 0, &r0, &g0, &b0);
      pixcmapGetColor(map, 1, &r1, &g1, &b1);
      const bool white_black = r0 == 255 && g0 == 255 && b0 == 255 && r1 == 0 && g1 == 0 && b1 == 0;
      const bool black_white = r0 == 0 && g0 == 0 && b0 == 0 && r1 == 255 && g1 == 255 && b1 == 255;
      if (black_white) pixInvert(pix.get(), pix.get());
      if (white_black || black_white) {
        pixDestroyColormap(pix.get());
        map = nullptr;
      }
    }
    if (!map) {
      out = std::move(pix);
      format = kFormat1bppIndexed;
      return kStatusOk;
    }
  }
  if (depth < 8 || depth == 16) {
    PixPtr eight(depth == 16 ? pixConvert16To8(pix.get(), L_MS_BYTE) : pixConvertTo8(pix.get(), map ? 1 : 0));
    if (!eight) return kStatusOutOfMemory;
    out = std::move(eight);
    format = kFormat8bppIndexed;
    return kStatusOk;
  }
  if (depth == 8) {
    out = std::move(pix);
    format = kFormat8bppIndexed;
    return kStatusOk;
  }
  if (depth == 24) {
    PixPtr words(pixConvert24To32(pix.get()));
    if (!words) return kStatusOutOfMemory;
    pix = std::move(words);
  } else if (depth != 32) {
    return kStatusUnsupportedImageFormat;
  }
  pixSetSpp(pix.get(), 3);
  out = std::move(pix);
  format = kFormat24bppRgb;
  return kStatusOk;
}

// The sizes a GIF declares (every frame, since giflib reads them all).
GdPictureStatus check_gif(const uint8_t* data, size_t size) {
  if (size < 13) return kStatusGenericError;
  GdPictureStatus status = check_size(lept_le16(data + 6), lept_le16(data + 8), 8);
  if (status != kStatusOk) return status;
  size_t at = 13;
  if (data[10] & 0x80) at += 3u << ((data[10] & 7) + 1);
  const ImageLimits limits = image_limits();
  uint64_t pixels = 0, frames = 0;
  const auto skip_blocks = [&]() {
    while (at < size && data[at] != 0) at += 1u + data[at];
    ++at;
  };
  while (at < size) {
    const uint8_t kind = data[at];
    if (kind == 0x3B) return kStatusOk;
    if (kind == 0x21) {
      at += 2;
      skip_blocks();
    } else if (kind == 0x2C) {
      if (size - at < 11) return kStatusGenericError;
      const uint32_t w = lept_le16(data + at + 5), h = lept_le16(data + at + 7);
      status = check_size(std::max(w, 1u), std::max(h, 1u), 8);
      if (status != kStatusOk) return status;
      pixels += uint64_t{w} * h;
      if (pixels > limits.max_pixels || pixels > limits.max_image_bytes || ++frames > limits.max_tiff_directories)
        return kStatusMaxDocumentSizeReached;
      const uint8_t flags = data[at + 9];
      at += 10;
      if (flags & 0x80) at += 3u << ((flags & 7) + 1);
      ++at;  // LZW code size
      skip_blocks();
    } else {
      return kStatusGenericError;
    }
  }
  return frames > 0 ? kStatusOk : kStatusGenericError;
}

// Leptonica reads BMP files with a 40-byte (or longer) header, 1, 2, 4, 8,
// 24 or 32 bits, uncompressed; we read 16 bits (five a channel) ourselves.
GdPictureStatus check_bmp(const uint8_t* data, size_t size, int32_t& bits, double& xres, double& yres) {
  if (size < 54) return kStatusGenericError;
  const uint32_t header = lept_le32(data + 14);
  if (header < 40) return kStatusUnsupportedImageFormat;
  const int32_t width = static_cast<int32_t>(lept_le32(data + 18));
  const int32_t height = static_cast<int32_t>(lept_le32(data + 22));
  bits = lept_le16(data + 28);
  const uint32_t compression = lept_le32(data + 30);
  if (compression != 0 ||
      (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32))
    return kStatusUnsupportedImageFormat;
  if (width <= 0 || height == 0 || height == INT32_MIN) return kStatusGenericError;
  const uint64_t rows = static_cast<uint64_t>(height < 0 ? -static_cast<int64_t>(height) : height);
  const GdPictureStatus status = check_size(static_cast<uint64_t>(width), rows, bits >= 16 ? 32 : 8);
  if (status != kStatusOk) return status;
  const uint64_t row_bytes = (static_cast<uint64_t>(width) * bits + 31) / 32 * 4;
  const uint32_t offset = lept_le32(data + 10);
  if (offset > size || size - offset < row_bytes * rows) return kStatusGenericError;
  const int32_t xppm = static_cast<int32_t>(lept_le32(data + 38)), yppm = static_cast<int32_t>(lept_le32(data + 42));
  xres = xppm > 0 ? xppm * 0.0254 : kDefaultResolution;
  yres = yppm > 0 ? yppm * 0.0254 : kDefaultResolution;
  return kStatusOk;
}

// The sizes of a PNM header (P1 to P6, and P7 with WIDTH and HEIGHT lines),
// and whether the data after it can hold the pixels.
GdPictureStatus check_pnm(const uint8_t* data, size_t size) {
  if (size < 3) return kStatusGenericError;
  const int kind = data[1] - '0';
  size_t at = 2;
  uint64_t values[3] = {0, 0, 1};
  if (kind == 7) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    const size_t end = text.find("ENDHDR");
    if (end == std::string_view::npos) return kStatusGenericError;
    const auto number_after = [&](std::string_view key) -> uint64_t {
      const size_t k = text.substr(0, end).find(key);
      return k == std::string_view::npos
                 ? 0
                 : std::strtoull(std::string(text.substr(k + key.size(), 24)).c_str(), nullptr, 10);
    };
    values[0] = number_after("WIDTH");
    values[1] = number_after("HEIGHT");
    values[2] = std::max<uint64_t>(1, number_after("DEPTH"));
    const GdPictureStatus status = check_size(std::max<uint64_t>(values[0], 1), std::max<uint64_t>(values[1], 1), 32);
    if (status != kStatusOk) return status;
    return values[0] && values[1] ? kStatusOk : kStatusGenericError;
  }
  for (int i = 0; i < (kind == 1 || kind == 4 ? 2 : 3); ++i) {
    while (at < size && (std::isspace(data[at]) || data[at] == '#')) {
      if (data[at] == '#')
        while (at < size && data[at] != '\n') ++at;
      else
        ++at;
    }
    uint64_t value = 0;
    size_t digits = 0;
    while (at < size && std::isdigit(data[at]) && digits < 12) value = value * 10 + (data[at++] - '0'), ++digits;
    if (digits == 0) return kStatusGenericError;
    values[i] = value;
  }
  const uint64_t width = values[0], height = values[1];
  const int32_t depth = kind == 1 || kind == 4 ? 1 : kind == 2 || kind == 5 ? 8 : 32;
  const GdPictureStatus status = check_size(std::max<uint64_t>(width, 1), std::max<uint64_t>(height, 1), depth);
  if (status != kStatusOk) return status;
  if (width == 0 || height == 0) return kStatusGenericError;
  // The least data the pixels take: one byte per sample for the text forms.
  const uint64_t samples = width * height * (kind == 3 || kind == 6 ? 3 : 1);
  const uint64_t sample_bytes = values[2] > 255 ? 2 : 1;
  const uint64_t least = kind == 4 ? (width + 7) / 8 * height : kind >= 5 ? samples * sample_bytes : samples;
  return size - at < least ? kStatusGenericError : kStatusOk;
}

// A 16-bit BMP (five bits a channel, x R G B from the high bit), checked
// by check_bmp: its channels widened to eight bits with the low three bits
// clear, so that what write_bmp wrote comes back unchanged.
GdPictureStatus read_bmp16(const uint8_t* data, PageState& page) {
  const uint32_t width = lept_le32(data + 18);
  const int32_t height = static_cast<int32_t>(lept_le32(data + 22));
  const uint32_t rows = static_cast<uint32_t>(height < 0 ? -static_cast<int64_t>(height) : height);
  const GdPictureStatus status = new_pix(width, rows, 32, false, page.pix);
  if (status != kStatusOk) return status;
  const size_t stride = (static_cast<size_t>(width) * 16 + 31) / 32 * 4;
  const uint8_t* pixels = data + lept_le32(data + 10);
  for (uint32_t y = 0; y < rows; ++y) {
    const uint8_t* row = pixels + stride * (height < 0 ? y : rows - 1 - y);
    uint32_t* line = pix_line(page.pix.get(), y);
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t v = lept_le16(row + 2 * x);
      line[x] = rgba_word(((v >> 10) & 31) << 3, ((v >> 5) & 31) << 3, (v & 31) << 3, 255);
    }
  }
  page.format = kFormat16bppRgb555;
  return kStatusOk;
}

}  // namespace

GdPictureStatus read_gif(std::string_view bytes, PageState& page) {
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  GdPictureStatus status = check_gif(data, bytes.size());
  if (status != kStatusOk) return status;
  status = normalise_leptonica(pixReadMemGif(data, bytes.size()), page.pix, page.format);
  page.xres = page.yres = kDefaultResolution;
  return status;
}

GdPictureStatus read_bmp(std::string_view bytes, PageState& page) {
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  int32_t bits = 0;
  double xres = 0, yres = 0;
  GdPictureStatus status = check_bmp(data, bytes.size(), bits, xres, yres);
  if (status != kStatusOk) return status;
  if (bits == 16) {
    status = read_bmp16(data, page);
  } else {
    status = normalise_leptonica(pixReadMemBmp(data, bytes.size()), page.pix, page.format);
    if (bits == 32) page.format = kFormat32bppRgb;
  }
  if (status != kStatusOk) return status;
  page.xres = xres;
  page.yres = yres;
  return kStatusOk;
}

GdPictureStatus read_pnm(std::string_view bytes, PageState& page) {
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  GdPictureStatus status = check_pnm(data, bytes.size());
  if (status != kStatusOk) return status;
  PIX* raw = pixReadMemPnm(data, bytes.size());
  const bool alpha = raw && pixGetDepth(raw) == 32 && pixGetSpp(raw) == 4;
  status = normalise_leptonica(raw, page.pix, page.format);
  if (status != kStatusOk) return status;
  if (alpha) {
    pixSetSpp(page.pix.get(), 4);
    page.format = kFormat32bppArgb;
  }
  page.xres = page.yres = kDefaultResolution;
  return kStatusOk;
}

namespace {

// An 8-bit mapped copy of a 32-bit page with exactly its colours, or null
// when it has more than 256.
PixPtr exact_palette(Pix* pix) {
  const uint32_t width = pixGetWidth(pix), height = pixGetHeight(pix);
  std::unordered_map<uint32_t, uint8_t> index;
  PixPtr mapped(pixCreate(static_cast<l_int32>(width), static_cast<l_int32>(height), 8));
  if (!mapped) return nullptr;
  PIXCMAP* map = pixcmapCreate(8);
  std::vector<uint8_t> row(width);
  for (uint32_t y = 0; y < height; ++y) {
    const uint32_t* line = pix_line(pix, y);
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t colour = line[x] >> 8;
      auto found = index.find(colour);
      if (found == index.end()) {
        if (index.size() == 256) {
          pixcmapDestroy(&map);
          return nullptr;
        }
        found = index.emplace(colour, static_cast<uint8_t>(index.size())).first;
        pixcmapAddColor(map, colour >> 16, (colour >> 8) & 0xFF, colour & 0xFF);
      }
      row[x] = found->second;
    }
    put_packed_row(pix_line(mapped.get(), y), row.data(), width);
  }
  pixSetColormap(mapped.get(), map);
  return mapped;
}

GdPictureStatus take_memory(l_uint8* data, size_t size, bool ok, std::string& out) {
  if (ok && data) out.assign(reinterpret_cast<const char*>(data), size);
  lept_free(data);
  return ok ? kStatusOk : kStatusGenericError;
}

}  // namespace

GdPictureStatus write_gif(const PageState& page, std::string& out) {
  Pix* pix = page.pix.get();
  PixPtr mapped;
  if (pixGetDepth(pix) == 32) {
    mapped = exact_palette(pix);
    if (!mapped) mapped.reset(pixOctreeQuantNumColors(pix, 256, 0));
    if (!mapped) return kStatusOutOfMemory;
    pix = mapped.get();
  }
  l_uint8* data = nullptr;
  size_t size = 0;
  const bool ok = pixWriteMemGif(&data, &size, pix) == 0;
  return take_memory(data, size, ok, out);
}

namespace {

// A bottom-up 16-bit BMP of a five-bit RGB page (BI_RGB: x R G B, five bits
// each).
GdPictureStatus write_bmp16(const PageState& page, std::string& out) {
  Pix* pix = page.pix.get();
  const uint32_t width = pix_width(pix), height = pix_height(pix);
  const uint64_t stride = (static_cast<uint64_t>(width) * 16 + 31) / 32 * 4;
  const uint64_t size = 54 + stride * height;
  if (size > UINT32_MAX) return kStatusMaxDocumentSizeReached;
  out.assign(static_cast<size_t>(size), '\0');
  auto* b = reinterpret_cast<uint8_t*>(out.data());
  const auto put16 = [&](size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  const auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, static_cast<uint32_t>(size));
  put32(10, 54);
  put32(14, 40);
  put32(18, width);
  put32(22, height);
  put16(26, 1);
  put16(28, 16);
  put32(34, static_cast<uint32_t>(stride * height));
  for (uint32_t y = 0; y < height; ++y) {
    const uint32_t* line = pix_line(pix, y);
    uint8_t* row = b + 54 + stride * (height - 1 - y);
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t w = line[x];
      put16(static_cast<size_t>(row - b) + 2 * x, ((w >> 27) << 10) | (((w >> 19) & 31) << 5) | ((w >> 11) & 31));
    }
  }
  return kStatusOk;
}

// BMP as leptonica writes it.
GdPictureStatus write_bmp_leptonica(const PageState& page, std::string& out) {
  Pix* pix = page.pix.get();
  pixSetResolution(pix, static_cast<l_int32>(std::nearbyint(page.xres)),
                   static_cast<l_int32>(std::nearbyint(page.yres)));
  l_uint8* data = nullptr;
  size_t size = 0;
  const bool ok = pixWriteMemBmp(&data, &size, pix) == 0;
  return take_memory(data, size, ok, out);
}

}  // namespace

GdPictureStatus write_bmp(const PageState& page, std::string& out) {
  const bool five_bits = page.format == kFormat16bppRgb555 && pixGetDepth(page.pix.get()) == 32;
  const GdPictureStatus status = five_bits ? write_bmp16(page, out) : write_bmp_leptonica(page, out);
  if (status != kStatusOk) return status;
  // The resolution in pixels per metre, rounded from ours rather than from
  // leptonica's whole pixels per inch.
  const auto put = [&](size_t at, double ppi) {
    const uint32_t ppm = static_cast<uint32_t>(std::nearbyint(std::max(ppi, 0.0) / 0.0254));
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>(ppm >> (8 * i));
  };
  if (out.size() >= 54) {
    put(38, page.xres);
    put(42, page.yres);
  }
  return kStatusOk;
}

}  // namespace vx::image::codec
