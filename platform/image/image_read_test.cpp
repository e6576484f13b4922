/*
 * Tests how image bytes become an Image or a status, with files built by hand or encoded on the
 * spot instead of loaded from disk. Small byte builders write TGA, TIFF, PNG, JPEG, BMP and GIF
 * headers field by field; read_image_bytes takes the result, and rgb_at lets a test compare single
 * pixels. Later tests encode a synthetic pattern with encode_image, then cut or damage the bytes
 * and read them back. Tests that change the process-wide limits or the message hook declare a
 * ProcessSettingsSaver before the first change.
 */
#include <gtest/gtest.h>

#include <leptonica/allheaders.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/image/image_io.h"
#include "platform/image/image_limits.h"
#include "platform/image/image_test_util.h"
#include "platform/image/library_messages.h"
#include "testing/process_settings_test_util.h"

namespace {

using namespace vx::image;

// ---- helpers ------------------------------------------------------------------

uint32_t rgb_at(const Image& image, int32_t x, int32_t y) {
  // The 32-bit copy brings grey and mapped images to one layout with red in the top byte, so a red
  // word 0xFF000000 shifts down to 0xFF0000. The copy is owned here and must be destroyed. For a
  // JPEG with a deferred decode, pix() is the use that triggers it.
  PIX* words = pixConvertTo32(image.pix());
  l_uint32 value = 0;
  pixGetPixel(words, x, y, &value);
  pixDestroy(&words);
  return value >> 8;  // 0xRRGGBB
}

// Low byte first, as TGA stores its fields: 0x7C00 is appended as 00 7C.
void put16(std::string& s, uint16_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>(v >> 8);
}

// A TGA of 4 x 2 pixels, rows (top first) R R G G and B B W W.
std::string tga(uint8_t type, uint8_t bits, uint8_t descriptor) {
  const uint32_t top[4] = {0xFF0000, 0xFF0000, 0x00FF00, 0x00FF00};
  const uint32_t bottom[4] = {0x0000FF, 0x0000FF, 0xFFFFFF, 0xFFFFFF};
  // The low three bits of the type give the kind and bit 3 adds run-length coding: type 10 is 8 +
  // 2, true colour with runs, and type 9 is 8 + 1, mapped with runs.
  const bool mapped = (type & 7) == 1, grey = (type & 7) == 3, rle = type & 8;
  std::string out(3, '\0');
  out[1] = mapped ? 1 : 0;
  out[2] = static_cast<char>(type);
  // The fields must follow in header order and add up to 18 bytes: the 3 above, 5 for the colour
  // map, 8 for origin and size, and one each for depth and descriptor.
  put16(out, 0);
  put16(out, mapped ? 4 : 0);
  out += static_cast<char>(mapped ? 24 : 0);
  put16(out, 0);
  put16(out, 0);
  put16(out, 4);
  put16(out, 2);
  out += static_cast<char>(bits);
  out += static_cast<char>(descriptor);
  const uint32_t palette[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
  if (mapped)
    for (uint32_t c : palette) out += std::string{char(c & 0xFF), char((c >> 8) & 0xFF), char(c >> 16)};
  // Encodes one colour in the file's own pixel form. A mapped pixel is the colour's position in
  // the palette, so blue becomes index 2; the palette holds all four colours of the pattern, so
  // the search cannot run off its end.
  const auto pixel = [&](uint32_t c) {
    std::string p;
    if (mapped) return std::string(1, static_cast<char>(std::find(palette, palette + 4, c) - palette));
    if (grey) return std::string(1, static_cast<char>(c & 0xFF));
    if (bits == 16 || bits == 15) {
      // Keeps the top five bits of each channel: red gives 31 << 10 = 0x7C00, green 31 << 5 =
      // 0x03E0. The pattern's channels are 0 or 0xFF, so the dropped bits lose nothing that the
      // tests compare.
      const uint16_t v = static_cast<uint16_t>(((c >> 19) << 10) | (((c >> 11) & 31) << 5) | ((c >> 3) & 31));
      put16(p, v);
      return p;
    }
    p = {char(c & 0xFF), char((c >> 8) & 0xFF), char(c >> 16)};
    if (bits == 32) p += '\xFF';
    return p;
  };
  const bool top_down = descriptor & 0x20, right_to_left = descriptor & 0x10;
  for (int row = 0; row < 2; ++row) {
    // Without bit 0x20 the first stored row is the bottom of the picture: for row 0, true == false
    // picks the bottom colours. Storing rows and columns in the order the descriptor announces
    // makes each variant decode to the same picture.
    const uint32_t* colours = (row == 0) == top_down ? top : bottom;
    uint32_t line[4];
    for (int x = 0; x < 4; ++x) line[x] = colours[right_to_left ? 3 - x : x];
    if (!rle) {
      for (uint32_t c : line) out += pixel(c);
    } else if (row == 0) {  // two runs of two
      // 0x81 is a run (high bit) of 1 + 1 pixels, and 0x03 below is a raw packet of 3 + 1. Each
      // half of a row has one colour, mirrored or not, so two runs cover the row.
      out += '\x81' + pixel(line[0]);
      out += '\x81' + pixel(line[2]);
    } else {  // one raw packet of four
      out += '\x03';
      for (uint32_t c : line) out += pixel(c);
    }
  }
  return out;
}

// Gives the status as decimal text, so success compares equal to "0".
std::string read_status(const std::string& bytes, std::unique_ptr<Image>& image) {
  return std::to_string(read_image_bytes(bytes, image));
}

// ---- TGA ---------------------------------------------------------------------

TEST(ImageRead, TgaTypesDepthsAndOrigins) {
  struct Case {
    uint8_t type, bits, descriptor;
    PixelFormat format;
  };
  // The low four bits of the descriptor count the alpha bits: 32-bit pixels with 0x28 announce 8
  // of them and must give ARGB, while 0x20 announces none and must give plain RGB.
  const Case cases[] = {
      {2, 24, 0x00, kFormat24bppRgb},     {2, 24, 0x20, kFormat24bppRgb},   {2, 24, 0x10, kFormat24bppRgb},
      {2, 32, 0x28, kFormat32bppArgb},    {2, 32, 0x20, kFormat32bppRgb},   {2, 16, 0x00, kFormat16bppRgb555},
      {2, 15, 0x20, kFormat16bppRgb555},  {1, 8, 0x00, kFormat8bppIndexed}, {10, 24, 0x20, kFormat24bppRgb},
      {10, 16, 0x00, kFormat16bppRgb555}, {9, 8, 0x20, kFormat8bppIndexed}, {10, 32, 0x08, kFormat32bppArgb},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.type) + " bits " + std::to_string(c.bits) + " descriptor " +
                 std::to_string(c.descriptor));
    std::unique_ptr<Image> image;
    ASSERT_EQ(read_status(tga(c.type, c.bits, c.descriptor), image), "0");
    EXPECT_EQ(image->pixel_format(), c.format);
    EXPECT_EQ(image->width(), 4);
    EXPECT_EQ(image->xres(), 96);
    // One expected picture serves all cases, because tga() has already arranged its rows and
    // columns to suit the descriptor.
    const uint32_t expected[8] = {0xFF0000, 0xFF0000, 0x00FF00, 0x00FF00, 0x0000FF, 0x0000FF, 0xFFFFFF, 0xFFFFFF};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(rgb_at(*image, i % 4, i / 4), expected[i]) << "pixel " << i;
  }
  // Grey (types 3 and 11): the blue channel of the pattern as grey values.
  for (uint8_t type : {3, 11}) {
    std::unique_ptr<Image> image;
    ASSERT_EQ(read_status(tga(type, 8, 0x20), image), "0");
    // The lower left pixel is blue, so its blue channel 0xFF comes back as white; the red pixel
    // above it has blue 0 and comes back as black.
    EXPECT_EQ(rgb_at(*image, 0, 1), 0xFFFFFFu) << int(type);
    EXPECT_EQ(rgb_at(*image, 0, 0), 0u) << int(type);
  }
}

