// The JBIG2 codec: our files decode with our decoder and with the jbig2dec
// program (the oracle, run as a child) to their source pixels, for every
// coding the encoder offers; files built here segment by segment (both
// organisations, stripes, segments of unknown length, combinations) decode
// as jbig2dec decodes them; what we do not decode gives 22; damaged and
// hostile files give a status before anything large is allocated.
#include <gtest/gtest.h>

#include <leptonica/allheaders.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/image/image_build.h"
#include "platform/image/image_io.h"
#include "platform/image/image_limits.h"
#include "platform/image/jbig2.h"
#include "platform/image/jbig2_internal.h"
#include "testing/basic_test_util.h"
#include "testing/process_settings_test_util.h"

namespace {

using namespace vx::image;

// ---- bitmaps ---------------------------------------------------------------------

// A bilevel page: rows of bytes, most significant bit first, 1 = black.
struct Jbig2Bits {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> bytes;
  size_t stride() const { return (static_cast<size_t>(width) + 7) / 8; }
  bool at(int32_t x, int32_t y) const { return (bytes[y * stride() + x / 8] >> (7 - x % 8)) & 1; }
  void set(int32_t x, int32_t y, bool black) {
    uint8_t& b = bytes[y * stride() + x / 8];
    const uint8_t bit = static_cast<uint8_t>(0x80 >> (x % 8));
    b = black ? (b | bit) : (b & ~bit);
  }
};

Jbig2Bits jbig2_bits(int32_t width, int32_t height, const std::function<bool(int32_t, int32_t)>& black) {
  Jbig2Bits bits{width, height, {}};
  bits.bytes.assign(bits.stride() * height, 0);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) bits.set(x, y, black(x, y));
  return bits;
}

std::unique_ptr<Image> jbig2_image(const Jbig2Bits& bits, double dpi = 300) {
  std::unique_ptr<Image> image;
  EXPECT_EQ(image_from_buffer(bits.bytes.data(), bits.stride(), bits.width, bits.height, BufferLayout::bilevel,
                              kFormat1bppIndexed, dpi, dpi, image),
            kStatusOk);
  return image;
}

Jbig2Bits jbig2_bits_of(const Image& image) {
  return jbig2_bits(image.width(), image.height(), [&](int32_t x, int32_t y) {
    l_uint32 value = 0;
    pixGetPixel(image.pix(), x, y, &value);
    return value != 0;
  });
}

// "" when equal, else where they first differ.
std::string jbig2_difference(const Jbig2Bits& want, const Jbig2Bits& got) {
  if (want.width != got.width || want.height != got.height)
    return "size " + std::to_string(got.width) + "x" + std::to_string(got.height) + ", want " +
           std::to_string(want.width) + "x" + std::to_string(want.height);
  for (int32_t y = 0; y < want.height; ++y)
    for (int32_t x = 0; x < want.width; ++x)
      if (want.at(x, y) != got.at(x, y))
        return "first difference at (" + std::to_string(x) + ", " + std::to_string(y) + ")";
  return "";
}

uint32_t jbig2_random(uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}

// Patterns that reach every part of the coders: noise of one pixel in two
// (every context of every template), sparse noise (long runs), text lines
// of glyph blocks with white rows between (typical rows), and runs longer
// than the longest run code across a wide page.
enum class Jbig2Pattern { noise, sparse, text, long_runs };

Jbig2Bits jbig2_pattern(Jbig2Pattern kind, int32_t width, int32_t height, uint32_t seed) {
  uint32_t state = seed;
  switch (kind) {
    case Jbig2Pattern::noise:
      return jbig2_bits(width, height, [&](int32_t, int32_t) { return (jbig2_random(state) & 1) != 0; });
    case Jbig2Pattern::sparse:
      return jbig2_bits(width, height, [&](int32_t, int32_t) { return jbig2_random(state) % 31 == 0; });
    case Jbig2Pattern::text:
      return jbig2_bits(width, height, [&](int32_t x, int32_t y) {
        const bool in_line = (y / 16) % 2 == 1 && y % 16 > 2;
        return in_line && ((x / 9) * 5 + y / 16) % 7 != 0 && (x % 9 < 6) && ((x * 3 + y * 7) % 5 != 0);
      });
    case Jbig2Pattern::long_runs:
      return jbig2_bits(width, height, [&](int32_t x, int32_t y) { return (x + 97 * y) % 2900 > 2700 || x == y; });
  }
  return {};
}

