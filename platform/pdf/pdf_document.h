// One PDF document as the imaging SDK's PDF object reads and writes it, on
// qpdf. Reading: the page tree with each page's box and rotation, a scan of
// a page's content (the images drawn with their placement, the text-showing
// and path-painting operators), page images decoded to images of
// platform/image, the document information, the XMP packet and its PDF/A
// claim, the embedded files, and the copies the renderer reads. Writing: new
// documents and pages, page edits and merges, image resources (compressed
// bytes passed through), text in embedded TrueType fonts (HarfBuzz subsets,
// FreeType metrics, fontconfig) or Courier, bookmarks, document information
// and XMP, attachments, the PDF/A assembly and full and incremental saves.
// qpdf, HarfBuzz, FreeType and fontconfig stay inside this folder's .cpp
// files; this header shows only our types. Caps: pdf_limits.h and the image
// layer's pixel caps. qpdf's warnings go to the image layer's message hook
// within its caps. Nothing in a document is run or fetched, and no
// JavaScript, launch action or external reference is written. One thread at
// a time per document.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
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

// How add_image encodes an image whose compressed bytes it cannot pass on.
struct ImageEncoding {
  int32_t jpeg_quality = 75;
  // Colour images as JPEG 2000 at jpx_rate (1 or less lossless) instead of
  // JPEG; a PDF/A-1 document takes JPEG whatever this says.
  bool colour_as_jpx = false;
  float jpx_rate = 1;
};

// The state a text is drawn with.
struct TextStyle {
  double size = 12;  // points
  int32_t mode = 0;  // text rendering mode, 0-7 (3 invisible)
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  uint8_t alpha = 255;  // fill alpha, 255 opaque
};

// A GoTo action's destination: type 0 /XYZ, 1 /Fit, 2 /FitH, 3 /FitV,
// 4 /FitR, 5 /FitB, 6 /FitBH, 7 /FitBV; coordinates in the page's user
// space, a missing value written as null.
struct Destination {
  int32_t type = 0;
  int32_t page = 0;  // from 0
  std::optional<double> left, right, bottom, top, zoom;
};

// Renders page `page` (from 0) of the PDF in `bytes` at `dpi` as displayed
// (its rotation applied): 1 bit (black below half grey) when `bitonal`,
// else 24-bit RGB, with the resolution set. The PDF/A conversion is given
// one by the PDF object: the renderer lives in platform/pdf_render.
using PageRenderer = std::function<GdPictureStatus(const std::shared_ptr<const std::string>& bytes, int32_t page,
                                                   double dpi, bool bitonal, std::unique_ptr<vx::image::Image>& image)>;

// What convert_to_pdfa is asked for.
struct PdfaConversion {
  // 1 to 8: 1a, 1b, 2a, 2u, 2b, 3a, 3u, 3b (the codes of create).
  int32_t conformance = 5;
  // Pages that break a page-level rule become image pages; without it such
  // a page fails the conversion.
  bool allow_rasterization = true;
  PageRenderer render;
  // The MIME type of an attachment whose stream names none, from its file
  // name; "application/octet-stream" when unset or empty.
  std::function<std::string(const std::u16string& file_name)> mime_type;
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

  // qpdf's parse of the opened file's objects passed its cap
  // (PdfLimits::max_parsed_objects): qpdf reads nothing more of the file,
  // and the image layer answers 65 to every call on the document.
  bool parse_refused() const;
  int32_t page_count() const;
  // The page's box: the CropBox within the MediaBox, in the page's own
  // unrotated coordinates. Pages count from 0.
  PdfRect page_box(int32_t page) const;
  // /Rotate as 0, 90, 180 or 270.
  int32_t page_rotation(int32_t page) const;
  // Scans the page's content and the form XObjects it draws. 2 for a bad
  // page number; a damaged stream ends the scan with what was found (0);
  // 65 for content beyond the nesting cap or the document's content budget
  // (pdf_limits.h), which every scan of this document charges, or when an
  // allocation fails.
  GdPictureStatus scan_page(int32_t page, PdfPageContent& content);
  // True when an annotation of the page that is not hidden has a normal
  // appearance that paints (a path, an image or visible text); `status`
  // is 65 when an appearance was beyond the content budget.
  bool annotations_paint(int32_t page, GdPictureStatus& status);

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
  // file has no stream. Data that a declared size or their own size puts
  // above a few megabytes are first only counted (decoding stops at the
  // cap), so a refused file is never held.
  GdPictureStatus embedded_file_bytes(int32_t index, std::string& bytes);

