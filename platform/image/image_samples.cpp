// Samples, Group 4 and JPEG 2000 data for the PDF writer (see
// image_samples.h); Group 4 lives beside the TIFF writer.
#include "platform/image/image_samples.h"

#include <leptonica/allheaders.h>

#include <vector>

#include "platform/image/codec_internal.h"
#include "platform/image/codec_tiff_internal.h"
#include "platform/image/library_messages.h"

namespace vx::image {

// Chooses a sample layout, unpacks pixels into strings and encodes pages as Group 4 or JPEG 2000,
// reading the image without changing it. A page that is neither naturally bilevel nor grey counts
// as indexed only when it is 8 bits deep with a colour map, and otherwise as rgb. The layout can
// go straight to image_samples, which checks it against the pixels again. Group 4 takes a detour
// through a whole TIFF in memory, from which only_strip cuts the coded bytes. JPEG 2000 flattens
// ARGB pages into a temporary page first.
SampleLayout sample_layout(const Image& image) {
  switch (codec::natural_row_kind(image.page())) {
    case codec::RowKind::bilevel:
      return SampleLayout::bilevel;
    case codec::RowKind::grey:
      return SampleLayout::grey;
    default:
      return pixGetDepth(image.pix()) == 8 && pixGetColormap(image.pix()) ? SampleLayout::indexed : SampleLayout::rgb;
  }
}

GdPictureStatus image_samples(const Image& image, SampleLayout layout, std::string& samples, std::string& palette) {
  samples.clear();
  palette.clear();
  Pix* pix = image.pix();
  const uint32_t width = codec::pix_width(pix), height = codec::pix_height(pix);
  if (layout == SampleLayout::indexed) {
    // A colour map at any other depth is refused, because the rows below are copied out as one
    // index byte a pixel.
    PIXCMAP* map = pixGetDepth(pix) == 8 ? pixGetColormap(pix) : nullptr;
    if (!map) return kStatusInvalidParameter;
    const int32_t count = pixcmapGetCount(map);
    // Entries go out in map order, so a sample of value i finds its colour at byte 3 * i: index 2
    // uses bytes 6 to 8.
    for (int32_t i = 0; i < count; ++i) {
      l_int32 r, g, b;
      pixcmapGetColor(map, i, &r, &g, &b);
      palette.push_back(static_cast<char>(r));
      palette.push_back(static_cast<char>(g));
      palette.push_back(static_cast<char>(b));
    }
    samples.resize(static_cast<size_t>(width) * height);
    for (uint32_t y = 0; y < height; ++y)
      codec::get_packed_row(codec::pix_line(pix, y), reinterpret_cast<uint8_t*>(&samples[size_t{y} * width]), width);
    return kStatusOk;
  }
  // Bilevel is the one layout tied to a depth here; grey and rgb rows are left to the reader.
  if (layout == SampleLayout::bilevel && pixGetDepth(pix) != 1) return kStatusInvalidParameter;
  const codec::RowKind kind = layout == SampleLayout::bilevel ? codec::RowKind::bilevel
                              : layout == SampleLayout::grey  ? codec::RowKind::grey
                                                              : codec::RowKind::rgb;
  const size_t row = codec::row_bytes(kind, width);
  samples.resize(row * height);
  const codec::RowReader reader(image.page(), kind, true);
  for (uint32_t y = 0; y < height; ++y) reader.read(y, reinterpret_cast<uint8_t*>(&samples[row * y]));
  return kStatusOk;
}

namespace {

// The casts through uint8_t keep a byte of 0x80 or more from being sign-extended where char is
// signed. Bytes 0x11 0x01 give 0x0111, which is 273. There is no bounds check, so callers must
// test the size first.
uint32_t tiff_u16(const std::string& b, size_t at) {
  return static_cast<uint8_t>(b[at]) | (static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8);
}
uint32_t tiff_u32(const std::string& b, size_t at) { return tiff_u16(b, at) | (tiff_u16(b, at + 2) << 16); }

// The one strip of the first page of a little-endian TIFF that TiffWriter
// wrote (StripOffsets and StripByteCounts of one value each).
bool only_strip(const std::string& tiff, std::string& strip) {
  if (tiff.size() < 8) return false;
  const size_t ifd = tiff_u32(tiff, 4);
  if (ifd + 2 > tiff.size()) return false;
  const size_t entries = tiff_u16(tiff, ifd);
  uint64_t offset = 0, count = 0;
  bool have_offset = false, have_count = false;
  for (size_t i = 0; i < entries; ++i) {
    // Directory entries are 12 bytes each, after a 2-byte count: entry 2 starts at ifd + 26.
    const size_t at = ifd + 2 + 12 * i;
    if (at + 12 > tiff.size()) return false;
    const uint32_t tag = tiff_u16(tiff, at), type = tiff_u16(tiff, at + 2), n = tiff_u32(tiff, at + 4);
    // With more than one value the field would hold the offset of an array, not the value itself.
    // Such an entry is skipped, its flag stays unset and the function ends in false.
    if ((tag != 273 && tag != 279) || n != 1) continue;
    // Type 3 is a 16-bit value, held in the first two bytes of the 4-byte field.
    const uint64_t value = type == 3 ? tiff_u16(tiff, at + 8) : tiff_u32(tiff, at + 8);
    if (tag == 273) {
      offset = value;
      have_offset = true;
    } else {
      count = value;
      have_count = true;
    }
  }
  // Both numbers come from at most 32 bits and are added in 64, so the sum cannot wrap round and
  // slip past the size test.
  if (!have_offset || !have_count || offset + count > tiff.size()) return false;
  strip.assign(tiff, offset, count);
  return true;
}

}  // namespace

GdPictureStatus encode_group4(const Image& image, std::string& data) {
  install_library_message_handlers();
  LibraryMessageScope scope;
  // Cleared up front and filled only once the strip is found, so data is empty after any failure.
  data.clear();
  if (pixGetDepth(image.pix()) != 1) return kStatusUnsupportedPixelFormat;
  // A one-page TIFF of one Group 4 strip (MINISWHITE), whose strip is the data.
  codec::TiffWriter writer;
  constexpr int32_t kGroup4 = 4;
  GdPictureStatus status = writer.add_page(image.page(), kGroup4, 75);
  std::string tiff;
  if (status == kStatusOk) status = writer.finish(tiff);
  if (status != kStatusOk) return status;
  return only_strip(tiff, data) ? kStatusOk : kStatusGenericError;
}

GdPictureStatus encode_jp2_over_white(const Image& image, float rate, std::string& data) {
  install_library_message_handlers();
  LibraryMessageScope scope;
  data.clear();
  const PageState& page = image.page();
  if (page.format != kFormat32bppArgb) return codec::write_jp2(page, rate, data);
  // A copy of the colours composed over white, written as RGB.
  Pix* pix = page.pix.get();
  const uint32_t width = codec::pix_width(pix), height = codec::pix_height(pix);
  // The source page keeps its alpha; the copy carries over the resolutions, since a new PageState
  // does not have them.
  PageState flat;
  GdPictureStatus status = codec::new_pix(width, height, 32, false, flat.pix);
  if (status != kStatusOk) return status;
  flat.format = kFormat24bppRgb;
  flat.xres = page.xres;
  flat.yres = page.yres;
  const codec::RowReader reader(page, codec::RowKind::rgb, true);
  std::vector<uint8_t> row(codec::row_bytes(codec::RowKind::rgb, width));
  for (uint32_t y = 0; y < height; ++y) {
    reader.read(y, row.data());
    uint32_t* line = codec::pix_line(flat.pix.get(), y);
    // Alpha is set to 255 because the reader has already blended the colours.
    for (uint32_t x = 0; x < width; ++x) line[x] = codec::rgba_word(row[3 * x], row[3 * x + 1], row[3 * x + 2], 255);
  }
  return codec::write_jp2(flat, rate, data);
}

}  // namespace vx::image
