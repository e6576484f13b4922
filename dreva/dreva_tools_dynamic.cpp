// TvxDrevaTools: zones given in percent of the page turned into twips, and
// the reset of a page record.
#include "dreva/dreva_project.h"
#include "dreva/vx_dreva_tools.h"
#include "platform/variant/variant.h"

namespace {

// Percent of a page extent to whole twips, halves to the even number.
double percent_to_twips(int32_t extent, double percent) {
  // An extent of 250 at 1 percent is 2.5 and gives 2, while 3 percent is 7.5 and gives 8.
  return static_cast<double>(vx::round_half_even(extent * percent / 100));
}

}  // namespace

TRelRect TvxDrevaTools::DynamicToTwips(TRelRect Rect, int32_t TwipsWidth, int32_t TwipsHeight) {
  TRelRect twips;
  twips.Left = percent_to_twips(TwipsWidth, Rect.Left);
  twips.Top = percent_to_twips(TwipsHeight, Rect.Top);
  twips.Width = percent_to_twips(TwipsWidth, Rect.Width);
  twips.Height = percent_to_twips(TwipsHeight, Rect.Height);
  // The far edges are sums of the rounded parts, and the incoming Right and Bottom are ignored.
  // With a page width of 250, Left and Width at 1 percent become 2 each, so Right is 4, although 2
  // percent directly would be 5.
  twips.Bottom = twips.Top + twips.Height;
  twips.Right = twips.Left + twips.Width;
  return twips;
}

TFloatPoint TvxDrevaTools::DynamicToTwips(TFloatPoint Point, int32_t TwipsWidth, int32_t TwipsHeight) {
  return TFloatPoint{percent_to_twips(TwipsWidth, Point.Left), percent_to_twips(TwipsHeight, Point.Top)};
}

bool TvxDrevaTools::CalculateDynamicZones(TvxDrevaProject& Project, TvxDrevaPages& Pages) {
  // Without a page there is no size to scale by, so the compiled zones keep their old values.
  // Otherwise the first page's size serves for all fields.
  if (Pages.empty()) return false;
  const int32_t width = Pages.front().PageWidth;
  const int32_t height = Pages.front().PageHeight;
  for (TvxDrevaFormDefinition& form : Project.Forms) {
    for (TvxDrevaField& field : form.Fields) {
      if (field.CoordinatesMode == vxRCM_Dynamic) {
        field.CompiledZoneArea = DynamicToTwips(field.ZoneArea, width, height);
        field.CompiledExtractionZone = DynamicToTwips(field.ExtractionZone, width, height);
        field.CompiledRelZoneAnchorPoint = DynamicToTwips(field.RelZoneAnchorPoint, width, height);
      } else {
        // Other modes are copied unchanged, so the compiled values are filled in either way.
        field.CompiledZoneArea = field.ZoneArea;
        field.CompiledExtractionZone = field.ExtractionZone;
        field.CompiledRelZoneAnchorPoint = field.RelZoneAnchorPoint;
      }
    }
  }
  return true;
}

bool TvxDrevaTools::InitPage(TvxDrevaPage& Page) {
  Page.PageContent.clear();
  Page.Zones.clear();
  Page.BlockGroups.clear();
  Page.Units = vxRU_Unknown;
  Page.PageHeight = 0;
  Page.PageWidth = 0;
  // The ids do not restart at zero: the document is 1 and the source blob -1.
  Page.DocumentId = 1;
  Page.SourceBlobId = -1;
  Page.Language.clear();
  Page.LangConfidence = 0;
  Page.Separator = false;
  return true;
}
