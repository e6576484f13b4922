// The statuses of the image layer and the PDF layers: the imaging SDK's
// status codes, one mapping for every reader, writer and registry call
// (docs/architecture.md, "Imaging and PDF"). 0 is success; TvxImaging::GetGdPictureErrorMessage
// gives their texts. Plain values; safe on any thread.
#pragma once

#include <cstdint>

namespace vx::image {

enum GdPictureStatus : uint32_t {
  kStatusOk = 0,
  kStatusGenericError = 1,             // a damaged file of a known format, a library failure
  kStatusInvalidParameter = 2,         // an unknown or released id, a bad page number or code
  kStatusOutOfMemory = 3,              // an allocation failed, a registry cap was reached
  kStatusNotImplemented = 6,           // an option that is not built yet
  kStatusWrongState = 8,               // a call the object's state does not allow
  kStatusFileNotFound = 10,            // the file to read does not exist
  kStatusAccessDenied = 12,            // the file to read may not be opened
  kStatusUnknownImageFormat = 13,      // content of no format we know
  kStatusFontFamilyNotFound = 14,      // no installed font of that family or a metric-compatible one
  kStatusFontStyleNotFound = 15,       // the family lacks the bold or italic style asked for
  kStatusNotTrueTypeFont = 16,         // the font found is not TrueType
  kStatusUnsupportedImageFormat = 22,  // a known format in a variant we do not read
  kStatusCannotCreateFile = 41,        // the target cannot be written
  kStatusUnsupportedPixelFormat = 62,  // the operation does not take the image's pixel format
  kStatusMaxPagesReached = 64,         // a page or directory cap
  kStatusMaxDocumentSizeReached = 65,  // a size cap (pixels, bytes)
  kStatusPdfMustBeUnencrypted = 500,   // an incremental save of an encrypted PDF
  kStatusPdfCannotDecrypt = 501,       // an encryption qpdf cannot undo
  kStatusPdfPasswordNeeded = 502,      // the empty user password does not open the PDF
  kStatusPdfCannotOpen = 504,          // qpdf (or poppler) refuses the file
  kStatusPdfRenderingError = 505,      // poppler could not render a page
  kStatusPdfUnsupportedInPdfa = 511,   // PDF/A forbids it, or the PDF/A checker refused the file
  kStatusPdfUnsupportedVersion = 513,  // the document's PDF version lacks the feature
};

}  // namespace vx::image
