/*
 * Derives the render worker's default memory bound from the machine and holds the process-wide
 * limits that start from it.
 */
#include "platform/pdf_render/render_limits.h"

#include <unistd.h>

#include <algorithm>
#include <thread>

#include "platform/image/image_limits.h"

namespace vx::pdf_render {

uint64_t default_worker_memory() {
  const long pages = sysconf(_SC_PHYS_PAGES), page_size = sysconf(_SC_PAGESIZE);
  // An unknown memory size counts as 0, so the floor decides.
  const uint64_t physical = pages > 0 && page_size > 0 ? static_cast<uint64_t>(pages) * static_cast<uint64_t>(page_size) : 0;
  // hardware_concurrency may return 0, which would make the division below fail.
  const uint64_t threads = std::max(1u, std::thread::hardware_concurrency());
  const uint64_t floor = 2 * vx::image::ImageLimits{}.max_image_bytes + (512ull << 20);
  return std::max(physical / 4 / threads, floor);
}

ProcessSetting<RenderLimits>& render_limits_setting() {
  static ProcessSetting<RenderLimits> setting{[] {
    RenderLimits limits;
    limits.max_worker_memory = default_worker_memory();
    return limits;
  }()};
  return setting;
}

}  // namespace vx::pdf_render