  // The path the document was opened from (empty for bytes), and its bytes
  // when it was read into memory (else null), shared with the caller.
  const std::string& path() const;
  std::shared_ptr<const std::string> bytes() const;
  // The document as qpdf writes it to memory, every widget annotation
  // marked hidden: what the renderer reads to draw a page without its form
  // fields.
  GdPictureStatus write_without_widgets(std::string& bytes);

  // ---- writing ---------------------------------------------------------------------

  // A new document without pages. Conformance 0 is a plain PDF 1.7; 1 to 8
  // the PDF/A levels (1a, 1b, 2a, 2u, 2b, 3a, 3u, 3b), 21 PDF/UA-1 (with
  // PDF/A-2a), 12 to 20 the versions 1.0 to 2.0; any other code gives 2.
  static GdPictureStatus create(int32_t conformance, std::unique_ptr<Document>& document);
  // A new document with the pages of `first` and then those of `second`
  // with their annotations (outlines and attachments stay behind); it keeps
  // both sources' data alive however long they live. 64 above the page
  // cap, 65 when a stream copied is longer than the stream cap.
  static GdPictureStatus merge(Document& first, Document& second, std::unique_ptr<Document>& document);

  // The code of create (0 for other documents).
  int32_t conformance() const;
  // The PDF/A part this document is written as: its own code's (or part 3
  // after an attachment made part 2 part 3), else the claim of its XMP (0
  // none).
  int32_t pdfa_part();
  // Counts the edits: scans and renderings made before are stale.
  uint64_t generation() const;
  // Made by create or merge, or edited since it was loaded: its bytes are
  // what current_bytes writes.
  bool edited() const;
  // Characters drawn with "?" because their font has no glyph for them.
  int32_t warnings() const;
  // Whether a fill alpha below 255 may be drawn: 513 below PDF 1.4, 511 in
  // PDF/A-1, else 0.
  GdPictureStatus transparency_status();

  // Pages (from 0). add_page appends a page of width x height points.
  GdPictureStatus add_page(double width, double height);
  GdPictureStatus delete_page(int32_t page);
  // Adds the angle (a multiple of 90, else 2) to the page's /Rotate.
  // Pages count from 0; 2 for a page outside the document.
  GdPictureStatus rotate_page(int32_t page, int32_t angle);
  // Folds /Rotate and the MediaBox origin into the content (one cm), so the
  // page looks as before with /Rotate 0 and a box at 0,0.
  GdPictureStatus normalize_page(int32_t page);
  // Draws a page of `source` (as displayed) into the rectangle (points of
  // the page's user space) as a form XObject of its content and resources
  // (not its annotations); source may be this document. A document keeps
  // the sources it copied from alive. 65 above the stream cap. In a tagged
  // document the drawing is a /Figure whose /Alt is `alternate_text`, or
  // "Page" and the page's number when it is empty.
  GdPictureStatus draw_page(int32_t page, Document& source, int32_t source_page, const PdfRect& target,
                            const std::u16string& alternate_text = {});

  // An image resource: its compressed bytes (JPEG, JPEG 2000 without
  // alpha, Group 4) pass on unchanged, except JPEG 2000 in PDF/A-1; else 1
  // bit as Group 4, palettes as Flate with /Indexed, the rest as the
  // encoding says, alpha composed over white. image_mask makes a 1-bit
  // image a stencil (62 for other depths).
  GdPictureStatus add_image(const vx::image::Image& image, bool image_mask, const ImageEncoding& encoding,
                            std::string& resource);
  // The image as add_image writes it, shown only where the 1-bit `mask`
  // (any size; 1 = shown) has its 1 bits: the mask goes in as Group 4 with
  // /ImageMask and is the image's /Mask. 62 for a mask above 1 bit.
  GdPictureStatus add_masked_image(const vx::image::Image& image, const vx::image::Image& mask,
                                   const ImageEncoding& encoding, std::string& resource);
  // Draws the image resource over the rectangle; 2 for an unknown name.
  GdPictureStatus draw_image(int32_t page, const std::string& resource, const PdfRect& target);

  // Fonts: a TrueType family found through fontconfig (14 no such family
  // or metric-compatible alias, 15 no such style, 16 not TrueType), or the
  // standard font code 1, Courier (2 other codes; 511 in a PDF/A or UA
  // document). Names of fonts this document made; 2 for another name.
  GdPictureStatus add_truetype_font(const std::u16string& family, bool bold, bool italic, bool subset,
                                    std::string& resource);
  GdPictureStatus add_standard_font(int32_t code, std::string& resource);
  // In points.
  GdPictureStatus text_width(const std::string& font, double size, const std::u16string& text, double& width);
  GdPictureStatus text_height(const std::string& font, double size, double& height);
  // The baseline starts at (x, y) of the page's user space, turned by
  // `angle` degrees counter-clockwise about it; one q ... Q around it.
  GdPictureStatus draw_text(int32_t page, const std::string& font, double x, double y, double angle,
                            const TextStyle& style, const std::u16string& text);

