// The serving side of the render worker: the documents the daemon opened in
// this process, by the daemon's number, and one call on them per request
// (render_protocol.h). The worker program loops over its socket with it;
// the pdf_open fuzz target calls it directly, so poppler runs in the
// fuzzer's own process. One thread at a time.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "platform/pdf_render/page_buffer.h"
#include "platform/pdf_render/render_protocol.h"
#include "platform/pdf_render/worker/render_engine.h"

namespace vx::pdf_render {

class RenderSession {
 public:
  // Serves `request` (its descriptor is taken over). The answer of a render
  // holds a memfd of the pixels, which the caller closes: the request's
  // descriptor when it brought one (the memfd of an earlier page given back
  // for reuse), else a new one; the session keeps its own mapping of it for
  // the next page. The image layer's caps of this process are set to those
  // the request carries.
  RenderAnswer handle(RenderRequest& request);

 private:
  LocalDocument* document(uint32_t number);
  // The page's rows in the page buffer; a descriptor of it for the answer,
  // -1 on failure. Takes over `reuse`.
  int page_memfd(const RenderedPage& page, int reuse);

  PageBuffer page_;
  std::map<uint32_t, std::unique_ptr<LocalDocument>> documents_;
};

}  // namespace vx::pdf_render
