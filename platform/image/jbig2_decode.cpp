// The JBIG2 decoder (see jbig2.h): the segment headers of either file
// organisation, then the segments of one page in file order, each region
// decoded and combined into the page. Outside files: every length is held
// against the bytes that are there, a segment of unknown length is searched
// for its end marker only within the file, referred-to segments must come
// before the segment that names them, and the page and every region are
// held against the pixel caps before they are allocated; the regions of a
// page together may not decode more pixels than the cap of one image.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "platform/image/codec_internal.h"
#include "platform/image/image_limits.h"
#include "platform/image/jbig2.h"
#include "platform/image/jbig2_arith.h"
#include "platform/image/jbig2_generic.h"
#include "platform/image/jbig2_internal.h"
#include "platform/image/jbig2_mmr.h"

namespace vx::image {

namespace {

using jbig2::Bitmap;
using jbig2::get32;

struct Segment {
  uint32_t number = 0;
  uint8_t type = 0;
  uint32_t page = 0;
  uint64_t data_at = 0;
  uint64_t data_length = 0;
  bool unknown_length = false;
};

// A cursor over the file that never reads past its end.
class Cursor {
 public:
  Cursor(std::string_view bytes, uint64_t at) : bytes_(bytes), at_(at) {}
  uint64_t at() const { return at_; }
  uint64_t left() const { return at_ < bytes_.size() ? bytes_.size() - at_ : 0; }
  bool u8(uint32_t& value) {
    if (left() < 1) return false;
    value = static_cast<uint8_t>(bytes_[at_++]);
    return true;
  }
  bool u16(uint32_t& value) {
    if (left() < 2) return false;
    value = (uint32_t{static_cast<uint8_t>(bytes_[at_])} << 8) | static_cast<uint8_t>(bytes_[at_ + 1]);
    at_ += 2;
    return true;
  }
  bool u32(uint32_t& value) {
    if (left() < 4) return false;
    value = get32(reinterpret_cast<const uint8_t*>(bytes_.data() + at_));
    at_ += 4;
    return true;
  }
  bool skip(uint64_t count) {
    if (left() < count) return false;
    at_ += count;
    return true;
  }

