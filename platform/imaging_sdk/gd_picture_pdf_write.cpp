// GdPicturePDF, the writing side (see gd_picture_pdf.h): the SDK's calls in
// the current unit and origin, on the selected page, turned into the PDF
// layer's calls in points of the page's user space.
#include <cmath>

#include "platform/image/image_mixed_raster.h"
#include "platform/image/image_registry.h"
#include "platform/imaging_sdk/gd_picture_pdf.h"
#include "platform/pdf/pdf_document.h"
#include "platform/pdf_render/pdf_renderer.h"
#include "platform/text/text_convert.h"

namespace vx::imaging_sdk {

using vx::image::Image;
using vx::image::ImageRegistry;
using vx::pdf::Document;
using vx::pdf::PdfRect;

namespace {

// There are 72 points and 25.4 millimetres to an inch, so 10 mm come to about 28.35 points.
constexpr double kPointsPerMillimetre = 72 / 25.4;

// Coordinates pass through here before they reach the page arithmetic, since one NaN or infinity
// would spread into the whole target rectangle.
bool finite_all(std::initializer_list<double> values) {
  for (double v : values)
    if (!std::isfinite(v)) return false;
  return true;
}

}  // namespace

vx::ProcessSetting<MimeTypeLookup>& mime_type_lookup_setting() {
  // The setting is built on the first call and shared by the whole process. ConvertToPDFA and
  // EmbedFile both read it, so one installed lookup serves both.
  static vx::ProcessSetting<MimeTypeLookup> setting;
  return setting;
}

// The guard for calls that work on the selected page. It leaves the reason for a refusal in
// status_, which is why callers simply return status_ after a false result.
bool GdPicturePDF::page_selected() {
  if (!loaded()) return false;
  // page_ counts from 1, while the Document calls take a page index from 0, hence the page_ - 1 in
  // the callers. In a document without pages no value passes.
  if (page_ < 1 || page_ > document_->page_count()) {
    set(vx::image::kStatusInvalidParameter);
    return false;
  }
  return true;
}

// Unit 1 is millimetres; under another unit the length passes unchanged, as points.
double GdPicturePDF::to_points(double length) const { return unit_ == 1 ? length * kPointsPerMillimetre : length; }

// Turns a point in the caller's unit and origin into the user space of the given page, whose
// number counts from 1 and must already be checked. The corner of the page box is added because a
// box need not start at 0,0. With origin 1, y runs down from the top edge: on a box 842 points
// high starting at 0, a y of 10 mm becomes 842 - 28.35 = 813.65. Otherwise y runs up from the
// bottom edge.
void GdPicturePDF::from_page(int32_t page, double x, double y, double& out_x, double& out_y) {
  const PdfRect box = document_->page_box(page - 1);
  out_x = box.llx + to_points(x);
  out_y = origin_ == 1 ? box.ury - to_points(y) : box.lly + to_points(y);
}

// ---- documents ----------------------------------------------------------------------------

GdPictureStatus GdPicturePDF::new_document(int32_t conformance) {
  std::unique_ptr<Document> document;
  // The new document is created before the current one is closed, so a refused conformance or
  // other failure leaves the current document open and usable.
  const GdPictureStatus status = Document::create(conformance, document);
  if (status != vx::image::kStatusOk) return set(status);
  if (document_) CloseDocument();
  take_document(std::move(document));
  return set(vx::image::kStatusOk);
}

GdPictureStatus GdPicturePDF::NewPDF() { return new_document(0); }

GdPictureStatus GdPicturePDF::NewPDF_3(int32_t PdfConformance) {
  // 0 is what NewPDF passes for a document without a conformance, so here it is refused rather
  // than quietly giving a plain PDF.
  if (PdfConformance == 0) return set(vx::image::kStatusInvalidParameter);
  return new_document(PdfConformance);
}

GdPictureStatus GdPicturePDF::Merge2Documents_2(GdPicturePDF& PDF1, GdPicturePDF& PDF2) {
  // The sources are tested directly, so the failure is recorded on this object, the one the caller
  // asked, and not on the source that lacks a document.
  if (!PDF1.document_ || !PDF2.document_) return set(vx::image::kStatusWrongState);
  std::unique_ptr<Document> merged;
  GdPictureStatus status = Document::merge(*PDF1.document_, *PDF2.document_, merged);
  // A source whose objects passed the parse cap gave a part of its pages.
  if (PDF1.document_->parse_refused() || PDF2.document_->parse_refused())
    status = vx::image::kStatusMaxDocumentSizeReached;
  // The status set for a refused parse replaces even a successful merge result, so a merged
  // document with pages left out is dropped here and this object keeps what it had.
  if (status != vx::image::kStatusOk) return set(status);
  // The merged document keeps what it copied from alive, also this
  // object's document when it was a source.
  take_document(std::move(merged));
  return set(vx::image::kStatusOk);
}

// ---- pages --------------------------------------------------------------------------------

GdPictureStatus GdPicturePDF::NewPage(float PageWidth, float PageHeight) {
  if (!loaded()) return status_;
  const GdPictureStatus status = document_->add_page(to_points(PageWidth), to_points(PageHeight));
  // The page count after the addition serves as the number of the new page, which becomes the
  // selected one: a document of three pages ends up with page 4 selected. On failure the selection
  // does not move.
  if (status == vx::image::kStatusOk) page_ = document_->page_count();
  return set(status);
}

GdPictureStatus GdPicturePDF::DeletePage(int32_t PageNo) {
  if (!loaded()) return status_;
  const GdPictureStatus status = document_->delete_page(PageNo - 1);
  // The selection is kept by number and only lowered when it would pass the end: with page 5 of 5
  // selected, deleting a page selects 4. With page 3 selected, deleting page 1 leaves 3, which now
  // names the former page 4. Deleting the only page gives 0, which page_selected refuses until a
  // page is added.
  if (status == vx::image::kStatusOk) page_ = std::min(page_, document_->page_count());
  return set(status);
}

GdPictureStatus GdPicturePDF::RotatePage(int32_t Angle) {
  if (!page_selected()) return status_;
  return set(document_->rotate_page(page_ - 1, Angle));
}

GdPictureStatus GdPicturePDF::NormalizePage() {
  if (!page_selected()) return status_;
  return set(document_->normalize_page(page_ - 1));
}

GdPictureStatus GdPicturePDF::DrawPage(GdPicturePDF& SourcePDF, int32_t SourcePage, float DstX, float DstY,
                                       float DstWidth, float DstHeight) {
  if (!page_selected()) return status_;
  // The source needs an open document but no selected page, as the page to draw is given by
  // number.
  if (!SourcePDF.document_) return set(vx::image::kStatusWrongState);
  if (!finite_all({DstX, DstY, DstWidth, DstHeight})) return set(vx::image::kStatusInvalidParameter);
  double x = 0, y = 0;
  from_page(page_, DstX, DstY, x, y);
  // The rectangle grows to the right and upwards from the converted point, whichever origin is in
  // use. With the origin at the top, points as the unit and a box 842 high from 0, a y of 100 and
  // a height of 50 give a rectangle from 742 to 792.
  const PdfRect target{x, y, x + to_points(DstWidth), y + to_points(DstHeight)};
  // A tagged document (PDF/A level a, PDF/UA) describes the drawn page by
  // its text, its words joined by single spaces.
  std::u16string alternate;
  const int32_t conformance = document_->conformance();
  // Only these conformance values pay for the scan and the text extraction below; for the others
  // the alternate text stays empty.
  if (conformance == 1 || conformance == 3 || conformance == 6 || conformance == 21) {
    // The source page is scanned before its text is read: content beyond
    // the parsing caps is refused here too, as for its text and rendering.
    if (SourcePage < 1 || SourcePage > SourcePDF.document_->page_count())
      return set(vx::image::kStatusInvalidParameter);
    GdPictureStatus scan = vx::image::kStatusOk;
    // When the scan refuses the page, its status is returned before anything is drawn on the
    // target.
    if (!SourcePDF.scanned(SourcePage, scan)) return set(scan);
    vx::pdf_render::RenderDocument* text_source = SourcePDF.renderer(true);
    std::u16string text;
    // Text that cannot be read does not stop the drawing: the alternate text just stays empty.
    if (text_source && text_source->text(SourcePage - 1, text) == vx::image::kStatusOk) {
      // A run of white space becomes one space, and leading white space is dropped because nothing
      // has been collected yet. The text " A\r\n B " is built up as "A", "A ", "A B", "A B ", and
      // the loop after this one removes the last space.
      for (char16_t c : text) {
        const bool space = c == u' ' || c == u'\r' || c == u'\n' || c == u'\t' || c == u'\f';
        if (!space)
          alternate += c;
        else if (!alternate.empty() && alternate.back() != u' ')
          alternate += u' ';
      }
      while (!alternate.empty() && alternate.back() == u' ') alternate.pop_back();
    }
  }
  const GdPictureStatus status = document_->draw_page(page_ - 1, *SourcePDF.document_, SourcePage - 1, target, alternate);
  // A source whose objects passed the parse cap gave a part of its page.
  return set(SourcePDF.document_->parse_refused() ? vx::image::kStatusMaxDocumentSizeReached : status);
}

// ---- images -------------------------------------------------------------------------------

vx::pdf::ImageEncoding GdPicturePDF::image_encoding() const {
  // The encoding is built afresh for each image from the current settings, so a change of quality
  // or compression affects images added later, not those already in the document. Colour
  // compression 5 selects JPEG 2000, and jpx_rate is filled in either case.
  vx::pdf::ImageEncoding encoding;
  encoding.jpeg_quality = jpeg_quality_;
  encoding.colour_as_jpx = colour_compression_ == 5;
  encoding.jpx_rate = static_cast<float>(jpeg2000_rate_);
  return encoding;
}

GdPictureStatus GdPicturePDF::add_image_page(const Image& image, double& width, double& height) {
  // The page takes the physical size of the image, each axis by its own resolution: 1240 pixels at
  // 150 dpi give 1240 / 150 * 72 = 595.2 points. An image without a resolution counts as 96 dpi,
  // so 960 pixels give 720 points. The fallback also keeps the divisions below from dividing by
  // zero.
  const double xres = image.xres() > 0 ? image.xres() : 96, yres = image.yres() > 0 ? image.yres() : 96;
  width = image.width() / xres * 72;
  height = image.height() / yres * 72;
  const GdPictureStatus status = document_->add_page(width, height);
  // The new page becomes the selected one, and callers draw on page_ - 1 straight afterwards. The
  // status is returned without being recorded, which is left to them.
  if (status == vx::image::kStatusOk) page_ = document_->page_count();
  return status;
}

std::u16string GdPicturePDF::add_image(int32_t image_id, bool image_mask, bool draw) {
  if (!loaded()) return {};
  // The shared pointer keeps the image alive until this method ends, even if its id is released
  // from the registry meanwhile.
  const std::shared_ptr<Image> image = ImageRegistry::instance().find(image_id);
  if (!image) return fail(vx::image::kStatusInvalidParameter, std::u16string());
  std::string resource;
  GdPictureStatus status = document_->add_image(*image, image_mask, image_encoding(), resource);
  if (status != vx::image::kStatusOk) return fail(status, std::u16string());
  // Without drawing, the image is only stored as a resource, and the returned name can be given to
  // DrawImage later. With drawing, a page of the image's own size is added for it.
  if (draw) {
    double width = 0, height = 0;
    status = add_image_page(*image, width, height);
    if (status != vx::image::kStatusOk) return fail(status, std::u16string());
    // The rectangle is already in points and covers the new page, so it does not go through
    // from_page, and the caller's unit and origin have no effect.
    status = document_->draw_image(page_ - 1, resource, PdfRect{0, 0, width, height});
    if (status != vx::image::kStatusOk) return fail(status, std::u16string());
  }
  set(vx::image::kStatusOk);
  return vx::utf8_to_utf16(resource);
}

std::u16string GdPicturePDF::add_mixed_raster(int32_t image_id) {
  if (!loaded()) return {};
  const std::shared_ptr<Image> image = ImageRegistry::instance().find(image_id);
  if (!image) return fail(vx::image::kStatusInvalidParameter, std::u16string());
  // An image of one bit per pixel is not split into layers; it takes the plain path, which also
  // adds a page and draws on it.
  if (image->bit_depth() == 1) return add_image(image_id, false, true);
  vx::image::MixedRasterLayers layers;
  // The pixels are decoded before the split, which works on the image's pixel data.
  GdPictureStatus status = image->decode_pixels();
  if (status == vx::image::kStatusOk) status = vx::image::split_mixed_raster(*image, layers);
  if (status != vx::image::kStatusOk) return fail(status, std::u16string());
  // The layers are colour images whatever the document's colour
  // compression says: JPEG at its quality.
  vx::pdf::ImageEncoding encoding = image_encoding();
  encoding.colour_as_jpx = false;
  std::string background, foreground;
  // From here each step runs only while the status is still good, so the first failure skips the
  // rest and is reported once at the end.
  status = document_->add_image(*layers.background, false, encoding, background);
  if (status == vx::image::kStatusOk)
    status = document_->add_masked_image(*layers.foreground, *layers.mask, encoding, foreground);
  // The size stays 0 by 0 if an earlier step failed, but then the rectangle made from it is not
  // drawn with either.
  double width = 0, height = 0;
  if (status == vx::image::kStatusOk) status = add_image_page(*image, width, height);
  const PdfRect page{0, 0, width, height};
  // The background has to be drawn first: PDF content paints over what came before, and the masked
  // foreground lets it show through where the mask leaves the page uncovered.
  if (status == vx::image::kStatusOk) status = document_->draw_image(page_ - 1, background, page);
  if (status == vx::image::kStatusOk) status = document_->draw_image(page_ - 1, foreground, page);
  if (status != vx::image::kStatusOk) return fail(status, std::u16string());
  set(vx::image::kStatusOk);
  // The caller gets the name of the background layer only; the foreground is drawn, but its name
  // is not returned.
  return vx::utf8_to_utf16(background);
}

std::u16string GdPicturePDF::AddImageFromGdPictureImage(int32_t ImageID, bool ImageMask, bool DrawImage) {
  return add_image(ImageID, ImageMask, DrawImage);
}

std::u16string GdPicturePDF::AddImageFromGdPictureImage_2(int32_t ImageID, int32_t AdvancedImageCompression) {
  // Both accepted values add a page and draw the image on it: 1 stores it as a single image, 2 as
  // separate layers.
  if (AdvancedImageCompression == 1) return add_image(ImageID, false, true);
  if (AdvancedImageCompression == 2) return add_mixed_raster(ImageID);
  return fail(vx::image::kStatusInvalidParameter, std::u16string());
}

GdPictureStatus GdPicturePDF::DrawImage(const std::u16string& ImageResName, float DstX, float DstY, float Width,
                                        float Height) {
  if (!page_selected()) return status_;
  if (!finite_all({DstX, DstY, Width, Height})) return set(vx::image::kStatusInvalidParameter);
  double x = 0, y = 0;
  from_page(page_, DstX, DstY, x, y);
  // As in DrawPage, the rectangle extends right and up from the converted point. Sizes are
  // converted by unit alone, without the page box: a width of 50 mm is about 141.73 points.
  const PdfRect target{x, y, x + to_points(Width), y + to_points(Height)};
  return set(document_->draw_image(page_ - 1, vx::utf16_to_utf8(ImageResName), target));
}

GdPictureStatus GdPicturePDF::SetJpegQuality(int32_t Quality) {
  if (Quality < 1 || Quality > 100) return set(vx::image::kStatusInvalidParameter);
  jpeg_quality_ = Quality;
  return set(vx::image::kStatusOk);
}

GdPictureStatus GdPicturePDF::SetJpeg2000Quality(int32_t Quality) {
  jpeg2000_rate_ = Quality;
  return set(vx::image::kStatusOk);
}

GdPictureStatus GdPicturePDF::SetCompressionForColorImage(int32_t Compression) {
  // Of the two accepted values only 5 makes image_encoding ask for JPEG 2000. The layers of a
  // mixed raster image ignore this choice.
  if (Compression != 3 && Compression != 5) return set(vx::image::kStatusInvalidParameter);
  colour_compression_ = Compression;
  return set(vx::image::kStatusOk);
}

// ---- fonts and text -----------------------------------------------------------------------

std::u16string GdPicturePDF::AddTrueTypeFontU_2(const std::u16string& FontName, bool Bold, bool Italic,
                                                bool EnableSubset) {
  // A font belongs to the loaded document, and the name returned is the one that DrawText,
  // GetTextWidth and GetTextHeight expect. A failure gives an empty name.
  if (!loaded()) return {};
  std::string resource;
  const GdPictureStatus status = document_->add_truetype_font(FontName, Bold, Italic, EnableSubset, resource);
  if (status != vx::image::kStatusOk) return fail(status, std::u16string());
  set(status);
  return vx::utf8_to_utf16(resource);
}

std::u16string GdPicturePDF::AddStandardFont(int32_t StandardFont) {
  if (!loaded()) return {};
  std::string resource;
  const GdPictureStatus status = document_->add_standard_font(StandardFont, resource);
  if (status != vx::image::kStatusOk) return fail(status, std::u16string());
  set(status);
  return vx::utf8_to_utf16(resource);
}

GdPictureStatus GdPicturePDF::SetTextMode(int32_t TextMode) {
  // These are the eight text rendering modes of PDF, 0 to 7.
  if (TextMode < 0 || TextMode > 7) return set(vx::image::kStatusInvalidParameter);
  text_mode_ = TextMode;
  return set(vx::image::kStatusOk);
}

GdPictureStatus GdPicturePDF::SetTextSize(float FontSize) {
  // The finite test is needed besides the sign test, because a comparison with NaN is false and
  // NaN would pass as a size. A size of 0 is accepted.
  if (!std::isfinite(FontSize) || FontSize < 0) return set(vx::image::kStatusInvalidParameter);
  text_size_ = FontSize;
  return set(vx::image::kStatusOk);
}

GdPictureStatus GdPicturePDF::SetFillColor(uint8_t Red, uint8_t Green, uint8_t Blue) {
  fill_[0] = Red;
  fill_[1] = Green;
  fill_[2] = Blue;
  return set(vx::image::kStatusOk);
}

GdPictureStatus GdPicturePDF::SetFillAlpha(uint8_t Alpha) {
  // An opaque fill, 255, can be set at any time, even without a document. Anything lower needs a
  // loaded document that permits transparency, so the refusal comes here and not later when text
  // is drawn; the earlier alpha then stays.
  if (Alpha < 255) {
    if (!loaded()) return status_;
    const GdPictureStatus status = document_->transparency_status();
    if (status != vx::image::kStatusOk) return set(status);
  }
  fill_alpha_ = Alpha;
  return set(vx::image::kStatusOk);
}

GdPictureStatus GdPicturePDF::draw_text(const std::u16string& font, float x, float y, const std::u16string& text,
                                        float angle) {
  // The selection must be checked before from_page, which reads the box of that page.
  if (!page_selected()) return status_;
  double px = 0, py = 0;
  from_page(page_, x, y, px, py);
  // Size, mode, colour and alpha are read at each call, so a setter changes the text drawn after
  // it and leaves earlier text alone. DrawText comes here with an angle of 0.
  vx::pdf::TextStyle style;
  style.size = text_size_;
  style.mode = text_mode_;
  style.red = fill_[0];
  style.green = fill_[1];
  style.blue = fill_[2];
  style.alpha = fill_alpha_;
  return set(document_->draw_text(page_ - 1, vx::utf16_to_utf8(font), px, py, angle, style, text));
}

GdPictureStatus GdPicturePDF::DrawText(const std::u16string& FontResName, float DstX, float DstY,
                                       const std::u16string& Text) {
  return draw_text(FontResName, DstX, DstY, Text, 0);
}

GdPictureStatus GdPicturePDF::DrawRotatedText(const std::u16string& FontResName, float DstX, float DstY,
                                              const std::u16string& Text, float Angle) {
  return draw_text(FontResName, DstX, DstY, Text, Angle);
}

float GdPicturePDF::GetTextWidth(const std::u16string& FontResName, float FontSize, const std::u16string& Text) {
  if (!loaded()) return 0;
  // The measurement uses the FontSize given and not the size set by SetTextSize, and it needs no
  // selected page.
  double width = 0;
  const GdPictureStatus status = document_->text_width(vx::utf16_to_utf8(FontResName), FontSize, Text, width);
  if (status != vx::image::kStatusOk) return fail(status, 0.0f);
  set(status);
  // The document measures in points, so the result is turned back into the caller's unit, the
  // reverse of what to_points does for input.
  return to_unit(width);
}

float GdPicturePDF::GetTextHeight(const std::u16string& FontResName, float FontSize) {
  if (!loaded()) return 0;
  double height = 0;
  const GdPictureStatus status = document_->text_height(vx::utf16_to_utf8(FontResName), FontSize, height);
  if (status != vx::image::kStatusOk) return fail(status, 0.0f);
  set(status);
  return to_unit(height);
}

// ---- bookmarks ----------------------------------------------------------------------------

int32_t GdPicturePDF::NewBookmark(int32_t ParentBookmarkID, const std::u16string& Title) {
  if (!loaded()) return 0;
  // The id starts at 0, so that is what the caller gets if the document refuses the bookmark
  // without giving one. The status tells the reason.
  int32_t id = 0;
  const GdPictureStatus status = document_->new_bookmark(ParentBookmarkID, Title, id);
  set(status);
  return id;
}

int32_t GdPicturePDF::NewActionGoTo(int32_t DestinationType, int32_t Page, float Left, float Right, float Bottom,
                                    float Top, float Zoom) {
  if (!loaded()) return 0;
  // The page is checked before the conversions below, as from_page reads its box. This is the
  // destination page, which need not be the selected one.
  if (Page < 1 || Page > document_->page_count() || !finite_all({Left, Right, Bottom, Top, Zoom}))
    return fail(vx::image::kStatusInvalidParameter, 0);
  vx::pdf::Destination destination;
  destination.type = DestinationType;
  destination.page = Page - 1;
  // A coordinate of 0 stays null: the viewer keeps its position there.
  double x = 0, y = 0;
  // The test for 0 is made on the caller's value, before conversion, since 0 may convert to
  // something else, such as the top edge of the page. Each coordinate is converted on its own,
  // with 0 for the other axis, whose result is not used.
  if (Left != 0) {
    from_page(Page, Left, 0, x, y);
    destination.left = x;
  }
  if (Right != 0) {
    from_page(Page, Right, 0, x, y);
    destination.right = x;
  }
  if (Bottom != 0) {
    from_page(Page, 0, Bottom, x, y);
    destination.bottom = y;
  }
  // With the origin at the top and points as the unit, a Top of 100 on a box 842 high from 0
  // becomes 742.
  if (Top != 0) {
    from_page(Page, 0, Top, x, y);
    destination.top = y;
  }
  // Zoom is a factor and not a length, so it is passed on without conversion.
  if (Zoom != 0) destination.zoom = Zoom;
  int32_t id = 0;
  set(document_->new_goto_action(destination, id));
  return id;
}

GdPictureStatus GdPicturePDF::SetBookmarkAction(int32_t BookmarkID, int32_t ActionID) {
  if (!loaded()) return status_;
  return set(document_->set_bookmark_action(BookmarkID, ActionID));
}

// ---- document information, XMP, attachments ------------------------------------------------

GdPictureStatus GdPicturePDF::set_info_entry(const char* key, const std::u16string& value) {
  // The named setters below share this path and differ only in the key they pass.
  if (!loaded()) return status_;
  return set(document_->set_info(key, value));
}

GdPictureStatus GdPicturePDF::SetTitle(const std::u16string& Title) { return set_info_entry("Title", Title); }
GdPictureStatus GdPicturePDF::SetAuthor(const std::u16string& Author) { return set_info_entry("Author", Author); }
GdPictureStatus GdPicturePDF::SetSubject(const std::u16string& Subject) {
  return set_info_entry("Subject", Subject);
}
GdPictureStatus GdPicturePDF::SetKeywords(const std::u16string& Keywords) {
  return set_info_entry("Keywords", Keywords);
}
GdPictureStatus GdPicturePDF::SetCreator(const std::u16string& Creator) {
  return set_info_entry("Creator", Creator);
}
GdPictureStatus GdPicturePDF::SetProducer(const std::u16string& Producer) {
  return set_info_entry("Producer", Producer);
}

GdPictureStatus GdPicturePDF::SetCustomPDFInformation(const std::u16string& Key, const std::u16string& Value) {
  if (!loaded()) return status_;
  // A custom key goes to the same document call as the named entries, so the key "Title" here
  // reaches the entry that SetTitle writes.
  return set(document_->set_info(vx::utf16_to_utf8(Key), Value));
}

GdPictureStatus GdPicturePDF::SetMetadata(const std::u16string& XMP) {
  if (!loaded()) return status_;
  return set(document_->set_xmp(vx::utf16_to_ansi(XMP)));
}

GdPictureStatus GdPicturePDF::EmbedFile(const std::u16string& FilePath, const std::u16string& Description) {
  if (!loaded()) return status_;
  const size_t slash = FilePath.rfind(u'/');
  // Only the last part of the path is used to find the type: "/data/in/report.xml" is looked up as
  // "report.xml". A path without a slash is used whole.
  const std::u16string name = slash == std::u16string::npos ? FilePath : FilePath.substr(slash + 1);
  const MimeTypeLookup lookup = mime_type_lookup_setting().get();
  std::string mime = lookup ? lookup(name) : std::string();
  // The generic binary type covers both cases, no lookup installed and a lookup that does not know
  // the name, so the attachment is always given a type.
  if (mime.empty()) mime = "application/octet-stream";
  return set(document_->embed_file(vx::utf16_to_utf8(FilePath), Description, mime));
}

// ---- saving -------------------------------------------------------------------------------

GdPictureStatus GdPicturePDF::SaveToFile(const std::u16string& FilePath) {
  // Saving needs a document but no selected page. The document's result becomes this object's
  // status, here and in the incremental form below.
  if (!loaded()) return status_;
  return set(document_->save(vx::utf16_to_utf8(FilePath)));
}

GdPictureStatus GdPicturePDF::SaveToFileInc(const std::u16string& FilePath) {
  if (!loaded()) return status_;
  return set(document_->save_incremental(vx::utf16_to_utf8(FilePath)));
}

}  // namespace vx::imaging_sdk
