// Document: opening, the page tree, document information, XMP, embedded
// files and the copies the renderer reads (see pdf_document.h).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFNameTreeObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <new>

#include "platform/files/file_io.h"
#include "platform/image/library_messages.h"
#include "platform/pdf/pdf_budget_input.h"
#include "platform/pdf/pdf_internal.h"
#include "platform/pdf/pdf_limits.h"
#include "platform/rtl/unique_fd.h"
#include "platform/text/text_convert.h"
#include "platform/xml/xml_document.h"

namespace vx::pdf {

using namespace vx::image;

namespace {

// The decoded bytes of an attachment held before they are known to be
// within the stream cap.
constexpr uint64_t kAttachmentHeldBytes = 4ull << 20;

}  // namespace

// Row-vector order, so the result applies this matrix before `o`, and swapping the two changes it.
// With this a scaling by 2 and `o` a shift of 10 in x, the point (1, 1) goes to (12, 2); the other
// way round it would go to (22, 2).
PdfMatrix PdfMatrix::then(const PdfMatrix& o) const {
  return PdfMatrix{a * o.a + b * o.c, a * o.b + b * o.d,       c * o.a + d * o.c,
                   c * o.b + d * o.d, e * o.a + f * o.c + o.e, e * o.b + f * o.d + o.f};
}

// x and y come in by value, so a caller may pass its own coordinates as the outputs: out_x is
// written before y's result is computed.
void PdfMatrix::apply(double x, double y, double& out_x, double& out_y) const {
  out_x = a * x + c * y + e;
  out_y = b * x + d * y + f;
}

namespace detail {

// The null next pipeline makes this the end of the chain. With `hold` false the bytes are counted
// in `size` and dropped, which measures a stream without keeping it.
CappedSink::CappedSink(uint64_t cap, bool hold) : Pipeline("vx capped sink", nullptr), cap_(cap), hold_(hold) {}

void CappedSink::write(unsigned char const* bytes, size_t len) {
  // Once the cap was passed, further writes keep failing, so data arriving after a swallowed
  // exception cannot fill the gap.
  if (exceeded) throw std::length_error("stream cap");
  // Reaching the cap exactly is allowed: with a cap of 10 and 8 bytes counted, 2 more pass and 3
  // throw. The refused chunk is neither counted nor held, and the exception stops the decoding
  // instead of letting it run to the stream's end.
  if (size + len > cap_) {
    exceeded = true;
    throw std::length_error("decoded stream above the stream cap");
  }
  size += len;
  if (!hold_) return;
  try {
    data.append(reinterpret_cast<const char*>(bytes), len);
  } catch (const std::bad_alloc&) {
    // The flag records the cause for read_stream, which looks at it even when the exception
    // reaches it in another form.
    out_of_memory = true;
    throw;
  }
}

// Decodes a stream into `out` within a cap and sorts the ways it can fail. `out` stays empty when
// the cap or the memory runs out, but for `failed` it may hold the part decoded before the damage,
// so a caller that needs whole data must clear it.
StreamRead read_stream(QPDFObjectHandle stream, qpdf_stream_decode_level_e level, std::string& out, bool* decoded,
                       uint64_t cap) {
  out.clear();
  if (decoded) *decoded = false;
  if (!stream.isStream()) return StreamRead::failed;
  // A caller can lower the limit with `cap` but not raise it above the configured stream cap.
  CappedSink sink(std::min<uint64_t>(cap, pdf_limits().max_stream_bytes));
  bool attempted = false;
  bool ok = false;
  try {
    ok = stream.pipeStreamData(&sink, &attempted, 0, level, false, false);
  } catch (const std::bad_alloc&) {
    return StreamRead::out_of_memory;
  } catch (const std::exception&) {
    ok = false;  // qpdf's own reason is among its warnings
  }
  // The sink's flags come before `ok`: its length_error lands in the general handler above, where
  // it looks like any damaged stream, and only the flag tells a stream that is too long from a
  // broken one.
  if (sink.exceeded) return StreamRead::over_cap;
  if (sink.out_of_memory) return StreamRead::out_of_memory;
  if (decoded) *decoded = attempted;
  out = std::move(sink.data);
  return ok ? StreamRead::ok : StreamRead::failed;
}

// getWarnings hands over qpdf's list and empties it, so a warning is reported once however often
// this is called. Code that wants to know whether there were warnings must ask before.
void forward_warnings(QPDF& qpdf) {
  if (!qpdf.anyWarnings()) return;
  for (const QPDFExc& warning : qpdf.getWarnings()) report_library_message("qpdf", warning.what());
}

// Opens a PDF from `bytes`, or from `path` when `bytes` is null, under a parse budget. On every
// failure `qpdf` is left null, and the reason goes to the message hook where qpdf gave one.
GdPictureStatus open_qpdf(const std::string& path, const std::string* bytes, std::unique_ptr<QPDF>& qpdf,
                          bool* repaired, UniqueFd* second_descriptor, std::shared_ptr<ParseBudget>* parse_budget) {
  if (repaired) *repaired = false;
  // The allowance grows with the file's size, known before qpdf reads it.
  auto budget = std::make_shared<ParseBudget>(0);
  // Shared before anything can fail, so the caller may look at the budget whatever status comes
  // back. The cap is later assigned into this same object, which keeps the caller's pointer, the
  // input source and this function on one count.
  if (parse_budget) *parse_budget = budget;
  qpdf = std::make_unique<QPDF>();
  qpdf->setSuppressWarnings(true);
  qpdf->setAttemptRecovery(true);
  // The objects qpdf parses are charged as it reads them, and those of the
  // object streams before it reads any (a few kilobytes of Flate make
  // millions of numbers).
  bool within_budget = true;
  std::shared_ptr<InputSource> input;
  try {
    if (bytes) {
      *budget = ParseBudget(ParseBudget::cap_for(bytes->size()));
      input = budget_bytes_input(path.empty() ? "memory" : path, *bytes, budget);
      qpdf->processInputSource(input, "");
    } else {
      UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
      if (!fd.valid()) {
        qpdf.reset();
        if (errno == ENOENT || errno == ENOTDIR) return kStatusFileNotFound;
        return errno == EACCES || errno == EPERM ? kStatusAccessDenied : kStatusPdfCannotOpen;
      }
      struct stat info;
      // Opening a directory for reading succeeds on Linux, so the file type is checked here; what
      // is not a regular file is answered as not found.
      if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        qpdf.reset();
        return kStatusFileNotFound;
      }
      // The duplicate must be taken before `fd` is moved into the input source below. It stays on
      // the file opened here even if the path is later renamed or replaced, but shares its file
      // offset with the first descriptor.
      if (second_descriptor) {
        *second_descriptor = UniqueFd(::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0));
        if (!second_descriptor->valid()) {
          qpdf.reset();
          return kStatusPdfCannotOpen;
        }
      }
      const uint64_t size = static_cast<uint64_t>(info.st_size);
      *budget = ParseBudget(ParseBudget::cap_for(size));
      input = budget_file_input(path, std::move(fd), size, budget);
      qpdf->processInputSource(input, "");
    }
    // The object streams are charged while `input` is still held here, and not at all when the
    // plain objects have already used up the budget.
    within_budget = !budget->spent() && charge_object_streams(*qpdf, *input, *budget);
  } catch (const QPDFExc& e) {
    forward_warnings(*qpdf);
    report_library_message("qpdf", e.what());
    const qpdf_error_code_e code = e.getErrorCode();
    qpdf.reset();
    // The budget is asked first because running out of it can surface as an ordinary qpdf error,
    // and the caller would then be told that the file is damaged or locked rather than too large.
    if (budget->spent()) return kStatusMaxDocumentSizeReached;
    if (code == qpdf_e_password) return kStatusPdfPasswordNeeded;
    if (code == qpdf_e_unsupported) return kStatusPdfCannotDecrypt;
    return kStatusPdfCannotOpen;
  } catch (const std::bad_alloc&) {
    qpdf.reset();
    return kStatusOutOfMemory;
  } catch (const std::exception& e) {
    forward_warnings(*qpdf);
    report_library_message("qpdf", e.what());
    qpdf.reset();
    return budget->spent() ? kStatusMaxDocumentSizeReached : kStatusPdfCannotOpen;
  }
  if (!within_budget) {
    forward_warnings(*qpdf);
    qpdf.reset();
    return kStatusMaxDocumentSizeReached;
  }
  // Must stay before forward_warnings, which empties the list. Any warning counts as a repair
  // here, since qpdf reports its recovery as warnings.
  if (repaired) *repaired = qpdf->anyWarnings();
  forward_warnings(*qpdf);
  return kStatusOk;
}

}  // namespace detail