// ---- jbig2dec ----------------------------------------------------------------------

bool jbig2_have_oracle() { return std::system("command -v jbig2dec >/dev/null 2>&1") == 0; }

// The pages jbig2dec decodes from the file, in order; empty when it fails.
std::vector<Jbig2Bits> jbig2dec_pages(const std::string& path) {
  const std::string out = path + ".pbm";
  const std::string command = "jbig2dec -q -t pbm -o '" + out + "' '" + path + "' >/dev/null 2>&1";
  std::vector<Jbig2Bits> pages;
  if (std::system(command.c_str()) != 0) return pages;
  const std::string pbm = vx::test::read_file(out);
  size_t at = 0;
  while (at + 2 < pbm.size() && pbm.compare(at, 2, "P4") == 0) {
    int width = 0, height = 0, used = 0;
    if (std::sscanf(pbm.c_str() + at + 2, " %d %d%n", &width, &height, &used) != 2) break;
    at += 2 + static_cast<size_t>(used) + 1;  // one white-space byte before the rows
    Jbig2Bits page{width, height, {}};
    const size_t size = page.stride() * height;
    if (at + size > pbm.size()) break;
    page.bytes.assign(pbm.begin() + static_cast<std::ptrdiff_t>(at),
                      pbm.begin() + static_cast<std::ptrdiff_t>(at + size));
    at += size;
    pages.push_back(std::move(page));
  }
  return pages;
}

// Every page of the file with our decoder.
std::vector<Jbig2Bits> jbig2_our_pages(const std::string& file, std::vector<double>* resolutions = nullptr) {
  int32_t count = 0;
  EXPECT_EQ(jbig2_page_count(file, count), kStatusOk);
  std::vector<Jbig2Bits> pages;
  for (int32_t i = 0; i < count; ++i) {
    PageState page;
    const GdPictureStatus status = decode_jbig2(file, i, page);
    EXPECT_EQ(status, kStatusOk) << "page " << i;
    if (status != kStatusOk) return pages;
    EXPECT_EQ(page.format, kFormat1bppIndexed);
    if (resolutions) resolutions->push_back(page.xres);
    pages.push_back(jbig2_bits_of(Image(std::move(page))));
  }
  return pages;
}

// Both decoders give the pages.
void jbig2_expect_decodes_to(const std::string& file, const std::vector<Jbig2Bits>& want, const std::string& what) {
  const std::vector<Jbig2Bits> ours = jbig2_our_pages(file);
  ASSERT_EQ(ours.size(), want.size()) << what;
  for (size_t i = 0; i < want.size(); ++i)
    EXPECT_EQ(jbig2_difference(want[i], ours[i]), "") << what << ", our page " << i;
  if (!jbig2_have_oracle()) return;
  vx::test::TempDir dir;
  vx::test::write_file(dir / "file.jb2", file);
  const std::vector<Jbig2Bits> theirs = jbig2dec_pages(dir / "file.jb2");
  ASSERT_EQ(theirs.size(), want.size()) << what << ": jbig2dec";
  for (size_t i = 0; i < want.size(); ++i)
    EXPECT_EQ(jbig2_difference(want[i], theirs[i]), "") << what << ", jbig2dec's page " << i;
}

// ---- files built segment by segment ----------------------------------------------------

struct Jbig2Piece {
  uint8_t type;
  uint32_t page;
  std::string data;
  bool unknown_length = false;
};

