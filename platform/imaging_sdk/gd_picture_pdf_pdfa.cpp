// GdPicturePDF::ConvertToPDFA (see gd_picture_pdf.h): the PDF layer's
// conversion, given the renderer of platform/pdf_render for the pages it
// turns into images.
#include "platform/image/image_build.h"
#include "platform/imaging_sdk/gd_picture_pdf.h"
#include "platform/pdf/pdf_document.h"
#include "platform/pdf_render/pdf_renderer.h"
#include "platform/text/text_convert.h"

namespace vx::imaging_sdk {

namespace {

// Renders pages of one set of bytes, the document opened once for them.
class PdfaPageRenderer {
 public:
  // The callback hands back one page as an image. Pages are opened from the document kept from the
  // last call, so a run over many pages of the same bytes parses them once. The image is cleared
  // first, so a failed call leaves it empty.
  GdPictureStatus operator()(const std::shared_ptr<const std::string>& bytes, int32_t page, double dpi, bool bitonal,
                             std::unique_ptr<vx::image::Image>& image) {
    image.reset();
    // The test compares the pointers, not the contents: an equal copy of the bytes in another
    // string opens a new document. The old document is dropped before the new one is opened.
    if (!document_ || bytes != bytes_) {
      document_.reset();
      bytes_ = bytes;
      const GdPictureStatus status = vx::pdf_render::RenderDocument::open_bytes(bytes, document_);
      if (status != vx::image::kStatusOk) return status;
    }
    vx::pdf_render::RenderedPage rendered;
    // A bitonal page is rendered in grey and reduced to one bit per pixel by image_from_buffer,
    // while the others go from BGRA to 24-bit RGB. The pixel format asked for here must match the
    // buffer layout named in the call below.
    GdPictureStatus status = document_->render(page, dpi, dpi, rendered,
                                               bitonal ? vx::pdf_render::PagePixels::grey
                                                       : vx::pdf_render::PagePixels::bgra);
    if (status != vx::image::kStatusOk) return status;
    return vx::image::image_from_buffer(
        rendered.data, rendered.stride, rendered.width, rendered.height,
        bitonal ? vx::image::BufferLayout::grey8 : vx::image::BufferLayout::bgra8,
        bitonal ? vx::image::kFormat1bppIndexed : vx::image::kFormat24bppRgb, dpi, dpi, image);
  }

 private:
  // Holding the bytes keeps their address in use, so another string cannot take the same address
  // and pass the comparison by chance.
  std::shared_ptr<const std::string> bytes_;
  std::unique_ptr<vx::pdf_render::RenderDocument> document_;
};

}  // namespace

GdPictureStatus GdPicturePDF::ConvertToPDFA(const std::u16string& FilePath, int32_t Conformance,
                                            bool AllowVectorization, bool AllowRasterization) {
  (void)AllowVectorization;  // accepted; nothing is vectorised
  if (!loaded()) return status_;
  vx::pdf::PdfaConversion conversion;
  conversion.conformance = Conformance;
  conversion.allow_rasterization = AllowRasterization;
  // The renderer owns its document through a unique_ptr and cannot be copied. Behind a shared_ptr
  // the lambda can be, and its copies share one open document.
  auto renderer = std::make_shared<PdfaPageRenderer>();
  conversion.render = [renderer](const std::shared_ptr<const std::string>& bytes, int32_t page, double dpi,
                                 bool bitonal, std::unique_ptr<vx::image::Image>& image) {
    return (*renderer)(bytes, page, dpi, bitonal, image);
  };
  const MimeTypeLookup lookup = mime_type_lookup_setting().get();
  // Without an installed lookup the conversion keeps its own default.
  if (lookup) conversion.mime_type = lookup;
  return set(document_->convert_to_pdfa(vx::utf16_to_utf8(FilePath), conversion));
}

}  // namespace vx::imaging_sdk
