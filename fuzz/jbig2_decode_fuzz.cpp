// Fuzz target: the JBIG2 decoder under low caps, on the page count and the
// first pages of the input. A page gives a 1-bit image or a status, never
// both; a page decoded is coded again by our encoder, and that file decodes
// to a page that codes to the same bytes (the pixels survived the round).
#include <string>
#include <string_view>

#include "fuzz/fuzz_target.h"
#include "platform/image/image.h"
#include "platform/image/image_limits.h"
#include "platform/image/jbig2.h"
#include "platform/image/library_messages.h"

namespace {

// The page as a one-page file of our encoder.
std::string coded(const vx::image::Image& page) {
  vx::image::Jbig2Writer writer;
  fuzz_check(writer.add_page(page) == vx::image::kStatusOk, "a decoded page codes");
  return writer.finish();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool configured = [] {
    vx::image::ImageLimits limits;  // small enough for many runs a second
    limits.max_pixels = 4'000'000;
    limits.max_image_bytes = 32u << 20;
    vx::image::image_limits_setting().set(limits);
    vx::image::library_message_hook_setting().set([](const std::string&, const std::string&) {});
    return true;
  }();
  (void)configured;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  int32_t pages = 0;
  if (vx::image::jbig2_page_count(bytes, pages) != vx::image::kStatusOk) {
    fuzz_check(pages == 0, "no page count with a failure");
    return 0;
  }
  fuzz_check(pages > 0, "a page");
  for (int32_t index = 0; index < pages && index < 3; ++index) {
    vx::image::PageState page;
    if (vx::image::decode_jbig2(bytes, index, page) != vx::image::kStatusOk) {
      fuzz_check(page.pix == nullptr, "no pixels with a failure");
      continue;
    }
    fuzz_check(page.pix != nullptr && page.format == vx::image::kFormat1bppIndexed, "a 1-bit page");
    const vx::image::Image image(std::move(page));
    fuzz_check(image.width() > 0 && image.height() > 0, "a size");
    const std::string once = coded(image);
    vx::image::PageState again;
    fuzz_check(vx::image::decode_jbig2(once, 0, again) == vx::image::kStatusOk, "our file decodes");
    fuzz_check(coded(vx::image::Image(std::move(again))) == once, "the same pixels");
  }
  return 0;
}
