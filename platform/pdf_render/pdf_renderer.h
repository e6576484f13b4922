// The page renderer and text reader of PDFs, behind a narrow interface: open
// a document from a path or from bytes, render a page at a resolution (the
// page's rotation applied) into a 32-bit or grey buffer, read a page's text
// in reading order, and its words with their rotation. The work runs in a
// worker process (vxpdfrender, worker/) that links poppler, one per thread
// that renders, started on the thread's first call and kept; every document
// opened on the thread is open in it. The worker is bounded by
// render_limits.h: past its memory, the processor time or the wall time of
// a call it is ended, the call gives 65 and says so through the image
// layer's message hook, and the next call starts a new worker (documents
// are opened in it again). A worker that crashes gives 504 for an open and
// 505 for a page call. poppler's error lines reach the message hook within
// the image layer's caps; the caller's image caps travel with each call. One
// thread at a time per document; documents on different threads are
// independent.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/pdf_render/render_values.h"

namespace vx::pdf_render {

// The image layer's message handlers, once per process; the program calls
// it at start.
void initialise();

// Ends every worker of the process and waits for them (the daemon's stop;
// a later call starts a new one).
void end_render_workers();

class RenderDocument {
 public:
  ~RenderDocument();
  RenderDocument(const RenderDocument&) = delete;
  RenderDocument& operator=(const RenderDocument&) = delete;

  // Opens with empty passwords. 10 a missing file, 502 a locked document,
  // 504 a file poppler refuses, a worker that crashed or that is not found
  // (the message names the paths looked at), 65 past a worker's bound.
  static GdPictureStatus open_file(const std::string& path, std::unique_ptr<RenderDocument>& document);
  // The bytes go to the worker once (a memfd, kept by the document).
  static GdPictureStatus open_bytes(std::shared_ptr<const std::string> bytes,
                                    std::unique_ptr<RenderDocument>& document);

  int32_t page_count() const;
  // Renders page `page` (from 0) at the resolutions in pixels per inch,
  // rotated as the page says. 2 for a bad page or resolution, 65 when the
  // page would exceed the image layer's pixel caps (counted as 32-bit
  // pixels whatever `pixels` says) or the worker's bounds, 505 when poppler
  // fails or the worker crashes. The pixels are shared memory the worker
  // filled, mapped here.
  GdPictureStatus render(int32_t page, double xres, double yres, RenderedPage& out,
                         PagePixels pixels = PagePixels::bgra);
  // The page's text in reading order, each line ending in CR LF; its
  // words. 65 (nothing given) when they pass the worker's answer bound or
  // its other bounds, 505 when the worker crashes or breaks its answer.
  GdPictureStatus text(int32_t page, std::u16string& out);
  GdPictureStatus words(int32_t page, std::vector<Word>& out);

  struct Impl;

 private:
  explicit RenderDocument(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace vx::pdf_render
