// The PDF/A structural checker (see pdfa_check.h).
#include "platform/pdf/pdfa_check.h"

#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFNameTreeObjectHelper.hh>

#include <algorithm>
#include <bitset>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <set>

#include "platform/files/file_io.h"
#include "platform/image/library_messages.h"
#include "platform/pdf/pdf_font_widths.h"
#include "platform/pdf/pdf_internal.h"
#include "platform/pdf/pdf_pdfa_annotations.h"
#include "platform/pdf/pdfa_stream_keywords.h"
#include "platform/text/text_convert.h"
#include "platform/xml/xml_document.h"

namespace vx::pdf {

namespace {

// Judges a PDF's bytes against numbered PDF/A rules and returns the broken ones, with page numbers
// where a page is at fault. check_pdfa opens the bytes with qpdf and runs a Checker, which records
// into one PdfaFailures that becomes the sorted result. Order matters: the XMP claim sets the part
// and the output intent sets the colour space before objects and pages are judged by them. An
// exception during the run becomes a syntax failure, and what was found before it is kept. This
// table holds the text of rule n at index n - 1, so its order is the rule numbering.
constexpr const char* kRuleTexts[kPdfaRuleCount] = {
    "header: %PDF-1.n at the start, followed by a comment line of at least four bytes above 127",
    "trailer: an /ID of two strings",
    "encryption: the file is not encrypted",
    "syntax: the file reads without repair (cross-reference table, objects, stream lengths) and its catalog's "
    "page tree holds pages",
    "metadata: the catalog has an unfiltered XMP /Metadata stream",
    "metadata: the XMP packet is well-formed and claims PDF/A part 1, 2 or 3 with a level of that part",
    "metadata: the xpacket header has neither a bytes nor an encoding attribute",
    "metadata: each document information entry equals its XMP property",
    "output intent: each /GTS_PDFA1 intent has an output ICC profile that fits its /N, and all share one profile",
    "colour: a device colour space is used only where the output intent or a default colour space allows it",
    "fonts: every font is embedded",
    "fonts: the widths of the codes shown agree with the embedded font program, and no code shown is .notdef",
    "fonts: every embedded font program can be read",
    "streams: no external stream data (/F, /FFilter, /FDecodeParms)",
    "filters: no LZWDecode and no Crypt filter",
    "actions: no JavaScript and no additional actions (/AA)",
    "actions: no Launch, Sound, Movie, ResetForm, ImportData, Hide, SetOCGState, Rendition, Trans or GoTo3DView "
    "action",
    "forms: no XFA and no /NeedAppearances true",
    "annotations: every annotation is of a kind PDF/A allows, and every one but Popup is printed and neither "
    "hidden, invisible, NoView nor ToggleNoView",
    "annotations: every annotation but Popup and Link has an appearance dictionary holding /N only, a subdictionary "
    "for a button widget and a stream for any other",
    "graphics: no /Interpolate true, /Alternates, /OPI, PostScript XObject or transfer function",
    "transparency (part 1): no soft mask, transparency group, alpha below 1 or blend mode other than Normal or "
    "Compatible",
    "embedded files: none in part 1, only PDF files in part 2, in part 3 each in /AF with /AFRelationship and a MIME "
    "/Subtype",
    "filters (part 1): no JPXDecode",
    "streams: in every revision each stream keyword is followed by CR LF or LF, each endstream keyword is preceded "
    "by an end-of-line, and /Length counts the bytes between them",
};

// These URIs are compared character by character and are joined with a local name to form the keys
// of XmpFacts::values, so the trailing slash or # belongs to them. Without it the keys built by
// the reader and by check_metadata would no longer meet.
constexpr char16_t kDcUri[] = u"http://purl.org/dc/elements/1.1/";
constexpr char16_t kPdfUri[] = u"http://ns.adobe.com/pdf/1.3/";
constexpr char16_t kXmpUri[] = u"http://ns.adobe.com/xap/1.0/";
// Names in this namespace are the packet's syntax (rdf:RDF, rdf:Description, rdf:about), not
// properties, so the reader passes over them but still walks into their children.
constexpr char16_t kRdfUri[] = u"http://www.w3.org/1999/02/22-rdf-syntax-ns#";
constexpr char16_t kCheckPdfaIdUri[] = u"http://www.aiim.org/pdfa/ns/id/";

class PdfaFailures {
 public:
  // Page 0 stands for the whole document: indexing found_ creates the rule's entry, so the rule
  // counts as failed even when its page list stays empty. A page is kept once per rule, so callers
  // may report the same fault as often as they meet it.
  void add(int32_t rule, int32_t page = 0) {
    auto& pages = found_[rule];
    if (page > 0 && std::find(pages.begin(), pages.end(), page) == pages.end()) pages.push_back(page);
  }
  std::vector<PdfaFailure> list() const {
    std::vector<PdfaFailure> out;
    // The map is keyed by rule number, so the result comes out in rule order. Pages are sorted
    // here because they are stored in the order they were reported.
    for (const auto& [rule, pages] : found_) {
      PdfaFailure f;
      f.rule = rule;
      f.text = pdfa_rule_text(rule);
      f.pages = pages;
      std::sort(f.pages.begin(), f.pages.end());
      out.push_back(std::move(f));
    }
    return out;
  }

 private:
  std::map<int32_t, std::vector<int32_t>> found_;
};

// ---- the XMP packet -------------------------------------------------------------------

// The properties of the packet the checker reads: namespace URI + local
// name -> text (the x-default or first rdf:li of a container).
struct XmpFacts {
  bool well_formed = false;
  // Keyed by namespace URI directly followed by the local name, so a packet may choose whatever
  // prefix it likes for a namespace.
  std::map<std::u16string, std::u16string> values;
  int32_t part = 0;
  std::u16string conformance;
};

class XmpReader {
 public:
  explicit XmpReader(XmpFacts& facts) : facts_(facts) {}

  // Visits the tree in document order, recording properties written as attributes and as elements.
  // An element's own attributes go first, then its text, then its children, and put keeps the
  // first value of a key, so that order decides which of two duplicates counts.
  void walk(const XmlNode& node, int depth) {
    // Bounds the recursion, so a deeply nested packet cannot exhaust the stack. Properties nested
    // below this depth are not recorded.
    if (depth > 200) return;
    // Remembers how many prefix bindings were in force outside this element. The resize at the end
    // drops the ones declared here, so siblings do not see them.
    const size_t mark = scope_.size();
    const auto attributes = node.attributes();
    // All declarations of the element are taken in before any name is resolved, because an
    // attribute may use a prefix that is declared after it in the same tag. The 6 is the length of
    // "xmlns:".
    for (const auto& a : attributes)
      if (a.name.rfind(u"xmlns:", 0) == 0) scope_.emplace_back(a.name.substr(6), a.value);
    std::u16string uri, local;
    // RDF allows a simple property to be written as an attribute of rdf:Description, such as
    // pdfaid:part="2". A name like xml:lang is dropped by resolve unless the packet itself binds
    // the prefix xml.
    for (const auto& a : attributes)
      if (a.name.rfind(u"xmlns", 0) != 0 && resolve(a.name, uri, local) && uri != kRdfUri) put(uri, local, a.value);
    // The document element (depth 0) is a wrapper such as x:xmpmeta, not a property, so its text
    // is not recorded.
    if (resolve(node.name(), uri, local) && uri != kRdfUri && depth > 0) {
      const std::u16string value = property_text(node);
      put(uri, local, value);
    }
    for (XmlNode child = node.first_child(); child; child = child.next_sibling())
      if (child.kind() == XmlNodeKind::element) walk(child, depth + 1);
    scope_.resize(mark);
  }

