/*
 * Exercises the shared registry from many threads and at its caps, and checks that a released
 * image survives while someone holds it. The registry is one per process, so the tests measure
 * against what is already live and release the ids they add. The cap tests lower the process-wide
 * limits, which add reads afresh on each call.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>
#include <vector>

#include "platform/image/image_io.h"
#include "platform/image/image_limits.h"
#include "platform/image/image_registry.h"
#include "testing/process_settings_test_util.h"

namespace {

using namespace vx::image;

std::shared_ptr<Image> small_image(int32_t side = 8) {
  std::unique_ptr<Image> image;
  EXPECT_EQ(new_image(side, side, 8, 0xFFFFFFFF, image), kStatusOk);
  return std::shared_ptr<Image>(std::move(image));
}

// A small PNG, loaded by every thread below.
const std::string& small_png() {
  static const std::string png = [] {
    std::string bytes;
    EXPECT_EQ(encode_image(*small_image(), FileKind::png, {}, bytes), kStatusOk);
    return bytes;
  }();
  return png;
}

TEST(ImageRegistry, ThreadsGetDistinctIdsAndReleasedIdsAreGone) {
  constexpr int kThreads = 8, kImages = 1000;
  // Builds the shared PNG on this thread first, so the workers only read the finished string.
  small_png();
  // Sized before the threads start. Each thread appends to its own list only, so no lock is
  // needed.
  std::vector<std::vector<int32_t>> ids(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Each thread holds half of its images until the end, so ids of
      // different threads are live at the same time.
      std::vector<int32_t> held;
      for (int i = 0; i < kImages; ++i) {
        std::unique_ptr<Image> loaded;
        int32_t id = 0;
        // Leaving early makes this thread's list short, which the size check after the join
        // reports.
        if (read_image_bytes(small_png(), loaded) != kStatusOk) return;
        if (ImageRegistry::instance().add(std::move(loaded), id) != kStatusOk) return;
        ids[t].push_back(id);
        if (i % 2)
          ImageRegistry::instance().release(id);
        else
          held.push_back(id);
      }
      for (int32_t id : held) ImageRegistry::instance().release(id);
    });
  }
  for (auto& thread : threads) thread.join();
  std::set<int32_t> all;
  for (const auto& list : ids) {
    ASSERT_EQ(list.size(), static_cast<size_t>(kImages));
    all.insert(list.begin(), list.end());
  }
  // The counter never hands out 0 and, while the registry is far from its
  // wrap-around, never an id twice.
  EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kImages));
  EXPECT_EQ(all.count(0), 0u);
  const int32_t some_id = *all.begin();
  EXPECT_EQ(ImageRegistry::instance().find(some_id), nullptr);
  EXPECT_EQ(ImageRegistry::instance().release(some_id), kStatusInvalidParameter);
  EXPECT_EQ(ImageRegistry::instance().release(0), kStatusInvalidParameter);
}

TEST(ImageRegistry, CapsOfLiveImagesAndBytes) {
  vx::test::ProcessSettingsSaver saver;
  const size_t before = ImageRegistry::instance().live_images();
  const uint64_t bytes_before = ImageRegistry::instance().live_pixel_bytes();
  ImageLimits limits;
  // Room for exactly two more images, whatever is live already.
  limits.max_live_images = static_cast<uint32_t>(before + 2);
  image_limits_setting().set(limits);
  int32_t a = 0, b = 0, c = 0;
  ASSERT_EQ(ImageRegistry::instance().add(small_image(), a), kStatusOk);
  ASSERT_EQ(ImageRegistry::instance().add(small_image(), b), kStatusOk);
  EXPECT_EQ(ImageRegistry::instance().add(small_image(), c), kStatusOutOfMemory);
  EXPECT_EQ(c, 0);
  ImageRegistry::instance().release(a);
  ImageRegistry::instance().release(b);

  // Back to the defaults, so that only the byte cap can refuse below.
  limits = ImageLimits();
  // A 100 x 100 grey image takes 10,000 bytes, as its 100-byte rows already fill whole 32-bit
  // words. A second would bring the sum to 20,000, above the 11,000 allowed.
  limits.max_live_pixel_bytes = bytes_before + 100 * 100 + 1000;  // one 100 x 100 grey image fits
  image_limits_setting().set(limits);
  ASSERT_EQ(ImageRegistry::instance().add(small_image(100), a), kStatusOk);
  EXPECT_EQ(ImageRegistry::instance().add(small_image(100), b), kStatusOutOfMemory);
  EXPECT_EQ(ImageRegistry::instance().release(a), kStatusOk);
  EXPECT_EQ(ImageRegistry::instance().live_pixel_bytes(), bytes_before);
}

TEST(ImageRegistry, ReleasedImageLivesOnWhileHeld) {
  int32_t id = 0;
  ASSERT_EQ(ImageRegistry::instance().add(small_image(), id), kStatusOk);
  // This second reference is what keeps the image alive once release has dropped the registry's
  // own.
  std::shared_ptr<Image> held = ImageRegistry::instance().find(id);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(ImageRegistry::instance().release(id), kStatusOk);
  EXPECT_EQ(held->width(), 8);
}

}  // namespace
