// The writer's documents and pages (see pdf_document.h): new documents,
// merges, pages added, deleted, turned and normalised, pages of other
// documents drawn as form XObjects, and the small helpers the other writer
// files share.
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/Pl_Buffer.hh>
#include <qpdf/Pl_Flate.hh>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <set>

#include "platform/datetime/clock.h"
#include "platform/datetime/time_zone.h"
#include "platform/image/library_messages.h"
#include "platform/pdf/pdf_internal.h"
#include "platform/pdf/pdf_limits.h"
#include "platform/text/text_convert.h"

namespace vx::pdf {

using namespace vx::image;

namespace {

// The PDF/A part and level of a conformance code of NewPDF_3.
struct EditConformance {
  int32_t code;
  int32_t part;
  char level;
};
// Code 21 names the same part and level as code 3; create() tells them apart by setting `ua` for
// 21 alone. Codes 12 to 20 must stay out of this table, because create() takes them as plain PDF
// versions before it looks here.
constexpr EditConformance kEditConformances[] = {{1, 1, 'A'}, {2, 1, 'B'}, {3, 2, 'A'}, {4, 2, 'U'}, {5, 2, 'B'},
                                                 {6, 3, 'A'}, {7, 3, 'U'}, {8, 3, 'B'}, {21, 2, 'A'}};

// "1.7" gives 1 + 7 / 10 = 1.7. Text that does not hold two numbers gives 0, which compares as
// older than every real version.
double edit_version_number(const std::string& text) {
  int major = 0, minor = 0;
  return std::sscanf(text.c_str(), "%d.%d", &major, &minor) == 2 ? major + minor / 10.0 : 0;
}

// `ok` is true only for an array of exactly four finite numbers, and callers must test it, since
// the rectangle returned otherwise is just empty. The corners may come in either order: [612 792 0
// 0] gives 0, 0, 612, 792.
PdfRect edit_box(QPDFObjectHandle box, bool& ok) {
  ok = false;
  if (!box.isArray() || box.getArrayNItems() != 4) return {};
  double v[4];
  for (int i = 0; i < 4; ++i) {
    QPDFObjectHandle item = box.getArrayItem(i);
    if (!item.isNumber()) return {};
    v[i] = item.getNumericValue();
    if (!std::isfinite(v[i])) return {};
  }
  ok = true;
  return PdfRect{std::min(v[0], v[2]), std::min(v[1], v[3]), std::max(v[0], v[2]), std::max(v[1], v[3])};
}

QPDFObjectHandle edit_box_array(const PdfRect& box) {
  QPDFObjectHandle array = QPDFObjectHandle::newArray();
  for (double v : {box.llx, box.lly, box.urx, box.ury}) array.appendItem(QPDFObjectHandle::newReal(v, 4, true));
  return array;
}

// The matrix that takes a page's user space to the page as displayed: its
// box moved to 0,0 and turned by its rotation; `width` and `height` get the
// displayed size.
PdfMatrix displayed_matrix(const PdfRect& box, int32_t rotation, double& width, double& height) {
  // Take a box 0 0 600 800 turned by 90: the displayed size is 800 by 600, and the lower left
  // corner 0,0 goes to 0,600, the upper left of the turned page. With 270 the same corner goes to
  // 800,0. A rotation other than 90, 180 or 270 is handled as no rotation.
  const double w = box.width(), h = box.height();
  switch (rotation) {
    case 90:
      width = h;
      height = w;
      return PdfMatrix{0, -1, 1, 0, -box.lly, w + box.llx};
    case 180:
      width = w;
      height = h;
      return PdfMatrix{-1, 0, 0, -1, w + box.llx, h + box.lly};
    case 270:
      width = h;
      height = w;
      return PdfMatrix{0, 1, -1, 0, h + box.lly, -box.llx};
    default:
      width = w;
      height = h;
      return PdfMatrix{1, 0, 0, 1, -box.llx, -box.lly};
  }
}

std::string edit_matrix_text(const PdfMatrix& m) {
  char text[200];
  // Fixed notation is needed because PDF numbers have no exponent form, which %g could write for
  // small values.
  std::snprintf(text, sizeof text, "%.6f %.6f %.6f %.6f %.6f %.6f cm", m.a, m.b, m.c, m.d, m.e, m.f);
  return text;
}

// A copy of an object of another document: indirect objects through qpdf's
// copy (which takes what they reference along), direct containers item by
// item.
QPDFObjectHandle edit_copy_from(QPDF& target, QPDFObjectHandle object, int depth = 0) {
  // copyForeignObject takes only indirect objects, so direct dictionaries and arrays are rebuilt
  // here and the call is made for the indirect objects found inside them. Direct nesting deeper
  // than 100 levels becomes null, which bounds the recursion.
  if (object.isIndirect()) return target.copyForeignObject(object);
  if (depth > 100) return QPDFObjectHandle::newNull();
  if (object.isDictionary()) {
    QPDFObjectHandle copy = QPDFObjectHandle::newDictionary();
    for (const std::string& key : object.getKeys()) copy.replaceKey(key, edit_copy_from(target, object.getKey(key), depth + 1));
    return copy;
  }
  if (object.isArray()) {
    QPDFObjectHandle copy = QPDFObjectHandle::newArray();
    const int n = object.getArrayNItems();
    for (int i = 0; i < n; ++i) copy.appendItem(edit_copy_from(target, object.getArrayItem(i), depth + 1));
    return copy;
  }
  return object.shallowCopy();
}

// What keeps a document's QPDF and bytes alive for another that copied
// from it.
void edit_keep_source(detail::WriterState& writer, Document::Impl& source) {
  // Streams copied by qpdf may still read their data from the source when the target is written,
  // so the source must outlive the copy. The source's own list is taken too: if it copied from a
  // third document, that one is needed as well. The two documents must differ, as the loop appends
  // to one list while it walks the other.
  writer.keep_alive.push_back(source.qpdf);
  if (source.bytes) writer.keep_alive.push_back(source.bytes);
  for (const auto& kept : source.writer.keep_alive) writer.keep_alive.push_back(kept);
}

// Actions that run code, start programs, reach other files or send data.
bool forbidden_action(QPDFObjectHandle action) {
  // Values that are not dictionaries, or have no /S name, give false, so callers can pass the
  // result of any key lookup. An array under /Next therefore passes here; edit_sanitise tests its
  // items one by one when it reaches the array.
  if (!action.isDictionary()) return false;
  QPDFObjectHandle type = action.getKey("/S");
  if (!type.isName()) return false;
  static const char* const kForbidden[] = {"/JavaScript", "/Launch",    "/GoToR",  "/GoToE", "/ImportData",
                                           "/SubmitForm", "/Rendition", "/Sound",  "/Movie", "/RichMediaExecute"};
  for (const char* name : kForbidden)
    if (type.getName() == name) return true;
  return false;
}

// Whether every stream that `root` reaches (not a page's parents) declares
// data within the stream cap: what a copy from another document may take.
bool edit_within_cap(QPDFObjectHandle root) {
  const uint64_t cap = pdf_limits().max_stream_bytes;
  std::set<QPDFObjGen> seen;
  std::vector<QPDFObjectHandle> stack{root};
  for (size_t visited = 0; !stack.empty() && visited < 2'000'000; ++visited) {
    QPDFObjectHandle object = stack.back();
    stack.pop_back();
    // Indirect objects are remembered by their id, which ends cycles and visits shared resources
    // once. Direct objects have no id of their own and are walked wherever they stand.
    if (object.isIndirect() && !seen.insert(object.getObjGen()).second) continue;
    QPDFObjectHandle dict = object.isStream() ? object.getDict() : object;
    if (object.isStream()) {
      // This is the length of the data as stored, before decoding, so no stream has to be read.
      // The test for a positive value must come before the cast, which would turn a negative
      // length into a huge one.
      QPDFObjectHandle length = dict.getKey("/Length");
      if (length.isInteger() && length.getIntValue() > 0 && static_cast<uint64_t>(length.getIntValue()) > cap)
        return false;
    }
    if (dict.isDictionary()) {
      // Following /Parent would lead from a page to the page tree and from its /Kids to all the
      // other pages, whose streams would then count against this one.
      for (const std::string& key : dict.getKeys())
        if (key != "/Parent") stack.push_back(dict.getKey(key));
    } else if (dict.isArray()) {
      for (int i = 0, n = dict.getArrayNItems(); i < n; ++i) stack.push_back(dict.getArrayItem(i));
    }
  }
  return true;
}

// What a copy from another document may not bring along: JavaScript,
// additional actions, actions that start programs or reach other files,
// stream data in other files, reference XObjects. Walks what `root` reaches
// (not a page's parents).
void edit_sanitise(QPDFObjectHandle root) {
  // The objects are changed in place, so `root` must belong to the target document. Run on a
  // source's objects, it would strip the source itself.
  std::set<QPDFObjGen> seen;
  std::vector<QPDFObjectHandle> stack{root};
  for (size_t visited = 0; !stack.empty() && visited < 2'000'000; ++visited) {
    QPDFObjectHandle object = stack.back();
    stack.pop_back();
    if (object.isIndirect() && !seen.insert(object.getObjGen()).second) continue;
    QPDFObjectHandle dict = object.isStream() ? object.getDict() : object;
    if (object.isStream()) {
      // Only in a stream's dictionary does /F name a file that holds the data. In an annotation,
      // for example, the same key holds flags, so the removal is kept to streams.
      for (const char* key : {"/F", "/FFilter", "/FDecodeParms"}) dict.removeKey(key);
      if (dict.getKey("/Subtype").isNameAndEquals("/Form")) dict.removeKey("/Ref");
    }
    if (dict.isDictionary()) {
      dict.removeKey("/AA");
      if (dict.hasKey("/JS")) dict.removeKey("/JS");
      // These go before the keys are pushed below, so a removed action is not walked. An action
      // that is allowed stays, and its own /Next is tested when it comes off the stack.
      for (const char* key : {"/A", "/Next", "/OpenAction"})
        if (forbidden_action(dict.getKey(key))) dict.removeKey(key);
      for (const std::string& key : dict.getKeys())
        if (key != "/Parent") stack.push_back(dict.getKey(key));
    } else if (dict.isArray()) {
      // The walk runs backwards because eraseItem moves the later items down. With three items and
      // the middle one erased, index 0 still names the first item; a forward walk would step over
      // the third.
      for (int i = dict.getArrayNItems() - 1; i >= 0; --i) {
        QPDFObjectHandle item = dict.getArrayItem(i);
        if (forbidden_action(item))
          dict.eraseItem(i);
        else
          stack.push_back(item);
      }
    }
  }
}

}  // namespace

namespace detail {

// One counter serves all prefixes: with it at 7, prefix "X" gives "X7" and a following call with
// "F" gives "F8".
std::string next_resource_name(WriterState& writer, const char* prefix) {
  return prefix + std::to_string(writer.next_name++);
}

// Codes 1, 3, 6 and 21 are the level A rows of kEditConformances, so a new level A code has to be
// added here too. The test on `created` leaves out documents that were opened rather than made by
// the writer.
bool is_tagged(const WriterState& writer) {
  return writer.created && (writer.conformance == 1 || writer.conformance == 3 || writer.conformance == 6 ||
                            writer.conformance == 21);
}

// The Document methods index `pages` directly, so each change to the page tree must end with this
// call or they would reach the wrong page. It also raises the generation, which makes edited()
// true; on failure the generation stays as it was.
GdPictureStatus refresh_pages(Document::Impl& impl) {
  try {
    impl.pages = impl.qpdf->getAllPages();
  } catch (const std::exception& e) {
    return detail::qpdf_failure(e);
  }
  impl.writer.generation++;
  return kStatusOk;
}

std::string flate_bytes(const std::string& data) {
  Pl_Buffer buffer("vx flate");
  Pl_Flate flate("vx flate", &buffer, Pl_Flate::a_deflate);
  flate.write(reinterpret_cast<const unsigned char*>(data.data()), data.size());
  // finish() must come before getBuffer(): it writes out what the deflater still holds and marks
  // the buffer as complete. The buffer returned belongs to the caller, hence the unique_ptr.
  flate.finish();
  std::unique_ptr<Buffer> coded(buffer.getBuffer());
  return std::string(reinterpret_cast<const char*>(coded->getBuffer()), coded->getSize());
}

QPDFObjectHandle new_stream(QPDF& qpdf, const std::string& data, bool compress) {
  if (!compress) return qpdf.newStream(data);
  QPDFObjectHandle stream = qpdf.newStream();
  // The data is already coded when it is handed over, so the filter must be named here for readers
  // to decode it. /FlateDecode needs no parameters as no predictor is used.
  stream.replaceStreamData(flate_bytes(data), QPDFObjectHandle::newName("/FlateDecode"), QPDFObjectHandle::newNull());
  return stream;
}

// Without `utf16`, qpdf chooses the encoding: PDFDocEncoding where the text fits it, UTF-16
// otherwise. With it, the string is UTF-16 big-endian after the mark FE FF, so "A" becomes FE FF
// 00 41. Surrogate pairs pass through as their two units.
QPDFObjectHandle text_string(const std::u16string& text, bool utf16) {
  if (!utf16) return QPDFObjectHandle::newUnicodeString(vx::utf16_to_utf8(text));
  std::string bytes = "\xFE\xFF";
  for (char16_t c : text) {
    bytes.push_back(static_cast<char>(c >> 8));
    bytes.push_back(static_cast<char>(c & 0xFF));
  }
  return QPDFObjectHandle::newString(bytes);
}

QPDFObjectHandle page_resources(QPDFObjectHandle page) {
  QPDFObjectHandle resources = page.getKey("/Resources");
  if (!resources.isDictionary()) {
    QPDFObjectHandle inherited = detail::inherited_attribute(page, "/Resources");
    // Inherited resources are copied onto the page, so that a name added for this page does not
    // appear in the dictionary its sibling pages inherit.
    resources = inherited.isDictionary() ? inherited.shallowCopy() : QPDFObjectHandle::newDictionary();
    if (resources.isIndirect()) resources = QPDFObjectHandle::newDictionary();
    page.replaceKey("/Resources", resources);
    resources = page.getKey("/Resources");
  }
  return resources;
}

std::string pdf_date(int64_t unix_seconds) {
  // The offset is the one in force at that moment, so summer time is respected. Adding it first
  // lets gmtime_r split the sum into local clock fields with no further time zone lookup.
  const int64_t offset = vx::local_offset_seconds_at(unix_seconds);
  const time_t local = static_cast<time_t>(unix_seconds + offset);
  struct tm t;
  gmtime_r(&local, &t);
  // The sign is dropped before dividing so that neither part comes out negative: an offset of
  // -12600 seconds gives 210 minutes and is written as -03'30'.
  const int64_t minutes = (offset < 0 ? -offset : offset) / 60;
  char text[64];
  if (offset == 0) {
    std::snprintf(text, sizeof text, "D:%04d%02d%02d%02d%02d%02dZ", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec);
  } else {
    std::snprintf(text, sizeof text, "D:%04d%02d%02d%02d%02d%02d%c%02d'%02d'", t.tm_year + 1900, t.tm_mon + 1,
                  t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, offset < 0 ? '-' : '+', static_cast<int>(minutes / 60),
                  static_cast<int>(minutes % 60));
  }
  return text;
}

std::string xmp_date_of(const std::string& pdf) {
  std::string s = pdf.rfind("D:", 0) == 0 ? pdf.substr(2) : pdf;
  // These defaults stand for the fields that a shortened PDF date leaves out: a year alone gives
  // the first of January at midnight.
  int fields[6] = {0, 1, 1, 0, 0, 0};
  static const size_t widths[6] = {4, 2, 2, 2, 2, 2};
  size_t at = 0;
  for (int i = 0; i < 6; ++i) {
    // A missing or non-digit field ends the reading, and what was read so far is kept; only a
    // missing year gives an empty result. A field that starts with a digit but breaks off inside
    // makes the whole date invalid.
    if (at + widths[i] > s.size() || !std::isdigit(static_cast<unsigned char>(s[at]))) {
      if (i == 0) return {};
      break;
    }
    int value = 0;
    for (size_t k = 0; k < widths[i]; ++k) {
      if (!std::isdigit(static_cast<unsigned char>(s[at + k]))) return {};
      value = value * 10 + (s[at + k] - '0');
    }
    fields[i] = value;
    at += widths[i];
  }
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", fields[0], fields[1], fields[2], fields[3],
                fields[4], fields[5]);
  std::string out = text;
  if (at < s.size()) {
    const char sign = s[at];
    if (sign == 'Z') return out + "Z";
    if (sign == '+' || sign == '-') {
      int hours = 0, minutes = 0;
      std::string rest = s.substr(at + 1);
      // The hours are enough: "+05'30'" gives +05:30 and "+05" gives +05:00. A sign with no number
      // after it leaves the time without a zone.
      if (std::sscanf(rest.c_str(), "%2d'%2d", &hours, &minutes) < 1) return out;
      std::snprintf(text, sizeof text, "%c%02d:%02d", sign, hours, minutes);
      out += text;
    }
  }
  return out;
}

}  // namespace detail

