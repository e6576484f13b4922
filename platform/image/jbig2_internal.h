// Inside the image layer: the pieces of JBIG2 files that the encoder, the
// decoder and their tests share: segment types, big-endian numbers, the
// file header, segment headers, the page information and generic region
// segments' data, and the resolution in pixels per metre. Only platform/image
// includes it. Stateless; safe on any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/image/image.h"
#include "platform/image/image_status.h"
#include "platform/image/jbig2.h"

namespace vx::image::jbig2 {

enum SegmentType : uint8_t {
  kSymbolDictionary = 0,
  kIntermediateTextRegion = 4,
  kImmediateTextRegion = 6,
  kImmediateLosslessTextRegion = 7,
  kPatternDictionary = 16,
  kIntermediateHalftoneRegion = 20,
  kImmediateHalftoneRegion = 22,
  kImmediateLosslessHalftoneRegion = 23,
  kIntermediateGenericRegion = 36,
  kImmediateGenericRegion = 38,
  kImmediateLosslessGenericRegion = 39,
  kIntermediateRefinementRegion = 40,
  kImmediateRefinementRegion = 42,
  kImmediateLosslessRefinementRegion = 43,
  kPageInformation = 48,
  kEndOfPage = 49,
  kEndOfStripe = 50,
  kEndOfFile = 51,
  kProfiles = 52,
  kTables = 53,
  kExtension = 62,
};

// The eight bytes every JBIG2 file begins with.
inline constexpr std::string_view kFileId("\x97JB2\r\n\x1A\n", 8);
// The data length of a segment whose end is found by its end marker.
constexpr uint32_t kUnknownLength = 0xFFFFFFFF;

enum CombinationOperator : uint8_t { kOr = 0, kAnd = 1, kXor = 2, kXnor = 3, kReplace = 4 };

inline void put32(std::string& out, uint32_t value) {
  const char bytes[4] = {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
                         static_cast<char>(value)};
  out.append(bytes, 4);
}
inline uint32_t get32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// The header of a segment that refers to no other segment.
std::string segment_header(uint32_t number, uint8_t type, uint32_t page, uint32_t data_length);
// Page information: a page of that size (height 0xFFFFFFFF: unknown, grown
// by its stripes) and resolution; flags bit 0 lossless, bit 2 the default
// pixel, bits 3-4 the default combination operator, bit 6 the regions'
// operators count; striping bit 15 with the largest stripe's height.
std::string page_information(uint32_t width, uint32_t height, double xres, double yres, uint8_t flags,
                             uint16_t striping);
// The data of an immediate generic region segment of a 1-bit image placed
// at (x, y) with the combination operator: 62 above 1 bit, 2 for a coding
// that is not valid.
GdPictureStatus generic_region(const Image& image, const Jbig2Coding& coding, uint32_t x, uint32_t y, uint8_t op,
                               std::string& data);

// Pixels per inch as pixels per metre (0 when unknown, at most 2^32 - 1),
// and back (96 for 0; a whole number of pixels per inch comes back whole).
uint32_t pixels_per_metre(double dpi);
double pixels_per_inch(uint32_t ppm);

}  // namespace vx::image::jbig2