// A file of the pieces numbered from 0 in order, sequential or random access.
std::string jbig2_file_of(const std::vector<Jbig2Piece>& pieces, bool sequential = true) {
  std::string file(jbig2::kFileId);
  file += sequential ? '\x03' : '\x02';  // page count unknown
  std::string data;
  for (size_t i = 0; i < pieces.size(); ++i) {
    const Jbig2Piece& piece = pieces[i];
    const std::string header =
        jbig2::segment_header(static_cast<uint32_t>(i), piece.type, piece.page,
                              piece.unknown_length ? jbig2::kUnknownLength : static_cast<uint32_t>(piece.data.size()));
    file += header;
    if (sequential)
      file += piece.data;
    else
      data += piece.data;
  }
  return file + data;
}

std::string jbig2_region(const Jbig2Bits& bits, const Jbig2Coding& coding = {}, uint32_t x = 0, uint32_t y = 0,
                         uint8_t op = jbig2::kOr) {
  std::string data;
  EXPECT_EQ(jbig2::generic_region(*jbig2_image(bits), coding, x, y, op, data), kStatusOk);
  return data;
}

std::string jbig2_end_of_stripe(uint32_t last_row) {
  std::string data;
  jbig2::put32(data, last_row);
  return data;
}

// ---- encoder and decoder on every coding ---------------------------------------------

TEST(Jbig2Codec, EveryCodingDecodesToItsSourceWithBothDecoders) {
  struct Case {
    const char* name;
    Jbig2Coding coding;
  };
  auto coding = [](int32_t gb_template, bool typical) {
    Jbig2Coding c;
    c.generic_template = gb_template;
    c.typical_prediction = typical;
    return c;
  };
  Jbig2Coding mmr;
  mmr.mmr = true;
  // Adaptive pixels away from their places: two rows up and far left, in
  // the row itself, and the farthest reach the format allows.
  Jbig2Coding moved0 = coding(0, true);
  moved0.own_adaptive_pixels = true;
  const int8_t moved_x[4] = {-128, -1, 5, 127}, moved_y[4] = {-3, 0, -1, -128};
  for (int i = 0; i < 4; ++i) {
    moved0.adaptive_x[i] = moved_x[i];
    moved0.adaptive_y[i] = moved_y[i];
  }
  Jbig2Coding moved2 = coding(2, false);
  moved2.own_adaptive_pixels = true;
  moved2.adaptive_x[0] = -7;
  moved2.adaptive_y[0] = 0;
  const Case cases[] = {
      {"template 0", coding(0, false)},
      {"template 0 typical", coding(0, true)},
      {"template 1", coding(1, false)},
      {"template 1 typical", coding(1, true)},
      {"template 2", coding(2, false)},
      {"template 2 typical", coding(2, true)},
      {"template 3", coding(3, false)},
      {"template 3 typical", coding(3, true)},
      {"MMR", mmr},
      {"template 0 moved", moved0},
      {"template 2 moved", moved2},
  };
  struct Page {
    Jbig2Pattern pattern;
    int32_t width, height;
  };
  const Page pages[] = {{Jbig2Pattern::noise, 333, 67},
                        {Jbig2Pattern::sparse, 1001, 40},
                        {Jbig2Pattern::text, 517, 96},
                        {Jbig2Pattern::long_runs, 5900, 12},
                        {Jbig2Pattern::noise, 1, 9}};
  for (const Case& c : cases) {
    Jbig2Writer writer;
    std::vector<Jbig2Bits> sources;
    uint32_t seed = 7;
    for (const Page& page : pages) {
      sources.push_back(jbig2_pattern(page.pattern, page.width, page.height, seed++));
      ASSERT_EQ(writer.add_page(*jbig2_image(sources.back()), c.coding), kStatusOk) << c.name;
    }
    jbig2_expect_decodes_to(writer.finish(), sources, c.name);
  }
}

