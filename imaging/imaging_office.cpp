// TvxImaging: office documents and text files converted to PDF or TIFF
// (see vx_imaging.h).
#include <string>

#include "foundation/vx_files.h"
#include "imaging/imaging_page_files.h"
#include "imaging/vx_imaging.h"
#include "platform/imaging_sdk/gd_picture_document_converter.h"

namespace {

using vx::imaging_sdk::GdPictureDocumentConverter;

// The TIFF compression code of the automatic choice, and the PDF/A-3u
// conformance code.
constexpr int32_t kOfficeTiffAutomatic = 65536;
constexpr int32_t kOfficePdfA3u = 7;

// The converter's format code of a file, by the first test that holds; 0
// for none.
int32_t office_document_format(const std::u16string& file) {
  using namespace vx::imaging_sdk;
  // The tests compare whole extensions, so ".docx" does not pass IsDOC and at most one of them
  // holds for a name; their order does not change the result.
  if (TvxImaging::IsDOCX(file)) return kDocumentFormatDOCX;
  if (TvxImaging::IsDOC(file)) return kDocumentFormatDOC;
  if (TvxImaging::IsXLSX(file)) return kDocumentFormatXLSX;
  if (TvxImaging::IsXLS(file)) return kDocumentFormatXLS;
  if (TvxImaging::IsPPTX(file)) return kDocumentFormatPPTX;
  if (TvxImaging::IsPPT(file)) return kDocumentFormatPPT;
  if (TvxImaging::IsODT(file)) return kDocumentFormatODT;
  if (TvxImaging::IsRTF(file)) return kDocumentFormatRTF;
  if (TvxImaging::IsMSG(file)) return kDocumentFormatMSG;
  if (TvxImaging::IsEML(file)) return kDocumentFormatEML;
  if (TvxImaging::IsHTML(file)) return kDocumentFormatHTML;
  if (TvxImaging::IsText(file)) return kDocumentFormatText;
  // Not reached from the two ConvertOffice methods, as both refuse a name that fails IsOffice
  // before they ask for the format.
  return 0;
}

// Loads and saves with the converter; true only for two clean statuses and
// a target that exists afterwards.
template <class Save>
bool office_convert(const std::u16string& source, int32_t format, const std::u16string& target, Save save) {
  // The caller's function sets what it needs on the loaded converter, saves and returns the
  // status, which keeps the sequence of load, save, dispose and check in one place.
  GdPictureDocumentConverter converter;
  bool done = converter.LoadFromFile(source, format) == vx::image::kStatusOk;
  // Runs only after a successful load, so the save function can count on a loaded document.
  if (done) done = save(converter) == vx::image::kStatusOk;
  converter.Dispose();
  // The target is looked for after the converter is disposed of. A file that already stood there
  // before would satisfy this check too; the two statuses are what speaks for the conversion.
  return done && TvxFiles::FileExists(target);
}

}  // namespace

// The extension of the source decides: a name that fails IsOffice returns false before the
// converter is created.
bool TvxImaging::ConvertOfficeToPDF(const std::u16string& SourceFile, const std::u16string& TargetFile) {
  if (!IsOffice(SourceFile)) return false;
  return office_convert(SourceFile, office_document_format(SourceFile), TargetFile,
                        [&](GdPictureDocumentConverter& converter) {
                          // The document properties are set between load and save, so that
                          // SaveAsPDF finds them. The title comes from the source name: "Angebot
                          // 2024.docx" becomes "Angebot 2024".
                          converter.Title = TvxFiles::ExtractPureFileName(SourceFile);
                          converter.Author = u"DMS";
                          converter.Subject = u"";
                          converter.Keywords = u"";
                          converter.Producer = vx::imaging::kPdfProducer;
                          converter.PdfImageQuality = 90;
                          converter.PdfColorImageCompression = 3;
                          return converter.SaveAsPDF(TargetFile, kOfficePdfA3u);
                        });
}

// Has the same gate and the same format choice as the PDF conversion, but sets no document
// properties.
bool TvxImaging::ConvertOfficeToTIFF(const std::u16string& SourceFile, const std::u16string& TargetFile) {
  if (!IsOffice(SourceFile)) return false;
  return office_convert(SourceFile, office_document_format(SourceFile), TargetFile,
                        [&](GdPictureDocumentConverter& converter) {
                          return converter.SaveAsTIFF(TargetFile, kOfficeTiffAutomatic);
                        });
}

// Has no IsOffice gate: the format is fixed to text whatever the extension, so "liste.csv" is
// accepted here although ConvertOfficeToTIFF refuses it.
bool TvxImaging::ConvertAnyFileAsTextToTIFF(const std::u16string& SourceFile, const std::u16string& TargetFile) {
  return office_convert(SourceFile, vx::imaging_sdk::kDocumentFormatText, TargetFile,
                        [&](GdPictureDocumentConverter& converter) {
                          return converter.SaveAsTIFF(TargetFile, kOfficeTiffAutomatic);
                        });
}
