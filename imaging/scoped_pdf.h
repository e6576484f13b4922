// Inside the imaging layer: the PDF object of one operation, closed,
// released and disposed on every way out. One object per call; not shared
// between threads.
#pragma once

#include <string>

#include "platform/imaging_sdk/gd_picture_pdf.h"

namespace vx::imaging {

class ScopedPdf {
 public:
  ScopedPdf() = default;
  ~ScopedPdf();
  ScopedPdf(const ScopedPdf&) = delete;
  ScopedPdf& operator=(const ScopedPdf&) = delete;

  // Loads the file (closing one loaded before); a status other than 0
  // raises its text (TvxImaging::CheckGdPictureResult).
  void load(const std::u16string& file_name, bool in_memory);
  // Closes the loaded document, if any.
  void close();

  vx::imaging_sdk::GdPicturePDF pdf;
  // Whether a document is open (loaded, or made by the caller, who sets it).
  bool open = false;
};

}  // namespace vx::imaging