TEST(Jbig2Codec, FilesCarryTheirPageCountAndResolutions) {
  Jbig2Writer writer;
  const double dpis[] = {300, 72, 203.5};
  for (double dpi : dpis)
    ASSERT_EQ(writer.add_page(*jbig2_image(jbig2_pattern(Jbig2Pattern::text, 64, 40, 1), dpi)), kStatusOk);
  const std::string file = writer.finish();
  // The header: the identification, sequential with a known page count, 3.
  EXPECT_EQ(file.substr(0, 13), std::string(jbig2::kFileId) + std::string("\x01\0\0\0\x03", 5));
  std::vector<double> resolutions;
  jbig2_our_pages(file, &resolutions);
  ASSERT_EQ(resolutions.size(), 3u);
  EXPECT_EQ(resolutions[0], 300);
  EXPECT_EQ(resolutions[1], 72);
  EXPECT_NEAR(resolutions[2], 203.5, 0.01);

  // Only 1-bit pages, and codings the format has.
  std::unique_ptr<Image> grey;
  ASSERT_EQ(new_image(8, 8, 8, 0xFFFFFFFF, grey), kStatusOk);
  EXPECT_EQ(writer.add_page(*grey), kStatusUnsupportedPixelFormat);
  Jbig2Coding bad;
  bad.generic_template = 4;
  EXPECT_EQ(writer.add_page(*jbig2_image(jbig2_pattern(Jbig2Pattern::text, 8, 8, 1)), bad), kStatusInvalidParameter);
  bad.generic_template = 1;
  bad.own_adaptive_pixels = true;
  bad.adaptive_x[0] = 1;  // a pixel not yet coded
  EXPECT_EQ(writer.add_page(*jbig2_image(jbig2_pattern(Jbig2Pattern::text, 8, 8, 1)), bad), kStatusInvalidParameter);
  EXPECT_EQ(writer.pages(), 3u);
}

// ---- files of other encoders' shapes ---------------------------------------------------

