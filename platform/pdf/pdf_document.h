// One PDF document as the imaging SDK's PDF object reads it, on qpdf: the
// page tree with each page's box and rotation, a scan of a page's content
// (the images drawn with their placement, the text-showing and path-painting
// operators), page images decoded to images of platform/image, the document
// information, the XMP packet and its PDF/A claim, the embedded files, and
// the copies the renderer reads. qpdf stays inside this folder's .cpp files;
// this header shows only our types. Caps: pdf_limits.h and the image layer's
// pixel caps. qpdf's warnings go to the image layer's message hook within its
// caps. Nothing in a document is run or fetched. One thread at a time per
// document.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/image/image.h"
#include "platform/image/image_status.h"

namespace vx::pdf {

using vx::image::GdPictureStatus;

// A rectangle in PDF user space (points).
struct PdfRect {
  double llx = 0;
  double lly = 0;
  double urx = 0;
  double ury = 0;
  double width() const { return urx - llx; }
  double height() const { return ury - lly; }
};

// A PDF matrix [a b c d e f]: (x, y) goes to (a x + c y + e, b x + d y + f).
struct PdfMatrix {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  // This matrix applied first, then `outer`.
  PdfMatrix then(const PdfMatrix& outer) const;
  void apply(double x, double y, double& out_x, double& out_y) const;
};

// One image drawn on a page (an image XObject or an inline image).
struct PdfImageUse {
  // Maps the image's unit square to the page's default user space; (0, 1)
  // is the image's upper-left corner.
  PdfMatrix placement;
  int32_t width = 0;  // pixels
  int32_t height = 0;
  int32_t bits_per_component = 0;  // 1 for an image mask
  int32_t components = 0;          // colour components; 1 for a mask
  bool image_mask = false;
  // The colour space family ("DeviceRGB", "ICCBased", "Indexed",
  // "Separation", ...); empty when the stream names none (JPX).
  std::string colour_space;
  // Full filter names in order ("FlateDecode", "DCTDecode", ...).
  std::vector<std::string> filters;
  bool inline_image = false;
  // The document's handle of the image's data (decode_image, raw bytes).
  int32_t source = -1;
  // Bits per pixel: bits per component times components, 1 for a mask.
  int32_t bits_per_pixel() const { return image_mask ? 1 : bits_per_component * (components > 0 ? components : 1); }
};

// What a page's content draws, in drawing order. A scan that met damaged
// content keeps what it found before (complete false).
struct PdfPageContent {
  std::vector<PdfImageUse> images;
  int32_t visible_text_shows = 0;    // Tj, TJ, ', " in a painting text mode
  int32_t invisible_text_shows = 0;  // the same in mode 3 or 7
  int32_t path_paints = 0;           // S s f F f* B B* b b* sh
  bool complete = true;
};

// One file of the EmbeddedFiles name tree.
struct PdfEmbeddedFile {
  std::u16string name;         // /UF, else /F, else the tree's key
  std::u16string description;  // /Desc
};

// The PDF/A and PDF/UA claim of the XMP packet; 0 where there is none.
struct PdfaClaim {
  int32_t part = 0;
  char conformance = 0;  // 'A', 'B' or 'U' (upper case), 0 when missing
  int32_t ua_part = 0;
};

class Document {
 public:
  ~Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  // Opens a file with the empty user password: read as needed (the file
  // stays open) or, with in_memory, read whole first. qpdf repairs what it
  // can (a damaged cross-reference table). 10 a missing file, 12 a file we
  // may not read, 504 a file qpdf refuses, 502 a password is needed, 501 an
  // encryption qpdf cannot undo, 64 above the page cap.
  static GdPictureStatus open_file(const std::string& path, bool in_memory, std::unique_ptr<Document>& document);
  // The same for bytes in memory (kept by the document).
  static GdPictureStatus open_bytes(std::string bytes, std::unique_ptr<Document>& document);

  int32_t page_count() const;
  // The page's box: the CropBox within the MediaBox, in the page's own
  // unrotated coordinates. Pages count from 0.
  PdfRect page_box(int32_t page) const;
  // /Rotate as 0, 90, 180 or 270.
  int32_t page_rotation(int32_t page) const;
  // Scans the page's content and the form XObjects it draws. 2 for a bad
  // page number; a damaged stream ends the scan with what was found (0).
  GdPictureStatus scan_page(int32_t page, PdfPageContent& content);
  // True when an annotation of the page that is not hidden has a normal
  // appearance that paints (a path, an image or visible text).
  bool annotations_paint(int32_t page);

  // The pixels of an image the scan found, at the resolution given. DCT,
  // JPX and Group 4 data keep their bytes as the image's encoded origin.
  // `render_alone` is set (status 22) for an image this layer does not
  // decode (JBIG2, Separation, DeviceN, Lab, damaged coded data):
  // image_alone gives it as a one-page document for the renderer. 65 above
  // a pixel or stream cap.
  GdPictureStatus decode_image(const PdfImageUse& use, double xres, double yres,
                               std::unique_ptr<vx::image::Image>& image, bool& render_alone);
  // A one-page document of width x height points that draws the image over
  // the whole page.
  GdPictureStatus image_alone(const PdfImageUse& use, std::string& bytes);

  // An entry of the document information ("Title", "Author", ...) as text
  // (PDFDocEncoding or UTF-16); empty when missing.
  std::u16string info(const std::string& key);
  // The catalog's XMP packet, decoded; empty when there is none (or above
  // the stream cap).
  std::string xmp();
  PdfaClaim pdfa_claim();
  // The PDF version: the header's, or the catalog's /Version when later.
  std::string version();

  // The embedded files in the order of the name tree.
  const std::vector<PdfEmbeddedFile>& embedded_files();
  // The decoded bytes of one (the stream's own length counts, a declared
  // /Size does not): 2 for a bad index, 65 above the stream cap, 1 when the
  // file has no stream.
  GdPictureStatus embedded_file_bytes(int32_t index, std::string& bytes);

  // The path the document was opened from (empty for bytes), and its bytes
  // when it was read into memory (else null), shared with the caller.
  const std::string& path() const;
  std::shared_ptr<const std::string> bytes() const;
  // The document as qpdf writes it to memory, every widget annotation
  // marked hidden: what the renderer reads to draw a page without its form
  // fields.
  GdPictureStatus write_without_widgets(std::string& bytes);

  struct Impl;

 private:
  explicit Document(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace vx::pdf
