// Inside the imaging objects' files (gd_picture_*.cpp): an id's image from
// the process-wide registry (with its pixels decoded, for an operation on
// them), and a change of its pixels after which the registry counts the
// image's bytes again. Only .cpp files of
// platform/imaging_sdk include it.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/image/image.h"
#include "platform/image/image_registry.h"
#include "platform/image/image_status.h"

namespace vx::imaging_sdk {

// The image of an id; `status` 0, or 2 for an unknown id.
inline std::shared_ptr<vx::image::Image> find_image(int32_t id, vx::image::GdPictureStatus& status) {
  std::shared_ptr<vx::image::Image> image = vx::image::ImageRegistry::instance().find(id);
  status = image ? vx::image::kStatusOk : vx::image::kStatusInvalidParameter;
  return image;
}

// The image of an id for an operation on its pixels: deferred pixels are
// decoded now, and an image whose decode fails gives null with that status
// (a damaged JPEG is no white page).
inline std::shared_ptr<vx::image::Image> find_pixels(int32_t id, vx::image::GdPictureStatus& status) {
  std::shared_ptr<vx::image::Image> image = find_image(id, status);
  if (image && (status = image->decode_pixels()) != vx::image::kStatusOk) image.reset();
  return image;
}

// Runs `change` on an id's image and counts its bytes again; `status` gets
// the result (2 for an unknown id).
template <class Change>
vx::image::GdPictureStatus change_image(int32_t id, vx::image::GdPictureStatus& status, Change change) {
  const std::shared_ptr<vx::image::Image> image = find_pixels(id, status);
  if (!image) return status;
  status = change(*image);
  vx::image::ImageRegistry::instance().update_size(id);
  return status;
}

}  // namespace vx::imaging_sdk
