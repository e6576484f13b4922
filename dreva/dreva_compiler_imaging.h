// The six imaging operations the document compiler client calls before a
// run (file kinds, the image-only PDF test, PDF rendering and the clean-up
// of an image), behind one process-wide setting so that tests can record
// the calls or make them fail. The default is TvxImaging. Internally
// locked; safe on any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "imaging/vx_imaging.h"
#include "platform/classes/string_list.h"
#include "platform/rtl/process_setting.h"
#include "platform/rtl/types.h"

namespace vx {

// Each member has the parameters of the TvxImaging operation of its name.
struct DrevaImaging {
  std::function<bool(const std::u16string& FileName)> IsPDF;
  std::function<bool(const std::u16string& FileName)> IsImage;
  std::function<bool(const std::u16string& FileName, bool CheckNotReadablePDFs)> IsImagePDF;
  std::function<bool(const std::u16string& SourceFile, const std::u16string& TargetFile, int32_t RenderDPI,
                     bool ConvertTo1BPP, bool EdgeEnhance, int32_t PageLimit, TvxBinarizationMode BinarizationMode,
                     int32_t JpegQuality)>
      ConvertPDFtoTIFF;
  std::function<bool(const std::u16string& SourceFile, const std::u16string& TargetPath, TStrings* TargetFiles,
                     int32_t RenderDPI, int32_t JPEGQuality, bool ConvertTo1BPP, bool EdgeEnhance, int32_t PageLimit,
                     TvxBinarizationMode BinarizationMode, const std::u16string& Prefix)>
      ConvertPDFtoImages;
  // The crop-zone form.
  std::function<bool(const std::u16string& SourceFile, const std::u16string& TargetFile, const TRect& CropZone,
                     bool DeleteSource, bool EdgeEnhance, bool AutoDeskew, bool RemoveLines, bool RemoveHolePunches,
                     bool CropBlackBorders, bool Despeckle, bool CorrectNegative, bool ConvertTo1BPP, bool Dilate,
                     bool AutoRotate, int32_t PageLimit, TvxBinarizationMode BinarizationMode, int32_t MinDPI)>
      OptimizeImage;
};

// The operations of TvxImaging.
DrevaImaging default_dreva_imaging();

// The operations the compiler client calls; default_dreva_imaging() unless set.
ProcessSetting<DrevaImaging>& dreva_imaging_setting();

}  // namespace vx
