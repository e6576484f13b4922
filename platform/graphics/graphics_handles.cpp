// Bitmap handles: the process-wide table of pixel copies that wait for a
// TBitmap to take them (see graphics.h).
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/graphics/graphics.h"
#include "platform/graphics/graphics_internal.h"

namespace {

struct HandlePixels {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> rgb;
};

// Handle numbers count up from 1 and are never given twice in a process.
struct HandleTable {
  // Guards both entries and next; each function below holds it while touching them.
  std::mutex lock;
  std::unordered_map<HBITMAP, std::shared_ptr<const HandlePixels>> entries;
  HBITMAP next = 1;
};

// Created on first use, which C++ makes safe between threads.
HandleTable& handle_table() {
  static HandleTable table;
  return table;
}

// Returns shared ownership, so the pixels outlive a DeleteBitmapHandle on another thread after the
// lock is released. An unknown handle gives null.
std::shared_ptr<const HandlePixels> handle_pixels(HBITMAP handle) {
  HandleTable& table = handle_table();
  std::lock_guard<std::mutex> hold(table.lock);
  const auto found = table.entries.find(handle);
  return found == table.entries.end() ? nullptr : found->second;
}

}  // namespace

// Checks the size and that there is one word a pixel (3 x 2 needs 6), then fills the entry before
// taking the lock, to hold it briefly.
HBITMAP CreateBitmapHandle(int32_t Width, int32_t Height, std::vector<uint32_t> Rgb) {
  if (Width < 0 || Height < 0) throw EInvalidGraphic("invalid bitmap size");
  const uint64_t pixels = static_cast<uint64_t>(Width) * static_cast<uint64_t>(Height);
  if (vx::graphics::beyond_image_limits(pixels)) throw EInvalidGraphic("bitmap size beyond the image limits");
  if (Rgb.size() != pixels) throw EInvalidGraphic("bitmap pixels do not match the size");
  auto entry = std::make_shared<HandlePixels>();
  entry->width = Width;
  entry->height = Height;
  entry->rgb = std::move(Rgb);
  HandleTable& table = handle_table();
  std::lock_guard<std::mutex> hold(table.lock);
  const HBITMAP handle = table.next++;
  table.entries.emplace(handle, std::move(entry));
  return handle;
}

// True only for the call that removes the entry. Bitmaps that took the pixels keep their own
// copies.
bool DeleteBitmapHandle(HBITMAP Handle) {
  HandleTable& table = handle_table();
  std::lock_guard<std::mutex> hold(table.lock);
  return table.entries.erase(Handle) == 1;
}

size_t LiveBitmapHandles() {
  HandleTable& table = handle_table();
  std::lock_guard<std::mutex> hold(table.lock);
  return table.entries.size();
}

// Handle 0 empties the bitmap and sets it to 24 bits. Any other must be in the table; its pixels
// are copied, and the entry stays there until deleted.
void TBitmap::SetHandle(HBITMAP Handle) {
  if (Handle == 0) {
    format_ = pf24bit;
    width_ = height_ = 0;
    rgb_.clear();
    grey_.clear();
    handle_ = 0;
    return;
  }
  const std::shared_ptr<const HandlePixels> pixels = handle_pixels(Handle);
  if (!pixels) throw EInvalidGraphic("invalid bitmap handle");
  // Copied before the members change, so a failed allocation leaves the bitmap as it was.
  std::vector<uint32_t> rgb = pixels->rgb;
  format_ = pf24bit;
  width_ = pixels->width;
  height_ = pixels->height;
  rgb_ = std::move(rgb);
  grey_.clear();
  handle_ = Handle;
}
