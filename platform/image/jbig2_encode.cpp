// The JBIG2 encoder (see jbig2.h): segments of a page, the file around
// them, and the one-page and multi-page output files.
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "platform/image/codec_internal.h"
#include "platform/image/image_binarize.h"
#include "platform/image/image_io.h"
#include "platform/image/image_resize.h"
#include "platform/image/image_samples.h"
#include "platform/image/jbig2.h"
#include "platform/image/jbig2_arith.h"
#include "platform/image/jbig2_generic.h"
#include "platform/image/jbig2_internal.h"
#include "platform/image/library_messages.h"

namespace vx::image {

namespace jbig2 {

// The header is 11 bytes, or 14 once the page number passes 255: flag 0x40 then tells the reader
// that the page field takes four bytes instead of one. The caller must append exactly data_length
// bytes of data after it, because the reader finds the next header by skipping that many.
std::string segment_header(uint32_t number, uint8_t type, uint32_t page, uint32_t data_length) {
  std::string out;
  put32(out, number);
  const bool long_page = page > 255;
  out += static_cast<char>(type | (long_page ? 0x40 : 0));
  out += '\0';  // no referred-to segments, nothing retained
  if (long_page)
    put32(out, page);
  else
    out += static_cast<char>(page);
  put32(out, data_length);
  return out;
}

// Builds the 19 bytes that the decoder's page_information takes apart again: four 32-bit fields,
// the flags byte and the striping field, high byte first.
std::string page_information(uint32_t width, uint32_t height, double xres, double yres, uint8_t flags,
                             uint16_t striping) {
  std::string out;
  put32(out, width);
  put32(out, height);
  put32(out, pixels_per_metre(xres));
  put32(out, pixels_per_metre(yres));
  out += static_cast<char>(flags);
  out += static_cast<char>(striping >> 8);
  out += static_cast<char>(striping & 0xFF);
  return out;
}

uint32_t pixels_per_metre(double dpi) {
  // Written as a negation so that NaN also gives 0, which pixels_per_inch reads as no resolution
  // given.
  if (!(dpi > 0)) return 0;
  // A resolution beyond the field (one a file gave) keeps its largest value.
  const double ppm = dpi / 0.0254;
  // The limit is tested before the cast, as a larger value or infinity would not fit 32 bits. 96
  // dpi gives 3779.53 and is stored as 3780.
  return ppm >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(std::lround(ppm));
}

// Undoes the rounding of pixels_per_metre where a whole dpi explains the stored value. 3780 is
// 96.012 dpi; 96 converts back to 3780, so 96 is returned. 3800 is 96.52 dpi; 97 would convert to
// 3819, so 96.52 is kept.
double pixels_per_inch(uint32_t ppm) {
  if (ppm == 0) return codec::kDefaultResolution;
  const double dpi = ppm * 0.0254;
  const double whole = std::nearbyint(dpi);
  return whole > 0 && pixels_per_metre(whole) == ppm ? whole : dpi;
}

namespace {

// The pixels of a 1-bit image as a bitmap (the bits past the width cleared).
GdPictureStatus bitmap_of(const Image& image, Bitmap& bitmap) {
  Pix* pix = image.pix();
  if (codec::pix_depth(pix) != 1) return kStatusUnsupportedPixelFormat;
  const uint32_t width = codec::pix_width(pix), height = codec::pix_height(pix);
  bitmap.reset(width, height);
  const uint32_t tail = width & 31;
  // The leftmost pixel is the high bit of a word, so a width of 40 leaves 8 pixels in the last
  // word and the mask 0xFF000000. A full last word is a case of its own because a shift by 32 is
  // undefined.
  const uint32_t last_mask = tail ? ~0u << (32 - tail) : ~0u;
  for (uint32_t y = 0; y < height; ++y) {
    uint32_t* row = bitmap.row(y);
    std::memcpy(row, codec::pix_line(pix, y), bitmap.words_per_row * sizeof(uint32_t));
    row[bitmap.words_per_row - 1] &= last_mask;
  }
  return kStatusOk;
}

// All four places are copied whatever the template is; at_count() later decides how many of them
// reach the file.
GenericCoding generic_coding_of(const Jbig2Coding& coding) {
  GenericCoding generic = GenericCoding::nominal(coding.generic_template, coding.typical_prediction);
  if (coding.own_adaptive_pixels) {
    for (int i = 0; i < 4; ++i) {
      generic.at_x[i] = coding.adaptive_x[i];
      generic.at_y[i] = coding.adaptive_y[i];
    }
  }
  return generic;
}

}  // namespace

// Builds the data of a generic region segment without its header, in the layout
// PageDecoder::region reads: size, position and operator in 17 bytes, a flags byte, the adaptive
// pixels if coded arithmetically, then the coded rows. On a failure data may hold a partial
// region, so use it only after kStatusOk.
GdPictureStatus generic_region(const Image& image, const Jbig2Coding& coding, uint32_t x, uint32_t y, uint8_t op,
                               std::string& data) {
  data.clear();
  if (image.bit_depth() != 1) return kStatusUnsupportedPixelFormat;
  const GenericCoding generic = generic_coding_of(coding);
  // MMR data carries no adaptive pixels, so their places are not checked for it.
  if (coding.generic_template < 0 || coding.generic_template > 3 || op > kReplace ||
      (!coding.mmr && !valid_adaptive_pixels(generic)))
    return kStatusInvalidParameter;
  put32(data, static_cast<uint32_t>(image.width()));
  put32(data, static_cast<uint32_t>(image.height()));
  put32(data, x);
  put32(data, y);
  data += static_cast<char>(op);
  if (coding.mmr) {
    data += '\x01';
    std::string group4;
    const GdPictureStatus status = encode_group4(image, group4);
    if (status != kStatusOk) return status;
    data += group4;
    return kStatusOk;
  }
  // The template sits in bits 1 and 2 and typical prediction in bit 3: template 2 with prediction
  // gives 0x0C. Bit 0 stays clear, which marks arithmetic coding.
  data += static_cast<char>((coding.generic_template << 1) | (coding.typical_prediction ? 0x08 : 0));
  for (int i = 0; i < generic.at_count(); ++i) {
    data += static_cast<char>(generic.at_x[i]);
    data += static_cast<char>(generic.at_y[i]);
  }
  Bitmap bitmap;
  const GdPictureStatus status = bitmap_of(image, bitmap);
  if (status != kStatusOk) return status;
  ArithEncoder encoder;
  // A starting guess of one byte per 32-pixel word, a quarter of the raw size; the string still
  // grows when a page codes worse.
  encoder.bytes().reserve(bitmap.words.size());
  encode_generic(bitmap, generic, encoder);
  // Must come before the bytes are taken: the encoder holds back its latest byte for a carry, and
  // flush writes it out along with the end marker.
  encoder.flush();
  data += encoder.bytes();
  return kStatusOk;
}

}  // namespace jbig2

// ---- files ----------------------------------------------------------------------

GdPictureStatus Jbig2Writer::add_page(const Image& page, const Jbig2Coding& coding) {
  install_library_message_handlers();
  LibraryMessageScope scope;
  std::string region;
  GdPictureStatus status;
  try {
    // The region is coded into a local string first, so a page that fails here leaves the segments
    // and both counters as they were.
    status = jbig2::generic_region(page, coding, 0, 0, jbig2::kOr, region);
  } catch (const std::bad_alloc&) {
    status = kStatusOutOfMemory;  // the bitmap's copy or the coded bytes
  }
  if (status != kStatusOk) return status;
  // Pages count from 1, since page 0 marks segments that belong to the whole file, such as the end
  // of file.
  const uint32_t number = pages_ + 1;
  // Lossless, white by default, regions combined with OR.
  const std::string info = jbig2::page_information(
      static_cast<uint32_t>(page.width()), static_cast<uint32_t>(page.height()), page.xres(), page.yres(), 0x01, 0);
  // Each page takes three consecutive segment numbers: 0 to 2 for the first page, 3 to 5 for the
  // second.
  segments_ +=
      jbig2::segment_header(next_segment_++, jbig2::kPageInformation, number, static_cast<uint32_t>(info.size()));
  segments_ += info;
  segments_ += jbig2::segment_header(next_segment_++, jbig2::kImmediateLosslessGenericRegion, number,
                                     static_cast<uint32_t>(region.size()));
  segments_ += region;
  segments_ += jbig2::segment_header(next_segment_++, jbig2::kEndOfPage, number, 0);
  pages_ = number;
  return kStatusOk;
}

// Leaves the writer unchanged: the end of file segment uses the next free number without taking
// it, so pages can still be added and the file built again.
std::string Jbig2Writer::finish() const {
  std::string file(jbig2::kFileId);
  file += '\x01';  // sequential organisation, the page count known
  jbig2::put32(file, pages_);
  file += segments_;
  file += jbig2::segment_header(next_segment_, jbig2::kEndOfFile, 0, 0);
  return file;
}

namespace {

// The page to code: the image itself at 1 bit. An image above 1 bit is
// coded as ConvertTo1Bpp binarises it (its global Otsu threshold on the
// luminance), from a copy, so that the caller's image keeps its pixels.
GdPictureStatus bilevel_page(const Image& image, std::unique_ptr<Image>& copy, const Image*& page) {
  // On success page points either at the caller's image or into copy, so copy must live as long as
  // page is used. After a failure page still points at the unconverted image and must not be
  // coded.
  copy.reset();
  page = &image;
  if (image.bit_depth() == 1) return kStatusOk;
  GdPictureStatus status = clone_area(image, 0, 0, image.width(), image.height(), copy);
  if (status != kStatusOk) return status;
  status = binarize_otsu(*copy);
  if (status != kStatusOk) return status;
  page = copy.get();
  return kStatusOk;
}

GdPictureStatus add_bilevel(Jbig2Writer& writer, const Image& image) {
  std::unique_ptr<Image> copy;
  const Image* page = nullptr;
  const GdPictureStatus status = bilevel_page(image, copy, page);
  return status != kStatusOk ? status : writer.add_page(*page);
}

}  // namespace

GdPictureStatus save_jbig2(const Image& image, const std::string& path) {
  Jbig2Writer writer;
  const GdPictureStatus status = add_bilevel(writer, image);
  // The file is complete in memory before the path is touched, so a coding error writes nothing.
  return status != kStatusOk ? status : write_image_file(path, writer.finish());
}

// Keeps the coded pages, not the images, between begin and close; the path is not written before
// close.
class Jbig2OutputFile {
 public:
  explicit Jbig2OutputFile(std::string path) : path_(std::move(path)) {}
  GdPictureStatus add(const Image& page) { return add_bilevel(writer_, page); }
  GdPictureStatus close() { return write_image_file(path_, writer_.finish()); }

