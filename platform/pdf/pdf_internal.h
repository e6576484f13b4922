// Inside the PDF layer: qpdf's headers, the document's state, capped stream
// reads, the forwarding of qpdf's warnings and the content scanner that the
// document and the PDF/A checker share. Only the .cpp files of platform/pdf
// include it.
#pragma once

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include <bitset>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/unique_fd.h"

#include "platform/pdf/pdf_document.h"
#include "platform/pdf/pdf_parse_budget.h"

namespace vx::pdf::detail {

// A pipeline that keeps what it is given (or only counts it, without
// hold) up to a cap; above it, it marks itself and stops the stream's
// decoding (qpdf turns the stop into a failed read).
class CappedSink final : public Pipeline {
 public:
  explicit CappedSink(uint64_t cap, bool hold = true);
  void write(unsigned char const* data, size_t len) override;
  void finish() override {}
  std::string data;
  uint64_t size = 0;
  bool exceeded = false;
  // Holding the data failed for want of memory (qpdf turns that into a
  // failed read too).
  bool out_of_memory = false;

 private:
  uint64_t cap_;
  bool hold_;
};

enum class StreamRead { ok, over_cap, failed, out_of_memory };

// The stream's data decoded at `level` (or raw with qpdf_dl_none) within
// the stream cap of pdf_limits() or `cap` when it is smaller. `decoded`
// says whether the filters were undone; out_of_memory when the data could
// not be held.
StreamRead read_stream(QPDFObjectHandle stream, qpdf_stream_decode_level_e level, std::string& out,
                       bool* decoded = nullptr, uint64_t cap = UINT64_MAX);

// The work of one parse of decoded content, in the units of
// PdfLimits::content_work_floor: the read, a unit per kContentBytesPerUnit
// bytes, and per object (operand, operator, array, dictionary) one plus
// the depth its arrays and dictionaries nest it at. Counted on the bytes
// before qpdf parses them: its parser spends seconds and hundreds of
// megabytes on a few kilobytes of nested brackets.
constexpr uint64_t kContentReadWork = 32;
constexpr uint64_t kContentBytesPerUnit = 8;
struct ContentWork {
  uint64_t units = 0;
  // The units of the bytes that hold no object: comments, white space,
  // string bodies, inline image data.
  uint64_t idle_units = 0;
  uint64_t bytes = 0;
  // The bytes of the tokens that make objects (string bodies left out).
  uint64_t object_bytes = 0;
};
// The work of `content`; `depth` is the nesting at the start and is left
// at the end (the next stream of a page goes on from there). False when
// the content nests deeper than `max_depth` or the units pass `max_units`
// (the count stops there).
bool content_parse_work(std::string_view content, uint32_t max_depth, uint64_t max_units, uint32_t& depth,
                        ContentWork& work);

// The work of the content scans of one document against the budget of
// pdf_limits() (content_work_floor, content_work_per_byte,
// max_content_work): each parse of a stream is charged; the first parse
// of a stream earns the per-byte rate for its stored bytes in the share of
// its decoded bytes that make objects, and for the rest of its stored
// bytes what its idle bytes cost at most. One per open document, per
// checker run and per conversion (its copy's); used by one thread at a
// time, as its document.
class ContentBudget {
 public:
  // The most units a parse of `stream` can still be charged: what is left
  // with the most its first parse could earn. 0 once exceeded.
  uint64_t room(QPDFObjectHandle stream);
  // Charges one parse (or read) of `stream`: false (and exceeded() from
  // then on) when the budget does not cover it.
  bool charge_parse(QPDFObjectHandle stream, const ContentWork& work);
  // Charges work done again without a parse (a pattern or glyph drawn
  // again costs what its scan did).
  bool charge(uint64_t units);
  // Spends the whole budget (an allocation failed, or content was beyond
  // it): every later scan of the document is refused.
  void exhaust() { exceeded_ = true; }
  bool exceeded() const { return exceeded_; }
  uint64_t spent() const { return spent_; }