 private:
  std::string_view bytes_;
  uint64_t at_;
};

// One segment header; false when the bytes end inside it or it names a
// later segment.
bool read_header(Cursor& cursor, Segment& segment) {
  uint32_t flags = 0, refs = 0;
  if (!cursor.u32(segment.number) || !cursor.u8(flags) || !cursor.u8(refs)) return false;
  segment.type = static_cast<uint8_t>(flags & 0x3F);
  uint64_t referred = refs >> 5;
  if (referred == 7) {
    // The long form: a 29-bit count and its retention bits.
    uint32_t rest = 0;
    if (!cursor.u16(rest)) return false;
    uint32_t low = 0;
    if (!cursor.u8(low)) return false;
    referred = ((uint64_t{refs & 0x1F} << 24) | (uint64_t{rest} << 8) | low);
    if (!cursor.skip((referred + 1 + 7) / 8)) return false;
  } else if (referred > 4) {
    return false;
  }
  const uint64_t size = segment.number <= 256 ? 1 : segment.number <= 65536 ? 2 : 4;
  if (cursor.left() < referred * size) return false;
  for (uint64_t i = 0; i < referred; ++i) {
    uint32_t number = 0;
    const bool read = size == 1 ? cursor.u8(number) : size == 2 ? cursor.u16(number) : cursor.u32(number);
    if (!read || number >= segment.number) return false;
  }
  if (flags & 0x40) {
    if (!cursor.u32(segment.page)) return false;
  } else if (!cursor.u8(segment.page)) {
    return false;
  }
  uint32_t length = 0;
  if (!cursor.u32(length)) return false;
  segment.unknown_length = length == jbig2::kUnknownLength;
  segment.data_length = segment.unknown_length ? 0 : length;
  return true;
}

bool is_immediate_generic(uint8_t type) {
  return type == jbig2::kImmediateGenericRegion || type == jbig2::kImmediateLosslessGenericRegion;
}

// The length of an immediate generic region whose header left it open:
// its data ends with 0xFF 0xAC (arithmetic) or 0x00 0x00 (MMR) and a row
// count, found within the file.
bool find_region_end(std::string_view bytes, Segment& segment) {
  if (!is_immediate_generic(segment.type)) return false;
  const uint64_t flags_at = segment.data_at + 17;
  if (flags_at >= bytes.size()) return false;
  const uint8_t flags = static_cast<uint8_t>(bytes[flags_at]);
  const bool mmr = flags & 1;
  const uint64_t coded_at = flags_at + 1 + (mmr ? 0 : ((flags >> 1) & 3) == 0 ? 8 : 2);
  const std::string_view marker = mmr ? std::string_view("\0\0", 2) : std::string_view("\xFF\xAC", 2);
  if (coded_at > bytes.size()) return false;
  const size_t found = bytes.find(marker, coded_at);
  if (found == std::string_view::npos || bytes.size() - found < 6) return false;
  segment.data_length = found + 6 - segment.data_at;
  return true;
}

// Segments of one file: a file at the byte cap made of the smallest
// headers would otherwise hold a list several times its size.
constexpr size_t kMaxSegments = 1'000'000;

// Every segment header with where its data lies.
GdPictureStatus read_segments(std::string_view bytes, std::vector<Segment>& segments) {
  if (bytes.size() < 9 || bytes.substr(0, 8) != jbig2::kFileId) return kStatusGenericError;
  const uint8_t flags = static_cast<uint8_t>(bytes[8]);
  const bool sequential = flags & 1;
  Cursor cursor(bytes, 9);
  if (!(flags & 2) && !cursor.skip(4)) return kStatusGenericError;  // the page count
  if (sequential) {
    while (cursor.left() > 0) {
      Segment segment;
      if (!read_header(cursor, segment)) return kStatusGenericError;
      segment.data_at = cursor.at();
      if (segment.unknown_length && !find_region_end(bytes, segment)) return kStatusGenericError;
      if (!cursor.skip(segment.data_length)) return kStatusGenericError;
      if (segments.size() == kMaxSegments) return kStatusMaxPagesReached;
      segments.push_back(segment);
      if (segment.type == jbig2::kEndOfFile) break;
    }
    return kStatusOk;
  }
  // Random access: all headers up to the end of file, then the data of
  // each in the same order.
  for (;;) {
    Segment segment;
    if (!read_header(cursor, segment) || segment.unknown_length) return kStatusGenericError;
    if (segments.size() == kMaxSegments) return kStatusMaxPagesReached;
    segments.push_back(segment);
    if (segment.type == jbig2::kEndOfFile) break;
    if (cursor.left() == 0) return kStatusGenericError;
  }
  for (Segment& segment : segments) {
    segment.data_at = cursor.at();
    if (!cursor.skip(segment.data_length)) return kStatusGenericError;
  }
  return kStatusOk;
}

// ---- pages ------------------------------------------------------------------------

uint32_t combine(uint32_t page, uint32_t region, uint8_t op) {
  switch (op) {
    case jbig2::kOr:
      return page | region;
    case jbig2::kAnd:
      return page & region;
    case jbig2::kXor:
      return page ^ region;
    case jbig2::kXnor:
      return ~(page ^ region);
    default:
      return region;
  }
}

// Places the region at (x, y) on the page with the operator, clipped to
// the page.
void compose(Bitmap& page, const Bitmap& region, uint32_t x, uint32_t y, uint8_t op) {
  if (x >= page.width || y >= page.height) return;
  const uint64_t right = std::min<uint64_t>(uint64_t{x} + region.width, page.width);
  const uint32_t rows = static_cast<uint32_t>(std::min<uint64_t>(region.height, page.height - y));
  const size_t first = x >> 5, last = static_cast<size_t>((right - 1) >> 5);
  for (uint32_t r = 0; r < rows; ++r) {
    const uint32_t* source = region.row(r);
    uint32_t* target = page.row(y + r);
    for (size_t d = first; d <= last; ++d) {
      // The region's pixels that fall on target word d.
      const int64_t from = static_cast<int64_t>(d) * 32 - x;
      uint32_t value;
      if (from < 0) {
        value = source[0] >> (-from);
      } else {
        const size_t i = static_cast<size_t>(from) >> 5;
        const uint32_t bit = static_cast<uint32_t>(from) & 31;
        value = source[i] << bit;
        if (bit && i + 1 < region.words_per_row) value |= source[i + 1] >> (32 - bit);
      }
      const uint64_t lo = std::max<uint64_t>(x, d * 32), hi = std::min<uint64_t>(right, d * 32 + 32);
      const uint32_t count = static_cast<uint32_t>(hi - lo), offset = static_cast<uint32_t>(lo - d * 32);
      const uint32_t mask = count == 32 ? ~0u : ((1u << count) - 1) << (32 - offset - count);
      target[d] = (target[d] & ~mask) | (combine(target[d], value, op) & mask);
    }
  }
}

// Rows of the default pixel added below the page, within the caps.
GdPictureStatus grow(Bitmap& page, uint64_t height, bool black) {
  if (height <= page.height) return kStatusOk;
  const GdPictureStatus status = codec::check_size(page.width, height, 1);
  if (status != kStatusOk) return status;
  const uint32_t old = page.height;
  page.height = static_cast<uint32_t>(height);
  page.words.resize(page.words_per_row * page.height, 0);
  if (black) {
    const uint32_t tail = page.width & 31;
    for (uint32_t y = old; y < page.height; ++y) {
      uint32_t* row = page.row(y);
      std::fill(row, row + page.words_per_row, ~0u);
      if (tail) row[page.words_per_row - 1] = ~0u << (32 - tail);
    }
  }
  return kStatusOk;
}

struct PageDecoder {
  Bitmap page;
  bool have_info = false;
  bool unknown_height = false;
  bool default_black = false;
  bool own_operators = false;
  uint8_t default_operator = jbig2::kOr;
  uint32_t xppm = 0, yppm = 0;
  uint64_t region_pixels = 0;