TEST(ImageRead, DamagedAndUnknownContent) {
  std::unique_ptr<Image> image;
  const std::string whole = tga(10, 24, 0x20);
  struct Case {
    const char* what;
    std::string bytes;
    GdPictureStatus status;
  };
  // Cutting 3 bytes removes the last 24-bit pixel of the raw packet that ends the file. The JBIG2
  // header needs its explicit length of 13, since its zero bytes would otherwise end the string
  // early.
  const Case cases[] = {
      {"TGA cut in its data", whole.substr(0, whole.size() - 3), kStatusGenericError},
      {"TGA with a 16-bit colour map index", tga(1, 16, 0), kStatusUnsupportedImageFormat},
      {"a PDF", "%PDF-1.7\n1 0 obj\n", kStatusUnknownImageFormat},
      {"a JBIG2 header without segments", std::string("\x97JB2\r\n\x1A\n\x01\x00\x00\x00\x01", 13),
       kStatusGenericError},
      {"nothing", "", kStatusUnknownImageFormat},
      {"text", "hello world, this is no image at all", kStatusUnknownImageFormat},
  };
  for (const Case& c : cases) {
    image.reset();
    EXPECT_EQ(read_image_bytes(c.bytes, image), c.status) << c.what;
    EXPECT_EQ(image, nullptr) << c.what;
  }
}