 private:
  std::u16string uri_of(const std::u16string& prefix) const {
    // Searched from the innermost binding outwards, so a prefix declared again on a nested element
    // hides the outer meaning. An unbound prefix gives an empty string, which resolve turns into
    // false.
    for (auto it = scope_.rbegin(); it != scope_.rend(); ++it)
      if (it->first == prefix) return it->second;
    return {};
  }
  bool resolve(const std::u16string& name, std::u16string& uri, std::u16string& local) const {
    // A name without a prefix does not resolve: default namespaces are not tracked in scope_.
    const size_t colon = name.find(u':');
    if (colon == std::u16string::npos) return false;
    uri = uri_of(name.substr(0, colon));
    local = name.substr(colon + 1);
    return !uri.empty();
  }
  // A simple property's text, or the x-default (else first) rdf:li of its
  // container.
  std::u16string property_text(const XmlNode& node) const {
    // The first element child is taken as the container and the function returns after reading it,
    // so later element children play no part. With no element child the loop falls through and the
    // node's own text is the value.
    for (XmlNode child = node.first_child(); child; child = child.next_sibling()) {
      if (child.kind() != XmlNodeKind::element) continue;
      // rdf:Alt, rdf:Seq or rdf:Bag
      std::u16string first;
      bool have_first = false;
      for (XmlNode li = child.first_child(); li; li = li.next_sibling()) {
        if (li.kind() != XmlNodeKind::element) continue;
        std::u16string text;
        try {
          text = li.element_text();
        } catch (const EXmlError&) {
          continue;  // a structured entry holds no text to compare
        }
        std::u16string lang;
        // An x-default entry wins wherever it stands in the container. For entries "de" = "Titel"
        // and "x-default" = "Title" the result is "Title"; without the second it is "Titel".
        if (li.attribute(u"xml:lang", lang) && lang == u"x-default") return text;
        if (!have_first) {
          first = text;
          have_first = true;
        }
      }
      return first;
    }
    try {
      return node.element_text();
    } catch (const EXmlError&) {
      return {};
    }
  }
  void put(const std::u16string& uri, const std::u16string& local, const std::u16string& value) {
    const std::u16string key = uri + local;
    // The first value stored for a key stays, and a repeated property does not replace it.
    if (!facts_.values.count(key)) facts_.values[key] = value;
  }

  XmpFacts& facts_;
  // Prefix and URI pairs used as a stack: walk pushes an element's declarations and cuts back to
  // the earlier size when it leaves the element.
  std::vector<std::pair<std::u16string, std::u16string>> scope_;
};

std::u16string xmp_trimmed(std::u16string text) {
  while (!text.empty() && (text.back() == u' ' || text.back() == u'\n' || text.back() == u'\r' || text.back() == u'\t'))
    text.pop_back();
  size_t start = 0;
  while (start < text.size() &&
         (text[start] == u' ' || text[start] == u'\n' || text[start] == u'\r' || text[start] == u'\t'))
    ++start;
  return text.substr(start);
}

// A date as its fields and, when it has one, its offset from UTC in minutes.
struct DateFields {
  // Year, month, day, hour, minute, second. The defaults fill in what a shortened date leaves out,
  // so "D:2024" equals 2024-01-01 00:00:00.
  int fields[6] = {0, 1, 1, 0, 0, 0};
  int count = 0;  // fields given
  bool has_offset = false;
  int offset = 0;
  // Turns the fields into seconds since 1970-01-01 UTC, so that dates written with different
  // offsets can be compared. 14:30:00 with an offset of 120 minutes gives the same value as
  // 12:30:00 with offset 0.
  long long seconds() const {
    // Days from civil (proleptic Gregorian), then the time of day.
    int y = fields[0], m = fields[1], d = fields[2];
    // Counts years from March, which puts the leap day at the end of the year. January and
    // February therefore belong to the year before: 2000-01-01 becomes year 1999, day of year 306,
    // and gives day 10957, while 2000-03-01 is day 0 of year 2000 and gives day 11017.
    y -= m <= 2;
    // Eras are blocks of 400 years, which always have 146097 days. The y - 399 makes the division
    // round down for negative years, which plain integer division would round towards zero.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long long days = era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
    return days * 86400 + fields[3] * 3600 + fields[4] * 60 + fields[5] - (has_offset ? offset * 60 : 0);
  }
};

bool date_digits(const std::string& s, size_t at, size_t n, int& value) {
  // The length is tested before value is touched, so a string that is too short leaves the
  // caller's number as it was.
  if (at + n > s.size()) return false;
  value = 0;
  for (size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    value = value * 10 + (s[i] - '0');
  }
  return true;
}

// "D:YYYYMMDDHHmmSSOHH'mm'" with any tail left out.
bool parse_pdf_date(std::string s, DateFields& date) {
  if (s.rfind("D:", 0) == 0) s = s.substr(2);
  static const size_t widths[6] = {4, 2, 2, 2, 2, 2};
  size_t at = 0;
  for (int i = 0; i < 6; ++i) {
    // Fields are read in order and reading stops at the first one that is missing or not numeric.
    // The remaining fields keep their defaults, and `at` stands where the offset would begin.
    int v;
    if (!date_digits(s, at, widths[i], v)) break;
    date.fields[i] = v;
    date.count = i + 1;
    at += widths[i];
  }
  if (date.count == 0) return false;
  if (at < s.size()) {
    const char sign = s[at];
    if (sign == 'Z') {
      date.has_offset = true;
    } else if (sign == '+' || sign == '-') {
      int h = 0, m = 0;
      // An offset sign without two hour digits does not spoil the date: it counts as a date
      // without an offset.
      if (!date_digits(s, at + 1, 2, h)) return true;
      // The apostrophe between hours and minutes is optional. In "20240305143000+02'00'" the sign
      // is at 14, the hours at 15, the apostrophe at 17 and the minutes at 18, which gives an
      // offset of 120.
      size_t mat = at + 3;
      if (mat < s.size() && s[mat] == '\'') ++mat;
      date_digits(s, mat, 2, m);
      date.has_offset = true;
      date.offset = (sign == '-' ? -1 : 1) * (h * 60 + m);
    }
  }
  return true;
}

// "YYYY-MM-DDThh:mm:ss(.s)(Z|+hh:mm)" with any tail left out.
bool parse_xmp_date(const std::string& s, DateFields& date) {
  // Unlike the PDF form, the fields stand at fixed places because of the separators: in
  // "2024-03-05T14:30:00" the month is at 5 and the hour at 11.
  static const size_t starts[6] = {0, 5, 8, 11, 14, 17};
  static const size_t widths[6] = {4, 2, 2, 2, 2, 2};
  size_t end = 0;
  for (int i = 0; i < 6; ++i) {
    int v;
    if (!date_digits(s, starts[i], widths[i], v)) break;
    date.fields[i] = v;
    date.count = i + 1;
    end = starts[i] + widths[i];
  }
  if (date.count == 0) return false;
  // Fractions of a second are passed over, since PDF dates have none to compare with. In
  // "2024-03-05T14:30:00.25+02:00" the scan goes from 19 to the sign at 22, the hours are then at
  // 23 and the minutes at 26.
  size_t at = end;
  while (at < s.size() && (s[at] == '.' || (s[at] >= '0' && s[at] <= '9'))) ++at;
  if (at < s.size()) {
    if (s[at] == 'Z') {
      date.has_offset = true;
    } else if (s[at] == '+' || s[at] == '-') {
      int h = 0, m = 0;
      if (date_digits(s, at + 1, 2, h) && date_digits(s, at + 4, 2, m)) {
        date.has_offset = true;
        date.offset = (s[at] == '-' ? -1 : 1) * (h * 60 + m);
      }
    }
  }
  return true;
}

// A date that does not parse on either side counts as different, so an unreadable date entry fails
// rule 8.
bool same_date(const std::string& pdf, const std::string& xmp) {
  DateFields a, b;
  if (!parse_pdf_date(pdf, a) || !parse_xmp_date(xmp, b)) return false;
  // Only with an offset on both sides can the two be compared as moments in time. If one lacks it,
  // the written fields must agree one by one: "D:20240305143000" matches "2024-03-05T14:30:00Z"
  // but not "2024-03-05T12:30:00Z".
  if (a.has_offset && b.has_offset) return a.seconds() == b.seconds();
  for (int i = 0; i < 6; ++i)
    if (a.fields[i] != b.fields[i]) return false;
  return true;
}

int32_t pdfa_int(QPDFObjectHandle v, int32_t fallback) {
  // Converting a double outside the range of int32_t, or a NaN, is undefined in C++. Non-finite
  // values therefore give the fallback, and the rest are clamped before the cast: 1e12 becomes
  // 2147483647.
  if (!v.isNumber() || !std::isfinite(v.getNumericValue())) return fallback;
  return static_cast<int32_t>(std::clamp(v.getNumericValue(), -2147483648.0, 2147483647.0));
}

// ---- the checker ------------------------------------------------------------------------

class Checker {
 public:
  // Keeps references and a view only, so the document, its bytes and the failure list must outlive
  // the checker.
  Checker(QPDF& qpdf, std::string_view bytes, PdfaFailures& failures, bool load_warnings)
      : qpdf_(qpdf), bytes_(bytes), failures_(failures), load_warnings_(load_warnings) {}

