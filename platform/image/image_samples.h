// Pixels in the forms the PDF writer puts into image streams: the sample
// layout an image is best written with, its samples as unpadded rows (with
// the colour table of an indexed image), CCITT Group 4 data of a 1-bit
// image (libtiff's encoder, into memory) and JPEG 2000 data without alpha.
// Every alpha channel is composed over white. Stateless; safe on any thread
// (one thread at a time per image).
#pragma once

#include <cstdint>
#include <string>

#include "platform/image/image.h"
#include "platform/image/image_status.h"

namespace vx::image {

enum class SampleLayout {
  bilevel,  // 1 bit a pixel, most significant bit first, 1 = black
  grey,     // one byte a pixel
  rgb,      // R G B
  indexed,  // one byte a pixel into a table of R G B entries
};

// 1 bit; 8 bits of grey values only; 8 bits with a colour map of colours
// (indexed); anything else rgb.
SampleLayout sample_layout(const Image& image);

// The pixels as rows of that layout without padding; `palette` gets the
// colour table of an indexed image (3 bytes an entry), else stays empty.
// 2 for a layout the image does not have (indexed without a colour map,
// bilevel above 1 bit).
GdPictureStatus image_samples(const Image& image, SampleLayout layout, std::string& samples, std::string& palette);

// The Group 4 data of a 1-bit image as one strip whose white runs are
// white (what a PDF /CCITTFaxDecode filter with /K -1 and no /BlackIs1
// decodes); 62 for an image above 1 bit.
GdPictureStatus encode_group4(const Image& image, std::string& data);

// A JPEG 2000 file (JP2) of the pixels at the rate (1 or less lossless),
// alpha composed over white.
GdPictureStatus encode_jp2_over_white(const Image& image, float rate, std::string& data);

}  // namespace vx::image
