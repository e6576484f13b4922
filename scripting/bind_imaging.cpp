// Script binding of TvxImaging: every public class method, one line each,
// and the record TvxFileMetaData. Later parts of the toolkit add their
// methods here.
#include <memory>
#include <utility>
#include <vector>

#include "imaging/vx_imaging.h"
#include "platform/imaging_sdk/gd_picture_imaging.h"
#include "platform/imaging_sdk/gd_picture_pdf.h"
#include "platform/script/record_value.h"
#include "platform/script/script_binder.h"
#include "platform/script/script_error.h"
#include "scripting/class_bindings.h"

using namespace vx::script;

namespace {

// The recognised text of pages: TvxTextObjectW (every field but the font
// style set) and TvxTextObjectsPage, whose Zones field reads as a new array
// of zone records and takes an array of them (empty for none).
void bind_text_object_records(ClassBinder<TvxImaging>& c) {
  auto zone = c.Record<TvxTextObjectW>(u"TvxTextObjectW");
  zone.Field(u"Active", &TvxTextObjectW::Active)
      .Field(u"Left", &TvxTextObjectW::Left)
      .Field(u"Top", &TvxTextObjectW::Top)
      .Field(u"Width", &TvxTextObjectW::Width)
      .Field(u"Height", &TvxTextObjectW::Height)
      .Field(u"Right", &TvxTextObjectW::Right)
      .Field(u"Bottom", &TvxTextObjectW::Bottom)
      .Field(u"XCenter", &TvxTextObjectW::XCenter)
      .Field(u"YCenter", &TvxTextObjectW::YCenter)
      .Field(u"Text", &TvxTextObjectW::Text)
      .Field(u"CWidth", &TvxTextObjectW::CWidth)
      .Field(u"FontSize", &TvxTextObjectW::FontSize)
      .Field(u"Font", &TvxTextObjectW::Font)
      .Field(u"FormatedText", &TvxTextObjectW::FormatedText)
      .Field(u"CharSpacing", &TvxTextObjectW::CharSpacing)
      .Field(u"WordSpacing", &TvxTextObjectW::WordSpacing)
      .Field(u"FontScaling", &TvxTextObjectW::FontScaling)
      .Field(u"Numeric", &TvxTextObjectW::Numeric)
      .Field(u"Confidence", &TvxTextObjectW::Confidence);
  std::shared_ptr<const RecordType> zone_type = zone.Type();
  c.Record<TvxTextObjectsPage>(u"TvxTextObjectsPage")
      .Field(
          u"Zones",
          [zone_type](const TvxTextObjectsPage& page) {
            std::vector<Variant> items;
            items.reserve(page.Zones.size());
            for (const TvxTextObjectW& z : page.Zones)
              items.push_back(
                  make_object_value(std::make_shared<RecordObject>(zone_type, std::make_shared<TvxTextObjectW>(z))));
            return Variant::FromArray(std::move(items));
          },
          [](TvxTextObjectsPage& page, const Variant& value) {
            TvxTextObjectsW zones;
            if (!value.is_empty()) {
              if (!value.is_array()) throw EScriptError("array of TvxTextObjectW expected");
              for (const Variant& item : value.array_items()) {
                const RecordObject* record = record_of(item);
                if (!record || !record->type().type || *record->type().type != typeid(TvxTextObjectW))
                  throw EScriptError("record TvxTextObjectW expected");
                zones.push_back(*static_cast<const TvxTextObjectW*>(record->data()));
              }
            }
            page.Zones = std::move(zones);
          })
      .Field(u"Width", &TvxTextObjectsPage::Width)
      .Field(u"Height", &TvxTextObjectsPage::Height)
      .Field(u"XRes", &TvxTextObjectsPage::XRes)
      .Field(u"YRes", &TvxTextObjectsPage::YRes);
}

// A TRect field of a record: the script reads a TRect record (a copy) and
// assigns a whole one.
std::shared_ptr<const RecordType> omr_rect_type() {
  static const std::shared_ptr<const RecordType> type = [] {
    auto t = std::make_shared<RecordType>();
    t->info.name = u"TRect";
    t->info.key = u"trect";
    t->type = &typeid(TRect);
    t->make = [] { return std::static_pointer_cast<void>(std::make_shared<TRect>()); };
    t->copy = [](const void* p) {
      return std::static_pointer_cast<void>(std::make_shared<TRect>(*static_cast<const TRect*>(p)));
    };
    const auto side = [&t](const char16_t* name, const char16_t* key, int32_t TRect::*member) {
      RecordType::Field f;
      f.name = name;
      f.key = key;
      f.get = [member](const void* p) { return Variant(static_cast<const TRect*>(p)->*member); };
      f.set = [member](void* p, const Variant& v) { static_cast<TRect*>(p)->*member = v.deref().to_int32(); };
      t->fields.push_back(std::move(f));
    };
    side(u"Left", u"left", &TRect::Left);
    side(u"Top", u"top", &TRect::Top);
    side(u"Right", u"right", &TRect::Right);
    side(u"Bottom", u"bottom", &TRect::Bottom);
    return t;
  }();
  return type;
}

Variant omr_rect_value(const TRect& rect) {
  return make_object_value(std::make_shared<RecordObject>(omr_rect_type(), omr_rect_type()->copy(&rect)));
}

TRect omr_rect_of(const Variant& value) {
  const RecordObject* record = record_of(value);
  if (!record || !record->type().type || *record->type().type != typeid(TRect))
    throw EScriptError("record TRect expected");
  return *static_cast<const TRect*>(record->data());
}

void bind_omr_records(ClassBinder<TvxImaging>& c) {
  c.Record<TvxOMRZone>(u"TvxOMRZone")
      .Field(u"Id", &TvxOMRZone::Id)
      .Field(u"Zone", [](const TvxOMRZone& z) { return omr_rect_value(z.Zone); },
             [](TvxOMRZone& z, const Variant& v) { z.Zone = omr_rect_of(v); })
      .Field(u"Page", &TvxOMRZone::Page)
      .Field(u"Default", &TvxOMRZone::Default)
      .Field(u"OMRType", &TvxOMRZone::OMRType)
      .Field(u"Sensitivity", &TvxOMRZone::Sensitivity);
  c.Record<TvxOMRResult>(u"TvxOMRResult")
      .Field(u"Id", &TvxOMRResult::Id)
      .Field(u"Zone", [](const TvxOMRResult& r) { return omr_rect_value(r.Zone); },
             [](TvxOMRResult& r, const Variant& v) { r.Zone = omr_rect_of(v); })
      .Field(u"Page", &TvxOMRResult::Page)
      .Field(u"Value", &TvxOMRResult::Value)
      .Field(u"Confidence", &TvxOMRResult::Confidence);
}

void bind(ClassBinder<TvxImaging>& c) {
  c.Record<TvxFileMetaData>(u"TvxFileMetaData")
      .Field(u"Title", &TvxFileMetaData::Title)
      .Field(u"Author", &TvxFileMetaData::Author)
      .Field(u"Subject", &TvxFileMetaData::Subject)
      .Field(u"KeyWords", &TvxFileMetaData::KeyWords)
      .Field(u"Creator", &TvxFileMetaData::Creator);

  // Colours, units and compression codes.
  c.Method(u"WebColorToDelphiColor", &TvxImaging::WebColorToDelphiColor)
      .Method(u"DelphiColorToWebColor", &TvxImaging::DelphiColorToWebColor)
      .Method(u"GetWebColor", &TvxImaging::GetWebColor)
      .Method(u"GetDelphiColor", &TvxImaging::GetDelphiColor)
      .Method(u"TwipsToPixel", &TvxImaging::TwipsToPixel)
      .Method(u"PixelToTwips", &TvxImaging::PixelToTwips)
      .Method(u"PointsToTwips", &TvxImaging::PointsToTwips)
      .Method(u"PointsToPixel", &TvxImaging::PointsToPixel)
      .Method(u"MmToTwips", &TvxImaging::MmToTwips)
      .Method(u"TwipsToMm", &TvxImaging::TwipsToMm)
      .Method(u"GetTiffCompressionFromBitDepth", &TvxImaging::GetTiffCompressionFromBitDepth)
      .Method(u"GetJPEG2000CompressionFromPercent", &TvxImaging::GetJPEG2000CompressionFromPercent);

  // The imaging SDK.
  c.Method(u"IsGdPictureAvailable", &TvxImaging::IsGdPictureAvailable)
      .Method(u"ForceGarbageCollection", &TvxImaging::ForceGarbageCollection)
      .Method(u"GetGdPictureErrorMessage", &TvxImaging::GetGdPictureErrorMessage)
      .Method(u"CheckGdPictureResult", &TvxImaging::CheckGdPictureResult);

  // File-type tests and the document information record.
  c.Method(u"IsImage", &TvxImaging::IsImage)
      .Method(u"IsTIFF", &TvxImaging::IsTIFF)
      .Method(u"IsJBIG", &TvxImaging::IsJBIG)
      .Method(u"IsJPEG", &TvxImaging::IsJPEG)
      .Method(u"IsJPEG2000", &TvxImaging::IsJPEG2000)
      .Method(u"IsPNG", &TvxImaging::IsPNG)
      .Method(u"IsBMP", &TvxImaging::IsBMP)
      .Method(u"IsTGA", &TvxImaging::IsTGA)
      .Method(u"IsGIF", &TvxImaging::IsGIF)
      .Method(u"IsWebp", &TvxImaging::IsWebp)
      .Method(u"IsPDF", &TvxImaging::IsPDF)
      .Method(u"IsXPS", &TvxImaging::IsXPS)
      .Method(u"IsDOCX", &TvxImaging::IsDOCX)
      .Method(u"IsDOC", &TvxImaging::IsDOC)
      .Method(u"IsXLSX", &TvxImaging::IsXLSX)
      .Method(u"IsXLS", &TvxImaging::IsXLS)
      .Method(u"IsPPTX", &TvxImaging::IsPPTX)
      .Method(u"IsPPT", &TvxImaging::IsPPT)
      .Method(u"IsODT", &TvxImaging::IsODT)
      .Method(u"IsRTF", &TvxImaging::IsRTF)
      .Method(u"IsMSG", &TvxImaging::IsMSG)
      .Method(u"IsEML", &TvxImaging::IsEML)
      .Method(u"IsHTML", &TvxImaging::IsHTML)
      .Method(u"IsText", &TvxImaging::IsText)
      .Method(u"IsOffice", &TvxImaging::IsOffice)
      .Method(u"IsMultiPageTIFF", &TvxImaging::IsMultiPageTIFF)
      .Method(u"GetFileMetaDataRecord", &TvxImaging::GetFileMetaDataRecord);

  // The image-only PDF test.
  c.Method(u"IsImagePDF", &TvxImaging::IsImagePDF);

  // The page count.
  c.Method(u"GetPageCount", &TvxImaging::GetPageCount);

  // Binarisation and orientation. The imaging object is an object
  // parameter; TvxBinarizationMode crosses as its ordinal.
  c.Method(u"BinarizeImage", &TvxImaging::BinarizeImage)
      .Method(u"GetImageOrientation", &TvxImaging::GetImageOrientation)
      .Method(u"AutoRotateImage", &TvxImaging::AutoRotateImage)
      .Method(u"AutoRotatePDF", &TvxImaging::AutoRotatePDF)
      .Method(u"AutoRotate", &TvxImaging::AutoRotate);

  // Office, mail, HTML and text documents to PDF/A and TIFF.
  c.Method(u"ConvertOfficeToPDF", &TvxImaging::ConvertOfficeToPDF)
      .Method(u"ConvertOfficeToTIFF", &TvxImaging::ConvertOfficeToTIFF)
      .Method(u"ConvertAnyFileAsTextToTIFF", &TvxImaging::ConvertAnyFileAsTextToTIFF);
  // Format conversion of images. The zone of ConvertAndCrop is a TRect
  // record; TargetFiles is the caller's string list.
  c.Record<TRect>(u"TRect")
      .Field(u"Left", &TRect::Left)
      .Field(u"Top", &TRect::Top)
      .Field(u"Right", &TRect::Right)
      .Field(u"Bottom", &TRect::Bottom);
  c.Method(u"Convert", &TvxImaging::Convert)
      .Method(u"ConvertAllPages", &TvxImaging::ConvertAllPages)
      .Method(u"ConvertAndCrop", &TvxImaging::ConvertAndCrop)
      .Method(u"ResampleImage", &TvxImaging::ResampleImage)
      .Method(u"ResizeImage", &TvxImaging::ResizeImage);
  // PDF pages to images, multi-page TIFF and JBIG2 files. String lists are
  // object parameters (nil for none); TvxBinarizationMode and
  // TvxColorFileFormat cross as their ordinals.
  using S = const std::u16string&;
  c.Method(u"ConvertPDFtoImages",
           static_cast<bool (*)(S, S, int32_t, int32_t, TStrings*)>(&TvxImaging::ConvertPDFtoImages))
      .Method(u"ConvertPDFtoImages",
              static_cast<bool (*)(S, S, TStrings*, int32_t, int32_t, bool, bool, int32_t, TvxBinarizationMode, S)>(
                  &TvxImaging::ConvertPDFtoImages))
      .Method(u"ConvertPDFtoTIFF", &TvxImaging::ConvertPDFtoTIFF)
      .Method(u"CreateTIFF", &TvxImaging::CreateTIFF)
      .Method(u"CreateTIFF2", &TvxImaging::CreateTIFF2)
      .Method(u"SplitTIFF", &TvxImaging::SplitTIFF)
      .Method(u"SplitMultiStreamTIFF", &TvxImaging::SplitMultiStreamTIFF)
      .Method(u"CreateJBIG2", &TvxImaging::CreateJBIG2);
  // PDF page operations. The string lists are object parameters
  // (TargetFiles may be nil); ImageCount is a var parameter.
  c.Method(u"DeleteEmptyPDFPages", &TvxImaging::DeleteEmptyPDFPages)
      .Method(u"MergePDFs", &TvxImaging::MergePDFs)
      .Method(u"Stamp", &TvxImaging::Stamp)
      .Method(u"StampPDF", &TvxImaging::StampPDF)
      .Method(u"StampImage", &TvxImaging::StampImage)
      .Method(u"AddPDFBackground", &TvxImaging::AddPDFBackground)
      .Method(u"PrintPDF", &TvxImaging::PrintPDF)
      .Method(u"ExtractPDFImages", &TvxImaging::ExtractPDFImages)
      .Method(u"RenderPDFImageOnly", &TvxImaging::RenderPDFImageOnly);
  // Thumbnails and web images. ThumbFiles is the caller's string list and
  // PageCount a var parameter; TargetFiles may be nil.
  c.Method(u"CreateThumbnail", &TvxImaging::CreateThumbnail)
      .Method(u"CreateDoubleThumbnail", &TvxImaging::CreateDoubleThumbnail)
      .Method(u"CreateThumbnails", &TvxImaging::CreateThumbnails)
      .Method(u"CreateMultipageThumbnail", &TvxImaging::CreateMultipageThumbnail)
      .Method(u"GenerateWebImages", &TvxImaging::GenerateWebImages);
  // Document text and page facts. The PDF object of SetPDFMetaData is an
  // object parameter; a handle of global memory has no script form.
  c.Method(u"GetFullText", static_cast<bool (*)(S, std::u16string&)>(&TvxImaging::GetFullText))
      .Method(u"GetFullText", static_cast<bool (*)(S, TStrings&)>(&TvxImaging::GetFullText))
      .Method(u"SetPDFMetaData", &TvxImaging::SetPDFMetaData)
      .Method(u"GetResolution", &TvxImaging::GetResolution)
      .Method(u"GetResolution2", &TvxImaging::GetResolution2)
      .Method(u"GetRadiographicDensity", &TvxImaging::GetRadiographicDensity)
      .NotSupported(u"hDIBToTBitmap");
  // PDF creation. The recognised pages cross as an array of
  // TvxTextObjectsPage records, whose Zones field is an array of
  // TvxTextObjectW records; TvxPDFConformance crosses as its ordinal.
  bind_text_object_records(c);
  using M = const TvxFileMetaData&;
  using P = const TvxTextObjectsPages&;
  c.Method(u"CreatePDF", static_cast<bool (*)(const TStrings&, S, M, TvxPDFConformance, bool, int32_t, int32_t)>(
                             &TvxImaging::CreatePDF))
      .Method(u"CreatePDF",
              static_cast<bool (*)(const TStrings&, S, M, bool, bool, int32_t, int32_t)>(&TvxImaging::CreatePDF))
      .Method(u"CreatePDF", static_cast<bool (*)(S, S, M, bool, bool, int32_t, int32_t)>(&TvxImaging::CreatePDF))
      .Method(u"CreatePDF", static_cast<bool (*)(const TStrings&, S, S, S, S, S, S, bool, bool, int32_t, int32_t)>(
                                &TvxImaging::CreatePDF))
      .Method(u"CreateReadablePDF",
              static_cast<bool (*)(const TStrings&, S, P, M, bool, int32_t, S, bool, int32_t, int32_t)>(
                  &TvxImaging::CreateReadablePDF))
      .Method(u"CreateReadablePDF",
              static_cast<bool (*)(const TStrings&, S, P, S, S, S, S, S, bool, int32_t, S, bool, int32_t, int32_t)>(
                  &TvxImaging::CreateReadablePDF));
  // Preparation for recognition and optical mark reading. The zone
  // records carry a TRect: read as a copy and written whole (r :=
  // Zone.Zone; r.Left := ...; Zone.Zone := r). TvxOMRType crosses as its
  // ordinal, the zone and result lists as arrays of records.
  bind_omr_records(c);
  c.Method(u"OptimizeImage",
           static_cast<bool (*)(S, S, TRect, bool, bool, bool, bool, bool, bool, bool, bool, bool, bool, bool, int32_t,
                                TvxBinarizationMode, int32_t)>(&TvxImaging::OptimizeImage))
      .Method(u"OptimizeImage",
              static_cast<bool (*)(S, S, bool, bool, bool, bool, bool, bool, bool, bool, bool, bool, bool, int32_t,
                                   TvxBinarizationMode)>(&TvxImaging::OptimizeImage))
      .Method(u"PrepareForOCR", &TvxImaging::PrepareForOCR)
      .Method(u"RemoveColor", &TvxImaging::RemoveColor)
      .Method(u"ReadOMR", &TvxImaging::ReadOMR)
      .Method(u"PrepareMarker", &TvxImaging::PrepareMarker);
}

}  // namespace

void RegisterTvxImagingClass(Engine& engine) {
  static const auto table = MakeClassTable<TvxImaging>(u"TvxImaging", {}, bind);
  table->DefineIn(engine);
}
