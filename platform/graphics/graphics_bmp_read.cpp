// TBitmap::LoadFromStream: our own reader of BMP files (see graphics.h).
// The bytes may come from outside (a bitmap handed over in memory), so the
// file header, the information header, the colour table and every row are
// checked against the length before they are read.
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/graphics/graphics.h"
#include "platform/graphics/graphics_internal.h"

namespace {

// Decodes BMP bytes into a bitmap's pixels. The header fields are checked first, then the colour
// table, then the extent of the rows, since each step relies on the bounds set before it. A failed
// check leaves by the exception thrown here. Pixels are decoded into local vectors and the members
// assigned only at the end, so a refused file changes nothing.
[[noreturn]] void bad_bitmap(const char* why) { throw EInvalidGraphic(std::string("invalid bitmap (") + why + ")"); }

using vx::graphics::read_le16;
using vx::graphics::read_le32;

constexpr uint32_t kBmpRgb = 0;
constexpr uint32_t kBmpBitFields = 3;

}  // namespace

void TBitmap::LoadFromStream(std::string_view Stream) {
  constexpr size_t kFileHeader = 14;
  // 54 bytes cover the fixed fields read below, so those reads need no check of their own.
  if (Stream.size() < kFileHeader + 40) bad_bitmap("short header");
  if (Stream[0] != 'B' || Stream[1] != 'M') bad_bitmap("no BMP signature");
  const uint32_t pixel_offset = read_le32(Stream, 10);
  const std::string_view info = Stream.substr(kFileHeader);
  const uint32_t header_size = read_le32(info, 0);
  // Longer headers are accepted and their extra fields ignored; header_size then tells where the
  // colour table starts.
  if (header_size < 40 || header_size > info.size()) bad_bitmap("header size");
  const auto width = static_cast<int32_t>(read_le32(info, 4));
  const auto signed_height = static_cast<int32_t>(read_le32(info, 8));
  const uint32_t planes = read_le16(info, 12), bits = read_le16(info, 14), compression = read_le32(info, 16);
  const uint32_t colours_used = read_le32(info, 32);
  if (planes != 1) bad_bitmap("planes");
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) bad_bitmap("bit count");
  if (compression == kBmpBitFields) {
    // Only the plain layout of 32 bits: blue, green, red in the low bytes.
    const size_t masks = header_size >= 52 ? kFileHeader + 40 : kFileHeader + header_size;
    // The masks start at byte 54 both after a 40-byte header and inside one of 52 bytes or more.
    // The length is tested before the masks are read.
    if (bits != 32 || masks + 12 > Stream.size() || read_le32(Stream, masks) != 0x00FF0000u ||
        read_le32(Stream, masks + 4) != 0x0000FF00u || read_le32(Stream, masks + 8) != 0x000000FFu)
      bad_bitmap("bit fields");
  } else if (compression != kBmpRgb) {
    bad_bitmap("compressed");
  }
  // INT32_MIN has no positive counterpart, so the negation below would overflow.
  if (width <= 0 || signed_height == 0 || signed_height == INT32_MIN) bad_bitmap("size");
  const bool top_down = signed_height < 0;
  const int32_t height = top_down ? -signed_height : signed_height;
  const uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  // Must come before the vectors are sized, or a few header bytes could demand a huge allocation.
  if (vx::graphics::beyond_image_limits(pixels)) bad_bitmap("size beyond the image limits");

  // The colour table follows the information header (and the bit fields
  // of a 40-byte header).
  std::vector<uint32_t> table;
  if (bits <= 8) {
    // Zero stands for the full table: 2, 16 or 256 entries.
    const uint64_t entries = colours_used == 0 ? (1u << bits) : colours_used;
    if (entries > (1u << bits)) bad_bitmap("colour count");
    const uint64_t table_at = kFileHeader + header_size;
    // The table must also end before the pixels: 256 entries after a 40-byte header need a pixel
    // offset of at least 54 + 1024 = 1078.
    if (table_at + entries * 4 > Stream.size() || table_at + entries * 4 > pixel_offset) bad_bitmap("colour table");
    table.reserve(entries);
    for (uint64_t i = 0; i < entries; ++i) {
      const size_t at = table_at + i * 4;
      // B G R reserved, as $00BBGGRR.
      table.push_back(static_cast<uint32_t>(static_cast<uint8_t>(Stream[at + 2])) |
                      (static_cast<uint32_t>(static_cast<uint8_t>(Stream[at + 1])) << 8) |
                      (static_cast<uint32_t>(static_cast<uint8_t>(Stream[at])) << 16));
    }
  }
  // Rows are padded to whole 4-byte words: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3
  // words, 12 bytes.
  const uint64_t stride = (static_cast<uint64_t>(width) * bits + 31) / 32 * 4;
  // The offset is compared with the size before the subtraction, which is unsigned and would wrap.
  if (pixel_offset < kFileHeader + header_size || pixel_offset > Stream.size() ||
      stride * static_cast<uint64_t>(height) > Stream.size() - pixel_offset)
    bad_bitmap("pixel data");

  // A shorter table, even one that begins like the ramp, gives a 24-bit bitmap.
  bool grey_ramp = bits == 8 && table.size() == 256;
  for (size_t i = 0; grey_ramp && i < table.size(); ++i) grey_ramp = table[i] == static_cast<uint32_t>(i * 0x010101u);
  std::vector<uint32_t> rgb;
  std::vector<uint8_t> grey;
  if (grey_ramp)
    grey.resize(pixels);
  else
    rgb.resize(pixels);
  for (int32_t y = 0; y < height; ++y) {
    const int32_t file_row = top_down ? y : height - 1 - y;
    const std::string_view row = Stream.substr(pixel_offset + stride * static_cast<uint64_t>(file_row), stride);
    const size_t out = static_cast<size_t>(y) * static_cast<size_t>(width);
    for (int32_t x = 0; x < width; ++x) {
      if (grey_ramp) {
        // In the ramp entry i is grey level i, so the index is already the value.
        grey[out + x] = static_cast<uint8_t>(row[x]);
        continue;
      }
      uint32_t colour = 0;
      if (bits <= 8) {
        const size_t bit = static_cast<size_t>(x) * bits;
        const auto byte = static_cast<uint8_t>(row[bit / 8]);
        // The leftmost pixel sits in the high bits. At 4 bits, x = 1 gives bit 4 and a shift of 8
        // - 4 - 4 = 0, the low half of the byte.
        const uint32_t index = (byte >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
        // An index beyond the table is black.
        colour = index < table.size() ? table[index] : 0;
      } else {
        // A 32-bit pixel steps by 4 bytes and its fourth byte is ignored.
        const size_t at = static_cast<size_t>(x) * (bits / 8);
        colour = static_cast<uint32_t>(static_cast<uint8_t>(row[at + 2])) |
                 (static_cast<uint32_t>(static_cast<uint8_t>(row[at + 1])) << 8) |
                 (static_cast<uint32_t>(static_cast<uint8_t>(row[at])) << 16);
      }
      rgb[out + x] = colour;
    }
  }
  width_ = width;
  height_ = height;
  format_ = grey_ramp ? pf8bit : pf24bit;
  // One of the two vectors is empty here, so moving both also drops pixels kept in the former
  // format.
  rgb_ = std::move(rgb);
  grey_ = std::move(grey);
}