  // Runs the steps in an order they depend on: check_metadata sets part_, which visit, the page
  // checks and the embedded file check read, and check_output_intents sets intent_space_, which
  // device_colour reads.
  void run() {
    check_header();
    QPDFObjectHandle trailer = qpdf_.getTrailer();
    QPDFObjectHandle id = trailer.getKey("/ID");
    if (!id.isArray() || id.getArrayNItems() != 2 || !id.getArrayItem(0).isString() || !id.getArrayItem(1).isString())
      failures_.add(kRuleTrailerId);
    if (trailer.hasKey("/Encrypt")) failures_.add(kRuleNotEncrypted);
    root_ = qpdf_.getRoot();
    check_metadata();
    check_output_intents();
    // Every object once: external streams, filters, actions.
    bool objects_ok = true;
    // A throw here ends the walk over the objects but not the run: the pages and the remaining
    // rules are still checked, and the syntax rule records that the walk was incomplete.
    try {
      for (QPDFObjectHandle& object : qpdf_.getAllObjects()) visit(object, 0);
    } catch (const std::exception& e) {
      vx::image::report_library_message("qpdf", e.what());
      objects_ok = false;
    }
    // A file qpdf had to repair on opening fails as well, even if nothing went wrong since;
    // check_pdfa passes that in as load_warnings_.
    if (!objects_ok || load_warnings_ || qpdf_.anyWarnings()) failures_.add(kRuleSyntax);
    detail::forward_warnings(qpdf_);
    check_forms();
    check_pages();
    check_embedded_files();
    check_stream_keywords();
  }

 private:
  // Rule 1.
  void check_header() {
    // The size test comes first, so reading index 7 is within the bytes. Nothing may precede the
    // %, and the version must be 1 followed by a digit: "%PDF-1.7" passes this part, "%PDF-2.0"
    // does not.
    bool ok = bytes_.size() >= 9 && bytes_.substr(0, 7) == "%PDF-1." && bytes_[7] >= '0' && bytes_[7] <= '9';
    if (ok) {
      size_t line = bytes_.find_first_of("\r\n");
      // Steps over CR, LF or CR LF alike, so the comment is looked for on the next line that is
      // not blank.
      while (line != std::string_view::npos && line < bytes_.size() && (bytes_[line] == '\r' || bytes_[line] == '\n'))
        ++line;
      ok = line != std::string_view::npos && line < bytes_.size() && bytes_[line] == '%';
      if (ok) {
        int high = 0;
        // The cast is needed because char may be signed, and a byte above 127 would then compare
        // as negative. The count stops at the line's end, so high bytes further on do not help.
        for (size_t i = line + 1; i < bytes_.size() && bytes_[i] != '\r' && bytes_[i] != '\n'; ++i)
          if (static_cast<unsigned char>(bytes_[i]) > 127) ++high;
        ok = high >= 4;
      }
    }
    if (!ok) failures_.add(kRuleHeader);
  }

  // Rule 25, on the file's bytes: the objects of earlier revisions too.
  void check_stream_keywords() {
    // Lets the byte scan look up a /Length given as a reference. The numbers come from raw file
    // bytes, so they are checked against the ranges PDF and qpdf's int parameters allow before the
    // cast. No value means that the length is not known.
    const IndirectLength length_of = [this](int64_t object, int64_t generation) -> std::optional<int64_t> {
      if (object <= 0 || object > INT32_MAX || generation < 0 || generation > 65535) return std::nullopt;
      QPDFObjectHandle length = qpdf_.getObjectByID(static_cast<int>(object), static_cast<int>(generation));
      if (!length.isInteger()) return std::nullopt;
      return length.getIntValue();
    };
    if (find_stream_keyword_problem(bytes_, length_of)) failures_.add(kRuleStreamKeywords);
  }