// ---- new documents ------------------------------------------------------------------

GdPictureStatus Document::create(int32_t conformance, std::unique_ptr<Document>& document) {
  document.reset();
  static const char* const kVersions[] = {"1.0", "1.1", "1.2", "1.3", "1.4", "1.5", "1.6", "1.7", "2.0"};
  auto impl = std::make_unique<Impl>();
  detail::WriterState& writer = impl->writer;
  if (conformance >= 12 && conformance <= 20) {
    // The codes follow the order of kVersions: 12 gives "1.0", 19 gives "1.7" and 20 gives "2.0".
    // Code 0 takes neither branch and keeps the writer's default version.
    writer.version = kVersions[conformance - 12];
  } else if (conformance != 0) {
    const EditConformance* found = nullptr;
    for (const EditConformance& c : kEditConformances)
      if (c.code == conformance) found = &c;
    if (!found) return kStatusInvalidParameter;
    writer.pdfa_part = found->part;
    writer.pdfa_level = found->level;
    writer.ua = conformance == 21;
    // PDF/A-1 is built on PDF 1.4, parts 2 and 3 on PDF 1.7.
    writer.version = found->part == 1 ? "1.4" : "1.7";
  }
  writer.conformance = conformance;
  writer.created = true;
  install_library_message_handlers();
  LibraryMessageScope scope;
  try {
    auto qpdf = std::make_shared<QPDF>();
    qpdf->setSuppressWarnings(true);
    qpdf->emptyPDF();
    impl->qpdf = std::move(qpdf);
    // The trailer's /Info must refer to an indirect object. Both dates come from one reading of
    // the clock, so a new document shows the same creation and modification time.
    QPDFObjectHandle info = impl->qpdf->makeIndirectObject(QPDFObjectHandle::newDictionary());
    const std::string now = detail::pdf_date(vx::now_unix_msecs() / 1000);
    info.replaceKey("/CreationDate", QPDFObjectHandle::newString(now));
    info.replaceKey("/ModDate", QPDFObjectHandle::newString(now));
    impl->qpdf->getTrailer().replaceKey("/Info", info);
  } catch (const std::exception& e) {
    return detail::qpdf_failure(e);
  }
  // The new document has no pages, so the empty page list is already right and refresh_pages is
  // not needed. edited() is true from the start through `created`.
  document.reset(new Document(std::move(impl)));
  return kStatusOk;
}