 private:
  // The units left with `earning` added.
  uint64_t left(uint64_t earning) const;
  // A stream's bytes as stored, each stream read once.
  uint64_t stored_bytes(QPDFObjectHandle stream);
  uint64_t spent_ = 0;
  uint64_t earned_ = 0;
  // Stored bytes of the streams met, and the streams that earned already.
  std::map<QPDFObjGen, uint64_t> stored_;
  std::set<QPDFObjGen> paid_;
  bool exceeded_ = false;
};

// qpdf's warnings so far, passed to the image layer's message hook within
// its caps, and cleared.
void forward_warnings(QPDF& qpdf);

// The status of an exception from qpdf: 3 for an allocation, else 1, its
// text passed to the message hook.
GdPictureStatus qpdf_failure(const std::exception& e);

// An inheritable attribute of a page: the page's own or its ancestors'
// (at most 1000 levels up); null when none has it.
QPDFObjectHandle inherited_attribute(QPDFObjectHandle page, const std::string& key);

// Opens a QPDF with the empty password from a file (lazily, the file kept
// open) or from bytes the caller keeps alive. The status of a failure;
// `repaired` tells whether qpdf warned while it read the file;
// `second_descriptor` gets a duplicate of the file's descriptor. qpdf's
// parse of the file's objects, at the open and later, is charged to a
// budget of PdfLimits::max_parsed_objects (pdf_parse_budget.h), given in
// `parse_budget`: 65 when the open spends it; once spent, qpdf reads
// nothing more of the file.
GdPictureStatus open_qpdf(const std::string& path, const std::string* bytes, std::unique_ptr<QPDF>& qpdf,
                          bool* repaired = nullptr, UniqueFd* second_descriptor = nullptr,
                          std::shared_ptr<ParseBudget>* parse_budget = nullptr);

// Where an image's data lies.
struct ImageSource {
  QPDFObjectHandle stream;      // an image XObject, or
  QPDFObjectHandle dictionary;  // an inline image's dictionary with full key names
  std::string inline_data;      // and its data
  QPDFObjectHandle resources;   // for a colour space named in the resources
};

// The colour space family of an image or a colour operator and its number
// of components (0 when unknown).
struct ColourSpaceInfo {
  std::string family;
  int32_t components = 0;
  // Indexed: the base space and the colour table.
  std::string base_family;
  int32_t base_components = 0;
  int32_t hival = 0;
  QPDFObjectHandle lookup;
};
ColourSpaceInfo describe_colour_space(QPDFObjectHandle space, QPDFObjectHandle resources, int depth = 0);

// The facts of one scan beyond the public page content: the device colour
// spaces the operators use and the fonts chosen with Tf.
struct ScanFacts {
  PdfPageContent content;
  bool device_gray = false;
  bool device_rgb = false;
  bool device_cmyk = false;
  std::vector<QPDFObjectHandle> fonts;
  // The codes shown with each font (the bytes of the text-showing
  // operators' strings), in the content and in what it draws.
  struct ShownCodes {
    QPDFObjectHandle font;
    std::bitset<256> codes;
    // A Type 0 font's CIDs (65,536 flags, empty for a simple font), decoded
    // through its CMap; cids_known is false when the CMap could not be read.
    std::vector<bool> cids;
    bool cids_known = true;
    // Adds what `other` holds.
    void merge(const ShownCodes& other);
  };
  std::vector<ShownCodes> shown;
  std::vector<ImageSource> sources;  // one per content.images entry, same order
  // The form XObjects, patterns, glyphs and soft masks the scan entered.
  std::set<QPDFObjGen> forms;
  // Content beyond the nesting cap or the content budget of pdf_limits()
  // was not parsed, or an allocation failed (content.complete is false
  // too).
  bool over_limits = false;
};

// An empty document that holds streams made for qpdf's stream functions
// (the decoded content the scanner parses, an inline image's data), made
// for one call and dropped after it.
std::unique_ptr<QPDF> make_scratch();

// Scans the content of a page or form XObject (`owner`) with `resources`
// and the matrix from its space to the page's, following the form XObjects
// it draws (at most 32 deep, never into one already open; none without
// `forms`). The patterns it selects, the glyphs of the Type 3 fonts it
// shows and the soft masks of its graphics states are followed for the
// caps, the device colours and the codes shown only: what they draw is not
// page content. Every parse is charged to `budget`, the document's.
void scan_content(QPDF& qpdf, QPDFObjectHandle owner, QPDFObjectHandle resources, const PdfMatrix& ctm,
                  ScanFacts& facts, ContentBudget& budget, bool forms = true);

// Scans a page of a document (page checked by the caller) as
// Document::scan_page does, the facts left in `facts`: 65 for content
// beyond the nesting cap or the document's budget.
GdPictureStatus scan_page_facts(Document::Impl& impl, int32_t page, ScanFacts& facts);

// Follows the normal appearances of a page's annotations (the one its /AS
// selects) as scan_content follows patterns, against `budget`.
void scan_annotation_appearances(QPDF& qpdf, QPDFObjectHandle page, ScanFacts& facts, ContentBudget& budget);

// True when an annotation that is not hidden has a normal appearance that
// paints (a path, an image or visible text); its content counts against
// `budget`.
bool annotation_paints(QPDF& qpdf, QPDFObjectHandle annotation, ContentBudget& budget);

// The glyph name StandardEncoding gives a code; null where it names none.
const char* standard_encoding_name(uint32_t code);
// The glyph name and the character MacRomanEncoding gives a code; null and
// 0 where it names none.
const char* mac_roman_encoding_name(uint32_t code);
char32_t mac_roman_unicode(uint32_t code);

}  // namespace vx::pdf::detail