namespace detail {

// Turns an exception caught as std::exception into a status: bad_alloc is recognised by its
// dynamic type and goes unreported, anything else is reported and becomes a generic error.
GdPictureStatus qpdf_failure(const std::exception& e) {
  if (dynamic_cast<const std::bad_alloc*>(&e)) return kStatusOutOfMemory;
  report_library_message("qpdf", e.what());
  return kStatusGenericError;
}

// Looks for the key on the page and then up its /Parent chain; the nearest value wins. A missing
// /Parent reads as null and ends the walk, and the depth bound ends it for a chain that loops. The
// result is a null object when nothing was found.
QPDFObjectHandle inherited_attribute(QPDFObjectHandle page, const std::string& key) {
  for (int depth = 0; depth < 1000 && page.isDictionary(); ++depth) {
    if (page.hasKey(key)) return page.getKey(key);
    page = page.getKey("/Parent");
  }
  return QPDFObjectHandle::newNull();
}

// emptyPDF gives the new object a trailer, a catalog and an empty page tree; without it there
// would be no document to put pages or objects in.
std::unique_ptr<QPDF> make_scratch() {
  auto scratch = std::make_unique<QPDF>();
  scratch->setSuppressWarnings(true);
  scratch->emptyPDF();
  return scratch;
}

}  // namespace detail

