// PDF files for the tests of the PDF layer and the layers above, made by the
// test itself: a text PDF written with cairo's PDF surface and Liberation
// Sans, a scan PDF assembled with qpdf from raw JPEG and Group 4 streams
// (with a manifest of every image's placement and bytes), a PDF with
// attachments and an XMP packet, a form PDF, a PDF without pages, the
// damaged files that the readers must survive, and a minimal PDF/A-2b file
// with one variant per rule of the structural checker. Test-only; the
// later imaging, TULM and Dreva tests use them too.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vx::test {

// ---- the text PDF ----------------------------------------------------------

// The direction in which a page's lines run as displayed.
enum class TextDirection { upright, bottom_to_top, upside_down, top_to_bottom };

struct TextPdfPage {
  std::vector<std::u16string> lines;
  TextDirection direction = TextDirection::upright;
  // Given to the page afterwards with qpdf: the content stays as it is.
  int32_t rotate = 0;
};

struct TextPdfSpec {
  std::vector<TextPdfPage> pages;
  double font_size = 12;
};

// A4 pages (595.276 x 841.89 points).
constexpr double kA4Width = 595.276;
constexpr double kA4Height = 841.89;

// Ten pages of six lines that hold ä ö ü ß Ä Ö Ü € (each line names its
// page and number); page 3 has /Rotate 90, page 5 runs bottom to top.
TextPdfSpec default_text_pdf();
std::string text_pdf_bytes(const TextPdfSpec& spec);
void write_text_pdf(const std::string& path, const TextPdfSpec& spec);

// ---- the scan PDF -----------------------------------------------------------

enum class ScanImageKind { jpeg_rgb, jpeg_grey, group4 };

struct ScanImage {
  ScanImageKind kind = ScanImageKind::jpeg_rgb;
  int32_t width = 0;  // pixels
  int32_t height = 0;
  // The placement: lower-left corner and size in points.
  double x = 0, y = 0, w = 0, h = 0;
  uint32_t seed = 1;
  // The stream's bytes (a JPEG file, or the Group 4 data of a one-strip
  // TIFF, 1 = black): made from the seed when the PDF is made, or given
  // beforehand; sha256 (lower-case hex) is filled when the PDF is made.
  std::string bytes;
  std::string sha256;
};

struct ScanPage {
  double width = 0;  // points
  double height = 0;
  std::vector<ScanImage> images;
  // A line of ASCII text in Helvetica, 12 points, at (36, 36), after the
  // images; none when empty.
  std::string text;
};

// The scan PDF's manifest: its pages and images.
struct ScanPdfSpec {
  std::vector<ScanPage> pages;
  // An XMP packet as the catalog's /Metadata (a PDF/A claim); none when
  // empty.
  std::string xmp;
};

// Five A4 pages scanned at `dpi` (2480 x 3508 pixels at 300, each image
// over its whole page): 1 RGB JPEG with a JPEG logo of 400 x 200 pixels at
// (400, 720) sized 120 x 60 points, 2 grey JPEG, 3 Group 4, 4 RGB JPEG, 5
// Group 4.
ScanPdfSpec default_scan_pdf(int32_t dpi = 300);
// Makes the images (filling bytes and sha256 of the description) and the PDF.
std::string scan_pdf_bytes(ScanPdfSpec& spec);

// ---- attachments, forms, pages ------------------------------------------------

struct PdfAttachment {
  std::string key;             // the name tree's key (empty: the name)
  std::u16string name;         // /F and /UF
  std::u16string description;  // /Desc (left out when empty)
  std::string mime_subtype;    // /Subtype of the file stream, e.g. "text/xml"
  std::string relationship;    // /AFRelationship (left out when empty)
  std::string bytes;
  int64_t declared_size = -1;  // /Params /Size; -1 the real size
};

