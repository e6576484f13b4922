// Bitmap handles and the canvas lock: a bitmap takes a copy of a handle's
// pixels, a handle is freed once and then names nothing, sizes are checked
// against the pixels; the lock is re-entrant for its thread and holds other
// threads off until it is let go as often as it was taken.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/graphics/graphics.h"

namespace {

TEST(BitmapHandles, ABitmapTakesACopyOfTheHandlesPixels) {
  const size_t live = LiveBitmapHandles();
  const HBITMAP handle = CreateBitmapHandle(3, 2, {0x0000FF, 0x00FF00, 0xFF0000, 0x000000, 0xFFFFFF, 0x808080});
  EXPECT_NE(handle, 0u);
  TBitmap bitmap;
  bitmap.SetPixelFormat(pf8bit);
  bitmap.SetHandle(handle);
  EXPECT_EQ(bitmap.PixelFormat(), pf24bit);
  EXPECT_EQ(bitmap.Handle(), handle);
  ASSERT_EQ(bitmap.Width(), 3);
  ASSERT_EQ(bitmap.Height(), 2);
  EXPECT_EQ(bitmap.pixel(2, 0), 0xFF0000u);
  EXPECT_EQ(bitmap.pixel(2, 1), 0x808080u);
  EXPECT_EQ(bitmap.Canvas().Pixels(1, 0), 0x00FF00);

  // Drawing on the bitmap leaves the handle's pixels alone.
  bitmap.Canvas().SetPixels(0, 0, clWhite);
  TBitmap second;
  second.SetHandle(handle);
  EXPECT_EQ(second.pixel(0, 0), 0x0000FFu);

  EXPECT_TRUE(DeleteBitmapHandle(handle));
  EXPECT_FALSE(DeleteBitmapHandle(handle));
  EXPECT_FALSE(DeleteBitmapHandle(0));
  EXPECT_THROW(second.SetHandle(handle), EInvalidGraphic);
  EXPECT_EQ(LiveBitmapHandles(), live);
  // A handle number is not given twice.
  const HBITMAP next = CreateBitmapHandle(1, 1, {0});
  EXPECT_NE(next, handle);
  EXPECT_TRUE(DeleteBitmapHandle(next));

  EXPECT_THROW(CreateBitmapHandle(2, 2, {0, 0, 0}), EInvalidGraphic);
  EXPECT_THROW(CreateBitmapHandle(-1, 2, {}), EInvalidGraphic);
  EXPECT_THROW(CreateBitmapHandle(1 << 20, 1 << 20, {}), EInvalidGraphic);
  EXPECT_EQ(LiveBitmapHandles(), live);
}

TEST(CanvasLock, HoldsOtherThreadsOffUntilLetGoAsOftenAsTaken) {
  TBitmap bitmap;
  TCanvas& canvas = bitmap.Canvas();
  canvas.Lock();
  canvas.Lock();  // the same thread again
  std::atomic<bool> entered{false};
  std::thread other([&] {
    canvas.Lock();
    entered = true;
    canvas.Unlock();
  });
  canvas.Unlock();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(entered) << "still held once";
  canvas.Unlock();
  other.join();
  EXPECT_TRUE(entered);
}

}  // namespace