  // Rules 5 to 8.
  void check_metadata() {
    QPDFObjectHandle metadata = root_.getKey("/Metadata");
    if (!metadata.isStream() || metadata.getDict().hasKey("/Filter")) failures_.add(kRuleMetadataStream);
    std::string packet;
    // A filtered packet has already failed rule 5 but is decoded all the same, so that rules 6 to
    // 8 are judged on its content. Without a readable packet well_formed stays false and rule 6
    // fails too.
    if (metadata.isStream()) detail::read_stream(metadata, qpdf_dl_specialized, packet);
    XmpFacts facts;
    if (!packet.empty()) {
      XmlDocument document;
      std::string error;
      XmlLoadOptions options;
      if (document.load(packet, options, error)) {
        facts.well_formed = true;
        if (XmlNode root = document.document_element()) XmpReader(facts).walk(root, 0);
      }
    }
    // Indexing adds an empty entry when the property is absent, so a missing claim reads as empty
    // text, which is neither a part nor a level. The keys added are those of the PDF/A identifier
    // only and do not disturb the lookups for rule 8.
    const std::u16string part = xmp_trimmed(facts.values[std::u16string(kCheckPdfaIdUri) + u"part"]);
    std::u16string level = xmp_trimmed(facts.values[std::u16string(kCheckPdfaIdUri) + u"conformance"]);
    // The level is accepted in either case: "b" is compared as "B".
    for (char16_t& c : level)
      if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    part_ = part == u"1" ? 1 : part == u"2" ? 2 : part == u"3" ? 3 : 0;
    // Level U exists from part 2 on, so a claim of 2U passes and 1U fails.
    const bool level_ok = level == u"A" || level == u"B" || (level == u"U" && part_ >= 2);
    if (!facts.well_formed || part_ == 0 || !level_ok) failures_.add(kRuleXmpClaim);
    // Without a usable claim the later rules still need a part to judge by, and part 2 is taken.
    // This must come after the test for rule 6, which reads 0 as no valid part.
    if (part_ == 0) part_ = 2;
    // Rule 7: the xpacket processing instruction.
    const size_t pi = packet.find("<?xpacket begin=");
    if (pi != std::string::npos) {
      // Cuts the text at the end of the instruction, so that "encoding=" elsewhere in the packet
      // is not mistaken for an attribute of the header.
      const size_t end = packet.find("?>", pi);
      const std::string header = packet.substr(pi, end == std::string::npos ? std::string::npos : end - pi);
      if (header.find("bytes=") != std::string::npos || header.find("encoding=") != std::string::npos)
        failures_.add(kRuleXpacketHeader);
    }
    // Rule 8.
    QPDFObjectHandle info = qpdf_.getTrailer().getKey("/Info");
    if (!info.isDictionary()) return;
    struct Pair {
      const char* key;
      const char16_t* uri;
      const char16_t* local;
      bool date;
    };
    static const Pair pairs[] = {{"/Title", kDcUri, u"title", false},
                                 {"/Author", kDcUri, u"creator", false},
                                 {"/Subject", kDcUri, u"description", false},
                                 {"/Keywords", kPdfUri, u"Keywords", false},
                                 {"/Creator", kXmpUri, u"CreatorTool", false},
                                 {"/Producer", kPdfUri, u"Producer", false},
                                 {"/CreationDate", kXmpUri, u"CreateDate", true},
                                 {"/ModDate", kXmpUri, u"ModifyDate", true}};
    for (const Pair& p : pairs) {
      // The comparison goes from the information dictionary to the XMP only: an entry that is
      // absent or not a string is skipped, and an XMP property without an entry is no failure.
      QPDFObjectHandle value = info.getKey(p.key);
      if (!value.isString()) continue;
      const auto found = facts.values.find(std::u16string(p.uri) + p.local);
      if (found == facts.values.end()) {
        failures_.add(kRuleInfoMatchesXmp);
        continue;
      }
      // Dates are compared by meaning, since the two notations differ, and surrounding white space
      // is ignored for them. Other entries must equal the property exactly as the reader stored
      // it.
      const bool same = p.date ? same_date(value.getUTF8Value(), vx::utf16_to_utf8(xmp_trimmed(found->second)))
                               : vx::utf8_to_utf16(value.getUTF8Value()) == found->second;
      if (!same) failures_.add(kRuleInfoMatchesXmp);
    }
  }

  // Rule 9; notes the intent's colour space for rule 10.
  void check_output_intents() {
    QPDFObjectHandle intents = root_.getKey("/OutputIntents");
    // Having no output intent is not a failure in itself. intent_space_ then stays empty, and the
    // device colours met on the pages fail rule 10 unless a default colour space covers them.
    if (!intents.isArray()) return;
    std::string first_profile;
    bool have_profile = false;
    const int n = std::min(intents.getArrayNItems(), 1000);
    for (int i = 0; i < n; ++i) {
      QPDFObjectHandle intent = intents.getArrayItem(i);
      if (!intent.isDictionary() || !intent.getKey("/S").isNameAndEquals("/GTS_PDFA1")) continue;
      QPDFObjectHandle profile = intent.getKey("/DestOutputProfile");
      std::string data;
      // An ICC profile starts with a 128-byte header. Requiring that much makes the reads at
      // offsets 12 (device class) and 16 (colour space) safe from running past the end.
      if (!profile.isStream() || detail::read_stream(profile, qpdf_dl_specialized, data) != detail::StreamRead::ok ||
          data.size() < 128) {
        failures_.add(kRuleOutputIntent);
        continue;
      }
      const std::string profile_class = data.substr(12, 4), space = data.substr(16, 4);
      // ICC signatures are four characters long, so "RGB " carries its trailing blank here and in
      // device_colour. A profile of "RGB " needs /N 3; a missing /N reads as 0 and fails, as does
      // a space with no component count here.
      const int32_t components = space == "RGB " ? 3 : space == "GRAY" ? 1 : space == "CMYK" ? 4 : 0;
      const int32_t declared = pdfa_int(profile.getDict().getKey("/N"), 0);
      if ((profile_class != "mntr" && profile_class != "prtr") || components == 0 || declared != components)
        failures_.add(kRuleOutputIntent);
      // The decoded bytes are compared, not the object numbers, so two intents pass when they hold
      // separate but identical copies of one profile.
      if (have_profile && data != first_profile) failures_.add(kRuleOutputIntent);
      if (!have_profile) {
        first_profile = data;
        have_profile = true;
        intent_space_ = space;
      }
    }
  }