  // Bookmarks (ids from 1; parent 0 is the top level) and GoTo actions.
  GdPictureStatus new_bookmark(int32_t parent, const std::u16string& title, int32_t& id);
  GdPictureStatus new_goto_action(const Destination& destination, int32_t& id);
  GdPictureStatus set_bookmark_action(int32_t bookmark, int32_t action);

  // A document information entry ("Title", or a custom key).
  GdPictureStatus set_info(const std::string& key, const std::u16string& value);
  // The catalog's XMP packet, stored unfiltered.
  GdPictureStatus set_xmp(const std::string& packet);
  // A document-level attachment named by the file name of `path`: 10 when
  // it cannot be read, 65 above the stream cap, 511 in a PDF/A-1 document.
  // A PDF/A-2 document becomes PDF/A-3 of its level.
  GdPictureStatus embed_file(const std::string& path, const std::u16string& description,
                             const std::string& mime_type);

  // The PDF/A part (1 to 3) and level ('A', 'B' or 'U') this document is
  // written as, in place of its XMP's claim (2 for another part or level;
  // 'U' in part 1 is refused too). For a loaded document: the claim is
  // assembled when it is saved and checked as a claim made here (a failing
  // check gives 511 and writes nothing, its failures going to the message
  // hook).
  GdPictureStatus set_pdfa_claim(int32_t part, char level);
  // Every font that a page, its form XObjects or its annotations'
  // appearances use has a /ToUnicode map (true for a document without
  // fonts).
  bool fonts_have_to_unicode();

  // Both saves set ModDate and, for a PDF/A claim (this document's code,
  // or the XMP's claim of a loaded document), assemble the claim (511 for
  // an XMP packet that is not well-formed) and run the structural checker:
  // a claim this document made that fails gives 511 and writes nothing;
  // the failures of a loaded document's claim go to the message hook. 41
  // when the target cannot be written. Each page tree node's /Count is
  // written from the pages below it, and the trailer gets its /Size. What
  // was written is read again (without repair, with the document's page
  // count) before it replaces the target: 1 when it does not read.
  //
  // The whole document through a temporary file beside `path` and a
  // rename (object streams from PDF 1.5, not in PDF/A-1).
  GdPictureStatus save(const std::string& path);
  // The loaded revision's bytes and an update with the objects changed or
  // made since the load, in the form of the revision's last
  // cross-reference section, to `path` through a temporary file and a
  // rename (8 for a document that was not loaded, 500 for an encrypted one).
  GdPictureStatus save_incremental(const std::string& path);

  // ---- PDF/A conversion -------------------------------------------------------------

  // Writes a PDF/A copy of this document (which stays as it is) to `path`:
  // encryption gone; JavaScript, additional actions and the actions PDF/A
  // forbids removed (also those that start programs, reach other files or
  // send form data); missing form field appearances made, then XFA and
  // NeedAppearances removed; hidden annotations and active media ones
  // removed, the rest printed with a normal appearance only; /Interpolate,
  // /Alternates, /OPI, reference and PostScript XObjects and transfer
  // functions removed; LZW streams as Flate; external stream data dropped;
  // the PDF/A assembly of a save. A document with attachments becomes part
  // 3 of the level asked, each attachment associated (/AF) with a
  // relationship and a MIME type. The structural checker then runs on the
  // result: each page that breaks a page-level rule (and each page that
  // drew external stream data, an inline LZW image, JPEG 2000 in part 1,
  // or for level u a font without Unicode mapping) is redrawn as an image
  // page of its size at 300 dpi (Group 4 for a 1-bit scan page, else JPEG
  // at quality 90) when rasterisation is allowed. Level a needs a tagged
  // document and no such page. 511 when the result would still fail (or a
  // page needs rasterisation that is not allowed) and nothing is written;
  // 2 for another code; 65 for a page whose images pass the pixel cap or
  // whose content is beyond the nesting cap or the copy's content budget;
  // 41 when the target cannot be written.
  GdPictureStatus convert_to_pdfa(const std::string& path, const PdfaConversion& conversion);

  // The edited document as it would be written, for the renderer.
  GdPictureStatus current_bytes(std::shared_ptr<const std::string>& bytes);

  struct Impl;

 private:
  explicit Document(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace vx::pdf
