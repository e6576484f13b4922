// TvxImaging: optical mark reading and marker preparation (see
// vx_imaging.h).
#include <string>
#include <vector>

#include "foundation/vx_files.h"
#include "foundation/vx_tools.h"
#include "imaging/imaging_page_files.h"
#include "imaging/scoped_pdf.h"
#include "imaging/sdk_hooks.h"
#include "imaging/vx_imaging.h"
#include "platform/imaging_sdk/gd_picture_imaging.h"
#include "platform/rtl/exception.h"
#include "platform/variant/variant.h"
#include "runtime/vx_velmo.h"

namespace {

using vx::imaging_sdk::GdPictureImaging;

constexpr float kOmrRenderDpi = 300;
constexpr int32_t kMarkerDpi = 200;
constexpr int32_t kMarkerDilateKernel = 1;
constexpr int32_t kMarkerDilations = 3;
constexpr int32_t kMarkerCompression = 4;  // CCITT Group 4

// The objects of one reading, the current image and the temporary TIFF of
// an office document, let go of on every way out.
class OmrObjects {
 public:
  OmrObjects() { vx::imaging::install_sdk_hooks(); }
  ~OmrObjects() {
    if (id) imaging.ReleaseGdPictureImage(id);
    imaging.Dispose();
    if (!temporary.empty()) TvxFiles::ForceDeleteFile(temporary);
  }
  OmrObjects(const OmrObjects&) = delete;
  OmrObjects& operator=(const OmrObjects&) = delete;

  // Replaces the current image (the former one released) with the one
  // `source` has just made; an id of 0 raises the status of that call, read
  // here after it rather than as an argument beside it.
  template <class Source>
  void take(int32_t new_id, Source& source) {
    const uint32_t status = source.GetStat();
    if (id) imaging.ReleaseGdPictureImage(id);
    id = new_id;
    if (id == 0) TvxImaging::CheckGdPictureResult(status ? status : vx::image::kStatusGenericError, true);
  }

  vx::imaging::ScopedPdf pdf;
  GdPictureImaging imaging;
  int32_t id = 0;
  std::u16string temporary;
};

TvxOMRResult default_answer(const TvxOMRZone& zone) {
  return TvxOMRResult{zone.Id, zone.Zone, zone.Page, zone.Default, 100};
}

// Reads one zone on the current image, its twips turned into pixels at the
// image's resolutions.
TvxOMRResult read_zone(GdPictureImaging& imaging, int32_t id, const TvxOMRZone& zone) {
  const auto horizontal = static_cast<int32_t>(vx::round_half_even(imaging.GetHorizontalResolution(id)));
  const auto vertical = static_cast<int32_t>(vx::round_half_even(imaging.GetVerticalResolution(id)));
  const std::vector<int32_t> areas{
      TvxImaging::TwipsToPixel(horizontal, zone.Zone.Left), TvxImaging::TwipsToPixel(vertical, zone.Zone.Top),
      TvxImaging::TwipsToPixel(horizontal, zone.Zone.Right - zone.Zone.Left),
      TvxImaging::TwipsToPixel(vertical, zone.Zone.Bottom - zone.Zone.Top)};
  std::vector<int32_t> confidences(2, 0);
  const std::vector<bool> answers =
      zone.OMRType == vxOMR_Oval
          ? imaging.OMRDetectOvalMarks(id, areas, 1, zone.Sensitivity, confidences, false)
          : imaging.OMRDetectMarks(id, areas, 1, zone.Sensitivity, confidences, false);
  if (answers.empty() || confidences.empty()) TvxImaging::CheckGdPictureResult(imaging.GetStat(), true);
  return TvxOMRResult{zone.Id, zone.Zone, zone.Page, answers.front(), confidences.front()};
}

// A page that a zone names and the document holds (pages count from 1).
bool page_exists(int32_t page, int32_t pages) { return page >= 1 && page <= pages; }

}  // namespace

TvxOMRResults TvxImaging::ReadOMR(const std::u16string& SourceFile, const TvxOMRZones& Zones) {
  TvxOMRResults results(Zones.size());
  OmrObjects o;
  std::u16string file = SourceFile;
  if (IsOffice(SourceFile)) {
    o.temporary = TvxVelmo::GetTempPath(true, false) + TvxTools::CreateId().text() + u"~~~.tif";
    if (!ConvertOfficeToTIFF(SourceFile, o.temporary)) throw Exception(u"office conversion exception");
    file = o.temporary;
  }
  if (!IsImage(file) && !IsPDF(file)) throw Exception(u"invalid file type (" + file + u")");
  // Each run of zones on one page selects (and deskews) that page once; a
  // zone on a page the document lacks takes its default.
  const auto read_pages = [&](int32_t pages, const auto& select_page) {
    int32_t current = 0;
    for (size_t i = 0; i < Zones.size(); ++i) {
      const TvxOMRZone& zone = Zones[i];
      if (!page_exists(zone.Page, pages)) {
        results[i] = default_answer(zone);
        continue;
      }
      if (zone.Page != current) {
        select_page(zone.Page);
        o.imaging.AutoDeskew(o.id);
        current = zone.Page;
      }
      results[i] = read_zone(o.imaging, o.id, zone);
    }
  };
  if (IsPDF(file)) {
    // A document that does not load is an error, not a document of no
    // pages whose zones all take their defaults.
    o.pdf.load(file, false);
    read_pages(o.pdf.pdf.GetPageCount(), [&](int32_t page) {
      CheckGdPictureResult(o.pdf.pdf.SelectPage(page), true);
      o.take(o.pdf.pdf.RenderPageToGdPictureImage(kOmrRenderDpi, true), o.pdf.pdf);
    });
  } else if (IsTIFF(file)) {
    o.take(o.imaging.TiffCreateMultiPageFromFile(file), o.imaging);
    read_pages(o.imaging.TiffGetPageCount(o.id),
               [&](int32_t page) { CheckGdPictureResult(o.imaging.TiffSelectPage(o.id, page), true); });
  } else {
    o.take(o.imaging.CreateGdPictureImageFromFile(file), o.imaging);
    o.imaging.AutoDeskew(o.id);
    for (size_t i = 0; i < Zones.size(); ++i) results[i] = read_zone(o.imaging, o.id, Zones[i]);
  }
  return results;
}

bool TvxImaging::PrepareMarker(const std::u16string& SourceFile, const std::u16string& TargetFile) {
  vx::imaging::install_sdk_hooks();
  GdPictureImaging imaging;
  vx::imaging::PageImage image(imaging);
  image.id = imaging.CreateGdPictureImageFromFile(SourceFile);
  if (imaging.GetBitDepth(image.id) != 1) BinarizeImage(imaging, image.id, vxBM_Default);
  ResizeImage(image.id, kMarkerDpi);
  for (int32_t i = 0; i < kMarkerDilations; ++i) imaging.FxBitonalDilate(image.id, kMarkerDilateKernel);
  CheckGdPictureResult(imaging.SaveAsTIFF(image.id, TargetFile, kMarkerCompression), true);
  return true;
}