namespace {

// The document's pages within the page cap; 64 above it, 504 for a page
// tree qpdf cannot walk (a loop).
GdPictureStatus collect_pages(QPDF& qpdf, std::vector<QPDFObjectHandle>& pages) {
  const uint32_t cap = pdf_limits().max_pages;
  try {
    QPDFObjectHandle tree = qpdf.getRoot().getKey("/Pages");
    if (tree.isDictionary()) {
      QPDFObjectHandle count = tree.getKey("/Count");
      // The declared /Count refuses an oversized document before its tree is walked. It may
      // understate the truth, so the number of pages really found is checked again at the end.
      if (count.isInteger() && count.getIntValue() > static_cast<long long>(cap)) return kStatusMaxPagesReached;
    }
    pages = qpdf.getAllPages();
  } catch (const std::bad_alloc&) {
    return kStatusOutOfMemory;
  } catch (const std::exception& e) {
    report_library_message("qpdf", e.what());
    return kStatusPdfCannotOpen;
  }
  detail::forward_warnings(qpdf);
  return pages.size() > cap ? kStatusMaxPagesReached : kStatusOk;
}

// Reads four finite numbers as two opposite corners in either order: [612 792 0 0] gives 0, 0,
// 612, 792. `ok` says only that the array was readable; a box without area still passes, so
// callers check the width and height themselves.
PdfRect box_rect(QPDFObjectHandle box, bool& ok) {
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

// A value that is not a string gives empty text, which callers treat like a missing entry and fall
// back from. getUTF8Value undoes the PDF text encodings first.
std::u16string info_text(QPDFObjectHandle value) {
  if (!value.isString()) return {};
  return vx::utf8_to_utf16(value.getUTF8Value());
}

// Reads the leading number of a version for comparing: "1.7" gives 1.7, and text with no number
// gives 0, which loses against a real version.
double version_number(const std::string& text) {
  try {
    size_t used = 0;
    const double v = std::stod(text, &used);
    return used > 0 ? v : 0;
  } catch (const std::exception&) {
    return 0;  // no number: the other version counts
  }
}

// Namespace URIs of the PDF/A and PDF/UA identification schemas.
constexpr char16_t kPdfaIdUri[] = u"http://www.aiim.org/pdfa/ns/id/";
constexpr char16_t kPdfuaIdUri[] = u"http://www.aiim.org/pdfua/ns/id/";

// Walks the XMP tree depth first and gathers the claim. The identification may be written as
// attributes or as child elements, and both are read; names are matched by namespace URI, not by
// prefix, since a packet may choose its own. A later value replaces an earlier one.
struct ClaimWalk {
  // The namespace declarations in scope, innermost last.
  std::vector<std::pair<std::u16string, std::u16string>> scope;
  PdfaClaim claim;

  // Searched from the innermost declaration outwards, so a prefix declared again on an inner
  // element hides the outer meaning. An undeclared prefix gives an empty URI.
  std::u16string uri_of(const std::u16string& prefix) const {
    for (auto it = scope.rbegin(); it != scope.rend(); ++it)
      if (it->first == prefix) return it->second;
    return {};
  }
  // Splits "p:local" into the namespace URI of p and "local".
  bool resolve(const std::u16string& name, std::u16string& uri, std::u16string& local) const {
    // Names without a prefix are not resolved, as default namespaces are not tracked; a prefix
    // with no declaration in scope fails at the end as well. "x:part" with x bound to the PDF/A
    // URI gives that URI and "part".
    const size_t colon = name.find(u':');
    if (colon == std::u16string::npos) return false;
    uri = uri_of(name.substr(0, colon));
    local = name.substr(colon + 1);
    return !uri.empty();
  }
  // Stores one value after trimming white space. An unreadable value is kept apart from a missing
  // one: " 2 " gives part 2, "12" gives -1, while 0 means nothing was stated. Likewise conformance
  // "b" becomes 'B' and a longer or empty text becomes '?'.
  void take(const std::u16string& uri, const std::u16string& local, const std::u16string& value) {
    std::string v = vx::utf16_to_utf8(value);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\n' || v.back() == '\r' || v.back() == '\t')) v.pop_back();
    while (!v.empty() && (v.front() == ' ' || v.front() == '\n' || v.front() == '\r' || v.front() == '\t'))
      v.erase(0, 1);
    if (uri == kPdfaIdUri && local == u"part")
      claim.part = v.size() == 1 && v[0] >= '1' && v[0] <= '9' ? v[0] - '0' : -1;
    if (uri == kPdfaIdUri && local == u"conformance")
      claim.conformance = v.size() == 1 ? static_cast<char>(std::toupper(static_cast<unsigned char>(v[0]))) : '?';
    if (uri == kPdfuaIdUri && local == u"part")
      claim.ua_part = v.size() == 1 && v[0] >= '1' && v[0] <= '9' ? v[0] - '0' : -1;
  }
  void walk(const XmlNode& node, int depth) {
    // Bounds the recursion, so a deeply nested packet cannot exhaust the stack; what lies deeper
    // is ignored.
    if (depth > 200) return;
    const size_t mark = scope.size();
    const std::vector<XmlNode::Attribute> attributes = node.attributes();
    // The declarations are gathered in a pass of their own, because an attribute may use a prefix
    // that the same element declares further on.
    for (const auto& a : attributes) {
      if (a.name.rfind(u"xmlns:", 0) == 0) scope.emplace_back(a.name.substr(6), a.value);
    }
    std::u16string uri, local;
    for (const auto& a : attributes)
      if (a.name.rfind(u"xmlns", 0) != 0 && resolve(a.name, uri, local)) take(uri, local, a.value);
    if (resolve(node.name(), uri, local) && (uri == kPdfaIdUri || uri == kPdfuaIdUri)) {
      try {
        take(uri, local, node.element_text());
      } catch (const EXmlError&) {
        take(uri, local, u"?");  // an element with children claims nothing we read
      }
    }
    for (XmlNode child = node.first_child(); child; child = child.next_sibling())
      if (child.kind() == XmlNodeKind::element) walk(child, depth + 1);
    // Drops this element's declarations again, so that its siblings do not see them.
    scope.resize(mark);
  }
};

}  // namespace

Document::Document(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defaulted here and not in the header because destroying the unique_ptr needs the complete Impl.
Document::~Document() = default;

// `document` is emptied first and set as the last step, so a failure leaves it null and not half
// opened.
GdPictureStatus Document::open_file(const std::string& path, bool in_memory, std::unique_ptr<Document>& document) {
  install_library_message_handlers();
  LibraryMessageScope scope;
  document.reset();
  auto impl = std::make_unique<Impl>();
  impl->path = path;
  if (in_memory) {
    // This descriptor serves to tell a missing, forbidden or irregular file apart; the reading
    // below goes by the path.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) {
      if (errno == ENOENT || errno == ENOTDIR) return kStatusFileNotFound;
      return errno == EACCES || errno == EPERM ? kStatusAccessDenied : kStatusPdfCannotOpen;
    }
    struct stat info;
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return kStatusFileNotFound;
    auto bytes = std::make_shared<std::string>();
    if (!vx::read_whole_file(path, *bytes).ok()) return kStatusAccessDenied;
    impl->bytes = std::move(bytes);
  }
  std::unique_ptr<QPDF> qpdf;
  // With the bytes in memory no second descriptor is asked for; otherwise `file` keeps the opened
  // file at hand.
  GdPictureStatus status = detail::open_qpdf(path, impl->bytes.get(), qpdf, nullptr,
                                             impl->bytes ? nullptr : &impl->file, &impl->parse_budget);
  if (status == kStatusOk) status = collect_pages(*qpdf, impl->pages);
  // Checked after the page walk too, because qpdf parses objects when they are first used and the
  // walk may be what spends the budget. It overrides the other status, which would only be a
  // consequence.
  if (impl->parse_budget->spent()) status = kStatusMaxDocumentSizeReached;
  if (status != kStatusOk) return status;
  // The page handles collected above belong to this QPDF. Moving the unique_ptr leaves the object
  // where it is, so they stay valid.
  impl->qpdf = std::move(qpdf);
  document.reset(new Document(std::move(impl)));
  return kStatusOk;
}

GdPictureStatus Document::open_bytes(std::string bytes, std::unique_ptr<Document>& document) {
  install_library_message_handlers();
  LibraryMessageScope scope;
  document.reset();
  auto impl = std::make_unique<Impl>();
  // The buffer must be in its place before parsing starts: open_qpdf gets a pointer to this
  // string, and the document goes on sharing it.
  impl->bytes = std::make_shared<std::string>(std::move(bytes));
  std::unique_ptr<QPDF> qpdf;
  GdPictureStatus status = detail::open_qpdf("", impl->bytes.get(), qpdf, nullptr, nullptr, &impl->parse_budget);
  if (status == kStatusOk) status = collect_pages(*qpdf, impl->pages);
  if (impl->parse_budget->spent()) status = kStatusMaxDocumentSizeReached;
  if (status != kStatusOk) return status;
  impl->qpdf = std::move(qpdf);
  document.reset(new Document(std::move(impl)));
  return kStatusOk;
}

// A document without a parse budget counts as not refused.
bool Document::parse_refused() const { return impl_->parse_budget && impl_->parse_budget->spent(); }

int32_t Document::page_count() const { return static_cast<int32_t>(impl_->pages.size()); }

PdfRect Document::page_box(int32_t page) const {
  if (page < 0 || page >= page_count()) return {};
  LibraryMessageScope scope;
  QPDFObjectHandle object = impl_->pages[static_cast<size_t>(page)];
  bool media_ok = false, crop_ok = false;
  PdfRect media = box_rect(detail::inherited_attribute(object, "/MediaBox"), media_ok);
  // A page without a usable MediaBox is taken as US Letter, as viewers do.
  if (!media_ok || media.width() <= 0 || media.height() <= 0) media = PdfRect{0, 0, 612, 792};
  const PdfRect crop = box_rect(detail::inherited_attribute(object, "/CropBox"), crop_ok);
  detail::forward_warnings(*impl_->qpdf);
  if (!crop_ok) return media;
  // The intersection of the two boxes: a MediaBox of 0 0 612 792 and a CropBox of -10 100 500 900
  // give 0 100 500 792. Boxes that do not overlap give a width or height of zero or less, and then
  // the MediaBox is returned.
  const PdfRect box{std::max(media.llx, crop.llx), std::max(media.lly, crop.lly), std::min(media.urx, crop.urx),
                    std::min(media.ury, crop.ury)};
  return box.width() > 0 && box.height() > 0 ? box : media;
}

int32_t Document::page_rotation(int32_t page) const {
  if (page < 0 || page >= page_count()) return 0;
  QPDFObjectHandle rotate = detail::inherited_attribute(impl_->pages[static_cast<size_t>(page)], "/Rotate");
  if (!rotate.isInteger()) return 0;
  // The remainder keeps the sign in C++, so negative angles are lifted by a full turn: -90 gives
  // 270 and 450 gives 90. An angle such as 45 is no quarter turn and counts as 0.
  const long long value = rotate.getIntValue() % 360;
  const long long turned = value < 0 ? value + 360 : value;
  return turned % 90 == 0 ? static_cast<int32_t>(turned) : 0;
}

namespace detail {

// The caller must have checked `page`, which indexes the page list directly here. The content is
// scanned first and the annotations only if it stayed within the limits, both charging the
// document's one content budget.
GdPictureStatus scan_page_facts(Document::Impl& impl, int32_t page, ScanFacts& facts) {
  // Drawing not yet written into the page's content counts too.
  const GdPictureStatus flushed = flush_drawing(impl, false);
  if (flushed != kStatusOk) return flushed;
  QPDFObjectHandle object = impl.pages[static_cast<size_t>(page)];
  // The caps hold for the page with everything the renderer draws on it,
  // its annotations' appearances too, within the document's budget.
  scan_content(*impl.qpdf, object, inherited_attribute(object, "/Resources"), PdfMatrix{}, facts,
               impl.content_budget);
  if (!facts.over_limits) scan_annotation_appearances(*impl.qpdf, object, facts, impl.content_budget);
  forward_warnings(*impl.qpdf);
  // The scan makes qpdf parse objects not read before; if that spent the parse budget, the facts
  // may be incomplete and are refused.
  if (impl.parse_budget && impl.parse_budget->spent()) facts.over_limits = true;
  return facts.over_limits ? kStatusMaxDocumentSizeReached : kStatusOk;
}

}  // namespace detail

GdPictureStatus Document::scan_page(int32_t page, PdfPageContent& content) {
  content = PdfPageContent{};
  if (page < 0 || page >= page_count()) return kStatusInvalidParameter;
  install_library_message_handlers();
  LibraryMessageScope scope;
  detail::ScanFacts facts;
  const GdPictureStatus status = detail::scan_page_facts(*impl_, page, facts);
  if (status != kStatusOk) return status;
  // Each image's source gets a handle of this document.
  for (size_t i = 0; i < facts.content.images.size(); ++i) {
    // images[i] and sources[i] belong together. Handles are positions in a list that only grows
    // here, so those of earlier scans stay valid: with 3 sources held, two new images get 3 and 4.
    // Scanning a page twice gives new handles.
    facts.content.images[i].source = static_cast<int32_t>(impl_->sources.size());
    impl_->sources.push_back(std::move(facts.sources[i]));
  }
  content = std::move(facts.content);
  return kStatusOk;
}

// Stops at the first annotation that paints, so a yes found within the budget stands even if the
// budget is used up by it. A page number out of range answers false with status ok.
bool Document::annotations_paint(int32_t page, GdPictureStatus& status) {
  status = kStatusOk;
  if (page < 0 || page >= page_count()) return false;
  install_library_message_handlers();
  LibraryMessageScope scope;
  bool paints = false;
  QPDFObjectHandle annotations = impl_->pages[static_cast<size_t>(page)].getKey("/Annots");
  detail::ContentBudget& budget = impl_->content_budget;
  if (annotations.isArray()) {
    const int n = annotations.getArrayNItems();
    for (int i = 0; i < n && !paints && !budget.exceeded(); ++i)
      paints = detail::annotation_paints(*impl_->qpdf, annotations.getArrayItem(i), budget);
  }
  detail::forward_warnings(*impl_->qpdf);
  // An appearance beyond the budget was not looked at: no answer.
  if (!paints && budget.exceeded()) status = kStatusMaxDocumentSizeReached;
  // A refused parse overrides even a yes.
  if (parse_refused()) {
    status = kStatusMaxDocumentSizeReached;
    paints = false;
  }
  return paints;
}

std::u16string Document::info(const std::string& key) {
  LibraryMessageScope scope;
  QPDFObjectHandle info = impl_->qpdf->getTrailer().getKey("/Info");
  const std::u16string text = info.isDictionary() ? info_text(info.getKey("/" + key)) : std::u16string();
  detail::forward_warnings(*impl_->qpdf);
  return text;
}

std::string Document::xmp() {
  install_library_message_handlers();
  LibraryMessageScope scope;
  std::string packet;
  QPDFObjectHandle metadata = impl_->qpdf->getRoot().getKey("/Metadata");
  // Clearing matters because read_stream can leave a partial packet after a failure, which would
  // otherwise be parsed as if whole.
  if (metadata.isStream() && detail::read_stream(metadata, qpdf_dl_specialized, packet) != detail::StreamRead::ok)
    packet.clear();
  detail::forward_warnings(*impl_->qpdf);
  return packet;
}

// A missing packet or one that does not parse gives the empty claim; the caller gets no error for
// it.
PdfaClaim Document::pdfa_claim() {
  const std::string packet = xmp();
  if (packet.empty()) return {};
  XmlDocument document;
  std::string error;
  XmlLoadOptions options;
  if (!document.load(packet, options, error)) return {};
  ClaimWalk walk;
  if (XmlNode root = document.document_element()) walk.walk(root, 0);
  return walk.claim;
}

std::string Document::version() {
  // A document made here answers with the version it is to be written in, not with that of the
  // underlying QPDF.
  if (impl_->writer.created) return impl_->writer.version;
  std::string version = impl_->qpdf->getPDFVersion();
  QPDFObjectHandle catalog_version = impl_->qpdf->getRoot().getKey("/Version");
  if (catalog_version.isName()) {
    const std::string name = catalog_version.getName().substr(1);
    // The catalog can only raise the version: /2.0 wins over a 1.7 header, /1.4 does not. The name
    // is used without its leading slash.
    if (version_number(name) > version_number(version)) version = name;
  }
  return version;
}

const std::vector<PdfEmbeddedFile>& Document::embedded_files() {
  if (impl_->files_read) return impl_->files;
  // Set before the reading, so a damaged tree is read once and later calls return the same partial
  // list.
  impl_->files_read = true;
  install_library_message_handlers();
  LibraryMessageScope scope;
  constexpr size_t kMaxFiles = 100'000;
  try {
    QPDFObjectHandle names = impl_->qpdf->getRoot().getKey("/Names");
    QPDFObjectHandle tree = names.isDictionary() ? names.getKey("/EmbeddedFiles") : QPDFObjectHandle::newNull();
    if (tree.isDictionary()) {
      QPDFNameTreeObjectHelper helper(tree, *impl_->qpdf);
      for (auto entry : helper) {
        if (impl_->files.size() >= kMaxFiles) break;
        QPDFObjectHandle spec = entry.second;
        PdfEmbeddedFile file;
        if (spec.isDictionary()) {
          file.name = info_text(spec.getKey("/UF"));
          if (file.name.empty()) file.name = info_text(spec.getKey("/F"));
          file.description = info_text(spec.getKey("/Desc"));
        }
        if (file.name.empty()) file.name = vx::utf8_to_utf16(QPDFObjectHandle::newString(entry.first).getUTF8Value());
        // The two lists grow together, so an index into `files` is also the index of its
        // specification in `file_specs`, which embedded_file_bytes relies on.
        impl_->files.push_back(std::move(file));
        impl_->file_specs.push_back(spec);
      }
    }
  } catch (const std::exception& e) {
    report_library_message("qpdf", e.what());  // a damaged tree: the files found so far
  }
  detail::forward_warnings(*impl_->qpdf);
  return impl_->files;
}

GdPictureStatus Document::embedded_file_bytes(int32_t index, std::string& bytes) {
  bytes.clear();
  // Fills the list if no one asked for it yet; without this an index would be refused before the
  // first listing.
  embedded_files();
  if (index < 0 || static_cast<size_t>(index) >= impl_->file_specs.size()) return kStatusInvalidParameter;
  install_library_message_handlers();
  LibraryMessageScope scope;
  QPDFObjectHandle spec = impl_->file_specs[static_cast<size_t>(index)];
  QPDFObjectHandle ef = spec.isDictionary() ? spec.getKey("/EF") : QPDFObjectHandle::newNull();
  QPDFObjectHandle stream = ef.isDictionary() ? ef.getKey("/F") : QPDFObjectHandle::newNull();
  if (!stream.isStream() && ef.isDictionary()) stream = ef.getKey("/UF");
  if (!stream.isStream()) return kStatusGenericError;
  // An attachment may inflate far beyond its file: its data are held only
  // once they are known to be within the stream cap. Up to a few
  // megabytes they are decoded and held in one pass; when the stream's
  // /Length or /Params /Size declares more, or the data turn out larger,
  // a first pass only counts them up to the cap.
  const uint64_t cap = pdf_limits().max_stream_bytes;
  const uint64_t held = std::min(cap, kAttachmentHeldBytes);
  // Declared sizes are hints: a missing, negative or non-integer value counts as 0 and so does not
  // force the counting pass.
  const auto declared = [](QPDFObjectHandle value) -> uint64_t {
    return value.isInteger() && value.getIntValue() > 0 ? static_cast<uint64_t>(value.getIntValue()) : 0;
  };
  QPDFObjectHandle dict = stream.getDict();
  QPDFObjectHandle params = dict.getKey("/Params");
  const uint64_t said =
      std::max(declared(dict.getKey("/Length")), params.isDictionary() ? declared(params.getKey("/Size")) : 0);
  // Starting at over_cap sends a stream whose declared size is above `held` straight to the
  // counting pass, without a first attempt.
  detail::StreamRead read = detail::StreamRead::over_cap;
  if (said <= held) read = detail::read_stream(stream, qpdf_dl_specialized, bytes, nullptr, held);
  // If the cap itself is no larger than the held size and the attempt went over it, the answer is
  // final and counting would repeat it. With a cap of 2 MB, a stream declaring 1 MB but holding 3
  // is refused at once; one declaring 10 was not tried yet and is counted.
  if (read == detail::StreamRead::over_cap && (held < cap || said > held)) {
    bytes.clear();
    detail::CappedSink counter(cap, false);
    bool ok = false;
    try {
      ok = stream.pipeStreamData(&counter, nullptr, 0, qpdf_dl_specialized, false, false);
    } catch (const std::exception&) {
      ok = false;  // qpdf's own reason is among its warnings
    }
    if (counter.exceeded)
      read = detail::StreamRead::over_cap;
    else if (!ok)
      read = detail::StreamRead::failed;
    else
      read = detail::read_stream(stream, qpdf_dl_specialized, bytes);
  }
  detail::forward_warnings(*impl_->qpdf);
  if (read == detail::StreamRead::over_cap || parse_refused()) {
    bytes.clear();
    return kStatusMaxDocumentSizeReached;
  }
  if (read != detail::StreamRead::ok) {
    bytes.clear();
    return kStatusGenericError;
  }
  return kStatusOk;
}

const std::string& Document::path() const { return impl_->path; }
std::shared_ptr<const std::string> Document::bytes() const { return impl_->bytes; }

GdPictureStatus Document::write_without_widgets(std::string& bytes) {
  bytes.clear();
  install_library_message_handlers();
  LibraryMessageScope scope;
  // A second reading of the same source (of the edited document as it
  // would be written), so that this document stays as it is.
  std::shared_ptr<const std::string> source = impl_->bytes;
  // An edited or newly made document is no longer what its source holds, so its current bytes are
  // taken instead. For an unedited file that was not read into memory `source` stays null, and
  // open_qpdf reads the path again.
  if (impl_->writer.generation > 0 || impl_->writer.created) {
    const GdPictureStatus written = current_bytes(source);
    if (written != kStatusOk) return written;
  }
  std::unique_ptr<QPDF> copy;
  std::shared_ptr<detail::ParseBudget> copy_budget;
  GdPictureStatus status = detail::open_qpdf(impl_->path, source.get(), copy, nullptr, nullptr, &copy_budget);
  if (status != kStatusOk) return status;
  try {
    std::vector<QPDFObjectHandle> pages;
    status = collect_pages(*copy, pages);
    if (status != kStatusOk) return status;
    for (QPDFObjectHandle& page : pages) {
      QPDFObjectHandle annotations = page.getKey("/Annots");
      if (!annotations.isArray()) continue;
      const int n = annotations.getArrayNItems();
      for (int i = 0; i < n; ++i) {
        QPDFObjectHandle annotation = annotations.getArrayItem(i);
        if (!annotation.isDictionary() || !annotation.getKey("/Subtype").isNameAndEquals("/Widget")) continue;
        QPDFObjectHandle flags = annotation.getKey("/F");
        const long long value = flags.isInteger() ? flags.getIntValue() : 0;
        // Sets the one flag and keeps the others: a widget with 4 (Print) gets 6, one without /F
        // gets 2. The handle refers to the copy's own object, so the change reaches what is
        // written below.
        annotation.replaceKey("/F", QPDFObjectHandle::newInteger(value | 2));  // Hidden
      }
    }
    // The output is meant for reading at once, so streams are passed on in their stored coding
    // rather than decoded and compressed again, and the encryption is dropped so that it opens
    // without a password.
    QPDFWriter writer(*copy);
    writer.setPreserveEncryption(false);
    writer.setDecodeLevel(qpdf_dl_none);
    writer.setCompressStreams(false);
    writer.setObjectStreamMode(qpdf_o_preserve);
    bytes = detail::written_bytes(writer);
  } catch (const std::bad_alloc&) {
    bytes.clear();
    return kStatusOutOfMemory;
  } catch (const std::exception& e) {
    report_library_message("qpdf", e.what());
    bytes.clear();
    return copy_budget->spent() ? kStatusMaxDocumentSizeReached : kStatusGenericError;
  }
  detail::forward_warnings(*copy);
  // Writing reads the objects not parsed before. If a budget ran out on the way, the bytes may
  // lack part of the document, so they are discarded even though no exception was thrown.
  if (copy_budget->spent() || parse_refused()) {
    bytes.clear();
    return kStatusMaxDocumentSizeReached;
  }
  return kStatusOk;
}

}  // namespace vx::pdf
