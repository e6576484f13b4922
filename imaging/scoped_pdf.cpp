/*
 * Keeps one PDF object's document tied to a scope: load and the destructor both go through close,
 * where `open` decides whether CloseDocument runs.
 */
#include "imaging/scoped_pdf.h"

#include "imaging/vx_imaging.h"

namespace vx::imaging {

ScopedPdf::~ScopedPdf() {
  close();
  pdf.ReleaseEventsTarget();
  pdf.Dispose();
}

void ScopedPdf::load(const std::u16string& file_name, bool in_memory) {
  close();
  // When this raises, `open` is still false from the close above, so the destructor skips
  // CloseDocument.
  TvxImaging::CheckGdPictureResult(pdf.LoadFromFile(file_name, in_memory), true);
  open = true;
}

void ScopedPdf::close() {
  if (open) pdf.CloseDocument();
  open = false;
}

}  // namespace vx::imaging
