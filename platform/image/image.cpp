// Image (see image.h).
#include "platform/image/image.h"

#include <leptonica/allheaders.h>

#include <new>
#include <utility>

#include "platform/image/codec_internal.h"
#include "platform/image/image_multipage.h"

namespace vx::image {

int32_t bit_depth_of(PixelFormat format) {
  switch (format) {
    case kFormat1bppIndexed:
      return 1;
    case kFormat8bppIndexed:
      return 8;
    case kFormat16bppRgb555:
      return 16;
    case kFormat24bppRgb:
      return 24;
    case kFormat32bppRgb:
    case kFormat32bppArgb:
      return 32;
  }
  return 32;
}

void PixDeleter::operator()(Pix* pix) const {
  if (pix) pixDestroy(&pix);
}

uint64_t pix_bytes(const Pix* pix) {
  if (!pix) return 0;
  Pix* p = const_cast<Pix*>(pix);
  return static_cast<uint64_t>(pixGetWpl(p)) * 4 * static_cast<uint64_t>(pixGetHeight(p));
}

Image::Image(PageState page) : page_(std::move(page)) {}

Image::~Image() = default;

int32_t Image::width() const { return page_.pix ? pixGetWidth(page_.pix.get()) : page_.origin->width; }

int32_t Image::height() const { return page_.pix ? pixGetHeight(page_.pix.get()) : page_.origin->height; }

GdPictureStatus Image::decode_pixels() const {
  if (undecodable_ != kStatusOk) return undecodable_;
  if (page_.pix || !page_.origin) return kStatusOk;
  PageState decoded;
  const GdPictureStatus status = codec::read_jpeg(page_.origin->bytes, decoded);
  if (status == kStatusOk && decoded.pix) {
    page_.pix = std::move(decoded.pix);
    return kStatusOk;
  }
  // The read checked the header, the caps, the scan's tables and the data
  // to its end; what fails now is an allocation (which a later use may
  // try again), or damage inside the data that libjpeg finds only when it
  // decodes (its message went to the hook), which stays.
  if (status == kStatusOutOfMemory) return kStatusOutOfMemory;
  undecodable_ = status != kStatusOk ? status : kStatusGenericError;
  return undecodable_;
}

void Image::decode_origin() const {
  if (!page_.origin) return;
  const GdPictureStatus status = decode_pixels();
  if (status == kStatusOk) return;
  // A use that did not ask decode_pixels: a white page of the size read.
  const bool grey = page_.format == kFormat8bppIndexed;
  if (status == kStatusOutOfMemory ||
      codec::new_pix(static_cast<uint32_t>(page_.origin->width), static_cast<uint32_t>(page_.origin->height),
                     grey ? 8 : 32, false, page_.pix) != kStatusOk)
    throw std::bad_alloc();
  if (grey)
    pixSetAllArbitrary(page_.pix.get(), 255);
  else
    pixSetAllArbitrary(page_.pix.get(), codec::rgba_word(255, 255, 255, 255));
}

Pix* Image::pix_for_change() {
  decode_deferred();
  page_.origin.reset();
  return page_.pix.get();
}

void Image::replace_pixels(PixPtr pix, PixelFormat format) {
  page_.pix = std::move(pix);
  undecodable_ = kStatusOk;
  page_.format = format;
  page_.origin.reset();
}

uint64_t Image::pixel_bytes() const {
  // A deferred JPEG counts the pixels it will have: 8 bits for grey, 32 else.
  uint64_t bytes = page_.pix ? pix_bytes(page_.pix.get())
                             : (page_.format == kFormat8bppIndexed
                                    ? (static_cast<uint64_t>(page_.origin->width) + 3) / 4 * 4
                                    : static_cast<uint64_t>(page_.origin->width) * 4) *
                                   static_cast<uint64_t>(page_.origin->height);
  if (document_) bytes += document_->cached_bytes();
  return bytes;
}

void Image::set_document(std::unique_ptr<MultiPageDocument, MultiPageDocumentDeleter> document) {
  document_ = std::move(document);
}

void Image::set_output(std::unique_ptr<TiffOutputFile, TiffOutputFileDeleter> output) { output_ = std::move(output); }

std::unique_ptr<TiffOutputFile, TiffOutputFileDeleter> Image::take_output() { return std::move(output_); }

void Image::set_jbig2_output(std::unique_ptr<Jbig2OutputFile, Jbig2OutputFileDeleter> output) {
  jbig2_output_ = std::move(output);
}

std::unique_ptr<Jbig2OutputFile, Jbig2OutputFileDeleter> Image::take_jbig2_output() {
  return std::move(jbig2_output_);
}

}  // namespace vx::image