TEST(Jbig2Decoder, OrganisationsStripesOpenLengthsAndCombinations) {
  const Jbig2Bits a = jbig2_pattern(Jbig2Pattern::text, 120, 40, 1), b = jbig2_pattern(Jbig2Pattern::noise, 120, 40, 2);
  const Jbig2Bits c = jbig2_pattern(Jbig2Pattern::sparse, 50, 30, 3);
  const std::string info = jbig2::page_information(120, 40, 300, 300, 0x01, 0);
  Jbig2Coding mmr;
  mmr.mmr = true;

  // Two pages, random-access organisation.
  {
    const std::vector<Jbig2Piece> pieces = {{jbig2::kPageInformation, 1, info},
                                            {jbig2::kImmediateLosslessGenericRegion, 1, jbig2_region(a)},
                                            {jbig2::kEndOfPage, 1, ""},
                                            {jbig2::kPageInformation, 2, info},
                                            {jbig2::kImmediateLosslessGenericRegion, 2, jbig2_region(b, mmr)},
                                            {jbig2::kEndOfPage, 2, ""},
                                            {jbig2::kEndOfFile, 0, ""}};
    jbig2_expect_decodes_to(jbig2_file_of(pieces, false), {a, b}, "random access");
  }
  // A page of unknown height made of two stripes of 40 rows.
  {
    const Jbig2Bits both =
        jbig2_bits(120, 80, [&](int32_t x, int32_t y) { return y < 40 ? a.at(x, y) : b.at(x, y - 40); });
    const std::vector<Jbig2Piece> pieces = {
        {jbig2::kPageInformation, 1, jbig2::page_information(120, 0xFFFFFFFF, 300, 300, 0x01, 0x8000 | 40)},
        {jbig2::kImmediateLosslessGenericRegion, 1, jbig2_region(a)},
        {jbig2::kEndOfStripe, 1, jbig2_end_of_stripe(39)},
        {jbig2::kImmediateLosslessGenericRegion, 1, jbig2_region(b, {}, 0, 40)},
        {jbig2::kEndOfStripe, 1, jbig2_end_of_stripe(79)},
        {jbig2::kEndOfPage, 1, ""}};
    jbig2_expect_decodes_to(jbig2_file_of(pieces), {both}, "stripes");
  }
  // Regions whose length is left open: their data ends with the end
  // marker (the arithmetic coder's own, two zero bytes after MMR data) and
  // the row count.
  {
    std::string arithmetic = jbig2_region(a), group4 = jbig2_region(b, mmr);
    jbig2::put32(arithmetic, 40);
    group4 += std::string(2, '\0');
    jbig2::put32(group4, 40);
    for (const std::string* data : {&arithmetic, &group4}) {
      const std::vector<Jbig2Piece> pieces = {{jbig2::kPageInformation, 1, info},
                                              {jbig2::kImmediateGenericRegion, 1, *data, true},
                                              {jbig2::kEndOfPage, 1, ""},
                                              {jbig2::kEndOfFile, 0, ""}};
      jbig2_expect_decodes_to(jbig2_file_of(pieces), {data == &arithmetic ? a : b}, "open length");
    }
  }
  // A black page (the default pixel) with regions combined by their own
  // operators, partly outside the page.
  {
    const uint8_t ops[] = {jbig2::kOr, jbig2::kAnd, jbig2::kXor, jbig2::kXnor, jbig2::kReplace};
    for (uint8_t op : ops) {
      Jbig2Bits want = jbig2_bits(120, 40, [&](int32_t x, int32_t y) { return !(x < 60 && y < 20) || a.at(x, y); });
      std::vector<Jbig2Piece> pieces = {
          {jbig2::kPageInformation, 1, jbig2::page_information(120, 40, 300, 300, 0x45, 0)},
          {jbig2::kImmediateLosslessGenericRegion, 1,
           jbig2_region(jbig2_bits(60, 20, [&](int32_t x, int32_t y) { return a.at(x, y); }), {}, 0, 0, jbig2::kAnd)},
          {jbig2::kImmediateLosslessGenericRegion, 1, jbig2_region(c, {}, 93, 17, op)},
          {jbig2::kEndOfPage, 1, ""}};
      for (int32_t y = 0; y < c.height && y + 17 < 40; ++y)
        for (int32_t x = 0; x < c.width && x + 93 < 120; ++x) {
          const bool page = want.at(x + 93, y + 17), r = c.at(x, y);
          const bool out = op == jbig2::kOr     ? page || r
                           : op == jbig2::kAnd  ? page && r
                           : op == jbig2::kXor  ? page != r
                           : op == jbig2::kXnor ? page == r
                                                : r;
          want.set(x + 93, y + 17, out);
        }
      jbig2_expect_decodes_to(jbig2_file_of(pieces), {want}, "operator " + std::to_string(op));
    }
  }
}

TEST(Jbig2Decoder, SegmentsWeDoNotDecodeGive22) {
  const std::string info = jbig2::page_information(16, 16, 300, 300, 0x01, 0);
  std::string twelve_pixels = jbig2_region(jbig2_pattern(Jbig2Pattern::text, 16, 16, 1));
  twelve_pixels[17] = static_cast<char>(twelve_pixels[17] | 0x10);
  std::string necessary_extension, comment;
  jbig2::put32(necessary_extension, 0x80000007);
  jbig2::put32(comment, 0x20000000);
  struct Case {
    const char* name;
    Jbig2Piece piece;
    GdPictureStatus want;
  };
  const Case cases[] = {
      {"symbol dictionary", {jbig2::kSymbolDictionary, 1, std::string(20, '\0')}, kStatusUnsupportedImageFormat},
      {"global symbol dictionary", {jbig2::kSymbolDictionary, 0, std::string(20, '\0')}, kStatusUnsupportedImageFormat},
      {"text region", {jbig2::kImmediateTextRegion, 1, std::string(30, '\0')}, kStatusUnsupportedImageFormat},
      {"pattern dictionary", {jbig2::kPatternDictionary, 1, std::string(7, '\0')}, kStatusUnsupportedImageFormat},
      {"halftone region", {jbig2::kImmediateHalftoneRegion, 1, std::string(40, '\0')}, kStatusUnsupportedImageFormat},
      {"refinement region",
       {jbig2::kImmediateRefinementRegion, 1, std::string(20, '\0')},
       kStatusUnsupportedImageFormat},
      {"reserved type", {17, 1, ""}, kStatusUnsupportedImageFormat},
      {"twelve adaptive pixels",
       {jbig2::kImmediateLosslessGenericRegion, 1, twelve_pixels},
       kStatusUnsupportedImageFormat},
      {"necessary extension", {jbig2::kExtension, 1, necessary_extension}, kStatusUnsupportedImageFormat},
      {"comment extension", {jbig2::kExtension, 1, comment}, kStatusOk},
      {"tables", {jbig2::kTables, 1, std::string(9, '\0')}, kStatusOk},
      {"symbols of another page", {jbig2::kSymbolDictionary, 2, std::string(20, '\0')}, kStatusOk},
  };
  for (const Case& c : cases) {
    const std::string file = jbig2_file_of(
        {{jbig2::kPageInformation, 1, info}, c.piece, {jbig2::kEndOfPage, 1, ""}, {jbig2::kEndOfFile, 0, ""}});
    std::unique_ptr<Image> image;
    EXPECT_EQ(read_image_bytes(file, image), c.want) << c.name;
  }
}