  // Rules 14 to 17 on every object; rule 15 and 21 on stream dictionaries.
  void visit(QPDFObjectHandle object, int depth) {
    // Depth counts nesting of direct objects within one indirect object, as references are not
    // followed. The limit protects the stack.
    if (depth > 64) return;
    if (object.isStream()) {
      QPDFObjectHandle dict = object.getDict();
      if (dict.hasKey("/F") || dict.hasKey("/FFilter") || dict.hasKey("/FDecodeParms"))
        failures_.add(kRuleExternalStreams);
      // The filter test needs part_, which is why the metadata is read before the objects are
      // walked.
      for (const std::string& filter : filter_names(dict.getKey("/Filter"))) {
        if (filter == "/LZWDecode" || filter == "/LZW" || filter == "/Crypt") failures_.add(kRuleFilters);
        if (filter == "/JPXDecode" && part_ == 1) failures_.add(kRuleJpxInPart1);
      }
      visit_dictionary(dict, depth);
      return;
    }
    if (object.isArray()) {
      const int n = std::min(object.getArrayNItems(), 100'000);
      for (int i = 0; i < n; ++i) {
        QPDFObjectHandle item = object.getArrayItem(i);
        // An indirect item is skipped because getAllObjects hands it over on its own. Following it
        // here would repeat work and could loop on objects that refer to each other.
        if (!item.isIndirect()) visit(item, depth + 1);
      }
      return;
    }
    if (object.isDictionary()) visit_dictionary(object, depth);
  }

  void visit_dictionary(QPDFObjectHandle dict, int depth) {
    // The keys are looked for in whatever dictionary holds them, not just in annotations, pages or
    // the catalog, so additional actions fail the rule at any place in the file.
    if (dict.hasKey("/AA")) failures_.add(kRuleJavaScript);
    if (dict.hasKey("/JS")) failures_.add(kRuleJavaScript);
    QPDFObjectHandle s = dict.getKey("/S");
    if (s.isName()) {
      static const char* forbidden[] = {"/Launch", "/Sound",       "/Movie",     "/ResetForm", "/ImportData",
                                        "/Hide",   "/SetOCGState", "/Rendition", "/Trans",     "/GoTo3DView"};
      const std::string name = s.getName();
      if (name == "/JavaScript") failures_.add(kRuleJavaScript);
      // /S also appears in dictionaries that are not actions. A name from the list therefore
      // counts only if /Type is absent or /Action and there is no /Subtype: << /S /Launch >>
      // fails, while the same with another /Type does not.
      for (const char* f : forbidden)
        if (name == f && (dict.hasKey("/Type") ? dict.getKey("/Type").isNameAndEquals("/Action") : true) &&
            !dict.hasKey("/Subtype"))
          failures_.add(kRuleForbiddenActions);
    }
    for (const std::string& key : dict.getKeys()) {
      QPDFObjectHandle value = dict.getKey(key);
      if (!value.isIndirect() && (value.isDictionary() || value.isArray())) visit(value, depth + 1);
    }
  }

  // A filter is either one name or an array of names applied in turn; other forms give an empty
  // list. The array is read up to 32 entries.
  static std::vector<std::string> filter_names(QPDFObjectHandle filter) {
    std::vector<std::string> names;
    if (filter.isName()) names.push_back(filter.getName());
    if (filter.isArray())
      for (int i = 0; i < std::min(filter.getArrayNItems(), 32); ++i)
        if (filter.getArrayItem(i).isName()) names.push_back(filter.getArrayItem(i).getName());
    return names;
  }

  // Rule 18 and the JavaScript name tree of rule 16.
  void check_forms() {
    QPDFObjectHandle names = root_.getKey("/Names");
    // The presence of the JavaScript name tree is enough to fail; its entries are not examined. A
    // missing form dictionary ends the method afterwards, so this test has to come first.
    if (names.isDictionary() && names.hasKey("/JavaScript")) failures_.add(kRuleJavaScript);
    QPDFObjectHandle form = root_.getKey("/AcroForm");
    if (!form.isDictionary()) return;
    QPDFObjectHandle need = form.getKey("/NeedAppearances");
    if (form.hasKey("/XFA") || (need.isBool() && need.getBoolValue())) failures_.add(kRuleForms);
  }

  // The page-level rules 10 to 13, 19 to 22.
  void check_pages() {
    std::vector<QPDFObjectHandle> pages;
    try {
      pages = qpdf_.getAllPages();
    } catch (const std::exception& e) {
      vx::image::report_library_message("qpdf", e.what());
      failures_.add(kRuleSyntax);
      return;
    }
    // The catalog's page tree, and a page in it.
    if (!root_.getKey("/Pages").isDictionary() || pages.empty()) failures_.add(kRuleSyntax);
    for (size_t i = 0; i < pages.size(); ++i) {
      page_number_ = static_cast<int32_t>(i + 1);
      // The sets are cleared per page so that a font or form shared by several pages is reported
      // for each of them. What is costly to learn, in forms_ and fonts_, is kept for the whole
      // run.
      seen_.clear();
      page_fonts_.clear();
      shown_.clear();
      QPDFObjectHandle page = pages[i];
      QPDFObjectHandle resources = inherited_resources(page);
      // The operators' device colours and the codes they show, within the
      // budget of this run.
      detail::ScanFacts facts;
      detail::scan_content(qpdf_, page, resources, PdfMatrix{}, facts, budget_);
      // Content that was too deeply nested or too large to parse cannot be
      // checked.
      if (facts.over_limits) failures_.add(kRuleSyntax, page_number_);
      note_shown(facts.shown);
      // check_form asks this set whether the page's scan already covered a form, so it must be
      // filled before check_resources runs.
      page_forms_ = std::move(facts.forms);
      // Has to be set before the first device_colour call, which would otherwise judge this page
      // by the default spaces of the one before.
      defaults_ = default_spaces(resources);
      if (facts.device_gray) device_colour("/DeviceGray");
      if (facts.device_rgb) device_colour("/DeviceRGB");
      if (facts.device_cmyk) device_colour("/DeviceCMYK");
      if (part_ == 1 && page.getKey("/Group").isDictionary() &&
          page.getKey("/Group").getKey("/S").isNameAndEquals("/Transparency"))
        failures_.add(kRuleTransparency, page_number_);
      check_resources(resources, 0);
      check_annotations(page);
      // The fonts once every route to the codes they show was scanned.
      for (QPDFObjectHandle& font : page_fonts_) check_font(font);
      detail::forward_warnings(qpdf_);
    }
  }

  void note_shown(const std::vector<detail::ScanFacts::ShownCodes>& codes) {
    for (const detail::ScanFacts::ShownCodes& shown : codes) {
      // Codes are gathered per font object, so a font shown on the page and again in a form ends
      // up with one merged entry, even when the two use different resource names for it.
      auto same = std::find_if(shown_.begin(), shown_.end(), [&](const detail::ScanFacts::ShownCodes& s) {
        return s.font.isSameObjectAs(shown.font);
      });
      if (same != shown_.end())
        same->merge(shown);
      else
        shown_.push_back(shown);
    }
  }

  // What the page shows with a font; null when it shows nothing.
  const detail::ScanFacts::ShownCodes* shown_with(QPDFObjectHandle font) const {
    for (const detail::ScanFacts::ShownCodes& s : shown_)
      if (s.font.isSameObjectAs(font)) return &s;
    return nullptr;
  }

  static QPDFObjectHandle inherited_resources(QPDFObjectHandle page) {
    // /Resources may be inherited from the page tree, so the nearest ancestor that has it supplies
    // it. The limit of 1000 steps ends the climb when /Parent references form a loop.
    for (int depth = 0; depth < 1000 && page.isDictionary(); ++depth) {
      if (page.hasKey("/Resources")) return page.getKey("/Resources");
      page = page.getKey("/Parent");
    }
    return QPDFObjectHandle::newNull();
  }

  // Which device spaces the resources' default colour spaces stand in for.
  static std::set<std::string> default_spaces(QPDFObjectHandle resources) {
    std::set<std::string> defaults;
    QPDFObjectHandle spaces = resources.isDictionary() ? resources.getKey("/ColorSpace") : QPDFObjectHandle();
    if (spaces.isDictionary()) {
      if (spaces.hasKey("/DefaultGray")) defaults.insert("/DeviceGray");
      if (spaces.hasKey("/DefaultRGB")) defaults.insert("/DeviceRGB");
      if (spaces.hasKey("/DefaultCMYK")) defaults.insert("/DeviceCMYK");
    }
    return defaults;
  }

  // Rule 10 for one use of a device space.
  void device_colour(const std::string& space) {
    // A default colour space replaces the device space of the same family, so its use is fine
    // whatever the output intent says.
    if (defaults_.count(space)) return;
    bool ok = false;
    // Grey can be rendered through any output profile, while RGB and CMYK need one of their own
    // kind. With an "RGB " intent, /DeviceGray and /DeviceRGB pass and /DeviceCMYK fails.
    if (space == "/DeviceGray") ok = !intent_space_.empty();
    if (space == "/DeviceRGB") ok = intent_space_ == "RGB ";
    if (space == "/DeviceCMYK") ok = intent_space_ == "CMYK";
    if (!ok) failures_.add(kRuleDeviceColour, page_number_);
  }

  void colour_space(QPDFObjectHandle space, int depth) {
    // Spaces can be nested in one another, even in a loop through references; the depth limit ends
    // that.
    if (depth > 8) return;
    if (space.isName()) {
      std::string name = space.getName();
      if (name == "/G") name = "/DeviceGray";
      if (name == "/RGB") name = "/DeviceRGB";
      if (name == "/CMYK") name = "/DeviceCMYK";
      if (name == "/DeviceGray" || name == "/DeviceRGB" || name == "/DeviceCMYK") device_colour(name);
      return;
    }
    if (!space.isArray() || space.getArrayNItems() < 2) return;
    QPDFObjectHandle family = space.getArrayItem(0);
    // These families keep their base or underlying space at index 1. For [/Indexed /DeviceRGB 255
    // table] the palette's colours are RGB, so /DeviceRGB is judged as used.
    if (family.isNameAndEquals("/Indexed") || family.isNameAndEquals("/I") || family.isNameAndEquals("/Pattern"))
      colour_space(space.getArrayItem(1), depth + 1);
    // Here the alternate space at index 2 counts, after the colorant names: [/Separation /Spot
    // /DeviceCMYK function] is judged as a use of /DeviceCMYK.
    if ((family.isNameAndEquals("/Separation") || family.isNameAndEquals("/DeviceN")) && space.getArrayNItems() > 2)
      colour_space(space.getArrayItem(2), depth + 1);
    // An ICC-based space is defined by its profile: its /Alternate, for
    // readers without colour management, is no use of a device space.
  }

  // Fonts, colour spaces, images, forms, graphics states, patterns and
  // shadings of a resource dictionary, and those of the forms it holds.
  void check_resources(QPDFObjectHandle resources, int depth) {
    if (!resources.isDictionary() || depth > 32) return;
    // An indirect dictionary is checked once per page, which also ends loops between forms and
    // their resources. A direct one has no identity to remember, so for those the depth limit does
    // that work.
    if (resources.isIndirect() && !seen_.insert(resources.getObjGen()).second) return;
    QPDFObjectHandle fonts = resources.getKey("/Font");
    if (fonts.isDictionary())
      for (const std::string& key : fonts.getKeys()) note_font(fonts.getKey(key), depth);
    QPDFObjectHandle spaces = resources.getKey("/ColorSpace");
    // The default entries are left out because they define what stands in for a device space and
    // are no use of one.
    if (spaces.isDictionary())
      for (const std::string& key : spaces.getKeys())
        if (key != "/DefaultGray" && key != "/DefaultRGB" && key != "/DefaultCMYK") colour_space(spaces.getKey(key), 0);
    QPDFObjectHandle states = resources.getKey("/ExtGState");
    if (states.isDictionary())
      for (const std::string& key : states.getKeys()) check_graphics_state(states.getKey(key), depth);
    QPDFObjectHandle shadings = resources.getKey("/Shading");
    if (shadings.isDictionary())
      for (const std::string& key : shadings.getKeys()) {
        QPDFObjectHandle shading = shadings.getKey(key);
        QPDFObjectHandle dict = shading.isStream() ? shading.getDict() : shading;
        if (dict.isDictionary()) colour_space(dict.getKey("/ColorSpace"), 0);
      }
    QPDFObjectHandle patterns = resources.getKey("/Pattern");
    if (patterns.isDictionary())
      for (const std::string& key : patterns.getKeys()) {
        QPDFObjectHandle pattern = patterns.getKey(key);
        // A tiling pattern is a stream with content and resources of its own, so it is checked in
        // the way a form is.
        if (pattern.isStream()) check_form(pattern, depth + 1);
      }
    QPDFObjectHandle xobjects = resources.getKey("/XObject");
    if (!xobjects.isDictionary()) return;
    for (const std::string& key : xobjects.getKeys()) {
      QPDFObjectHandle xobject = xobjects.getKey(key);
      if (!xobject.isStream()) continue;
      QPDFObjectHandle dict = xobject.getDict();
      QPDFObjectHandle subtype = dict.getKey("/Subtype");
      // PostScript can be marked in either of two ways, by /Subtype /PS or by a form with
      // /Subtype2 /PS, so both keys are looked at.
      if (dict.hasKey("/OPI") || subtype.isNameAndEquals("/PS") || dict.getKey("/Subtype2").isNameAndEquals("/PS"))
        failures_.add(kRuleGraphics, page_number_);
      if (subtype.isNameAndEquals("/Image")) {
        QPDFObjectHandle interpolate = dict.getKey("/Interpolate");
        if ((interpolate.isBool() && interpolate.getBoolValue()) || dict.hasKey("/Alternates"))
          failures_.add(kRuleGraphics, page_number_);
        if (part_ == 1 && dict.hasKey("/SMask")) failures_.add(kRuleTransparency, page_number_);
        QPDFObjectHandle mask = dict.getKey("/ImageMask");
        // A stencil mask has no colours of its own but is painted in the current one, so no colour
        // space is read for it.
        if (!(mask.isBool() && mask.getBoolValue())) colour_space(dict.getKey("/ColorSpace"), 0);
      } else if (subtype.isNameAndEquals("/Form")) {
        check_form(xobject, depth + 1);
      }
    }
  }

  void check_form(QPDFObjectHandle form, int depth) {
    // The insert both tests and marks the stream, so a form that reaches itself through its
    // resources is entered once per page.
    if (depth > 32 || !seen_.insert(form.getObjGen()).second) return;
    QPDFObjectHandle dict = form.getDict();
    if (part_ == 1 && dict.getKey("/Group").isDictionary() &&
        dict.getKey("/Group").getKey("/S").isNameAndEquals("/Transparency"))
      failures_.add(kRuleTransparency, page_number_);
    QPDFObjectHandle resources = dict.getKey("/Resources");
    // What the page's scan entered is in its facts already; any other form
    // is scanned once per run.
    if (!page_forms_.count(form.getObjGen())) {
      const FormFacts& facts = form_facts(form, resources);
      if (facts.over_limits) failures_.add(kRuleSyntax, page_number_);
      if (facts.device_gray) device_colour("/DeviceGray");
      if (facts.device_rgb) device_colour("/DeviceRGB");
      if (facts.device_cmyk) device_colour("/DeviceCMYK");
      note_shown(facts.shown);
    }
    check_resources(resources, depth + 1);
  }

  // What a form's own content uses: its device colours and the codes it
  // shows.
  struct FormFacts {
    bool device_gray = false;
    bool device_rgb = false;
    bool device_cmyk = false;
    std::vector<detail::ScanFacts::ShownCodes> shown;
    bool over_limits = false;
  };

  // The facts of a form, scanned on first use without entering the forms
  // it draws (each is a resource of the form, checked on its own).
  const FormFacts& form_facts(QPDFObjectHandle form, QPDFObjectHandle resources) {
    // Cached for the run, so a form shared by many pages costs one scan. Its colours are still
    // judged anew on each page by check_form, because default spaces differ from page to page.
    const auto known = forms_.find(form.getObjGen());
    if (known != forms_.end()) return known->second;
    detail::ScanFacts scan;
    detail::scan_content(qpdf_, form, resources, PdfMatrix{}, scan, budget_, false);
    FormFacts facts;
    facts.device_gray = scan.device_gray;
    facts.device_rgb = scan.device_rgb;
    facts.device_cmyk = scan.device_cmyk;
    facts.shown = std::move(scan.shown);
    facts.over_limits = scan.over_limits;
    // Elements of a std::map stay where they are when others are added, so the reference returned
    // remains valid while further forms are scanned.
    return forms_.emplace(form.getObjGen(), std::move(facts)).first->second;
  }

  void check_graphics_state(QPDFObjectHandle state, int depth) {
    if (!state.isDictionary()) return;
    // A soft mask's group is content like a form's: its fonts and colours
    // count.
    QPDFObjectHandle mask = state.getKey("/SMask");
    QPDFObjectHandle group = mask.isDictionary() ? mask.getKey("/G") : QPDFObjectHandle();
    if (group.isStream()) check_form(group, depth + 1);
    QPDFObjectHandle tr2 = state.getKey("/TR2");
    // /TR fails with any value. /TR2 is allowed to say /Default, which asks for the device's own
    // function and so changes nothing.
    if (state.hasKey("/TR") || (state.hasKey("/TR2") && !tr2.isNameAndEquals("/Default")))
      failures_.add(kRuleGraphics, page_number_);
    // The remaining tests are about transparency, which part 1 forbids and later parts allow. The
    // soft mask's content was looked at above because its fonts and colours count in every part.
    if (part_ != 1) return;
    QPDFObjectHandle smask = state.getKey("/SMask");
    if (state.hasKey("/SMask") && !smask.isNameAndEquals("/None")) failures_.add(kRuleTransparency, page_number_);
    for (const char* key : {"/CA", "/ca"}) {
      QPDFObjectHandle alpha = state.getKey(key);
      // Only an alpha of exactly 1 is opaque; 0.99 fails. A missing alpha keeps its default and is
      // no failure.
      if (alpha.isNumber() && alpha.getNumericValue() != 1.0) failures_.add(kRuleTransparency, page_number_);
    }
    QPDFObjectHandle blend = state.getKey("/BM");
    // A blend mode given as an array of names is no name and therefore fails in part 1, whatever
    // it lists.
    if (state.hasKey("/BM") && !blend.isNameAndEquals("/Normal") && !blend.isNameAndEquals("/Compatible"))
      failures_.add(kRuleTransparency, page_number_);
  }

  // A font of the page's resources, checked once the page is scanned; a
  // Type 3 font's resources are looked at now.
  void note_font(QPDFObjectHandle font, int depth) {
    if (!font.isDictionary()) return;
    // A Type 3 font draws its glyphs with content streams and has no font program to embed. The
    // embedding and width rules do not apply, but the fonts and images its glyphs use are checked.
    if (font.getKey("/Subtype").isNameAndEquals("/Type3")) {
      check_resources(font.getKey("/Resources"), depth + 1);
      return;
    }
    // The same indirect font may be listed by the page and by several forms; noting it once is
    // enough, as its shown codes are merged. Direct fonts have no object number to compare and are
    // all kept.
    if (font.isIndirect())
      for (const QPDFObjectHandle& noted : page_fonts_)
        if (noted.isIndirect() && noted.getObjGen() == font.getObjGen()) return;
    page_fonts_.push_back(font);
  }

  // What a font is, once per document: the rules that fail whatever it
  // shows, and its program with the verdict on each code (or CID) judged.
  struct FontEntry {
    std::vector<int32_t> failed;
    std::unique_ptr<detail::FontWidths> widths;
    // Indexed by code for a simple font and by CID for a composite one, and filled in as codes are
    // met, so a page judges only the codes no earlier page has shown.
    std::vector<uint8_t> verdicts;  // 0 not judged, 1 passes, 2 fails
  };

  static void build_font(QPDFObjectHandle font, FontEntry& entry) {
    // A composite font has its program in its descendant font. With no descendant dictionary there
    // is nothing that could be embedded, and FontWidths is not built.
    if (font.getKey("/Subtype").isNameAndEquals("/Type0")) {
      QPDFObjectHandle descendants = font.getKey("/DescendantFonts");
      if (!descendants.isArray() || descendants.getArrayNItems() == 0 ||
          !descendants.getArrayItem(0).isDictionary()) {
        entry.failed.push_back(kRuleFontsEmbedded);
        return;
      }
    }
    auto widths = std::make_unique<detail::FontWidths>(font);
    // Embedded is asked before readable, so a font with no program fails rule 11 and not rule 13
    // as well. In both cases entry.widths stays null, which tells check_font that no widths can be
    // compared.
    if (!widths->embedded()) {
      entry.failed.push_back(kRuleFontsEmbedded);
      return;
    }
    if (!widths->reads()) {
      entry.failed.push_back(kRuleFontProgram);
      return;
    }
    // Room for every one-byte code, or for every CID that two bytes can express, all set to 0 for
    // not judged.
    entry.verdicts.assign(widths->composite() ? 65536 : 256, 0);
    entry.widths = std::move(widths);
  }

  // A code of a simple font passes when it shows a glyph whose advance is
  // its width (within one unit); a CID passes when it is not 0 and shows a
  // glyph of the program whose advance is its width.
  static bool code_passes(FontEntry& entry, uint32_t code) {
    if (code >= entry.verdicts.size()) return false;
    uint8_t& verdict = entry.verdicts[code];
    if (verdict == 0) {
      const detail::FontWidths& font = *entry.widths;
      const uint32_t glyph = font.glyph(code);
      // Glyph 0 is .notdef, so a code that leads there fails whatever its width says.
      bool passes = glyph != 0;
      if (passes) {
        const std::optional<double> width = font.width(code);
        const double advance = font.advance(glyph);
        // The two kinds differ when a number is missing. A composite font needs both a width and
        // an advance to pass, while a simple font fails only when both are known and differ by
        // more than 1: width 500 passes with advance 500.6 and fails with 502.
        if (font.composite())
          passes = advance >= 0 && width && std::fabs(advance - *width) <= 1.0;
        else
          passes = !width || advance < 0 || std::fabs(advance - *width) <= 1.0;
      }
      verdict = passes ? 1 : 2;
    }
    return verdict == 1;
  }

  // Rules 11 to 13 for one font: its widths for the codes (or CIDs) the
  // page shows with it. A composite font whose CMap is not known here has
  // each width its /W lists compared.
  void check_font(QPDFObjectHandle font) {
    // A direct font has no object number to be cached under, so its entry lives on the stack and
    // is built for this call alone. Indirect fonts are built once and looked up after that.
    FontEntry direct;
    FontEntry* entry = &direct;
    if (font.isIndirect()) {
      auto found = fonts_.find(font.getObjGen());
      if (found == fonts_.end()) {
        found = fonts_.emplace(font.getObjGen(), FontEntry{}).first;
        build_font(font, found->second);
      }
      entry = &found->second;
    } else {
      build_font(font, direct);
    }
    // The cached rules are added again on each page that lists the font, so the result names all
    // those pages although the font was examined once.
    for (int32_t rule : entry->failed) failures_.add(rule, page_number_);
    const detail::ScanFacts::ShownCodes* shown = shown_with(font);
    // A font that is listed but never shown passes the width rule; it still had to be embedded and
    // readable.
    if (!entry->widths || !shown) return;
    bool passes = true;
    if (!entry->widths->composite()) {
      // The loop stops at the first failing code, since one is enough for the page. Codes after it
      // stay unjudged until a later page needs them.
      for (uint32_t code = 0; code < 256 && passes; ++code)
        if (shown->codes.test(code)) passes = code_passes(*entry, code);
    } else if (!shown->cids_known) {
      const detail::FontWidths& widths = *entry->widths;
      // Without the CIDs shown, the listed widths are the only ones to compare. A CID with no
      // glyph gets advance -1 and is passed over, as nothing says it is shown; a missing width
      // falls back to the advance and so gives a difference of 0.
      for (uint32_t cid : widths.listed_cids()) {
        const uint32_t glyph = widths.glyph(cid);
        const double advance = glyph ? widths.advance(glyph) : -1;
        if (advance >= 0 && std::fabs(advance - widths.width(cid).value_or(advance)) > 1.0) {
          passes = false;
          break;
        }
      }
    } else {
      for (uint32_t cid = 0; cid < shown->cids.size() && passes; ++cid)
        if (shown->cids[cid]) passes = code_passes(*entry, cid);
    }
    if (!passes) failures_.add(kRuleFontWidths, page_number_);
  }

  // Rules 19 and 20, and the appearance streams' resources.
  void check_annotations(QPDFObjectHandle page) {
    QPDFObjectHandle annotations = page.getKey("/Annots");
    if (!annotations.isArray()) return;
    const int n = std::min(annotations.getArrayNItems(), 100'000);
    for (int i = 0; i < n; ++i) {
      QPDFObjectHandle a = annotations.getArrayItem(i);
      if (!a.isDictionary()) continue;
      QPDFObjectHandle subtype = a.getKey("/Subtype");
      if (subtype.isNameAndEquals("/Popup")) continue;
      QPDFObjectHandle flags = a.getKey("/F");
      // Missing flags read as 0, where the Print bit is clear, so an annotation without /F fails.
      // /F 4 passes, while 6 (Print and Hidden) and 36 (Print and NoView) fail.
      const long long f = flags.isInteger() ? flags.getIntValue() : 0;
      // Print (4) set; Invisible (1), Hidden (2), NoView (32), ToggleNoView
      // (256) clear.
      if ((f & 4) == 0 || (f & (1 | 2 | 32 | 256)) != 0 || !detail::pdfa_annotation_kind_allowed(subtype))
        failures_.add(kRuleAnnotationFlags, page_number_);
      if (part_ == 1) {
        QPDFObjectHandle ca = a.getKey("/CA");
        if (ca.isNumber() && ca.getNumericValue() != 1.0) failures_.add(kRuleTransparency, page_number_);
      }
      QPDFObjectHandle ap = a.getKey("/AP");
      // A link needs no appearance, but if it has one it may not contain the rollover or down
      // entries either.
      if (subtype.isNameAndEquals("/Link")) {
        if (ap.isDictionary() && (ap.hasKey("/R") || ap.hasKey("/D")))
          failures_.add(kRuleAnnotationAppearance, page_number_);
      } else if (!ap.isDictionary() || !ap.hasKey("/N") || ap.hasKey("/R") || ap.hasKey("/D") ||
                 (detail::annotation_is_button(a) ? !ap.getKey("/N").isDictionary() : !ap.getKey("/N").isStream())) {
        failures_.add(kRuleAnnotationAppearance, page_number_);
      }
      // An annotation whose appearance broke the rule is still followed, so that fonts and colours
      // in its streams are reported as well.
      if (!ap.isDictionary()) continue;
      QPDFObjectHandle normal = ap.getKey("/N");
      if (normal.isStream()) {
        check_form(normal, 1);
      } else if (normal.isDictionary()) {
        for (const std::string& key : normal.getKeys())
          if (normal.getKey(key).isStream()) check_form(normal.getKey(key), 1);
      }
    }
  }

  // Rule 23.
  void check_embedded_files() {
    QPDFObjectHandle names = root_.getKey("/Names");
    QPDFObjectHandle tree = names.isDictionary() ? names.getKey("/EmbeddedFiles") : QPDFObjectHandle();
    if (!tree.isDictionary()) return;
    // The object numbers of the catalog's associated files. Part 3 wants each embedded file tied
    // to the document, which is tested by identity, so a direct file specification cannot qualify.
    std::set<QPDFObjGen> listed;
    QPDFObjectHandle af = root_.getKey("/AF");
    if (af.isArray())
      for (int i = 0; i < std::min(af.getArrayNItems(), 100'000); ++i)
        if (af.getArrayItem(i).isIndirect()) listed.insert(af.getArrayItem(i).getObjGen());
    try {
      QPDFNameTreeObjectHelper helper(tree, qpdf_);
      size_t count = 0;
      for (auto entry : helper) {
        if (++count > 100'000) break;
        QPDFObjectHandle spec = entry.second;
        // In part 1 a single entry settles the rule, so the rest of the tree is not read. An empty
        // name tree does not fail.
        if (part_ == 1) {
          failures_.add(kRuleEmbeddedFiles);
          return;
        }
        QPDFObjectHandle ef = spec.isDictionary() ? spec.getKey("/EF") : QPDFObjectHandle();
        QPDFObjectHandle stream = ef.isDictionary() ? ef.getKey("/F") : QPDFObjectHandle();
        QPDFObjectHandle subtype = stream.isStream() ? stream.getDict().getKey("/Subtype") : QPDFObjectHandle();
        if (part_ == 2) {
          std::string head;
          if (stream.isStream()) detail::read_stream(stream, qpdf_dl_specialized, head);
          // Either sign is enough in part 2: the declared MIME type, or data that begins with a
          // PDF header. A missing stream has neither and fails.
          if (!subtype.isNameAndEquals("/application/pdf") && head.rfind("%PDF-", 0) != 0)
            failures_.add(kRuleEmbeddedFiles);
        } else if (!spec.isDictionary() || !spec.getKey("/AFRelationship").isName() || !spec.isIndirect() ||
                   !listed.count(spec.getObjGen()) || !subtype.isName()) {
          failures_.add(kRuleEmbeddedFiles);
        }
      }
    } catch (const std::exception& e) {
      vx::image::report_library_message("qpdf", e.what());
      failures_.add(kRuleSyntax);
    }
  }

  QPDF& qpdf_;
  std::string_view bytes_;
  PdfaFailures& failures_;
  bool load_warnings_;
  QPDFObjectHandle root_;
  // The claimed part, or 2 when there is no usable claim. check_metadata sets it, and the
  // part-specific rules read it.
  int32_t part_ = 2;
  std::string intent_space_;
  std::set<std::string> defaults_;
  int32_t page_number_ = 0;
  // Object numbers of the resource dictionaries and of the forms, patterns and appearances entered
  // on the current page. One set serves both, as an object number names a single object.
  std::set<QPDFObjGen> seen_;
  // The content budget of the run, the forms the page's scan entered, and
  // the facts of the forms scanned on their own.
  detail::ContentBudget budget_;
  std::set<QPDFObjGen> page_forms_;
  std::map<QPDFObjGen, FormFacts> forms_;
  // The page's fonts and the codes its content shows with each.
  std::vector<QPDFObjectHandle> page_fonts_;
  std::vector<detail::ScanFacts::ShownCodes> shown_;
  std::map<QPDFObjGen, FontEntry> fonts_;
};

}  // namespace

// Rule numbers start at 1. A number outside the table gives an empty text, not a null pointer, so
// the result can be used as a string directly.
const char* pdfa_rule_text(int32_t rule) { return rule >= 1 && rule <= kPdfaRuleCount ? kRuleTexts[rule - 1] : ""; }

std::vector<PdfaFailure> check_pdfa(std::string_view bytes) {
  vx::image::install_library_message_handlers();
  vx::image::LibraryMessageScope scope;
  PdfaFailures failures;
  // Declared before qpdf so that it is destroyed after it: open_qpdf is given its address, and
  // locals are destroyed in reverse order.
  const std::string copy(bytes);
  std::unique_ptr<QPDF> qpdf;
  bool repaired = false;
  std::shared_ptr<detail::ParseBudget> parse_budget;
  const vx::image::GdPictureStatus status = detail::open_qpdf("", &copy, qpdf, &repaired, nullptr, &parse_budget);
  if (status != vx::image::kStatusOk) {
    // A file that cannot be opened without its password is reported as encrypted; any other
    // failure to open counts as a syntax failure. There is no document to examine further, so that
    // is the whole result.
    failures.add(status == vx::image::kStatusPdfPasswordNeeded || status == vx::image::kStatusPdfCannotDecrypt
                     ? kRuleNotEncrypted
                     : kRuleSyntax);
    return failures.list();
  }
  // The failures object lives outside the try block, so rules found broken before an exception are
  // still in the result, with the syntax rule added.
  try {
    Checker checker(*qpdf, bytes, failures, repaired);
    checker.run();
  } catch (const std::exception& e) {
    vx::image::report_library_message("qpdf", e.what());
    failures.add(kRuleSyntax);
  }
  // Objects qpdf did not read were not checked.
  if (parse_budget->spent()) failures.add(kRuleSyntax);
  return failures.list();
}

std::vector<PdfaFailure> check_pdfa_file(const std::string& path) {
  std::string bytes;
  // A file that cannot be read is reported as a failure of the syntax rule, so an empty result
  // still means that the checks ran and found nothing.
  if (!vx::read_whole_file(path, bytes).ok()) {
    PdfaFailures failures;
    failures.add(kRuleSyntax);
    return failures.list();
  }
  return check_pdfa(bytes);
}

}  // namespace vx::pdf