// ---- caps --------------------------------------------------------------------------

uint32_t crc32_of(const std::string& bytes) {
  uint32_t crc = 0xFFFFFFFF;
  for (unsigned char b : bytes) {
    crc ^= b;
    // 0 - (crc & 1) is all ones when the low bit is set and 0 otherwise, so the polynomial is
    // applied without a branch. Bits leave at the low end, hence the reflected form of the
    // polynomial that PNG checksums use.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

std::string big32(uint32_t v) { return {char(v >> 24), char((v >> 16) & 0xFF), char((v >> 8) & 0xFF), char(v & 0xFF)}; }
std::string big16(uint16_t v) { return {char(v >> 8), char(v & 0xFF)}; }

std::string le32(uint32_t v) { return {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)}; }
std::string le16(uint16_t v) { return {char(v & 0xFF), char(v >> 8)}; }

// A little-endian TIFF whose one directory claims width x height 8-bit grey
// pixels in one uncompressed strip.
std::string tiff_claiming(uint32_t width, uint32_t height) {
  struct Entry {
    uint16_t tag, type;
    uint32_t value;
  };
  // Tags must ascend, as TIFF requires. Rows per strip (278) equals the height, so there is one
  // strip; its offset of 8 and length of 64 stay the same whatever size is claimed.
  const Entry entries[] = {{256, 4, width}, {257, 4, height}, {258, 3, 8},      {259, 3, 1},
                           {262, 3, 1},     {273, 4, 8},      {278, 4, height}, {279, 4, 64}};
  // The directory starts at 72, right after the 8 header bytes and the 64 strip bytes. A different
  // strip length would have to change here, in the fill below and in tag 279 together.
  std::string out = "II*" + std::string(1, '\0') + le32(8 + 64);
  out += std::string(64, '\x7F');
  out += le16(sizeof entries / sizeof entries[0]);
  for (const Entry& e : entries)
    out += le16(e.tag) + le16(e.type) + le32(1) + (e.type == 3 ? le16(e.value) + le16(0) : le32(e.value));
  return out + le32(0);
}

TEST(ImageRead, HeadersAboveTheCapsAllocateNothing) {
  // The chunk length 13 counts only the data (4 + 4 + 5), but the checksum covers the chunk name
  // too, so the name is part of this string.
  const std::string ihdr = "IHDR" + big32(100000) + big32(100000) + std::string("\x08\x02\x00\x00\x00", 5);
  const std::string png =
      "\x89PNG\r\n\x1A\n" + big32(13) + ihdr + big32(crc32_of(ihdr)) + big32(0) + "IDAT" + big32(crc32_of("IDAT"));
  // A JPEG segment length includes its own two bytes: 17 is 2 + 1 + 2 + 2 + 10 for the frame
  // header and 12 is 2 + 10 for the scan header.
  const std::string jpeg = std::string("\xFF\xD8", 2) + "\xFF\xC0" + big16(17) + "\x08" + big16(60000) + big16(60000) +
                           std::string("\x03\x01\x11\x00\x02\x11\x00\x03\x11\x00", 10) + "\xFF\xDA" + big16(12) +
                           std::string("\x03\x01\x00\x02\x11\x03\x11\x00\x3F\x00", 10);
  std::string bmp = "BM" + le32(0) + le32(0) + le32(54) + le32(40) + le32(100000) + le32(100000) + le16(1) + le16(24) +
                    le32(0) + le32(0) + le32(0) + le32(0) + le32(0) + le32(0);
  const std::string gif = "GIF89a" + le16(65535) + le16(65535) + std::string("\x00\x00\x00", 3) + ";";
  std::string tga_header(18, '\0');
  tga_header[2] = 2;
  // Bytes 12 to 15 are the width and height, so each becomes 0xFFFF = 65,535.
  tga_header[12] = tga_header[13] = tga_header[14] = tga_header[15] = '\xFF';
  tga_header[16] = 32;
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {{"TIFF 100,000 x 100,000", tiff_claiming(100000, 100000)},
                        {"PNG 100,000 x 100,000", png},
                        {"JPEG 60,000 x 60,000", jpeg},
                        {"BMP 100,000 x 100,000", bmp},
                        {"GIF 65,535 x 65,535", gif},
                        {"TGA 65,535 x 65,535", tga_header + std::string(64, '\0')}};
  for (const Case& c : cases) {
    std::unique_ptr<Image> image;
    EXPECT_EQ(read_image_bytes(c.bytes, image), kStatusMaxDocumentSizeReached) << c.what;
    EXPECT_EQ(image, nullptr) << c.what;
  }
  // Within the caps the same TIFF is read (its one strip of 64 bytes).
  std::unique_ptr<Image> image;
  EXPECT_EQ(read_image_bytes(tiff_claiming(8, 8), image), kStatusOk);
}

TEST(ImageRead, SettingsLowerTheCaps) {
  vx::test::ProcessSettingsSaver saver;
  ImageLimits limits;
  // 8 x 8 is 64 pixels, just above this cap.
  limits.max_pixels = 60;
  image_limits_setting().set(limits);
  std::unique_ptr<Image> image;
  EXPECT_EQ(read_image_bytes(tiff_claiming(8, 8), image), kStatusMaxDocumentSizeReached);
  // Starting again from the defaults lifts the pixel cap of 60, so the second refusal comes from
  // the byte cap: 64 bytes against 40.
  limits = ImageLimits();
  limits.max_image_bytes = 40;
  image_limits_setting().set(limits);
  EXPECT_EQ(read_image_bytes(tiff_claiming(8, 8), image), kStatusMaxDocumentSizeReached);
}

// ---- truncated files and library messages -------------------------------------------------

std::unique_ptr<Image> patterned(int32_t bit_depth) {
  std::unique_ptr<Image> image;
  EXPECT_EQ(new_image(64, 48, bit_depth, 0xFFFFFFFF, image), kStatusOk);
  PIX* pix = image->pix_for_change();
  // Values vary along both axes. Grey at (10, 5) is 70 + 65 = 135; colour at (1, 0) is the word
  // 0x01030500, which rgb_at gives as 0x010305. The colour products are unsigned and may wrap, and
  // their low byte stays 0.
  for (int32_t y = 0; y < 48; ++y)
    for (int32_t x = 0; x < 64; ++x)
      pixSetPixel(pix, x, y, bit_depth == 8 ? (x * 7 + y * 13) & 0xFF : (x * 0x01030500u) ^ (y * 0x0B070300u));
  return image;
}

TEST(ImageRead, TruncatedFilesGiveAStatusAndNoImageWithCappedMessages) {
  vx::test::ProcessSettingsSaver saver;
  ImageLimits limits;
  limits.max_messages_per_call = 3;
  image_limits_setting().set(limits);
  int messages = 0;
  // The hook refers to the local counter, so it must not be called after the test has returned.
  library_message_hook_setting().set([&](const std::string&, const std::string&) { ++messages; });
  struct Case {
    const char* what;
    FileKind kind;
    EncodeOptions options;
  };
  EncodeOptions lzw;
  lzw.tiff_compression = 5;
  EncodeOptions lossy_jp2;
  lossy_jp2.jp2_rate = 10;
  EncodeOptions progressive;
  progressive.progressive = true;
  const Case cases[] = {{"TIFF", FileKind::tiff, lzw}, {"JPEG", FileKind::jpeg, {}},
                        {"progressive JPEG", FileKind::jpeg, progressive},
                        {"PNG", FileKind::png, {}},    {"GIF", FileKind::gif, {}},
                        {"WebP", FileKind::webp, {}},  {"JPEG 2000", FileKind::jpeg2000, lossy_jp2},
                        {"TGA", FileKind::tga, {}}};
  const auto image = patterned(24);
  for (const Case& c : cases) {
    std::string bytes;
    ASSERT_EQ(encode_image(*image, c.kind, c.options, bytes), kStatusOk) << c.what;
    std::unique_ptr<Image> whole;
    // The uncut file has to read first; otherwise a failure below could come from the encoder and
    // not from the cut.
    ASSERT_EQ(read_image_bytes(bytes, whole), kStatusOk) << c.what;
    // Taking 8 bytes off the end tests the tail alone: a JPEG loses its end-of-image marker, and a
    // PNG keeps just the length field of its closing IEND chunk.
    for (size_t keep : {bytes.size() / 2, bytes.size() - 8}) {
      messages = 0;
      std::unique_ptr<Image> cut;
      const GdPictureStatus status = read_image_bytes(bytes.substr(0, keep), cut);
      EXPECT_NE(status, kStatusOk) << c.what << " cut at " << keep;
      EXPECT_EQ(cut, nullptr) << c.what;
      EXPECT_LE(messages, 3) << c.what;
    }
  }
}

TEST(ImageRead, JpegPixelsComeAtTheirFirstUse) {
  const auto source = patterned(24);
  std::string bytes;
  ASSERT_EQ(encode_image(*source, FileKind::jpeg, {}, bytes), kStatusOk);
  // Bytes after the end-of-image marker do not matter.
  for (const std::string& file : {bytes, bytes + std::string(100, '\x55')}) {
    std::unique_ptr<Image> image;
    ASSERT_EQ(read_image_bytes(file, image), kStatusOk);
    // What the header gives is there before the pixels.
    EXPECT_EQ(image->width(), 64);
    EXPECT_EQ(image->height(), 48);
    EXPECT_EQ(image->pixel_format(), kFormat24bppRgb);
    ASSERT_NE(image->encoded_origin(), nullptr);
    EXPECT_EQ(image->encoded_origin()->bytes, file);
    // This count is taken before the decode and must still hold after it: ImageRegistry::add
    // stores pixel_bytes() once and does not notice a later decode.
    const uint64_t counted = image->pixel_bytes();
    // The pixels decode on their first use and count what was counted.
    uint64_t difference = 0;
    for (int32_t y = 0; y < 48; y += 5)
      for (int32_t x = 0; x < 64; x += 5) {
        const uint32_t a = rgb_at(*image, x, y), b = rgb_at(*source, x, y);
        for (int shift : {0, 8, 16})
          difference += static_cast<uint64_t>(std::abs(static_cast<int>((a >> shift) & 0xFF) -
                                                       static_cast<int>((b >> shift) & 0xFF)));
      }
    // The samples are 10 rows x 13 columns x 3 channels = 390 values, so the summed difference
    // must stay below 11,700.
    EXPECT_LT(difference / (10 * 13 * 3), 30u);  // JPEG at quality 75 of a busy pattern
    EXPECT_EQ(image->pixel_bytes(), counted);
    EXPECT_NE(image->encoded_origin(), nullptr);
  }
  // The coded data must reach the end-of-image marker.
  std::string no_end = bytes.substr(0, bytes.size() - 2);
  std::unique_ptr<Image> image;
  // The two bytes removed are the marker itself. The load must refuse this file at once, although
  // the pixels would be decoded later.
  EXPECT_EQ(read_image_bytes(no_end, image), kStatusGenericError);
  EXPECT_EQ(image, nullptr);
}

TEST(ImageRead, AJpegThatFailsToDecodeGivesItsStatusAtTheFirstPixelUse) {
  std::string bytes;
  // The temporary image lives until the end of the full expression, long enough for the encoder to
  // read it.
  ASSERT_EQ(encode_image(*patterned(24), FileKind::jpeg, {}, bytes), kStatusOk);
  const std::string damaged = vx::image::test::jpeg_with_second_soi(bytes);
  ASSERT_FALSE(damaged.empty());
  // The load stays deferred and succeeds.
  std::unique_ptr<Image> image;
  ASSERT_EQ(read_image_bytes(damaged, image), kStatusOk);
  EXPECT_EQ(image->width(), 64);
  // The first use of the pixels fails, and so does every later one.
  for (const FileKind kind : {FileKind::png, FileKind::tiff, FileKind::jpeg}) {
    std::string out;
    // Default options encode from the pixels even when the target is JPEG, so each of the three
    // kinds needs the decode and meets its failure.
    EXPECT_EQ(encode_image(*image, kind, {}, out), kStatusGenericError) << static_cast<int>(kind);
    EXPECT_TRUE(out.empty());
  }
  EXPECT_EQ(image->decode_pixels(), kStatusGenericError);
  // Bytes passed on unchanged need no decode.
  EncodeOptions kept;
  // With this option the stored file bytes are handed back, so the call succeeds on an image whose
  // pixels cannot be decoded.
  kept.keep_original_jpeg = true;
  std::string out;
  EXPECT_EQ(encode_image(*image, FileKind::jpeg, kept, out), kStatusOk);
  EXPECT_EQ(out, damaged);
  // An undamaged JPEG decodes.
  ASSERT_EQ(read_image_bytes(bytes, image), kStatusOk);
  EXPECT_EQ(image->decode_pixels(), kStatusOk);
}

TEST(ImageRead, MessagesBeyondTheProcessCapAreDropped) {
  vx::test::ProcessSettingsSaver saver;
  ImageLimits limits;
  // The count covers the whole process, so messages from earlier tests are included; adding 1
  // leaves room for exactly one more.
  limits.max_messages_per_process = library_messages_passed() + 1;
  image_limits_setting().set(limits);
  std::vector<std::string> seen;
  library_message_hook_setting().set(
      [&](const std::string& library, const std::string& text) { seen.push_back(library + ": " + text); });
  const uint64_t dropped = library_messages_dropped();
  std::string bytes;
  ASSERT_EQ(encode_image(*patterned(8), FileKind::png, {}, bytes), kStatusOk);
  std::unique_ptr<Image> cut;
  // The two cut files together must raise more than one message: the first reaches the hook and
  // the rest count as dropped. Their statuses are not the subject here.
  read_image_bytes(bytes.substr(0, bytes.size() / 2), cut);
  read_image_bytes(bytes.substr(0, bytes.size() / 3), cut);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].rfind("libpng: ", 0), 0u) << seen[0];
  EXPECT_GT(library_messages_dropped(), dropped);
}

}  // namespace