GdPictureStatus Document::merge(Document& first, Document& second, std::unique_ptr<Document>& document) {
  document.reset();
  // The sum is made in 64 bits, where two 32-bit page counts cannot overflow. A total equal to the
  // limit is still accepted.
  if (first.page_count() + static_cast<int64_t>(second.page_count()) > pdf_limits().max_pages)
    return kStatusMaxPagesReached;
  install_library_message_handlers();
  LibraryMessageScope scope;
  GdPictureStatus status = detail::flush_drawing(*first.impl_, true);
  // Drawings not yet written must be in the page contents before the pages are copied. A document
  // merged with itself is flushed once.
  if (status == kStatusOk && &second != &first) status = detail::flush_drawing(*second.impl_, true);
  if (status != kStatusOk) return status;
  auto impl = std::make_unique<Impl>();
  detail::WriterState& writer = impl->writer;
  writer.created = true;
  const std::string a = first.version(), b = second.version();
  // Sources of 1.4 and 1.6 give "1.7"; one source of 2.0 is enough to give "2.0".
  writer.version = edit_version_number(a) > 1.7 || edit_version_number(b) > 1.7 ? "2.0" : "1.7";
  try {
    auto qpdf = std::make_shared<QPDF>();
    qpdf->setSuppressWarnings(true);
    qpdf->emptyPDF();
    QPDFPageDocumentHelper pages(*qpdf);
    // The pages of both sources are tested before the loop below starts to rewrite their page
    // trees, so a refusal here leaves those trees as they were.
    for (Document* source : {&first, &second})
      for (QPDFObjectHandle& page : source->impl_->pages)
        if (!edit_within_cap(page)) return kStatusMaxDocumentSizeReached;
    for (Document* source : {&first, &second}) {
      // A copied page takes no attribute from its old parents.
      source->impl_->qpdf->pushInheritedAttributesToPage();
      for (QPDFObjectHandle page : source->impl_->qpdf->getAllPages())
        pages.addPage(QPDFPageObjectHelper(page), false);
      detail::forward_warnings(*source->impl_->qpdf);
      edit_keep_source(writer, *source->impl_);
    }
    // What the copies brought along.
    for (QPDFObjectHandle page : qpdf->getAllPages()) edit_sanitise(page);
    QPDFObjectHandle info = qpdf->makeIndirectObject(QPDFObjectHandle::newDictionary());
    const std::string now = detail::pdf_date(vx::now_unix_msecs() / 1000);
    info.replaceKey("/CreationDate", QPDFObjectHandle::newString(now));
    info.replaceKey("/ModDate", QPDFObjectHandle::newString(now));
    qpdf->getTrailer().replaceKey("/Info", info);
    impl->qpdf = std::move(qpdf);
  } catch (const std::exception& e) {
    return detail::qpdf_failure(e);
  }
  // The sources' page trees were flattened.
  first.impl_->pages = first.impl_->qpdf->getAllPages();
  second.impl_->pages = second.impl_->qpdf->getAllPages();
  status = detail::refresh_pages(*impl);
  if (status != kStatusOk) return status;
  document.reset(new Document(std::move(impl)));
  return kStatusOk;
}