TEST(Jbig2Decoder, DamagedAndHostileFilesGiveAStatusBeforeTheyAllocate) {
  vx::test::ProcessSettingsSaver saver;
  ImageLimits limits;
  limits.max_pixels = 1'000'000;
  image_limits_setting().set(limits);
  const Jbig2Bits small = jbig2_pattern(Jbig2Pattern::text, 40, 24, 1);
  const std::string info = jbig2::page_information(40, 24, 300, 300, 0x01, 0);
  auto page_with = [&](const std::vector<Jbig2Piece>& middle) {
    std::vector<Jbig2Piece> pieces = {{jbig2::kPageInformation, 1, info}};
    pieces.insert(pieces.end(), middle.begin(), middle.end());
    pieces.push_back({jbig2::kEndOfPage, 1, ""});
    return jbig2_file_of(pieces);
  };
  // A region of 2000 x 2000 pixels in a few bytes; a page that size.
  std::string huge_region = jbig2_region(small);
  huge_region.replace(0, 8, std::string("\0\0\x07\xD0\0\0\x07\xD0", 8));
  const std::string huge_page_info = jbig2::page_information(2000, 2000, 300, 300, 0x01, 0);
  // Three regions of 800 x 500 (each within the cap, together above it).
  std::string wide_region = jbig2_region(small);
  wide_region.replace(0, 8, std::string("\0\0\x03\x20\0\0\x01\xF4", 8));
  std::string bad_pixel = jbig2_region(small);
  bad_pixel[19] = 1;  // the first adaptive pixel below the row coded
  // The header of segment 0 at byte 9: number, flags, the referred-to
  // count at byte 14, the page.
  std::string names_itself = jbig2_file_of({{jbig2::kPageInformation, 1, info}, {jbig2::kEndOfPage, 1, ""}});
  names_itself[14] = 0x20;           // one referred-to segment ...
  names_itself.insert(15, 1, '\0');  // ... number 0, the segment itself
  std::string many_referred = std::string(jbig2::kFileId) + '\x03';
  many_referred += std::string("\0\0\0\x05\x30\xFF\xFF\xFF\xFF", 9);  // 2^29 - 1 segments named
  std::string open_without_marker =
      jbig2_file_of({{jbig2::kPageInformation, 1, info},
                     {jbig2::kImmediateGenericRegion, 1, std::string(17, '\0') + "\x01\x01\x02", true}});
  // Empty profile segments after the page information, each of 11 bytes.
  std::string many_segments = jbig2_file_of({{jbig2::kPageInformation, 1, info}});
  for (uint32_t number = 1; number <= 1'000'000; ++number)
    many_segments += jbig2::segment_header(number, jbig2::kProfiles, 1, 0);
  struct Case {
    const char* name;
    std::string file;
    GdPictureStatus want;
  };
  const Case cases[] = {
      {"a region above the pixel cap", page_with({{jbig2::kImmediateLosslessGenericRegion, 1, huge_region}}),
       kStatusMaxDocumentSizeReached},
      {"a page above the pixel cap",
       jbig2_file_of({{jbig2::kPageInformation, 1, huge_page_info}, {jbig2::kEndOfPage, 1, ""}}),
       kStatusMaxDocumentSizeReached},
      {"regions above the cap together",
       jbig2_file_of({{jbig2::kPageInformation, 1, jbig2::page_information(800, 500, 300, 300, 0x01, 0)},
                      {jbig2::kImmediateLosslessGenericRegion, 1, wide_region},
                      {jbig2::kImmediateLosslessGenericRegion, 1, wide_region},
                      {jbig2::kImmediateLosslessGenericRegion, 1, wide_region},
                      {jbig2::kEndOfPage, 1, ""}}),
       kStatusMaxDocumentSizeReached},
      {"stripes beyond the cap",
       jbig2_file_of(
           {{jbig2::kPageInformation, 1, jbig2::page_information(1000, 0xFFFFFFFF, 300, 300, 0x01, 0x8000 | 64)},
            {jbig2::kEndOfStripe, 1, jbig2_end_of_stripe(0xFFFFFFF0)},
            {jbig2::kEndOfPage, 1, ""}}),
       kStatusMaxDocumentSizeReached},
      {"an adaptive pixel not yet decoded", page_with({{jbig2::kImmediateLosslessGenericRegion, 1, bad_pixel}}),
       kStatusGenericError},
      {"a segment naming itself", names_itself, kStatusGenericError},
      {"2^29 referred-to segments in a short file", many_referred, kStatusGenericError},
      {"an open length without its end marker", open_without_marker, kStatusGenericError},
      {"a page without its end", jbig2_file_of({{jbig2::kPageInformation, 1, info}}), kStatusGenericError},
      {"unknown height without stripes",
       jbig2_file_of({{jbig2::kPageInformation, 1, jbig2::page_information(40, 0xFFFFFFFF, 300, 300, 0x01, 0)},
                      {jbig2::kEndOfPage, 1, ""}}),
       kStatusGenericError},
      {"a region before the page",
       jbig2_file_of({{jbig2::kImmediateLosslessGenericRegion, 1, jbig2_region(small)},
                      {jbig2::kPageInformation, 1, info},
                      {jbig2::kEndOfPage, 1, ""}}),
       kStatusGenericError},
      {"two page informations", page_with({{jbig2::kPageInformation, 1, info}}), kStatusGenericError},
      {"no page", jbig2_file_of({{jbig2::kEndOfFile, 0, ""}}), kStatusGenericError},
      {"a million and one segments", many_segments, kStatusMaxPagesReached},
  };
  for (const Case& c : cases) {
    std::unique_ptr<Image> image;
    EXPECT_EQ(read_image_bytes(c.file, image), c.want) << c.name;
    EXPECT_EQ(image, nullptr) << c.name;
  }

  // Every cut of a file of three pages (arithmetic and MMR) is refused.
  Jbig2Writer writer;
  Jbig2Coding mmr;
  mmr.mmr = true;
  ASSERT_EQ(writer.add_page(*jbig2_image(small)), kStatusOk);
  ASSERT_EQ(writer.add_page(*jbig2_image(small), mmr), kStatusOk);
  ASSERT_EQ(writer.add_page(*jbig2_image(jbig2_pattern(Jbig2Pattern::noise, 40, 24, 5))), kStatusOk);
  const std::string file = writer.finish();
  for (size_t size = 0; size + 11 < file.size(); ++size) {
    PageState page;
    const GdPictureStatus status = decode_jbig2(std::string_view(file).substr(0, size), 2, page);
    EXPECT_TRUE(status == kStatusGenericError || status == kStatusInvalidParameter) << "cut at " << size;
  }
  PageState page;
  EXPECT_EQ(decode_jbig2(file, 3, page), kStatusInvalidParameter);
  EXPECT_EQ(decode_jbig2(file, -1, page), kStatusInvalidParameter);
}

}  // namespace
