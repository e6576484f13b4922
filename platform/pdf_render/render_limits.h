// The bounds of the PDF render worker, one process setting (docs/
// architecture.md, "Seams for tests"): PDFs come from hot folders, uploads
// and mail, and the work poppler does on one is bounded as a whole, whatever
// the file holds. Each thread that renders has a worker process of its own
// (pdf_renderer.h); past a bound the worker is ended and the call gives 65.
// Internally locked; safe on any thread.
#pragma once

#include <chrono>
#include <cstdint>

#include "platform/rtl/process_setting.h"

namespace vx::pdf_render {

inline constexpr uint64_t kDefaultMaxAnswerBytes = 32ull << 20;

struct RenderLimits {
  // Resident memory of one worker, in bytes (checked by the daemon while a
  // call runs; outside sanitizer builds also the worker's address space).
  // The default is a quarter of the physical memory shared among the
  // machine's processor threads, and never less than a page at the image
  // layer's byte cap twice over (poppler draws a page and then copies it)
  // plus the worker's own 512 MiB.
  uint64_t max_worker_memory = 0;
  // Processor time of the worker in one call (on its process CPU clock),
  // and the time the caller waits for one call.
  std::chrono::milliseconds max_call_cpu{60'000};
  std::chrono::milliseconds max_call_wall{120'000};
  // Bytes of one answer of the worker as it travels to the daemon: a
  // page's text or its words beyond it give 65 and are not sent (the
  // densest real pages make tens of kilobytes); poppler's lines that do
  // not fit are left out. The daemon reads no larger answer: a worker that
  // sends one is ended.
  uint64_t max_answer_bytes = kDefaultMaxAnswerBytes;
  // For tests: each page call (render, text, words) makes the worker crash
  // with a segmentation fault in place of its work, as poppler would on a
  // damaged file.
  bool crash_on_page_call = false;
};

// The default of max_worker_memory for this machine.
uint64_t default_worker_memory();

ProcessSetting<RenderLimits>& render_limits_setting();
inline RenderLimits render_limits() { return render_limits_setting().get(); }

}  // namespace vx::pdf_render
