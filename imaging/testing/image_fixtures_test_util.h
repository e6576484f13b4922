// Images for the tests of the imaging layer and the layers above: chosen
// size, bit depth, resolution and content, made with leptonica, and the
// comparisons the tests make (same pixels, mean difference), and an image
// held in the registry for a test. Test-only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/image/image.h"
#include "platform/image/image_io.h"

namespace vx::test {

struct TestImageSpec {
  int32_t width = 120;
  int32_t height = 80;
  // 1, 8 (grey), 24, or 32 (with alpha).
  int32_t bit_depth = 24;
  double xres = 300;
  double yres = 300;
  uint32_t seed = 1;
  // 8 bits: a colour map of this many colours instead of grey. 24 and 32
  // bits: at most this many colours (0: a gradient of thousands).
  int32_t colours = 0;
};

// A deterministic pattern for the description: the same description, the same pixels.
std::unique_ptr<vx::image::Image> make_test_image(const TestImageSpec& spec);
// The described image written as a file of that kind (through the layer's writers).
void write_test_image(const std::string& path, const TestImageSpec& spec, vx::image::FileKind kind,
                      const vx::image::EncodeOptions& options = {});
// The pattern's value (0-255) of a channel (0 red, 1 green, 2 blue, 3 alpha)
// at (x, y); what make_test_image and the TIFF fixtures draw.
uint8_t test_pattern(const TestImageSpec& spec, int32_t x, int32_t y, int channel);

// Equal width, height and colour of every pixel (alpha compared when both
// have it).
bool same_pixels(const vx::image::Image& a, const vx::image::Image& b);
// The mean absolute difference per colour channel of two images of one size.
double mean_difference(const vx::image::Image& a, const vx::image::Image& b);
// The pixels of the area [left, right) x [top, bottom) (clipped to the
// image) whose colour passes the test.
int64_t count_pixels(const vx::image::Image& image, int32_t left, int32_t top, int32_t right, int32_t bottom,
                     const std::function<bool(uint8_t red, uint8_t green, uint8_t blue)>& test);
// The pixels whose red, green or blue differs between the two images by
// more than `threshold`; -1 when their sizes differ.
int64_t count_differing_pixels(const vx::image::Image& a, const vx::image::Image& b, int32_t threshold);

// An image in the registry for a test, released at its end: one added
// here, or an id the registry holds already (0 holds nothing).
struct HeldImage {
  explicit HeldImage(std::shared_ptr<vx::image::Image> made);
  explicit HeldImage(int32_t image_id);
  ~HeldImage();
  HeldImage(const HeldImage&) = delete;
  HeldImage& operator=(const HeldImage&) = delete;
  int32_t id = 0;
  std::shared_ptr<vx::image::Image> image;
};

}  // namespace vx::test