int32_t Document::conformance() const { return impl_->writer.conformance; }

int32_t Document::pdfa_part() {
  // The part chosen at creation wins over the claim found in the document. A claimed part outside
  // 1 to 3 counts as none.
  if (impl_->writer.pdfa_part > 0) return impl_->writer.pdfa_part;
  const PdfaClaim claim = pdfa_claim();
  return claim.part >= 1 && claim.part <= 3 ? claim.part : 0;
}

uint64_t Document::generation() const { return impl_->writer.generation; }
bool Document::edited() const { return impl_->writer.created || impl_->writer.generation > 0; }
int32_t Document::warnings() const { return impl_->writer.warnings; }

GdPictureStatus Document::transparency_status() {
  // Transparency came with PDF 1.4, and PDF/A-1 forbids it. The version is tested first, so a 1.3
  // document that claims PDF/A-1 reports the version.
  if (edit_version_number(version()) < 1.4) return kStatusPdfUnsupportedVersion;
  if (pdfa_part() == 1) return kStatusPdfUnsupportedInPdfa;
  return kStatusOk;
}

// ---- pages -----------------------------------------------------------------------------

GdPictureStatus Document::add_page(double width, double height) {
  // Written as !(width > 0) so that NaN is refused along with zero and negative sizes.
  if (!(width > 0) || !(height > 0) || !std::isfinite(width) || !std::isfinite(height) || width > 14400 * 100 ||
      height > 14400 * 100)
    return kStatusInvalidParameter;
  if (static_cast<uint32_t>(page_count()) >= pdf_limits().max_pages) return kStatusMaxPagesReached;
  install_library_message_handlers();
  LibraryMessageScope scope;
  try {
    QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
    page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    page.replaceKey("/MediaBox", edit_box_array(PdfRect{0, 0, width, height}));
    page.replaceKey("/Resources", QPDFObjectHandle::newDictionary());
    // The page is made indirect because the page tree holds references to its pages. The `false`
    // puts it after the last page.
    QPDFPageDocumentHelper(*impl_->qpdf).addPage(QPDFPageObjectHelper(impl_->qpdf->makeIndirectObject(page)), false);
  } catch (const std::exception& e) {
    return detail::qpdf_failure(e);
  }
  return detail::refresh_pages(*impl_);
}