  GdPictureStatus page_information(std::string_view data) {
    if (have_info || data.size() < 19) return kStatusGenericError;
    const auto* p = reinterpret_cast<const uint8_t*>(data.data());
    const uint32_t width = get32(p), height = get32(p + 4);
    xppm = get32(p + 8);
    yppm = get32(p + 12);
    const uint8_t flags = p[16];
    const uint32_t striping = (uint32_t{p[17]} << 8) | p[18];
    default_black = flags & 0x04;
    default_operator = static_cast<uint8_t>((flags >> 3) & 3);
    own_operators = flags & 0x40;
    unknown_height = height == 0xFFFFFFFF;
    if (unknown_height && !(striping & 0x8000)) return kStatusGenericError;
    const GdPictureStatus status = codec::check_size(width, unknown_height ? 1 : height, 1);
    if (status != kStatusOk) return status;
    page.reset(width, 0);
    have_info = true;
    return grow(page, unknown_height ? 0 : height, default_black);
  }

  GdPictureStatus region(const Segment& segment, std::string_view data) {
    if (!have_info || data.size() < 18) return kStatusGenericError;
    const auto* p = reinterpret_cast<const uint8_t*>(data.data());
    const uint32_t width = get32(p), x = get32(p + 8), y = get32(p + 12);
    uint32_t height = get32(p + 4);
    const uint8_t op = p[16] & 7;
    const uint8_t flags = p[17];
    if (op > jbig2::kReplace) return kStatusGenericError;
    if (flags & 0x10) return kStatusUnsupportedImageFormat;  // twelve adaptive pixels
    const bool mmr = flags & 1;
    jbig2::GenericCoding coding;
    coding.gb_template = (flags >> 1) & 3;
    coding.typical_prediction = flags & 0x08;
    size_t at = 18;
    if (!mmr) {
      const int count = coding.at_count();
      if (data.size() < at + 2 * count) return kStatusGenericError;
      for (int i = 0; i < count; ++i) {
        coding.at_x[i] = static_cast<int8_t>(p[at + 2 * i]);
        coding.at_y[i] = static_cast<int8_t>(p[at + 2 * i + 1]);
      }
      at += 2 * count;
      if (!jbig2::valid_adaptive_pixels(coding)) return kStatusGenericError;
    }
    std::string_view coded = data.substr(at);
    if (segment.unknown_length) {
      // The last four bytes count the rows coded.
      height = get32(reinterpret_cast<const uint8_t*>(coded.data() + coded.size() - 4));
      if (height > get32(p + 4)) return kStatusGenericError;
      coded.remove_suffix(4);
    }
    if (width == 0 || height == 0) return kStatusOk;
    GdPictureStatus status = codec::check_size(width, height, 1);
    if (status != kStatusOk) return status;
    region_pixels += uint64_t{width} * height;
    if (region_pixels > image_limits().max_pixels) return kStatusMaxDocumentSizeReached;
    if (unknown_height) {
      status = grow(page, uint64_t{y} + height, default_black);
      if (status != kStatusOk) return status;
    }
    Bitmap bitmap;
    bitmap.reset(width, height);
    if (mmr) {
      status = jbig2::decode_mmr(coded, bitmap);
    } else {
      jbig2::ArithDecoder decoder(coded);
      status = jbig2::decode_generic(decoder, coding, bitmap);
    }
    if (status != kStatusOk) return status;
    compose(page, bitmap, x, y, own_operators ? op : default_operator);
    return kStatusOk;
  }

