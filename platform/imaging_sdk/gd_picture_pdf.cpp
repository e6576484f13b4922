// GdPicturePDF, the reading side (see gd_picture_pdf.h).
#include "platform/imaging_sdk/gd_picture_pdf.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <cmath>
#include <cstdio>

#include "platform/image/image_build.h"
#include "platform/image/image_limits.h"
#include "platform/image/image_registry.h"
#include "platform/imaging_sdk/gd_picture_imaging.h"
#include "platform/pdf/pdf_document.h"
#include "platform/pdf_render/pdf_renderer.h"
#include "platform/text/text_convert.h"

namespace vx::imaging_sdk {

using vx::image::Image;
using vx::image::ImageRegistry;
using vx::pdf::PdfImageUse;
using vx::pdf::PdfPageContent;
using vx::pdf_render::RenderDocument;

namespace {

// A point is 1/72 inch and an inch is 25.4 mm, so the 612 points of a Letter page's width come out
// as 215.9 mm.
constexpr double kMillimetresPerPoint = 25.4 / 72;

double pdf_distance(double x0, double y0, double x1, double y1) { return std::hypot(x1 - x0, y1 - y0); }

// The image covers more than 90 % of the page box (its placement's bounding
// box clipped to the box).
bool pdf_covers_page(const PdfImageUse& use, const vx::pdf::PdfRect& box) {
  // The placement maps the unit square to the page. All four corners are mapped because a turned
  // or mirrored image can have its extreme values at any of them.
  double xs[4], ys[4];
  const double corners[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  for (int i = 0; i < 4; ++i) use.placement.apply(corners[i][0], corners[i][1], xs[i], ys[i]);
  const double left = std::max(*std::min_element(xs, xs + 4), box.llx);
  const double right = std::min(*std::max_element(xs, xs + 4), box.urx);
  const double bottom = std::max(*std::min_element(ys, ys + 4), box.lly);
  const double top = std::min(*std::max_element(ys, ys + 4), box.ury);
  // Without this test an image wholly outside the box could pass: two negative differences, such
  // as -10 and -10, multiply to a positive area.
  if (right <= left || top <= bottom) return false;
  // The comparison is strict. On a 612 x 792 box (484704 square points) the limit is 436233.6: a
  // clipped image of 600 x 750 (450000) covers the page, one of 580 x 750 (435000) does not.
  return (right - left) * (top - bottom) > 0.9 * box.width() * box.height();
}

// Takes over the image and hands it to the process-wide registry; from then on the caller has just
// the id. A refused image gives id 0, with the registry's reason in status.
int32_t pdf_register(std::unique_ptr<Image> image, GdPictureStatus& status) {
  int32_t id = 0;
  status = ImageRegistry::instance().add(std::shared_ptr<Image>(std::move(image)), id);
  return status == vx::image::kStatusOk ? id : 0;
}

}  // namespace

GdPicturePDF::GdPicturePDF() { initialise(); }

// The status stored may differ from the one passed in, so callers that go on after it must test
// the returned value or status_, not their own argument. Without a document the status is stored
// as given.
GdPictureStatus GdPicturePDF::set(GdPictureStatus status) {
  if (document_ && document_->parse_refused()) status = vx::image::kStatusMaxDocumentSizeReached;
  return status_ = status;
}
// Defined here and not in the header because the members are unique_ptrs to types the header only
// forward-declares; destroying them needs the complete types.
GdPicturePDF::~GdPicturePDF() = default;

// Tests document_ itself instead of letting CloseDocument do it, so that disposing of an object
// without a document leaves its last status alone and can be repeated.
void GdPicturePDF::Dispose() {
  if (document_) CloseDocument();
}

// The gate at the start of calls that need a document. It has already set the status when it gives
// false, so callers return status_ or an empty value without setting anything.
bool GdPicturePDF::loaded() {
  if (document_) return true;
  set(vx::image::kStatusWrongState);
  return false;
}

namespace {

// Atomic because objects on different threads share it, although each object is used by one
// thread.
std::atomic<uint64_t> pdf_loads{0};

}  // namespace

uint64_t GdPicturePDF::load_count() { return pdf_loads.load(); }

GdPictureStatus GdPicturePDF::LoadFromFile(const std::u16string& FilePath, bool LoadInMemory) {
  // Counted before the file is opened, so failed loads are in the count too.
  ++pdf_loads;
  // The open document goes before the new one is tried: after a failed load the object has no
  // document, not the previous one.
  if (document_) CloseDocument();
  std::unique_ptr<vx::pdf::Document> document;
  const GdPictureStatus status = vx::pdf::Document::open_file(vx::utf16_to_utf8(FilePath), LoadInMemory, document);
  if (status != vx::image::kStatusOk) return set(status);
  take_document(std::move(document));
  return set(vx::image::kStatusOk);
}

// Makes the given document the current one. All that was cached from its predecessor is dropped
// first, since the caches are keyed only by page number or file index and would otherwise answer
// for the wrong document.
void GdPicturePDF::take_document(std::unique_ptr<vx::pdf::Document> document) {
  with_forms_.reset();
  without_forms_.reset();
  contents_.clear();
  embedded_.clear();
  embedded_index_ = -1;
  document_ = std::move(document);
  // Ties the empty caches to this document's edit count, so that refresh_caches drops them only
  // after a later edit.
  seen_generation_ = document_->generation();
  // Page 0 stands for no selection, as in a document without pages; the page calls test for it
  // with page_ < 1.
  page_ = document_->page_count() > 0 ? 1 : 0;
}

// Compares the document's edit count with the one the caches were made at and empties them when it
// has moved. Page scans and renderers handed out earlier are destroyed here, so a pointer from
// content(), image_use() or renderer() must not be kept across an edit.
void GdPicturePDF::refresh_caches() {
  if (!document_ || document_->generation() == seen_generation_) return;
  with_forms_.reset();
  without_forms_.reset();
  contents_.clear();
  embedded_.clear();
  embedded_index_ = -1;
  seen_generation_ = document_->generation();
}

// Drops the caches, then the document, then sets the status. As document_ is already null by then,
// set() cannot replace the success with the parse cap's status. Unit and origin are kept for the
// next document.
GdPictureStatus GdPicturePDF::CloseDocument() {
  if (!loaded()) return status_;
  with_forms_.reset();
  without_forms_.reset();
  contents_.clear();
  embedded_.clear();
  embedded_index_ = -1;
  document_.reset();
  page_ = 0;
  return set(vx::image::kStatusOk);
}

// ---- pages -------------------------------------------------------------------------------

int32_t GdPicturePDF::GetPageCount() {
  if (!loaded()) return 0;
  set(vx::image::kStatusOk);
  return document_->page_count();
}

// Changes only the page number; the page is scanned when a call first needs its content. A number
// outside the document leaves the earlier selection in place.
GdPictureStatus GdPicturePDF::SelectPage(int32_t Page) {
  if (!loaded()) return status_;
  if (Page < 1 || Page > document_->page_count()) return set(vx::image::kStatusInvalidParameter);
  page_ = Page;
  return set(vx::image::kStatusOk);
}

// Calculates in double and narrows to float at the end, to lose no more precision than the SDK's
// float results require.
float GdPicturePDF::to_unit(double points) const {
  return static_cast<float>(unit_ == 1 ? points * kMillimetresPerPoint : points);
}

// Needs a selected page. The box's corner is subtracted because a page box need not start at 0,0.
// With a box from y 10 to 802, a point at y 700 is 690 above the bottom edge (origin 0) or 102
// below the top edge (origin 1). The page's rotation is not applied.
void GdPicturePDF::to_page(double x, double y, float& out_x, float& out_y) {
  const vx::pdf::PdfRect box = document_->page_box(page_ - 1);
  const double px = x - box.llx;
  const double py = origin_ == 1 ? box.ury - y : y - box.lly;
  out_x = to_unit(px);
  out_y = to_unit(py);
}

float GdPicturePDF::GetPageWidth() {
  if (!loaded()) return 0;
  // A loaded document can still have no selected page. page_ counts from 1 and the document's
  // pages from 0, hence the page_ - 1 below.
  if (page_ < 1) return fail(vx::image::kStatusInvalidParameter, 0);
  set(vx::image::kStatusOk);
  return to_unit(document_->page_box(page_ - 1).width());
}

float GdPicturePDF::GetPageHeight() {
  if (!loaded()) return 0;
  if (page_ < 1) return fail(vx::image::kStatusInvalidParameter, 0);
  set(vx::image::kStatusOk);
  return to_unit(document_->page_box(page_ - 1).height());
}

int32_t GdPicturePDF::GetPageRotation() {
  if (!loaded()) return 0;
  if (page_ < 1) return fail(vx::image::kStatusInvalidParameter, 0);
  set(vx::image::kStatusOk);
  return document_->page_rotation(page_ - 1);
}

// Needs no document, so it can be called before a load. Cached scans stay valid because they are
// converted only when a result is given out.
GdPictureStatus GdPicturePDF::SetMeasurementUnit(int32_t MeasurementUnit) {
  if (MeasurementUnit != 0 && MeasurementUnit != 1) return set(vx::image::kStatusInvalidParameter);
  unit_ = MeasurementUnit;
  return set(vx::image::kStatusOk);
}

GdPictureStatus GdPicturePDF::SetOrigin(int32_t Origin) {
  if (Origin != 0 && Origin != 1) return set(vx::image::kStatusInvalidParameter);
  origin_ = Origin;
  return set(vx::image::kStatusOk);
}

// ---- content of the selected page ------------------------------------------------------

PdfPageContent* GdPicturePDF::content() {
  if (!loaded()) return nullptr;
  if (page_ < 1) {
    set(vx::image::kStatusInvalidParameter);
    return nullptr;
  }
  GdPictureStatus status = vx::image::kStatusOk;
  // The scan stays owned by contents_; callers borrow it until the next edit, load or close.
  PdfPageContent* found = scanned(page_, status);
  set(status);
  return found;
}

// Looks the page up by its number from 1, while scan_page counts from 0. Both the page check and
// the object's status are left to the caller.
PdfPageContent* GdPicturePDF::scanned(int32_t page, GdPictureStatus& status) {
  refresh_caches();
  status = vx::image::kStatusOk;
  auto found = contents_.find(page);
  if (found == contents_.end()) {
    // Every scan counts against the document's content budget: a page is
    // scanned once for all the calls that read it.
    auto content = std::make_unique<PdfPageContent>();
    status = document_->scan_page(page - 1, *content);
    // A failed scan is not stored, so the next call for this page scans it again.
    if (status != vx::image::kStatusOk) return nullptr;
    found = contents_.emplace(page, std::move(content)).first;
  }
  return found->second.get();
}

// Opens the document for the renderer at most once per slot and edit state. The caller must have
// checked that a document is loaded. While a slot is empty each call tries again; a slot already
// filled is returned without touching the status.
RenderDocument* GdPicturePDF::renderer(bool with_form_fields) {
  refresh_caches();
  // A reference, so that the open calls below fill the member itself and the next call finds it.
  std::unique_ptr<RenderDocument>& slot = with_form_fields ? with_forms_ : without_forms_;
  if (slot) return slot.get();
  GdPictureStatus status;
  // An edited document no longer matches its file or loaded bytes, so the renderer gets the
  // current state instead.
  if (with_form_fields && document_->edited()) {
    // What a save would write.
    std::shared_ptr<const std::string> bytes;
    status = document_->current_bytes(bytes);
    if (status == vx::image::kStatusOk) status = RenderDocument::open_bytes(std::move(bytes), slot);
  } else if (with_form_fields) {
    // A document held in memory shares its bytes with the renderer; one read as needed is opened a
    // second time by its path.
    status = document_->bytes() ? RenderDocument::open_bytes(document_->bytes(), slot)
                                : RenderDocument::open_file(document_->path(), slot);
  } else {
    // One copy per document: every widget annotation marked hidden.
    auto copy = std::make_shared<std::string>();
    status = document_->write_without_widgets(*copy);
    if (status == vx::image::kStatusOk) status = RenderDocument::open_bytes(std::move(copy), slot);
  }
  set(status);
  return slot.get();
}

std::u16string GdPicturePDF::GetPageText() {
  if (!loaded()) return {};
  if (page_ < 1) return fail(vx::image::kStatusInvalidParameter, std::u16string());
  // Content beyond the parsing caps is refused here too, as for rendering.
  if (!content()) return {};
  // Uses the same slot as rendering with form fields, so reading text and rendering a page share
  // one opened document.
  RenderDocument* text_source = renderer(true);
  if (!text_source) return {};
  std::u16string text;
  set(text_source->text(page_ - 1, text));
  return text;
}

// False also stands for a failed scan; GetStat tells the two apart.
bool GdPicturePDF::PageHasText() {
  const PdfPageContent* c = content();
  return c && c->visible_text_shows + c->invisible_text_shows > 0;
}

bool GdPicturePDF::PageHasShape() {
  const PdfPageContent* c = content();
  if (!c) return false;
  // A painted path settles the answer, so the annotations are examined only on pages without one.
  if (c->path_paints > 0) return true;
  GdPictureStatus status = vx::image::kStatusOk;
  const bool paints = document_->annotations_paint(page_ - 1, status);
  set(status);
  return paints;
}

// With IgnoreHiddenText a scan that carries an invisible recognised text layer still counts as an
// image page.
bool GdPicturePDF::IsPageImage_3(bool IgnoreHiddenText) {
  const PdfPageContent* c = content();
  if (!c) return false;
  const int32_t text = c->visible_text_shows + (IgnoreHiddenText ? 0 : c->invisible_text_shows);
  if (text > 0) return false;
  const vx::pdf::PdfRect box = document_->page_box(page_ - 1);
  // One image must cover the page by itself: a scan cut into two strips of half a page each gives
  // false, though together they fill it.
  return std::any_of(c->images.begin(), c->images.end(),
                     [&](const PdfImageUse& use) { return pdf_covers_page(use, box); });
}

int32_t GdPicturePDF::GuessPageTextRotation() {
  if (!loaded()) return 0;
  if (page_ < 1) return fail(vx::image::kStatusInvalidParameter, 0);
  if (!content()) return 0;
  RenderDocument* text_source = renderer(true);
  if (!text_source) return 0;
  std::vector<vx::pdf_render::Word> words;
  // Tests what set() gives back, since it can turn a successful reading into a failure.
  if (set(text_source->words(page_ - 1, words)) != vx::image::kStatusOk) return 0;
  // Characters per direction as displayed: left to right, top to bottom,
  // upside down, bottom to top.
  size_t weight[4] = {0, 0, 0, 0};
  // Longer words weigh more, so a few short turned labels do not outvote the body text. The mask
  // keeps the index within the four directions.
  for (const auto& word : words) weight[word.rotation & 3] += word.text.size();
  // The first of equal weights wins, so a tie that includes upright text counts as upright.
  const size_t best = static_cast<size_t>(std::max_element(weight, weight + 4) - weight);
  // Turns the direction index into the angle reported. Weights of 10, 40, 0 and 5 make index 1
  // (top to bottom) the best, which gives 270.
  static constexpr int32_t kAngles[4] = {0, 270, 180, 90};
  return weight[best] > 0 ? kAngles[best] : 0;
}

// ---- page images -------------------------------------------------------------------------

const PdfImageUse* GdPicturePDF::image_use(int32_t index) {
  const PdfPageContent* c = content();
  if (!c) return nullptr;
  if (index < 0 || static_cast<size_t>(index) >= c->images.size()) {
    set(vx::image::kStatusInvalidParameter);
    return nullptr;
  }
  // Points into the cached page scan, so it is valid only as long as that scan.
  return &c->images[static_cast<size_t>(index)];
}

int32_t GdPicturePDF::GetPageImageCount() {
  const PdfPageContent* c = content();
  return c ? static_cast<int32_t>(c->images.size()) : 0;
}

GdPictureStatus GdPicturePDF::GetPageImageSize(int32_t ImageIdx, int32_t& Width, int32_t& Height) {
  // Cleared first, so that a failed call leaves zeros and not the caller's old values.
  Width = Height = 0;
  const PdfImageUse* use = image_use(ImageIdx);
  if (!use) return status_;
  Width = use->width;
  Height = use->height;
  return set(vx::image::kStatusOk);
}

GdPictureStatus GdPicturePDF::GetPageImageResolution(int32_t ImageIdx, float& HorizontalResolution,
                                                     float& VerticalResolution) {
  HorizontalResolution = VerticalResolution = 0;
  const PdfImageUse* use = image_use(ImageIdx);
  if (!use) return status_;
  // Measures the placed top and left edges from three mapped corners instead of reading the scale
  // from the matrix, which keeps the result right for turned images. An image 1700 pixels wide on
  // an edge of 612 points (8.5 inches) has 200 dpi.
  double x0, y0, x1, y1, x2, y2;
  use->placement.apply(0, 1, x0, y0);
  use->placement.apply(1, 1, x1, y1);
  use->placement.apply(0, 0, x2, y2);
  const double across = pdf_distance(x0, y0, x1, y1) / 72, down = pdf_distance(x0, y0, x2, y2) / 72;
  // An edge of no length would divide by zero; that resolution stays 0 while the call still
  // succeeds.
  if (across > 0) HorizontalResolution = static_cast<float>(use->width / across);
  if (down > 0) VerticalResolution = static_cast<float>(use->height / down);
  return set(vx::image::kStatusOk);
}

int32_t GdPicturePDF::GetPageImageBitDepth(int32_t ImageIdx) {
  const PdfImageUse* use = image_use(ImageIdx);
  if (!use) return 0;
  set(vx::image::kStatusOk);
  return use->bits_per_pixel();
}

GdPictureStatus GdPicturePDF::GetPageImageCoordinates(int32_t ImageIdx, float& X0, float& Y0, float& X1, float& Y1,
                                                      float& X2, float& Y2, float& X3, float& Y3) {
  X0 = Y0 = X1 = Y1 = X2 = Y2 = X3 = Y3 = 0;
  const PdfImageUse* use = image_use(ImageIdx);
  if (!use) return status_;
  // The corners are those of the image itself, mapped through its placement: for an image placed
  // upside down, (X0, Y0) lies at the lower right of the page area it covers.
  double x, y;
  use->placement.apply(0, 1, x, y);
  to_page(x, y, X0, Y0);
  use->placement.apply(1, 1, x, y);
  to_page(x, y, X1, Y1);
  use->placement.apply(0, 0, x, y);
  to_page(x, y, X2, Y2);
  use->placement.apply(1, 0, x, y);
  to_page(x, y, X3, Y3);
  return set(vx::image::kStatusOk);
}

// Numbers images from 1, so 0 becomes index -1 and is refused by image_use.
int32_t GdPicturePDF::ExtractPageImage(int32_t ImageNo) {
  const PdfImageUse* use = image_use(ImageNo - 1);
  if (!use) return 0;
  float xres = 0, yres = 0;
  // Reads the same cached scan, so use stays valid across this call. The status it sets is
  // replaced below.
  GetPageImageResolution(ImageNo - 1, xres, yres);
  // A degenerate placement has resolution 0, which is no use to an image; 96 dpi stands in.
  // Written as a negation so that NaN is caught as well.
  if (!(xres > 0)) xres = 96;
  if (!(yres > 0)) yres = 96;
  std::unique_ptr<Image> image;
  bool render_alone = false;
  // Either gives the decoded image or sets render_alone; in the second case the status is replaced
  // by that of the drawing below.
  GdPictureStatus status = document_->decode_image(*use, xres, yres, image, render_alone);
  if (render_alone) {
    // What this layer does not decode is drawn alone at its pixel size.
    auto bytes = std::make_shared<std::string>();
    std::unique_ptr<RenderDocument> alone;
    vx::pdf_render::RenderedPage page;
    status = document_->image_alone(*use, *bytes);
    if (status == vx::image::kStatusOk) status = RenderDocument::open_bytes(std::move(bytes), alone);
    // As the renderer shows it: 1 bit (from grey, as a page) for a 1-bit
    // image, else colour.
    const bool bitonal = use->bits_per_pixel() == 1;
    // At 72 dpi one point of the page becomes one pixel.
    if (status == vx::image::kStatusOk)
      status = alone->render(0, 72, 72, page,
                             bitonal ? vx::pdf_render::PagePixels::grey : vx::pdf_render::PagePixels::bgra);
    if (status == vx::image::kStatusOk) {
      // The image gets its placed resolution, not the 72 dpi it was drawn at.
      status = vx::image::image_from_buffer(
          page.data, page.stride, page.width, page.height,
          bitonal ? vx::image::BufferLayout::grey8 : vx::image::BufferLayout::bgra8,
          bitonal ? vx::image::kFormat1bppIndexed : vx::image::kFormat24bppRgb, xres, yres, image);
    }
  }
  if (status != vx::image::kStatusOk) return fail(status, 0);
  const int32_t id = pdf_register(std::move(image), status);
  set(status);
  return id;
}

// ---- rendering ---------------------------------------------------------------------------

int32_t GdPicturePDF::render(float dpi, bool form_fields, int32_t pixel_format, bool choose_format) {
  if (!loaded()) return 0;
  // The negated comparison refuses NaN along with zero and negative values; infinity passes it and
  // needs the second test.
  if (page_ < 1 || !(dpi > 0) || !std::isfinite(dpi)) return fail(vx::image::kStatusInvalidParameter, 0);
  // The renderer decodes every image the page draws: one above the image
  // cap is refused before it is read.
  const PdfPageContent* c = content();
  if (!c) return 0;
  // The product is taken in 64 bits: 70000 x 70000 is 4.9 billion pixels, which would wrap in 32
  // bits and slip under the cap.
  const uint64_t max_pixels = vx::image::image_limits().max_pixels;
  for (const PdfImageUse& use : c->images)
    if (static_cast<uint64_t>(use.width) * static_cast<uint64_t>(use.height) > max_pixels)
      return fail(vx::image::kStatusMaxDocumentSizeReached, 0);
  int32_t format = pixel_format;
  if (choose_format) {
    // A bitonal scan stays bitonal: an image page whose images all have 1 bit.
    format = vx::image::kFormat24bppRgb;
    // IsPageImage_3 asks for one covering image only and lets others lie beside it, so the depth
    // of each is tested too: a colour stamp on a 1-bit scan makes the page 24-bit. Hidden text is
    // ignored, so a recognised text layer does not change the format.
    if (!c->images.empty() && IsPageImage_3(true) &&
        std::all_of(c->images.begin(), c->images.end(), [](const PdfImageUse& u) { return u.bits_per_pixel() == 1; }))
      format = vx::image::kFormat1bppIndexed;
  }
  // Checked before the renderer is opened, so a bad format costs no rendering.
  switch (format) {
    case vx::image::kFormat1bppIndexed:
    case vx::image::kFormat8bppIndexed:
    case vx::image::kFormat16bppRgb555:
    case vx::image::kFormat24bppRgb:
    case vx::image::kFormat32bppRgb:
    case vx::image::kFormat32bppArgb:
      break;
    default:
      return fail(vx::image::kStatusInvalidParameter, 0);
  }
  RenderDocument* source = renderer(form_fields);
  if (!source) return 0;
  // A 1-bit page is thresholded from grey: poppler draws a quarter of the
  // bytes (and scales one sample a pixel instead of four).
  const bool grey = format == vx::image::kFormat1bppIndexed;
  vx::pdf_render::RenderedPage page;
  GdPictureStatus status = source->render(page_ - 1, dpi, dpi, page,
                                          grey ? vx::pdf_render::PagePixels::grey : vx::pdf_render::PagePixels::bgra);
  if (status != vx::image::kStatusOk) return fail(status, 0);
  std::unique_ptr<Image> image;
  status = vx::image::image_from_buffer(page.data, page.stride, page.width, page.height,
                                        grey ? vx::image::BufferLayout::grey8 : vx::image::BufferLayout::bgra8, format,
                                        dpi, dpi, image);
  // Lets go of the rendered pixels once the image is built, so that a large page is not held twice
  // while it is registered.
  page = {};
  if (status != vx::image::kStatusOk) return fail(status, 0);
  const int32_t id = pdf_register(std::move(image), status);
  set(status);
  return id;
}

namespace {
// Renders through RenderPageToGdPictureImage, with the page and resolution
// of each, for tests.
std::mutex page_renders_lock;
// Shared by the objects of all threads; read and written only under page_renders_lock.
std::vector<GdPicturePDF::PageRender> page_renders;
}  // namespace

// The copy returned is made while the lock is still held, so other threads may go on logging while
// the caller reads it.
std::vector<GdPicturePDF::PageRender> GdPicturePDF::page_render_log() {
  const std::lock_guard<std::mutex> hold(page_renders_lock);
  return page_renders;
}

// The block around the log entry releases the lock before rendering, so threads do not wait for
// each other's pages. The call is logged before anything is checked: failed renders appear too,
// with page 0 when none is selected.
int32_t GdPicturePDF::RenderPageToGdPictureImage(float Dpi, bool RenderFormFields) {
  {
    const std::lock_guard<std::mutex> hold(page_renders_lock);
    if (page_renders.size() < 4096) page_renders.push_back(PageRender{page_, Dpi});
  }
  return render(Dpi, RenderFormFields, 0, true);
}

int32_t GdPicturePDF::RenderPageToGdPictureImage_2(float Dpi, bool RenderFormFields, int32_t PixelFormat) {
  return render(Dpi, RenderFormFields, PixelFormat, false);
}

int32_t GdPicturePDF::RenderPageToGdPictureImageEx_2(float Dpi, bool RenderFormFields, int32_t PixelFormat) {
  return render(Dpi, RenderFormFields, PixelFormat, false);
}

// ---- document information ----------------------------------------------------------------

int32_t GdPicturePDF::GetPDFAConformance() {
  // Tries the sources from the most specific to the least: the code a new document was begun with,
  // the PDF/A claim, the PDF/UA claim, then the header's version.
  if (!loaded()) return 0;
  set(vx::image::kStatusOk);
  // A document begun with a conformance code has that code until it is saved.
  if (document_->conformance() != 0) return document_->conformance();
  const vx::pdf::PdfaClaim claim = document_->pdfa_claim();
  // The codes of the conformance table: 1a 1, 1b 2, 2a 3, 2u 4, 2b 5, 3a 6,
  // 3u 7, 3b 8.
  if (claim.part == 1 && claim.conformance == 'A') return 1;
  if (claim.part == 1 && claim.conformance == 'B') return 2;
  // Parts 2 and 3 have the same three levels in the order A, U, B: 3b is 6 + 2 = 8. A claim with
  // another letter falls through to the tests below.
  if (claim.part == 2 || claim.part == 3) {
    const int32_t base = claim.part == 2 ? 3 : 6;
    if (claim.conformance == 'A') return base;
    if (claim.conformance == 'U') return base + 1;
    if (claim.conformance == 'B') return base + 2;
  }
  if (claim.ua_part == 1) return 21;
  // The header's version: 1.0 is 12 up to 1.7 as 19, 2.0 as 20.
  const std::string version = document_->version();
  int major = 1, minor = 7;
  // A version that cannot be read as two numbers counts as 1.7.
  if (std::sscanf(version.c_str(), "%d.%d", &major, &minor) != 2) return 19;
  if (major >= 2) return 20;
  if (major < 1) return 12;
  // Version 1.4 gives 16; a minor number above 7 is held at 19, so that it does not run into the
  // code of 2.0.
  return 12 + std::clamp(minor, 0, 7);
}

std::u16string GdPicturePDF::GetMetadata() {
  if (!loaded()) return {};
  set(vx::image::kStatusOk);
  // Widens the bytes and does not decode them as UTF-8, so a character stored in several bytes
  // comes out as several characters.
  return vx::ansi_to_utf16(document_->xmp());
}

// The common path of the six getters below; key is the entry's name in the document information
// dictionary, without the slash.
std::u16string GdPicturePDF::info(const char* key) {
  if (!loaded()) return {};
  set(vx::image::kStatusOk);
  return document_->info(key);
}

std::u16string GdPicturePDF::GetTitle() { return info("Title"); }
std::u16string GdPicturePDF::GetAuthor() { return info("Author"); }
std::u16string GdPicturePDF::GetSubject() { return info("Subject"); }
std::u16string GdPicturePDF::GetKeywords() { return info("Keywords"); }
std::u16string GdPicturePDF::GetCreator() { return info("Creator"); }
std::u16string GdPicturePDF::GetProducer() { return info("Producer"); }

// ---- embedded files ----------------------------------------------------------------------

int32_t GdPicturePDF::GetEmbeddedFileCount() {
  if (!loaded()) return 0;
  set(vx::image::kStatusOk);
  return static_cast<int32_t>(document_->embedded_files().size());
}

std::u16string GdPicturePDF::GetEmbeddedFileName(int32_t FileIdx) {
  if (!loaded()) return {};
  // A reference to the document's own list; the name is copied out on return, so the caller's text
  // does not depend on the document.
  const auto& files = document_->embedded_files();
  if (FileIdx < 0 || static_cast<size_t>(FileIdx) >= files.size())
    return fail(vx::image::kStatusInvalidParameter, std::u16string());
  set(vx::image::kStatusOk);
  return files[static_cast<size_t>(FileIdx)].name;
}

std::u16string GdPicturePDF::GetEmbeddedFileDescription(int32_t FileIdx) {
  if (!loaded()) return {};
  const auto& files = document_->embedded_files();
  if (FileIdx < 0 || static_cast<size_t>(FileIdx) >= files.size())
    return fail(vx::image::kStatusInvalidParameter, std::u16string());
  set(vx::image::kStatusOk);
  return files[static_cast<size_t>(FileIdx)].description;
}

// Keeps the last file read, so asking for the size and then extracting the same file decodes its
// stream once. A failure is remembered with its status as well and is not tried again until
// another index is asked for or the cache is dropped. Callers must have checked loaded() first.
bool GdPicturePDF::embedded_bytes(int32_t index) {
  refresh_caches();
  if (embedded_index_ != index) {
    embedded_index_ = index;
    embedded_status_ = document_->embedded_file_bytes(index, embedded_);
  }
  set(embedded_status_);
  return embedded_status_ == vx::image::kStatusOk;
}

int32_t GdPicturePDF::GetEmbeddedFileSize(int32_t FileIdx) {
  if (!loaded() || !embedded_bytes(FileIdx)) return 0;
  // Held at the largest int32_t, as a bigger size would turn negative: 3 GiB is reported as
  // 2147483647.
  return static_cast<int32_t>(std::min<size_t>(embedded_.size(), INT32_MAX));
}

GdPictureStatus GdPicturePDF::ExtractEmbeddedFile(int32_t FileIdx, std::string& FileData) {
  // Emptied before any check, so each failing return leaves no old bytes behind.
  FileData.clear();
  if (!loaded()) return status_;
  if (!embedded_bytes(FileIdx)) return status_;
  // Copied, not moved, so that the cached bytes still serve a later call for the same file.
  FileData = embedded_;
  return status_;
}

}  // namespace vx::imaging_sdk