struct AttachmentPdfSpec {
  std::vector<PdfAttachment> files;  // in the name tree in this order
  std::string xmp;                   // a /Metadata packet (left out when empty)
  std::u16string title;              // the document information's /Title (left out when empty)
  // Encrypted with these passwords when either is not empty.
  std::string user_password;
  std::string owner_password;
};

// One page with the text "Attachments" and the files.
std::string attachment_pdf_bytes(const AttachmentPdfSpec& spec);

// The widget's rectangle of the form PDF, in points from the lower-left corner.
constexpr double kFormWidgetRect[4] = {100, 600, 300, 650};
// One page with one text field whose appearance fills its rectangle red.
std::string form_pdf_bytes();
// A document without pages.
std::string no_pages_pdf_bytes();

// A document of one page per entry, each page (A4) drawing one image over a
// share of it: an RGB JPEG of `pixels` x `pixels` placed at x, y, w, h
// points, and a line of text when `text` is not empty.
struct SimplePdfPage {
  int32_t pixels = 0;  // 0: no image
  double x = 0, y = 0, w = 0, h = 0;
  std::string text;  // ASCII, shown in Helvetica
};
std::string simple_pdf_bytes(const std::vector<SimplePdfPage>& pages);

// One page of width x height points that draws one image over the whole
// page: an image XObject with the dictionary entries and the data given (a
// /Length is added), or an inline image (abbreviated keys allowed) with
// them. A form XObject with `form_matrix` (six numbers) around the drawing
// when it is not empty, with text in rendering mode 3 inside it.
struct ImagePdfSpec {
  int32_t width = 0;
  int32_t height = 0;
  std::string entries;  // "/Width 4 /Height 2 /ColorSpace /DeviceGray ..."
  std::string data;
  bool inline_image = false;
  std::string form_matrix;
  std::string resources;  // more entries of the page's resource dictionary
};
std::string image_pdf_bytes(const ImagePdfSpec& spec);
// Data through the filters, for those entries: zlib (FlateDecode),
// run-length (RunLengthDecode) and hexadecimal (ASCIIHexDecode, with ">").
std::string flate_encoded(const std::string& data);
std::string run_length_encoded(const std::string& data);
std::string hex_encoded(const std::string& data);
// The Group 4 data (one strip, 1 = black) of a page of word blocks.
std::string group4_page_bytes(int32_t width, int32_t height, uint32_t seed);

// ---- damaged files ---------------------------------------------------------------

struct DamagedPdf {
  std::string name;
  std::string bytes;
};

// The table the readers must survive: the text PDF cut at 55 %, shifted
// cross-reference offsets with a wrong startxref, the scan PDF cut at 40 %,
// a %PDF header with 20 kB of random bytes, an empty file, a corrupt Flate
// content stream, a page tree with a cycle, 100,000 nested arrays, an
// encrypted file with an unknown user password, an image claiming 100,000
// x 100,000 pixels.
std::vector<DamagedPdf> damaged_pdf_table(const std::string& text_pdf, const std::string& scan_pdf);
// The name of the huge-image row and of the nested-array row of the table.
constexpr char kHugeImagePdf[] = "huge image";
constexpr char kNestedArraysPdf[] = "nested arrays";

// ---- PDF/A ----------------------------------------------------------------------------

// A PDF/A-2b file of one page (text in embedded Liberation Sans, an RGB
// image, a printed annotation, the sRGB output intent), made with qpdf;
// `broken_rule` 1 to 25 gives the variant that breaks that rule of the
// structural checker alone, 0 the file itself.
std::string pdfa_fixture_bytes(int32_t broken_rule = 0);