GdPictureStatus Document::delete_page(int32_t page) {
  if (page < 0 || page >= page_count()) return kStatusInvalidParameter;
  install_library_message_handlers();
  LibraryMessageScope scope;
  try {
    QPDFObjectHandle object = impl_->pages[static_cast<size_t>(page)];
    // Drawings are keyed by the page's object id, so this entry has to go with the page or it
    // would stay behind for a page that is no longer in the tree.
    impl_->writer.drawings.erase(object.getObjGen());
    QPDFPageDocumentHelper(*impl_->qpdf).removePage(QPDFPageObjectHelper(object));
  } catch (const std::exception& e) {
    return detail::qpdf_failure(e);
  }
  return detail::refresh_pages(*impl_);
}

GdPictureStatus Document::rotate_page(int32_t page, int32_t angle) {
  if (page < 0 || page >= page_count() || angle % 90 != 0) return kStatusInvalidParameter;
  LibraryMessageScope scope;
  // The remainder keeps the sign in C++, so 360 is added to bring the result into 0 to 359: a page
  // at 0 turned by -90 gives -90, then 270. Reducing `angle` first keeps the sum from overflowing.
  const int32_t turned = ((page_rotation(page) + angle % 360) % 360 + 360) % 360;
  impl_->pages[static_cast<size_t>(page)].replaceKey("/Rotate", QPDFObjectHandle::newInteger(turned));
  impl_->writer.generation++;
  return kStatusOk;
}

