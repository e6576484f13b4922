// TvxImaging::GetPageCount (see vx_imaging.h): the pages of a PDF through
// the PDF object, the images of a TIFF through the directory reader, 1 for
// any other file.
#include <string>

#include "foundation/vx_files.h"
#include "imaging/library_message_log.h"
#include "imaging/scoped_pdf.h"
#include "imaging/vx_imaging.h"
#include "imaging/vx_tiff.h"
#include "platform/imaging_sdk/gd_picture_pdf.h"
#include "platform/rtl/exception.h"

int32_t TvxImaging::GetPageCount(const std::u16string& FileName) {
  if (!TvxFiles::FileExists(FileName)) throw Exception(u"file " + FileName + u" not found");
  if (IsTIFF(FileName)) {
    TvxTIFFInfo info;
    if (!TvxTIFF::ReadTIFFInfo(FileName, info)) throw Exception(u"cannot get tiff image information from " + FileName);
    return info.Images;
  }
  if (IsPDF(FileName)) {
    vx::imaging::install_library_message_log();
    vx::imaging::ScopedPdf object;
    object.load(FileName, false);
    return object.pdf.GetPageCount();
  }
  return 1;
}
