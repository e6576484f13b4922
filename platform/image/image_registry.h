// The image registry: the process-wide map from 32-bit image ids to
// images, through which every imaging object (and later the PDF and OCR
// objects) hands images to the others. Ids are never 0 and never reused
// while held; a counter skips 0 and the ids in use. The live images and the
// bytes of their pixels are capped (image_limits.h; status 3 above a cap).
// Internally locked; safe on any thread. An image found here is used by one
// thread at a time; a release while another thread still holds it keeps it
// alive until that thread lets go.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/image/image.h"
#include "platform/image/image_status.h"

namespace vx::image {

class ImageRegistry {
 public:
  static ImageRegistry& instance();

  // Stores the image under a new id (id 0 and status 3 when a cap is reached).
  GdPictureStatus add(std::shared_ptr<Image> image, int32_t& id);
  // The image of an id, or null for 0, an unknown or a released id.
  std::shared_ptr<Image> find(int32_t id) const;
  // Removes the id: 2 when it is unknown or released.
  GdPictureStatus release(int32_t id);
  // Counts the pixel bytes of the id's image again after a change of its
  // pixels or pages.
  void update_size(int32_t id);

  size_t live_images() const;
  uint64_t live_pixel_bytes() const;

 private:
  ImageRegistry();
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace vx::image