GdPictureStatus Document::normalize_page(int32_t page) {
  if (page < 0 || page >= page_count()) return kStatusInvalidParameter;
  install_library_message_handlers();
  LibraryMessageScope scope;
  QPDFObjectHandle object = impl_->pages[static_cast<size_t>(page)];
  bool ok = false;
  PdfRect media = edit_box(detail::inherited_attribute(object, "/MediaBox"), ok);
  // A missing or empty media box falls back to US Letter.
  if (!ok || media.width() <= 0 || media.height() <= 0) media = PdfRect{0, 0, 612, 792};
  const int32_t rotation = page_rotation(page);
  // An upright page at the origin is left alone, and its generation does not rise.
  if (rotation == 0 && media.llx == 0 && media.lly == 0) return kStatusOk;
  // Our drawing so far goes under the matrix with the page's own content.
  GdPictureStatus status = detail::flush_drawing(*impl_, false);
  if (status != kStatusOk) return status;
  try {
    double width = 0, height = 0;
    const PdfMatrix matrix = displayed_matrix(media, rotation, width, height);
    QPDFPageObjectHelper helper(object);
    // Read after the flush, so the list includes the drawing just written. The existing streams
    // are reused unchanged between a new first stream, which saves the state and sets the matrix,
    // and a new last one, which restores it; other pages that share them are not affected.
    std::vector<QPDFObjectHandle> streams = helper.getPageContents();
    QPDFObjectHandle contents = QPDFObjectHandle::newArray();
    contents.appendItem(detail::new_stream(*impl_->qpdf, "q " + edit_matrix_text(matrix) + "\n", false));
    for (QPDFObjectHandle& stream : streams) contents.appendItem(stream);
    contents.appendItem(detail::new_stream(*impl_->qpdf, "\nQ\n", false));
    object.replaceKey("/Contents", contents);
    object.replaceKey("/MediaBox", edit_box_array(PdfRect{0, 0, width, height}));
    // The other boxes follow the content.
    for (const char* key : {"/CropBox", "/BleedBox", "/TrimBox", "/ArtBox"}) {
      // A box that is absent or malformed is skipped. A turn changes which corner is the lower
      // left, hence the min and max: with media 0 0 600 800 at 90, a crop box 50 100 550 700 maps
      // to the corners 100,550 and 700,50 and is stored as 100 50 700 550.
      PdfRect box = edit_box(detail::inherited_attribute(object, key), ok);
      if (!ok) continue;
      double xs[2], ys[2];
      matrix.apply(box.llx, box.lly, xs[0], ys[0]);
      matrix.apply(box.urx, box.ury, xs[1], ys[1]);
      object.replaceKey(key, edit_box_array(PdfRect{std::min(xs[0], xs[1]), std::min(ys[0], ys[1]),
                                                    std::max(xs[0], xs[1]), std::max(ys[0], ys[1])}));
    }
    // An explicit 0 is written, since removing the key would let a rotation inherited from the
    // page tree apply again.
    object.replaceKey("/Rotate", QPDFObjectHandle::newInteger(0));
  } catch (const std::exception& e) {
    return detail::qpdf_failure(e);
  }
  // The segments drawn so far now lie inside the matrix, while coordinates given from here on are
  // in the new page space. The drawing state outlives the flush, so it is marked to keep the two
  // apart.
  auto found = impl_->writer.drawings.find(object.getObjGen());
  if (found != impl_->writer.drawings.end()) {
    for (detail::PageSegment& segment : found->second.segments) segment.closed = true;
    found->second.wrapped = false;
  }
  impl_->writer.generation++;
  return kStatusOk;
}

