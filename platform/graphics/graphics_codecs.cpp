// The stream forms of the graphics (graphics.h): BMP files of bitmaps and
// the JPEG codec through the image layer (its caps and libjpeg-turbo), and
// our own reader and writer of ICO files.
#include <algorithm>
#include <cstdlib>
#include <utility>

#include "platform/files/file_io.h"
#include "platform/graphics/graphics.h"
#include "platform/graphics/graphics_internal.h"
#include "platform/image/image_build.h"
#include "platform/image/image_io.h"
#include "platform/image/image_samples.h"
#include "platform/text/text_convert.h"

namespace {

using vx::graphics::luminance_of;
using vx::graphics::read_le16;
using vx::graphics::read_le32;

// Rows of 3 bytes R G B (or 1 grey byte) a pixel from $00BBGGRR words.
std::string rgb_rows(const std::vector<uint32_t>& words) {
  std::string rows(words.size() * 3, '\0');
  for (size_t i = 0; i < words.size(); ++i) {
    // The low byte of a word is red, so 0x0000FF becomes the bytes FF 00 00.
    rows[3 * i] = static_cast<char>(words[i] & 0xFF);
    rows[3 * i + 1] = static_cast<char>((words[i] >> 8) & 0xFF);
    rows[3 * i + 2] = static_cast<char>((words[i] >> 16) & 0xFF);
  }
  return rows;
}

// Wraps tightly packed rows, without padding, as an image: one byte a pixel for grey, three
// otherwise. The rows must hold width * height such pixels. Any failure becomes EInvalidGraphic.
std::unique_ptr<vx::image::Image> image_of(const std::string& rows, int32_t width, int32_t height, bool grey) {
  std::unique_ptr<vx::image::Image> image;
  const auto status = vx::image::image_from_buffer(
      reinterpret_cast<const uint8_t*>(rows.data()), static_cast<size_t>(width) * (grey ? 1 : 3), width, height,
      grey ? vx::image::BufferLayout::grey8 : vx::image::BufferLayout::rgb8,
      grey ? vx::image::kFormat8bppIndexed : vx::image::kFormat24bppRgb, 96, 96, image);
  if (status != vx::image::kStatusOk) throw EInvalidGraphic("cannot make an image of the bitmap (status " +
                                                            std::to_string(status) + ")");
  return image;
}

void write_file(const std::u16string& file_name, const std::string& bytes) {
  if (vx::image::write_image_file(vx::utf16_to_utf8(file_name), bytes) != vx::image::kStatusOk)
    throw EInvalidGraphic(u"cannot create file \"" + file_name + u"\"");
}

// Writes the low byte first and drops bits above the sixteenth; put_u32 relies on this order to
// put the low half before the high one.
void put_u16(std::string& b, uint32_t v) {
  b.push_back(static_cast<char>(v & 0xFF));
  b.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void put_u32(std::string& b, uint32_t v) {
  put_u16(b, v & 0xFFFF);
  put_u16(b, v >> 16);
}

[[noreturn]] void bad_icon(const char* why) { throw EInvalidGraphic(std::string("invalid icon (") + why + ")"); }

// One entry of an ICO file in the BMP form (header, colour table, colour
// rows, mask rows, all rows from the bottom) as 0xAARRGGBB words.
void read_icon_bitmap(std::string_view data, int32_t& width, int32_t& height, std::vector<uint32_t>& argb) {
  if (data.size() < 40) bad_icon("short header");
  const uint32_t header = read_le32(data, 0);
  const auto w = static_cast<int32_t>(read_le32(data, 4)), h2 = static_cast<int32_t>(read_le32(data, 8));
  const uint32_t bits = read_le16(data, 14), compression = read_le32(data, 16), used = read_le32(data, 32);
  if (header < 40 || header > data.size()) bad_icon("header size");
  // The height in the header counts the colour rows and the mask rows together, so an icon 32
  // pixels high has 64 here; hence the limit of 512 against 256 for the width.
  if (w < 1 || w > 256 || h2 < 2 || h2 > 512) bad_icon("size");
  if (compression != 0) bad_icon("compressed");
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) bad_icon("bit count");
  const int32_t h = h2 / 2;
  // A count of 0, or one not below the most the depth allows, means the full table: 16 entries at
  // 4 bits. Depths above 8 have none.
  const size_t colors = bits <= 8 ? (used != 0 && used < (1u << bits) ? used : (1u << bits)) : 0;
  const size_t table = header, rows = table + 4 * colors;
  // Rows are padded to whole groups of 4 bytes: 17 pixels at 4 bits are 68 bits, so 12 bytes, and
  // their mask row takes 4.
  const size_t stride = (static_cast<size_t>(w) * bits + 31) / 32 * 4, mask_stride = (static_cast<size_t>(w) + 31) / 32 * 4;
  const size_t mask = rows + stride * h;
  const bool has_mask = mask + mask_stride * h <= data.size();
  // Only 32-bit entries may lack the mask, since they can carry their own alpha. The colour table
  // lies before the rows, so this test covers it too.
  if (mask > data.size() || (!has_mask && bits != 32)) bad_icon("truncated");
  argb.assign(static_cast<size_t>(w) * h, 0);
  bool any_alpha = false;
  for (int32_t y = 0; y < h; ++y) {
    // Rows are stored from the bottom up, so the top row y = 0 is read from the last one.
    const size_t row = rows + stride * (h - 1 - y);
    for (int32_t x = 0; x < w; ++x) {
      uint32_t value = 0;
      if (bits == 32) {
        value = read_le32(data, row + 4 * static_cast<size_t>(x));
        // Remembers whether any pixel has alpha at all; if none has, the mask below decides
        // instead.
        any_alpha = any_alpha || (value >> 24) != 0;
      } else if (bits == 24) {
        const size_t at = row + 3 * static_cast<size_t>(x);
        value = 0xFF000000u | read_le16(data, at) | (static_cast<uint32_t>(static_cast<uint8_t>(data[at + 2])) << 16);
      } else {
        const size_t bit = static_cast<size_t>(x) * bits;
        const auto byte = static_cast<uint8_t>(data[row + bit / 8]);
        // The leftmost pixel sits in the highest bits: at 4 bits, x = 0 shifts by 4 and x = 1 by
        // 0.
        const uint32_t index = (byte >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
        // An index past a shortened table gives opaque black, so that it does not read colour rows
        // as table entries.
        value = index < colors ? (0xFF000000u | (read_le32(data, table + 4 * index) & 0xFFFFFF)) : 0xFF000000u;
      }
      argb[static_cast<size_t>(y) * w + x] = value;
    }
  }
  // The mask makes pixels transparent where the colour rows carry no alpha.
  if (has_mask && !any_alpha)
    for (int32_t y = 0; y < h; ++y) {
      const size_t row = mask + mask_stride * (h - 1 - y);
      for (int32_t x = 0; x < w; ++x) {
        uint32_t& p = argb[static_cast<size_t>(y) * w + x];
        // The leftmost pixel is the highest bit: x = 10 is read from byte 1, shifted by 5.
        const bool transparent = (static_cast<uint8_t>(data[row + x / 8]) >> (7 - x % 8)) & 1;
        p = transparent ? 0 : (p | 0xFF000000u);
      }
    }
  width = w;
  height = h;
}

// A PNG entry: its pixels, composed over white by the image layer.
void read_icon_png(std::string_view data, int32_t& width, int32_t& height, std::vector<uint32_t>& argb) {
  std::unique_ptr<vx::image::Image> image;
  if (vx::image::read_image_bytes(data, image) != vx::image::kStatusOk) bad_icon("png entry");
  if (image->width() < 1 || image->width() > 256 || image->height() < 1 || image->height() > 256) bad_icon("size");
  std::string samples, palette;
  if (vx::image::image_samples(*image, vx::image::SampleLayout::rgb, samples, palette) != vx::image::kStatusOk)
    bad_icon("png entry");
  width = image->width();
  height = image->height();
  argb.resize(static_cast<size_t>(width) * height);
  // The samples come as R, G, B bytes; FF 00 00 becomes 0xFFFF0000. The cast to uint8_t keeps a
  // signed char from spreading its sign into the other channels.
  for (size_t i = 0; i < argb.size(); ++i)
    argb[i] = 0xFF000000u | (static_cast<uint32_t>(static_cast<uint8_t>(samples[3 * i])) << 16) |
              (static_cast<uint32_t>(static_cast<uint8_t>(samples[3 * i + 1])) << 8) |
              static_cast<uint8_t>(samples[3 * i + 2]);
}

}  // namespace

// ---- TBitmap ------------------------------------------------------------------------

void TBitmap::Assign(const TJPEGImage& Source) {
  if (Source.Empty()) throw EInvalidGraphic("empty jpeg image");
  std::vector<uint32_t> rgb;
  std::vector<uint8_t> grey;
  Source.decode(rgb, grey);
  rgb_ = std::move(rgb);
  grey_ = std::move(grey);
  // decode() fills one of the two vectors according to Grayscale, so the format must follow the
  // same flag.
  format_ = Source.Grayscale ? pf8bit : pf24bit;
  width_ = Source.Width();
  height_ = Source.Height();
}

// Appends to the stream, and only once the encoding has succeeded, so a failure leaves the stream
// untouched.
void TBitmap::SaveToStream(std::string& Stream) const {
  const bool grey = format_ == pf8bit;
  const std::string rows = grey ? std::string(grey_.begin(), grey_.end()) : rgb_rows(rgb_);
  const auto image = image_of(rows, width_, height_, grey);
  std::string bytes;
  if (vx::image::encode_image(*image, vx::image::FileKind::bmp, {}, bytes) != vx::image::kStatusOk)
    throw EInvalidGraphic("cannot write the bitmap");
  Stream += bytes;
}

void TBitmap::SaveToFile(const std::u16string& FileName) const {
  std::string bytes;
  SaveToStream(bytes);
  write_file(FileName, bytes);
}

// ---- TJPEGImage -----------------------------------------------------------------------

TJPEGImage::TJPEGImage() = default;
TJPEGImage::~TJPEGImage() = default;

bool TJPEGImage::Empty() const { return width_ == 0 || height_ == 0; }

// Only copies the pixels; the compression waits for Compress(), so Grayscale and
// CompressionQuality can still be set after this call.
void TJPEGImage::Assign(const TBitmap& Source) {
  pending_.resize(static_cast<size_t>(Source.Width()) * Source.Height());
  for (int32_t y = 0; y < Source.Height(); ++y)
    for (int32_t x = 0; x < Source.Width(); ++x)
      pending_[static_cast<size_t>(y) * Source.Width() + x] = static_cast<uint32_t>(Source.pixel(x, y));
  width_ = Source.Width();
  height_ = Source.Height();
  has_pending_ = true;
  // The old compressed bytes no longer match the picture and must not be saved in its place.
  data_.clear();
}

// Turns waiting pixels into JPEG bytes. Without any it does nothing, so a loaded image is not
// compressed again and a later change of the quality has no effect on it.
void TJPEGImage::Compress() {
  if (!has_pending_) return;
  std::string rows;
  if (Grayscale) {
    rows.reserve(pending_.size());
    for (uint32_t word : pending_) rows.push_back(static_cast<char>(luminance_of(word)));
  } else {
    rows = rgb_rows(pending_);
  }
  const auto image = image_of(rows, width_, height_, Grayscale);
  vx::image::EncodeOptions options;
  // Out of range qualities are pulled in: 0 becomes 1 and 150 becomes 100.
  options.quality = std::clamp(CompressionQuality, 1, 100);
  std::string bytes;
  if (vx::image::encode_image(*image, vx::image::FileKind::jpeg, options, bytes) != vx::image::kStatusOk)
    throw EInvalidGraphic("cannot compress the jpeg image");
  // The waiting pixels are dropped only after success, so a failed call can be repeated. From here
  // on decode() reads the compressed bytes, with their losses.
  data_ = std::move(bytes);
  has_pending_ = false;
  pending_.clear();
}

// Clears the image first, so a failed load leaves it empty. The stream is decoded once to prove it
// readable and to learn its size; the bytes themselves are kept as they came, and saving gives
// them back unchanged.
void TJPEGImage::LoadFromStream(std::string_view Stream) {
  data_.clear();
  pending_.clear();
  has_pending_ = false;
  width_ = height_ = 0;
  if (Stream.size() < 3 || Stream.substr(0, 3) != "\xFF\xD8\xFF") throw EInvalidGraphic("not a jpeg image");
  std::unique_ptr<vx::image::Image> image;
  const auto status = vx::image::read_image_bytes(Stream, image);
  if (status != vx::image::kStatusOk)
    throw EInvalidGraphic("cannot read the jpeg image (status " + std::to_string(status) + ")");
  data_.assign(Stream);
  width_ = image->width();
  height_ = image->height();
}

// A file that cannot be read leaves the present image alone, while one with unreadable contents
// empties it through LoadFromStream.
void TJPEGImage::LoadFromFile(const std::u16string& FileName) {
  std::string bytes;
  const vx::Status read = vx::read_whole_file(vx::utf16_to_utf8(FileName), bytes);
  if (!read.ok()) throw EInvalidGraphic(u"cannot open file \"" + FileName + u"\" (" + vx::utf8_to_utf16(read.ToString()) + u")");
  LoadFromStream(bytes);
}

// Not const, because waiting pixels are compressed first.
void TJPEGImage::SaveToStream(std::string& Stream) {
  Compress();
  if (data_.empty()) throw EInvalidGraphic("empty jpeg image");
  Stream += data_;
}

void TJPEGImage::SaveToFile(const std::u16string& FileName) {
  std::string bytes;
  SaveToStream(bytes);
  write_file(FileName, bytes);
}

// Gives the pixels in rgb or in grey, by Grayscale, and leaves the other vector empty. Waiting
// pixels take precedence and come out without compression losses.
void TJPEGImage::decode(std::vector<uint32_t>& rgb, std::vector<uint8_t>& grey) const {
  rgb.clear();
  grey.clear();
  if (has_pending_) {
    if (!Grayscale) {
      rgb = pending_;
      return;
    }
    for (uint32_t word : pending_) grey.push_back(luminance_of(word));
    return;
  }
  std::unique_ptr<vx::image::Image> image;
  if (vx::image::read_image_bytes(data_, image) != vx::image::kStatusOk) throw EInvalidGraphic("cannot decode the jpeg image");
  std::string samples, palette;
  const auto layout = Grayscale ? vx::image::SampleLayout::grey : vx::image::SampleLayout::rgb;
  if (vx::image::image_samples(*image, layout, samples, palette) != vx::image::kStatusOk)
    throw EInvalidGraphic("cannot decode the jpeg image");
  if (Grayscale) {
    grey.assign(samples.begin(), samples.end());
    return;
  }
  // Packs R, G, B bytes into $00BBGGRR words, the reverse of rgb_rows.
  rgb.resize(samples.size() / 3);
  for (size_t i = 0; i < rgb.size(); ++i)
    rgb[i] = static_cast<uint8_t>(samples[3 * i]) | (static_cast<uint32_t>(static_cast<uint8_t>(samples[3 * i + 1])) << 8) |
             (static_cast<uint32_t>(static_cast<uint8_t>(samples[3 * i + 2])) << 16);
}

// ---- TIcon --------------------------------------------------------------------------------

void TIcon::SetImage(int32_t Width, int32_t Height, std::vector<uint32_t> Argb) {
  if (Width < 1 || Width > 256 || Height < 1 || Height > 256 ||
      Argb.size() != static_cast<size_t>(Width) * static_cast<size_t>(Height))
    throw EInvalidGraphic("invalid icon size");
  width_ = Width;
  height_ = Height;
  argb_ = std::move(Argb);
}

// Picks one picture of the file and reads it; the others are ignored. The icon is emptied first,
// so it stays empty on failure.
void TIcon::LoadFromStream(std::string_view Stream) {
  width_ = height_ = 0;
  argb_.clear();
  if (Stream.size() < 6 || read_le16(Stream, 0) != 0 || read_le16(Stream, 2) != 1) bad_icon("no icon file");
  const uint32_t count = read_le16(Stream, 4);
  // The directory is 6 bytes and 16 more for each entry: three entries need 54 bytes.
  if (count == 0 || 6 + 16 * static_cast<size_t>(count) > Stream.size()) bad_icon("directory");
  // The entry nearest 32 x 32; of equally near ones the deepest.
  size_t best = 0;
  int64_t best_distance = -1, best_bits = -1;
  for (size_t i = 0; i < count; ++i) {
    const size_t at = 6 + 16 * i;
    // The width byte cannot hold 256, which is written as 0. Only the width is compared, not the
    // height.
    const int64_t size = static_cast<uint8_t>(Stream[at]) == 0 ? 256 : static_cast<uint8_t>(Stream[at]);
    const int64_t distance = std::llabs(size - 32), bits = read_le16(Stream, at + 6);
    // Widths 16 and 48 are both 16 away from 32, so the greater bit count wins; if that is equal
    // too, the earlier entry stays.
    if (best_distance < 0 || distance < best_distance || (distance == best_distance && bits > best_bits)) {
      best = at;
      best_distance = distance;
      best_bits = bits;
    }
  }
  const uint64_t length = read_le32(Stream, best + 8), offset = read_le32(Stream, best + 12);
  // Testing the offset first keeps the subtraction from wrapping below zero.
  if (offset > Stream.size() || length > Stream.size() - offset) bad_icon("entry outside the file");
  const std::string_view data = Stream.substr(offset, length);
  int32_t w = 0, h = 0;
  std::vector<uint32_t> argb;
  if (data.substr(0, 8) == "\x89PNG\r\n\x1A\n")
    read_icon_png(data, w, h, argb);
  else
    read_icon_bitmap(data, w, h, argb);
  // The size comes from the picture itself, not from the directory entry.
  SetImage(w, h, std::move(argb));
}

// Writes a file with a single 32-bit entry: directory, header, colour rows, then mask rows. It is
// built in a local string and appended at the end.
void TIcon::SaveToStream(std::string& Stream) const {
  if (Empty()) throw EInvalidGraphic("empty icon");
  const size_t mask_stride = (static_cast<size_t>(width_) + 31) / 32 * 4;
  const size_t colour_bytes = static_cast<size_t>(width_) * height_ * 4, mask_bytes = mask_stride * height_;
  std::string b;
  put_u16(b, 0);
  put_u16(b, 1);
  put_u16(b, 1);
  b.push_back(static_cast<char>(width_ & 0xFF));  // 256 is written as 0
  b.push_back(static_cast<char>(height_ & 0xFF));
  b.push_back(0);  // no colour table
  b.push_back(0);
  put_u16(b, 1);   // planes
  put_u16(b, 32);  // bits
  // For 32 x 32 this is 40 + 4096 + 128 = 4264 bytes.
  put_u32(b, static_cast<uint32_t>(40 + colour_bytes + mask_bytes));
  // The picture starts right after the 6 byte head and the one 16 byte entry.
  put_u32(b, 22);
  put_u32(b, 40);
  put_u32(b, static_cast<uint32_t>(width_));
  // Doubled to count the mask rows, as read_icon_bitmap expects.
  put_u32(b, static_cast<uint32_t>(height_) * 2);
  put_u16(b, 1);
  put_u16(b, 32);
  put_u32(b, 0);
  put_u32(b, static_cast<uint32_t>(colour_bytes + mask_bytes));
  for (int i = 0; i < 4; ++i) put_u32(b, 0);
  for (int32_t y = height_ - 1; y >= 0; --y)
    for (int32_t x = 0; x < width_; ++x) put_u32(b, argb(x, y));
  for (int32_t y = height_ - 1; y >= 0; --y) {
    std::string row(mask_stride, '\0');
    // Only fully transparent pixels get a mask bit; x = 10 sets 0x20 in byte 1. With these bits an
    // icon that is transparent throughout also reads back as such, though none of its pixels has
    // alpha.
    for (int32_t x = 0; x < width_; ++x)
      if ((argb(x, y) >> 24) == 0) row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
    b += row;
  }
  Stream += b;
}