  GdPictureStatus end_of_stripe(std::string_view data) {
    if (!have_info || data.size() < 4) return kStatusGenericError;
    const uint32_t last_row = get32(reinterpret_cast<const uint8_t*>(data.data()));
    return unknown_height ? grow(page, uint64_t{last_row} + 1, default_black) : kStatusOk;
  }
};

GdPictureStatus decode_page(std::string_view bytes, const std::vector<Segment>& segments, uint32_t number,
                            PageState& out) {
  PageDecoder decoder;
  bool ended = false;
  for (const Segment& segment : segments) {
    if (segment.page != number && segment.page != 0) continue;
    const std::string_view data = bytes.substr(segment.data_at, segment.data_length);
    GdPictureStatus status = kStatusOk;
    switch (segment.type) {
      case jbig2::kPageInformation:
        status = segment.page == number ? decoder.page_information(data) : kStatusGenericError;
        break;
      case jbig2::kImmediateGenericRegion:
      case jbig2::kImmediateLosslessGenericRegion:
        status = decoder.region(segment, data);
        break;
      case jbig2::kIntermediateGenericRegion:
        // Only a refinement (which we do not decode) would use it.
        break;
      case jbig2::kEndOfStripe:
        status = decoder.end_of_stripe(data);
        break;
      case jbig2::kEndOfPage:
        ended = true;
        break;
      case jbig2::kEndOfFile:
        break;
      case jbig2::kProfiles:
      case jbig2::kTables:
        break;  // nothing on the page without the text regions that use them
      case jbig2::kExtension:
        // An extension we must understand to decode the page.
        if (data.size() < 4)
          status = kStatusGenericError;
        else if (get32(reinterpret_cast<const uint8_t*>(data.data())) & 0x80000000u)
          status = kStatusUnsupportedImageFormat;
        break;
      default:
        // Symbol dictionaries, text, pattern, halftone and refinement
        // regions, and types not defined.
        status = kStatusUnsupportedImageFormat;
    }
    if (status != kStatusOk) return status;
    if (ended || segment.type == jbig2::kEndOfFile) break;
  }
  if (!ended || !decoder.have_info || decoder.page.height == 0) return kStatusGenericError;
  const Bitmap& page = decoder.page;
  GdPictureStatus status = codec::new_pix(page.width, page.height, 1, false, out.pix);
  if (status != kStatusOk) return status;
  for (uint32_t y = 0; y < page.height; ++y)
    std::memcpy(codec::pix_line(out.pix.get(), y), page.row(y), page.words_per_row * sizeof(uint32_t));
  out.format = kFormat1bppIndexed;
  out.xres = jbig2::pixels_per_inch(decoder.xppm);
  out.yres = jbig2::pixels_per_inch(decoder.yppm);
  return kStatusOk;
}

// The page numbers of the page information segments, in file order.
GdPictureStatus page_numbers(const std::vector<Segment>& segments, std::vector<uint32_t>& pages) {
  for (const Segment& segment : segments) {
    if (segment.type != jbig2::kPageInformation) continue;
    if (segment.page == 0) return kStatusGenericError;
    pages.push_back(segment.page);
  }
  // Each page has one page information segment.
  std::vector<uint32_t> sorted = pages;
  std::sort(sorted.begin(), sorted.end());
  if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) return kStatusGenericError;
  return pages.empty() ? kStatusGenericError : kStatusOk;
}

}  // namespace

GdPictureStatus jbig2_page_count(std::string_view bytes, int32_t& pages) {
  pages = 0;
  try {
    std::vector<Segment> segments;
    std::vector<uint32_t> numbers;
    GdPictureStatus status = read_segments(bytes, segments);
    if (status == kStatusOk) status = page_numbers(segments, numbers);
    if (status == kStatusOk) pages = static_cast<int32_t>(numbers.size());
    return status;
  } catch (const std::bad_alloc&) {
    return kStatusOutOfMemory;  // the segment list of a file near the byte cap
  }
}

GdPictureStatus decode_jbig2(std::string_view bytes, int32_t index, PageState& page) {
  try {
    std::vector<Segment> segments;
    std::vector<uint32_t> numbers;
    GdPictureStatus status = read_segments(bytes, segments);
    if (status == kStatusOk) status = page_numbers(segments, numbers);
    if (status != kStatusOk) return status;
    if (index < 0 || static_cast<size_t>(index) >= numbers.size()) return kStatusInvalidParameter;
    return decode_page(bytes, segments, numbers[static_cast<size_t>(index)], page);
  } catch (const std::bad_alloc&) {
    return kStatusOutOfMemory;  // a page or region within the caps that memory could not hold
  }
}

}  // namespace vx::image
