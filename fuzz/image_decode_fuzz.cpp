// Fuzz target: the image readers of every format (the format by the
// content) under low caps, and the PNG writer over what they read. A read
// gives an image or a status, never both; what was read writes as PNG to
// memory and reads back with its size, or (a JPEG whose damage only its
// deferred decode finds) fails the write with the decode's status: never a
// partly decoded image reported as a success.
#include <string_view>

#include "fuzz/fuzz_target.h"
#include "platform/image/image_io.h"
#include "platform/image/image_limits.h"
#include "platform/image/library_messages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool configured = [] {
    vx::image::ImageLimits limits;  // small enough for many runs a second
    limits.max_pixels = 4'000'000;
    limits.max_image_bytes = 32u << 20;
    limits.max_tiff_directories = 100;
    limits.max_messages_per_call = 5;
    vx::image::image_limits_setting().set(limits);
    vx::image::library_message_hook_setting().set([](const std::string&, const std::string&) {});
    return true;
  }();
  (void)configured;
  std::unique_ptr<vx::image::Image> image;
  const vx::image::GdPictureStatus status =
      vx::image::read_image_bytes(std::string_view(reinterpret_cast<const char*>(data), size), image);
  fuzz_check((status == vx::image::kStatusOk) == (image != nullptr), "an image or a status");
  if (!image) return 0;
  fuzz_check(image->width() > 0 && image->height() > 0, "a size");
  std::string png;
  const vx::image::GdPictureStatus written = vx::image::encode_image(*image, vx::image::FileKind::png, {}, png);
  if (written != vx::image::kStatusOk) {
    // Pixels decoded at their first use (JPEG) fail there with the decode's
    // status, and every later use with it; nothing is written.
    fuzz_check(image->decode_pixels() == written && png.empty(), "a failed decode fails the write with its status");
    return 0;
  }
  std::unique_ptr<vx::image::Image> back;
  fuzz_check(vx::image::read_image_bytes(png, back) == vx::image::kStatusOk, "PNG read back");
  fuzz_check(back->width() == image->width() && back->height() == image->height(), "the same size");
  return 0;
}
