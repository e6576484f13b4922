// Inside the imaging layer: what the operations that write one file per
// page, or one file of many pages, share: the padded page number of the
// page file names, a file's name without folder and extension, the
// producer of the PDFs they write, the checks of a source's kind and of a
// load, and an image id released on every way out. Stateless; safe on any
// thread.
#pragma once

#include <cstdint>
#include <string>

#include "platform/imaging_sdk/gd_picture_imaging.h"

namespace vx::imaging {

// The producer of the PDF files the imaging layer writes.
inline constexpr char16_t kPdfProducer[] = u"VELMO® MOSREL™ (Imaging SDK Version 7.2.0)";

// The page number padded with zeros to the digits of the page count, at
// least 3: 7 of 12 gives "007", 7 of 1200 "0007".
std::u16string page_number(int32_t page, int32_t page_count);

// The file name without its folder and its last extension.
std::u16string name_without_extension(const std::u16string& path);

// Raises "invalid file type (" + path + ")".
[[noreturn]] void raise_invalid_file_type(const std::u16string& path);

// The id of a load; a load that gave no image (0) raises the imaging
// object's status rather than leaving it to the next call on the id 0.
int32_t loaded_image(vx::imaging_sdk::GdPictureImaging& imaging, int32_t id);

// An image id of the operation, released through its imaging object when
// the scope ends unless handed on with release().
class PageImage {
 public:
  explicit PageImage(vx::imaging_sdk::GdPictureImaging& imaging) : imaging_(imaging) {}
  ~PageImage() {
    if (id) imaging_.ReleaseGdPictureImage(id);
  }
  PageImage(const PageImage&) = delete;
  PageImage& operator=(const PageImage&) = delete;
  int32_t release() {
    const int32_t kept = id;
    id = 0;
    return kept;
  }
  int32_t id = 0;

 private:
  vx::imaging_sdk::GdPictureImaging& imaging_;
};

}  // namespace vx::imaging
