// The default imaging operations of the document compiler client.
#include "dreva/dreva_compiler_imaging.h"

namespace vx {

// Fills a set of callables with the TvxImaging operations and keeps it in one process-wide
// setting. The first call of dreva_imaging_setting() builds the defaults and stores them; later
// calls return the same object, so a replacement set there is seen by all its users. Operations
// with a single form are assigned directly, while overloaded ones go through lambdas that fix the
// parameter list.
DrevaImaging default_dreva_imaging() {
  DrevaImaging imaging;
  imaging.IsPDF = TvxImaging::IsPDF;
  imaging.IsImage = TvxImaging::IsImage;
  imaging.IsImagePDF = TvxImaging::IsImagePDF;
  imaging.ConvertPDFtoTIFF = TvxImaging::ConvertPDFtoTIFF;
  // ConvertPDFtoImages and OptimizeImage have more than one form: the
  // lambdas pick the one of these parameters.
  imaging.ConvertPDFtoImages = [](const std::u16string& SourceFile, const std::u16string& TargetPath,
                                  TStrings* TargetFiles, int32_t RenderDPI, int32_t JPEGQuality, bool ConvertTo1BPP,
                                  bool EdgeEnhance, int32_t PageLimit, TvxBinarizationMode BinarizationMode,
                                  const std::u16string& Prefix) {
    return TvxImaging::ConvertPDFtoImages(SourceFile, TargetPath, TargetFiles, RenderDPI, JPEGQuality, ConvertTo1BPP,
                                          EdgeEnhance, PageLimit, BinarizationMode, Prefix);
  };
  imaging.OptimizeImage = [](const std::u16string& SourceFile, const std::u16string& TargetFile, const TRect& CropZone,
                             bool DeleteSource, bool EdgeEnhance, bool AutoDeskew, bool RemoveLines,
                             bool RemoveHolePunches, bool CropBlackBorders, bool Despeckle, bool CorrectNegative,
                             bool ConvertTo1BPP, bool Dilate, bool AutoRotate, int32_t PageLimit,
                             TvxBinarizationMode BinarizationMode, int32_t MinDPI) {
    // Eleven bool arguments follow each other here, so two swapped ones would still compile. Keep
    // the order equal to the lambda's parameters and to the member's signature in DrevaImaging.
    return TvxImaging::OptimizeImage(SourceFile, TargetFile, CropZone, DeleteSource, EdgeEnhance, AutoDeskew,
                                     RemoveLines, RemoveHolePunches, CropBlackBorders, Despeckle, CorrectNegative,
                                     ConvertTo1BPP, Dilate, AutoRotate, PageLimit, BinarizationMode, MinDPI);
  };
  return imaging;
}

ProcessSetting<DrevaImaging>& dreva_imaging_setting() {
  // A function-local static is initialized once, on the first call, even when several threads
  // arrive together.
  static ProcessSetting<DrevaImaging> setting{default_dreva_imaging()};
  return setting;
}

}  // namespace vx