 private:
  std::string path_;
  Jbig2Writer writer_;
};

// Defined after the class, because delete needs the complete type to run its destructor.
void Jbig2OutputFileDeleter::operator()(Jbig2OutputFile* output) const { delete output; }

GdPictureStatus begin_jbig2_output(Image& first, const std::string& path) {
  if (first.output() || first.jbig2_output()) return kStatusInvalidParameter;
  // The file is written when it is closed; a target that cannot be created
  // is reported now, as a file created at once would be.
  const size_t slash = path.rfind('/');
  // The slash stays in the folder, so "/a.jb2" checks "/" and not an empty name; a bare file name
  // checks the current folder.
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  if (path.empty() || path.back() == '/' || ::access(folder.c_str(), W_OK | X_OK) != 0) return kStatusCannotCreateFile;
  std::unique_ptr<Jbig2OutputFile, Jbig2OutputFileDeleter> output(new Jbig2OutputFile(path));
  // The first page is coded before the output is attached, so on a failure the image has no output
  // file and begin can be called again.
  const GdPictureStatus status = output->add(first);
  if (status != kStatusOk) return status;
  first.set_jbig2_output(std::move(output));
  return kStatusOk;
}

GdPictureStatus add_to_jbig2_output(Image& output, const Image& page) {
  if (!output.jbig2_output()) return kStatusInvalidParameter;
  return output.jbig2_output()->add(page);
}

GdPictureStatus close_jbig2_output(Image& output) {
  auto file = output.take_jbig2_output();
  if (!file) return kStatusInvalidParameter;
  // The pages are already coded by now; what remains is to add the file header and end of file
  // segment and write the result, whose status is returned.
  return file->close();
}

}  // namespace vx::image