// The sRGB profile of icc-profiles-free, compiled in (CMakeLists.txt).
std::string_view vx_pdf_srgb_icc_profile();

namespace vx::pdf::detail {

// ---- the writer (pdf_edit.cpp, pdf_draw.cpp, pdf_fonts.cpp, pdf_parts.cpp,
// pdf_pdfa.cpp, pdf_save.cpp) ------------------------------------------------

// A TrueType font program found through fontconfig, read with FreeType and
// HarfBuzz (pdf_fonts.cpp); its fields stay in that file.
struct FontProgram;
struct FontProgramDeleter {
  void operator()(FontProgram* program) const;
};
using FontProgramPtr = std::unique_ptr<FontProgram, FontProgramDeleter>;

// fontconfig's configuration, read once for the process; false when it
// cannot be read (pdf_fonts.cpp).
bool fontconfig_ready();

// 14 no family of that name or a metric-compatible alias, 15 no such
// style, 16 not TrueType.
GdPictureStatus find_truetype_font(const std::u16string& family, bool bold, bool italic, FontProgramPtr& program);
// A TrueType font that fontconfig finds for a character a document's font
// lacks (the installed fonts sorted by fontconfig's preferences, the first
// with a glyph for it); 14 when none has one.
GdPictureStatus find_fallback_font(char32_t character, FontProgramPtr& program);
// The glyph of a character (0 when the font has none) and of "?".
uint32_t font_glyph(FontProgram& program, char32_t character);
// The number of glyphs of the font.
uint32_t font_glyph_count(FontProgram& program);
// Advance of a glyph and the font's height (ascender less descender), in
// thousandths of the size.
double font_advance(FontProgram& program, uint32_t glyph);
double font_height(FontProgram& program);

// One font of a document: the standard Courier or a TrueType font written
// as Type0 / CIDFontType2 with Identity-H (CID = glyph id; a character that
// neither the font nor a fallback font has gets a CID past the font's
// glyphs that shows its "?", so that the ToUnicode map keeps the
// character).
struct DocumentFont {
  std::string resource;
  bool standard = false;
  FontProgramPtr program;
  bool subset = true;
  // Found through fontconfig for characters the document's fonts lack.
  bool fallback = false;
  QPDFObjectHandle dict;  // the font dictionary the pages name
  // CIDs drawn so far and the character each stands for.
  std::map<uint32_t, char32_t> glyphs;
  // The CIDs past the font's glyphs, by character, and the glyph they show.
  std::map<char32_t, uint32_t> stand_ins;
  uint32_t stand_in_glyph = 0;
  // Glyphs at the last completion of the font's objects (SIZE_MAX: never).
  size_t completed_glyphs = SIZE_MAX;
};

// Writes the objects of a TrueType font for the glyphs drawn so far: the
// descendant font with /W, the descriptor, the font program (a subset
// with its tag unless subset is off; a /CIDSet with cid_set) and the
// ToUnicode map (pdf_fonts.cpp).
GdPictureStatus complete_font(QPDF& qpdf, DocumentFont& font, bool cid_set);

// What one drawing call put on a page, in drawing order. The content is
// made from the items whenever the page's drawing is written, with the
// page's own names for the resources.
enum class DrawKind { image, text, page };
struct DrawItem {
  DrawKind kind = DrawKind::image;
  PdfMatrix matrix;          // cm (image, page) or Tm (text)
  QPDFObjectHandle object;   // the image or form XObject, or the font dictionary
  std::string name;          // the document's resource name of it
  std::string shown;         // a text's string as it is shown (bytes of the encoding)
  // A text drawn in more than one font (characters from a fallback font):
  // its runs, each with its font, in place of object, name and shown.
  struct TextRun {
    QPDFObjectHandle object;
    std::string name;
    std::string shown;
  };
  std::vector<TextRun> runs;
  double size = 0;           // text size
  int32_t mode = 0;          // text rendering mode
  uint8_t rgb[3] = {0, 0, 0};
  QPDFObjectHandle alpha;    // ExtGState of the fill alpha, null when opaque
  std::u16string text;       // a text's characters (the /Alt of the page's figures); a drawn page's /Alt
  int32_t mcid = -1;         // its marked-content id in a tagged document, -1 for none
  bool artifact = false;     // an image under a drawn page
};

// Our content of a page: one stream after its /Contents, made again from
// its items at every flush. NormalizePage closes it (its operators then lie
// under the page's new matrix) and a later drawing opens another.
struct PageSegment {
  QPDFObjectHandle stream;
  std::vector<DrawItem> items;
  bool closed = false;
  bool written = false;  // items were added since the last flush
};

struct PageDrawing {
  QPDFObjectHandle page;
  std::vector<PageSegment> segments;
  bool wrapped = false;  // the page's own content is inside q ... Q
  int32_t struct_parents = -1;
};

struct WriterState {
  // The code of NewPDF_3 (1-8 PDF/A, 21 PDF/UA with PDF/A-2a, 12-20
  // versions); 0 for NewPDF, a merge or a loaded document.
  int32_t conformance = 0;
  // The PDF/A part and level this document is written as when this writer
  // decided them (its code, or an attachment that made part 2 part 3); 0
  // when the XMP claim holds.
  int32_t pdfa_part = 0;
  char pdfa_level = 0;
  // The claim was set on a loaded document (set_pdfa_claim): the checker
  // decides its save as for a document made here.
  bool claim_set = false;
  bool ua = false;
  // Made here (NewPDF, NewPDF_3, a merge), not loaded from bytes.
  bool created = false;
  // The header version written for a created document.
  std::string version = "1.7";
  int32_t next_name = 1;
  std::vector<std::unique_ptr<DocumentFont>> fonts;
  std::map<std::string, QPDFObjectHandle> images;  // resource name -> image XObject
  std::map<int32_t, QPDFObjectHandle> alpha_states;
  std::map<QPDFObjGen, PageDrawing> drawings;
  std::vector<QPDFObjGen> drawing_order;  // pages in the order they were first drawn on
  std::vector<QPDFObjectHandle> bookmarks;
  std::vector<QPDFObjectHandle> actions;
  bool outline_changed = false;
  int32_t next_struct_parents = 0;
  // Streams of the loaded revision whose data this writer replaced.
  std::set<QPDFObjGen> replaced_streams;
  // Characters drawn without a glyph of their font or of a fallback font.
  int32_t warnings = 0;
  // The fallback font of each character looked up (null: none has it).
  std::map<char32_t, DocumentFont*> fallback_of;
  int32_t fallback_searches = 0;  // fontconfig searches for them
  // Counts the edits (renderings and scans made before are stale).
  uint64_t generation = 0;
  // What the streams copied from other documents are read from when this
  // document is written: their QPDF objects and bytes.
  std::vector<std::shared_ptr<const void>> keep_alive;
};

// The next resource name with that prefix ("Im3", "F4").
std::string next_resource_name(WriterState& writer, const char* prefix);
// A tagged document: the a levels of PDF/A and PDF/UA, made here.
bool is_tagged(const WriterState& writer);
// The pages again after an edit of the page tree.
GdPictureStatus refresh_pages(Document::Impl& impl);
// Adds an item to the page's open segment (opening one when needed).
GdPictureStatus add_draw_item(Document::Impl& impl, int32_t page, DrawItem item);
// Writes the content of the pages drawn on since the last flush
// (pdf_draw.cpp); with fonts, the fonts' objects too.
GdPictureStatus flush_drawing(Document::Impl& impl, bool fonts);
// The document as QPDFWriter writes it to memory, unchanged otherwise (the
// renderer's copy of an edited document).
GdPictureStatus write_to_memory(QPDF& qpdf, std::string& bytes);
// A written file (its bytes, else the file open at fd) read again as a
// reader takes it, without repair unless `repair` (an update after a
// damaged revision): 0 when it reads with that many pages, 1 (the reason
// traced) otherwise. Every save runs it before the rename.
GdPictureStatus check_written(const std::string* bytes, int fd, size_t pages, bool repair);
// The bytes `writer`, set up by the caller, writes to memory (pdf_save.cpp);
// qpdf's exceptions pass on.
std::string written_bytes(QPDFWriter& writer);

// "D:YYYYMMDDHHmmSS+HH'mm'" of an instant in local time, and the XMP form
// "YYYY-MM-DDThh:mm:ss+hh:mm" of a PDF date (empty when it does not read).
std::string pdf_date(int64_t unix_seconds);
std::string xmp_date_of(const std::string& pdf_date);

// Data through the Flate filter, and a stream of the data (Flate-compressed
// when compress is set).
std::string flate_bytes(const std::string& data);
QPDFObjectHandle new_stream(QPDF& qpdf, const std::string& data, bool compress);
// A text string: PDFDocEncoding when it fits, else UTF-16BE with its mark;
// always UTF-16BE with utf16.
QPDFObjectHandle text_string(const std::u16string& text, bool utf16 = false);
// The page's own resource dictionary (made direct on the page when it was
// inherited or missing) and its category sub-dictionary ("/XObject").
QPDFObjectHandle page_resources(QPDFObjectHandle page);

// The PDF/A assembly before a save (pdf_pdfa.cpp): document information
// dates, the XMP packet (merged into the document's own), the output
// intent and, for a tagged document, the structure. 511 for a packet that
// is not well-formed. `file_name` names a PDF/UA document without a title.
GdPictureStatus assemble_pdfa(Document::Impl& impl, int32_t part, char level, bool ua, const std::string& path);
// The document as a save writes it, its PDF/A claim assembled but not
// checked, into memory (pdf_save.cpp); the PDF/A conversion checks it.
GdPictureStatus pdfa_save_bytes(Document& document, Document::Impl& impl, const std::string& path, std::string& bytes);
// The /Count entries of the outline after bookmarks were added (pdf_parts.cpp).
void finish_outlines(Document::Impl& impl);

}  // namespace vx::pdf::detail

namespace vx::pdf {

struct Document::Impl {
  // What the scans of this document's content have cost.
  detail::ContentBudget content_budget;
  // What qpdf's parse of the opened file's objects has cost (none for a
  // document made here).
  std::shared_ptr<detail::ParseBudget> parse_budget;
  std::string path;
  std::shared_ptr<const std::string> bytes;  // kept for qpdf while it reads them
  // A file read as needed: a second descriptor of it, from which an
  // incremental save takes the loaded revision's bytes.
  UniqueFd file;
  std::shared_ptr<QPDF> qpdf;
  std::vector<QPDFObjectHandle> pages;
  std::vector<detail::ImageSource> sources;
  bool files_read = false;
  std::vector<PdfEmbeddedFile> files;
  std::vector<QPDFObjectHandle> file_specs;
  detail::WriterState writer;
};

}  // namespace vx::pdf