GdPictureStatus Document::draw_page(int32_t page, Document& source, int32_t source_page, const PdfRect& target,
                                    const std::u16string& alternate_text) {
  if (page < 0 || page >= page_count() || source_page < 0 || source_page >= source.page_count())
    return kStatusInvalidParameter;
  if (!(target.width() > 0) || !(target.height() > 0)) return kStatusInvalidParameter;
  install_library_message_handlers();
  LibraryMessageScope scope;
  GdPictureStatus status = detail::flush_drawing(*source.impl_, &source != this);
  if (status != kStatusOk) return status;
  QPDFObjectHandle form;
  const PdfRect box = source.page_box(source_page);
  const int32_t rotation = source.page_rotation(source_page);
  try {
    QPDFObjectHandle from = source.impl_->pages[static_cast<size_t>(source_page)];
    QPDF& qpdf = *impl_->qpdf;
    const bool foreign = &source != this;
    // The page's content in one stream, each stream within the cap.
    std::string content;
    // A form XObject is a single stream, while a page may have several. The newline added after
    // each part keeps the last token of one from running into the first of the next.
    for (QPDFObjectHandle& stream : QPDFPageObjectHelper(from).getPageContents()) {
      std::string data;
      const detail::StreamRead read = detail::read_stream(stream, qpdf_dl_generalized, data);
      if (read == detail::StreamRead::over_cap) return kStatusMaxDocumentSizeReached;
      if (read != detail::StreamRead::ok) return kStatusGenericError;
      content += data;
      content += "\n";
    }
    form = detail::new_stream(qpdf, content, true);
    QPDFObjectHandle dict = form.getDict();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
    dict.replaceKey("/BBox", edit_box_array(box));
    QPDFObjectHandle resources = detail::inherited_attribute(from, "/Resources");
    if (foreign && !edit_within_cap(resources)) return kStatusMaxDocumentSizeReached;
    // Within one document the form can share the page's resources; from another they have to be
    // copied, as an object cannot be used in a file it does not belong to.
    if (resources.isDictionary()) dict.replaceKey("/Resources", foreign ? edit_copy_from(qpdf, resources) : resources);
    QPDFObjectHandle group = from.getKey("/Group");
    if (group.isDictionary()) dict.replaceKey("/Group", foreign ? edit_copy_from(qpdf, group) : group);
    // For a page of the same document the resources are the live ones, so stripping them here
    // would change the document's own pages.
    if (foreign) {
      edit_sanitise(form);
      edit_keep_source(impl_->writer, *source.impl_);
    }
    detail::forward_warnings(*source.impl_->qpdf);
  } catch (const std::exception& e) {
    return detail::qpdf_failure(e);
  }
  // The page as displayed, scaled into the rectangle.
  double width = 0, height = 0;
  const PdfMatrix upright = displayed_matrix(box, rotation, width, height);
  // Width and height are scaled separately, so the page fills the rectangle even if its
  // proportions differ. A box 0 0 600 800 at 90 shows as 800 by 600; in a target 400 by 300 at
  // 50,60 both scales are 0.5, and the corner 0,0 goes to 0,600 and then to 50,360, the target's
  // upper left.
  const PdfMatrix placed =
      upright.then(PdfMatrix{target.width() / width, 0, 0, target.height() / height, target.llx, target.lly});
  detail::DrawItem item;
  item.kind = detail::DrawKind::page;
  item.matrix = placed;
  item.object = form;
  item.text = alternate_text;
  return detail::add_draw_item(*impl_, page, std::move(item));
}

}  // namespace vx::pdf