// The source of the PDF/A conversion: five A4 pages, 1 to 4 the text PDF
// (cairo, embedded subsets) of pdfa_conversion_text_lines, page 2 with a
// further line in Verdana (not embedded, and not one that the conversion
// can embed), page 3 with a rectangle filled in DeviceCMYK, page 5 a Group 4
// scan (1240 x 1754, 150 dpi) with an invisible text layer in that Verdana;
// a JavaScript open action.
std::string pdfa_conversion_source_bytes();
std::vector<std::u16string> pdfa_conversion_text_lines(int32_t page);
// Two A4 pages for the clean-up of the conversion: 1 a text field (value
// "Filled in", Helvetica 24 from the form's resources, rectangle 100 600
// 400 650) without appearance in a form with /NeedAppearances and /XFA; 2
// a blue square in the content, a hidden square annotation, a square
// annotation that is not printed, a link that runs JavaScript and the
// page's own JavaScript open action (/AA).
std::string pdfa_conversion_form_bytes();
// One A4 page each, the text in embedded Liberation Sans, for the pages the
// conversion keeps: an annotated page (free text, a square not printed
// that toggles its view, a square with the Invisible flag, a note with its
// popup, a media player's poster with a caption, a stamp whose appearance
// is a dictionary of one state); a form with two filled text fields and
// two check boxes (one with its states, one with a single appearance
// stream); a page in DeviceCMYK (text, a stroked and two filled
// rectangles: k, K, a named and a device cs, an Indexed and a CMYK image).
std::string pdfa_keep_annotated_bytes();
std::string pdfa_keep_form_bytes();
std::string pdfa_keep_cmyk_bytes();
// A page of three DeviceCMYK images of four flat colours: one in
// DCTDecode, one in RunLengthDecode, and one in DCTDecode whose inks are
// stored inverted under /Decode [1 0 1 0 1 0 1 0].
std::string pdfa_keep_cmyk_filtered_bytes();
// The same kinds of page in the standard fonts, none embedded: a page of
// Helvetica (WinAnsiEncoding, no /Widths), Helvetica-Bold, Times-Roman (no
// /Encoding, no /Widths), Times-Italic and Courier with their standard
// /Widths, Symbol and ZapfDingbats; a form whose text fields (one without
// appearance) draw in the form's Helvetica and whose check box draws in
// ZapfDingbats; an annotated page in Times with a free text remark in
// Helvetica, a stamp in Helvetica-Bold and a media player's poster (a kind
// that is drawn into the page) captioned in Courier.
std::string pdfa_standard_fonts_bytes();
std::string pdfa_standard_form_bytes();
std::string pdfa_standard_annotated_bytes();
// A form page whose text and field appearances draw in TrueType fonts
// installed on the system, none embedded, in WinAnsiEncoding with their
// programs' widths cut to whole units: "LiberationSans" (flagged symbolic)
// for the page and a field showing a name with umlauts, "LiberationMono"
// for a line of the page, "LiberationSerif,Bold" for a second field. Empty
// when a font is not installed.
std::string pdfa_installed_form_bytes();

// ---- shared copies -------------------------------------------------------------------------

// The default text PDF and scan PDF (with its manifest), made once per
// process on first use; safe on any thread.
const std::string& default_text_pdf_bytes();
const std::string& default_scan_pdf_bytes();
const ScanPdfSpec& default_scan_manifest();

// ---- helpers ------------------------------------------------------------------------------

std::string sha256_hex(const std::string& bytes);
// Runs a program (an argument vector, no shell) and gives its exit code
// (-1 when it cannot start) with its standard output and error.
int32_t run_program(const std::vector<std::string>& argv, std::string& output);
bool have_program(const std::string& name);
// Writes bytes to a file (for fixtures made in memory).
void write_bytes_file(const std::string& path, const std::string& bytes);
// A PDF written byte by byte from the bodies of its objects (numbered from
// 1 in order, 1 the catalog), with the cross-reference table of their
// offsets: for structures qpdf would not write.
std::string raw_pdf_bytes(const std::vector<std::string>& objects);
// The body of a stream object: the dictionary's entries with its /Length,
// then the data.
std::string raw_pdf_stream(const std::string& dictionary_entries, const std::string& data);

}  // namespace vx::test
