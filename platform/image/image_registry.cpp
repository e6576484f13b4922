// ImageRegistry (see image_registry.h).
#include "platform/image/image_registry.h"

#include <limits>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "platform/image/image_limits.h"

namespace vx::image {

struct ImageRegistry::State {
  struct Entry {
    std::shared_ptr<Image> image;
    // The size as last counted by add or update_size. release subtracts this value and does not
    // ask the image again, so the total stays right even if the pixels changed in between.
    uint64_t bytes = 0;
  };
  mutable std::mutex mutex;
  std::unordered_map<int32_t, Entry> images;
  // Sum of Entry::bytes over the map; both change together under the mutex.
  uint64_t bytes = 0;
  int32_t last_id = 0;
};

ImageRegistry::ImageRegistry() : state_(std::make_unique<State>()) {}

ImageRegistry& ImageRegistry::instance() {
  static ImageRegistry registry;
  return registry;
}

GdPictureStatus ImageRegistry::add(std::shared_ptr<Image> image, int32_t& id) {
  id = 0;
  if (!image) return kStatusInvalidParameter;
  const ImageLimits limits = image_limits();
  const uint64_t bytes = image->pixel_bytes();
  std::lock_guard<std::mutex> guard(state_->mutex);
  // The size is compared with the cap first, so the subtraction cannot wrap below zero. With a cap
  // of 100, 80 in use and 30 asked for, 80 > 70 refuses.
  if (state_->images.size() >= limits.max_live_images || bytes > limits.max_live_pixel_bytes ||
      state_->bytes > limits.max_live_pixel_bytes - bytes)
    return kStatusOutOfMemory;
  // The next id that is not 0 and not in use; the cap keeps some free.
  int32_t next = state_->last_id;
  do {
    // Going from the largest value to 1 avoids signed overflow and skips 0.
    next = next == std::numeric_limits<int32_t>::max() ? 1 : next + 1;
  } while (state_->images.count(next));
  // Set only on success, so a refused image uses up no id.
  state_->last_id = next;
  state_->images.emplace(next, State::Entry{std::move(image), bytes});
  state_->bytes += bytes;
  id = next;
  return kStatusOk;
}

std::shared_ptr<Image> ImageRegistry::find(int32_t id) const {
  std::lock_guard<std::mutex> guard(state_->mutex);
  const auto found = state_->images.find(id);
  return found == state_->images.end() ? nullptr : found->second.image;
}

GdPictureStatus ImageRegistry::release(int32_t id) {
  std::shared_ptr<Image> image;  // freed after the lock is let go
  std::lock_guard<std::mutex> guard(state_->mutex);
  const auto found = state_->images.find(id);
  if (found == state_->images.end()) return kStatusInvalidParameter;
  state_->bytes -= found->second.bytes;
  image = std::move(found->second.image);
  state_->images.erase(found);
  return kStatusOk;
}

void ImageRegistry::update_size(int32_t id) {
  std::lock_guard<std::mutex> guard(state_->mutex);
  const auto found = state_->images.find(id);
  if (found == state_->images.end()) return;
  const uint64_t bytes = found->second.image->pixel_bytes();
  // No cap is checked here, so the total may rise above the limit; add then refuses until enough
  // has been released.
  state_->bytes = state_->bytes - found->second.bytes + bytes;
  found->second.bytes = bytes;
}

size_t ImageRegistry::live_images() const {
  std::lock_guard<std::mutex> guard(state_->mutex);
  return state_->images.size();
}

uint64_t ImageRegistry::live_pixel_bytes() const {
  std::lock_guard<std::mutex> guard(state_->mutex);
  return state_->bytes;
}

}  // namespace vx::image
