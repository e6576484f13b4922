// The caps of the image layer, one process setting (docs/architecture.md,
// "Seams for tests"): what a reader may decode, what the image registry may
// hold, and how many library messages reach the message hook. Images come
// from hot folders, uploads and mail attachments, so every reader checks a
// file's header against these caps before it allocates its pixels.
// Internally locked; safe on any thread.
#pragma once

#include <cstdint>

#include "platform/rtl/process_setting.h"

namespace vx::image {

struct ImageLimits {
  // Decoding: pixels of one image, bytes of one decoded image (status 65),
  // directories of one TIFF file (status 64).
  uint64_t max_pixels = 300'000'000;
  uint64_t max_image_bytes = 1536ull << 20;
  uint32_t max_tiff_directories = 10'000;
  // The registry: live images and the bytes of their pixels (status 3).
  uint32_t max_live_images = 100'000;
  uint64_t max_live_pixel_bytes = 8ull << 30;
  // Library messages passed to the hook per call of the layer and in all.
  uint32_t max_messages_per_call = 20;
  uint64_t max_messages_per_process = 10'000;
};

ProcessSetting<ImageLimits>& image_limits_setting();
inline ImageLimits image_limits() { return image_limits_setting().get(); }

}  // namespace vx::image
