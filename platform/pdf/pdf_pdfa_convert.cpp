// The PDF/A conversion of any loaded document (see pdf_document.h): an
// unencrypted copy is cleaned of what PDF/A forbids, assembled as a save
// assembles a claim, checked by the structural checker, and the pages that
// still break a page-level rule are redrawn as image pages.
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFNameTreeObjectHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "platform/files/file_io.h"
#include "platform/image/image_limits.h"
#include "platform/image/library_messages.h"
#include "platform/pdf/pdf_internal.h"
#include "platform/pdf/pdf_limits.h"
#include "platform/pdf/pdf_pdfa_annotations.h"
#include "platform/pdf/pdf_pdfa_colours.h"
#include "platform/pdf/pdf_pdfa_font_embed.h"
#include "platform/pdf/pdfa_check.h"
#include "platform/text/case_fold.h"
#include "platform/text/text_convert.h"
#include "platform/text/trim.h"

namespace vx::pdf {

using namespace vx::image;

namespace {

constexpr double kRasterDpi = 300;
constexpr int32_t kRasterJpegQuality = 90;
// Objects one walk visits at most (a document of the page cap and more).
constexpr size_t kConvertMaxVisits = 4'000'000;

struct ConvertLevel {
  int32_t code;
  int32_t part;
  char level;
};
constexpr ConvertLevel kConvertLevels[] = {{1, 1, 'A'}, {2, 1, 'B'}, {3, 2, 'A'}, {4, 2, 'U'},
                                           {5, 2, 'B'}, {6, 3, 'A'}, {7, 3, 'U'}, {8, 3, 'B'}};

// Actions PDF/A forbids, and those that start programs, reach other files
// or send form data.
bool convert_forbidden_action(QPDFObjectHandle action) {
  if (!action.isDictionary()) return false;
  if (action.hasKey("/JS")) return true;
  QPDFObjectHandle type = action.getKey("/S");
  if (!type.isName()) return false;
  static const char* const kForbidden[] = {"/JavaScript", "/Launch",     "/Sound",     "/Movie",      "/ResetForm",
                                           "/ImportData", "/Hide",       "/SetOCGState", "/Rendition", "/Trans",
                                           "/GoTo3DView", "/SubmitForm", "/GoToR",     "/GoToE",      "/RichMediaExecute"};
  for (const char* name : kForbidden)
    if (type.getName() == name) return true;
  return false;
}

std::vector<std::string> convert_filter_names(QPDFObjectHandle filter) {
  std::vector<std::string> names;
  if (filter.isName()) names.push_back(filter.getName());
  if (filter.isArray())
    for (int i = 0; i < std::min(filter.getArrayNItems(), 32); ++i)
      if (filter.getArrayItem(i).isName()) names.push_back(filter.getArrayItem(i).getName());
  return names;
}

bool convert_is_lzw(const std::string& name) { return name == "/LZWDecode" || name == "/LZW"; }

// What the document-wide cleaning found.
struct CleanFacts {
  std::set<QPDFObjGen> lzw_left;          // LZW streams that could not be re-encoded
  GdPictureStatus status = kStatusOk;     // a stream over the cap
};

// LZW data decoded and Flate encoded; within the stream cap. Data that
// breaks off keeps what decodes before the break, as a reader shows it.
void convert_reencode_lzw(QPDFObjectHandle stream, CleanFacts& facts) {
  std::string data;
  bool decoded = false;
  const detail::StreamRead read = detail::read_stream(stream, qpdf_dl_generalized, data, &decoded);
  if (read == detail::StreamRead::over_cap) {
    facts.status = kStatusMaxDocumentSizeReached;
    return;
  }
  // qpdf reports no attempt when the data breaks off; a chain of filters it
  // always undoes has then given what decoded before the break.
  const std::vector<std::string> filters = convert_filter_names(stream.getDict().getKey("/Filter"));
  const bool undone = std::all_of(filters.begin(), filters.end(), [](const std::string& name) {
    for (const char* known : {"/LZWDecode", "/LZW", "/FlateDecode", "/Fl", "/RunLengthDecode", "/RL",
                              "/ASCIIHexDecode", "/AHx", "/ASCII85Decode", "/A85"})
      if (name == known) return true;
    return false;
  });
  if (!decoded && !(read == detail::StreamRead::failed && undone)) {
    // A filter after it that qpdf does not undo here.
    facts.lzw_left.insert(stream.getObjGen());
    return;
  }
  stream.replaceStreamData(detail::flate_bytes(data), QPDFObjectHandle::newName("/FlateDecode"),
                           QPDFObjectHandle::newNull());
}

// An XObject made a form that draws nothing.
void convert_empty_form(QPDFObjectHandle xobject) {
  xobject.replaceStreamData(std::string(), QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
  QPDFObjectHandle dict = xobject.getDict();
  for (const std::string& key : dict.getKeys())
    if (key != "/Type" && key != "/Length") dict.removeKey(key);
  dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
  dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
  dict.replaceKey("/BBox", QPDFObjectHandle::parse("[0 0 0 0]"));
}

// One object of the document-wide cleaning, and the direct objects inside it.
void convert_clean_object(QPDFObjectHandle object, int depth, CleanFacts& facts) {
  if (depth > 64) return;
  if (object.isStream()) {
    QPDFObjectHandle dict = object.getDict();
    bool external = false;
    for (const char* key : {"/F", "/FFilter", "/FDecodeParms"})
      if (dict.hasKey(key)) {
        dict.removeKey(key);
        external = true;
      }
    QPDFObjectHandle subtype = dict.getKey("/Subtype");
    if (external && subtype.isNameAndEquals("/Image")) {
      // Its samples lie in another file, which nothing here reads: an
      // image of nothing, as the renderer draws it.
      convert_empty_form(object);
      return;
    }
    if (subtype.isNameAndEquals("/PS") || (dict.getKey("/Type").isNameAndEquals("/XObject") && dict.hasKey("/PS"))) {
      // A PostScript XObject draws nothing here.
      if (subtype.isNameAndEquals("/PS")) convert_empty_form(object);
      dict.removeKey("/PS");
    }
    if (dict.getKey("/Subtype2").isNameAndEquals("/PS")) dict.removeKey("/Subtype2");
    for (const char* key : {"/OPI", "/Alternates", "/Interpolate"}) dict.removeKey(key);
    if (subtype.isNameAndEquals("/Form")) dict.removeKey("/Ref");
    const std::vector<std::string> filters = convert_filter_names(dict.getKey("/Filter"));
    if (std::any_of(filters.begin(), filters.end(), convert_is_lzw)) convert_reencode_lzw(object, facts);
    convert_clean_object(dict, depth + 1, facts);
    return;
  }
  if (object.isArray()) {
    for (int i = object.getArrayNItems() - 1; i >= 0; --i) {
      QPDFObjectHandle item = object.getArrayItem(i);
      if (item.isDictionary() && convert_forbidden_action(item) && !item.hasKey("/Subtype") && !item.hasKey("/P") &&
          (!item.hasKey("/Type") || item.getKey("/Type").isNameAndEquals("/Action"))) {
        // An action of a /Next array (not a structure element, whose /S
        // names its type).
        object.eraseItem(i);
        continue;
      }
      if (!item.isIndirect()) convert_clean_object(item, depth + 1, facts);
    }
    return;
  }
  if (!object.isDictionary()) return;
  object.removeKey("/AA");
  for (const char* key : {"/A", "/Next", "/OpenAction", "/PA"})
    if (convert_forbidden_action(object.getKey(key))) object.removeKey(key);
  if (object.hasKey("/JS")) object.removeKey("/JS");
  // Transfer functions of a graphics state.
  if (object.hasKey("/TR")) object.removeKey("/TR");
  if (object.hasKey("/TR2") && !object.getKey("/TR2").isNameAndEquals("/Default")) object.removeKey("/TR2");
  for (const std::string& key : object.getKeys()) {
    if (key == "/Parent" || key == "/P") continue;
    QPDFObjectHandle value = object.getKey(key);
    if (!value.isIndirect() && (value.isDictionary() || value.isArray())) convert_clean_object(value, depth + 1, facts);
  }
}

bool convert_profile_fits(QPDFObjectHandle intent) {
  QPDFObjectHandle profile = intent.getKey("/DestOutputProfile");
  std::string data;
  if (!profile.isStream() || detail::read_stream(profile, qpdf_dl_specialized, data) != detail::StreamRead::ok ||
      data.size() < 128)
    return false;
  const std::string profile_class = data.substr(12, 4), space = data.substr(16, 4);
  const int32_t components = space == "RGB " ? 3 : space == "GRAY" ? 1 : space == "CMYK" ? 4 : 0;
  QPDFObjectHandle n = profile.getDict().getKey("/N");
  return (profile_class == "mntr" || profile_class == "prtr") && components > 0 && n.isInteger() &&
         n.getIntValue() == components;
}

// Removes the /GTS_PDFA1 intents but the first that fits.
void convert_keep_one_intent(QPDFObjectHandle catalog) {
  QPDFObjectHandle intents = catalog.getKey("/OutputIntents");
  if (!intents.isArray()) {
    catalog.removeKey("/OutputIntents");
    return;
  }
  QPDFObjectHandle kept = QPDFObjectHandle::newArray();
  bool have = false;
  const int n = std::min(intents.getArrayNItems(), 1000);
  for (int i = 0; i < n; ++i) {
    QPDFObjectHandle intent = intents.getArrayItem(i);
    if (!intent.isDictionary()) continue;
    if (intent.getKey("/S").isNameAndEquals("/GTS_PDFA1")) {
      if (have || !convert_profile_fits(intent)) continue;
      have = true;
    }
    kept.appendItem(intent);
  }
  catalog.replaceKey("/OutputIntents", kept);
}

// The form's fields without the widgets that went.
void convert_clean_fields(QPDFObjectHandle array, const std::set<QPDFObjGen>& removed, int depth) {
  if (!array.isArray() || depth > 32) return;
  for (int i = array.getArrayNItems() - 1; i >= 0; --i) {
    QPDFObjectHandle field = array.getArrayItem(i);
    if (field.isIndirect() && removed.count(field.getObjGen())) {
      array.eraseItem(i);
      continue;
    }
    if (field.isDictionary()) convert_clean_fields(field.getKey("/Kids"), removed, depth + 1);
  }
}

bool convert_invoice_name(const std::u16string& name) {
  const std::u16string lower = vx::ascii_lower_copy(vx::trim_view(name));
  return lower == u"zugferd-invoice.xml" || lower == u"factur-x.xml" || lower == u"xrechnung.xml";
}

// An embedded-file entry made fit for part 3: indirect, with a relationship,
// its file streams with a MIME type, named in the catalog's /AF.
QPDFObjectHandle convert_associate(QPDF& qpdf, QPDFObjectHandle spec, const PdfaConversion& conversion,
                                   std::set<QPDFObjGen>& listed, QPDFObjectHandle af) {
  if (!spec.isDictionary()) return spec;
  if (!spec.isIndirect()) spec = qpdf.makeIndirectObject(spec);
  std::u16string name;
  for (const char* key : {"/UF", "/F"})
    if (name.empty() && spec.getKey(key).isString()) name = vx::utf8_to_utf16(spec.getKey(key).getUTF8Value());
  if (!spec.getKey("/AFRelationship").isName())
    spec.replaceKey("/AFRelationship",
                    QPDFObjectHandle::newName(convert_invoice_name(name) ? "/Alternative" : "/Unspecified"));
  QPDFObjectHandle ef = spec.getKey("/EF");
  if (ef.isDictionary())
    for (const std::string& key : ef.getKeys()) {
      QPDFObjectHandle stream = ef.getKey(key);
      if (!stream.isStream() || stream.getDict().getKey("/Subtype").isName()) continue;
      std::string mime = conversion.mime_type ? conversion.mime_type(name) : std::string();
      if (mime.empty()) mime = "application/octet-stream";
      stream.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/" + mime));
    }
  if (listed.insert(spec.getObjGen()).second) af.appendItem(spec);
  return spec;
}

// Whether the document has attachments; with `associate`, each is made fit
// for part 3.
bool convert_attachments(QPDF& qpdf, const std::vector<QPDFObjectHandle>& pages, const PdfaConversion& conversion,
                         bool associate) {
  QPDFObjectHandle root = qpdf.getRoot();
  QPDFObjectHandle names = root.getKey("/Names");
  QPDFObjectHandle tree = names.isDictionary() ? names.getKey("/EmbeddedFiles") : QPDFObjectHandle();
  bool any = false;
  QPDFObjectHandle af = root.getKey("/AF");
  if (associate && !af.isArray()) {
    root.replaceKey("/AF", QPDFObjectHandle::newArray());
    af = root.getKey("/AF");
  }
  std::set<QPDFObjGen> listed;
  if (associate)
    for (int i = 0; i < std::min(af.getArrayNItems(), 100'000); ++i)
      if (af.getArrayItem(i).isIndirect()) listed.insert(af.getArrayItem(i).getObjGen());
  if (tree.isDictionary()) {
    QPDFNameTreeObjectHelper helper(tree, qpdf);
    std::vector<std::pair<std::string, QPDFObjectHandle>> entries;
    for (auto entry : helper) {
      entries.emplace_back(entry.first, entry.second);
      if (entries.size() >= 100'000) break;
    }
    any = any || !entries.empty();
    if (associate)
      for (auto& [key, spec] : entries) {
        QPDFObjectHandle fit = convert_associate(qpdf, spec, conversion, listed, af);
        if (!spec.isIndirect()) helper.insert(key, fit);
      }
  }
  for (QPDFObjectHandle page : pages) {
    QPDFObjectHandle annotations = page.getKey("/Annots");
    if (!annotations.isArray()) continue;
    for (int i = 0; i < std::min(annotations.getArrayNItems(), 100'000); ++i) {
      QPDFObjectHandle a = annotations.getArrayItem(i);
      if (!a.isDictionary() || !a.getKey("/Subtype").isNameAndEquals("/FileAttachment")) continue;
      any = true;
      if (associate && a.getKey("/FS").isDictionary())
        a.replaceKey("/FS", convert_associate(qpdf, a.getKey("/FS"), conversion, listed, af));
    }
  }
  return any;
}

// Whether something the page reaches (content, resources, annotations;
// not its parents) is in `streams`.
bool convert_page_reaches(QPDFObjectHandle page, const std::set<QPDFObjGen>& streams) {
  if (streams.empty()) return false;
  std::set<QPDFObjGen> seen;
  std::vector<QPDFObjectHandle> stack;
  for (const char* key : {"/Contents", "/Resources", "/Annots"})
    stack.push_back(detail::inherited_attribute(page, key));
  for (size_t visited = 0; !stack.empty() && visited < kConvertMaxVisits; ++visited) {
    QPDFObjectHandle object = stack.back();
    stack.pop_back();
    if (object.isIndirect()) {
      if (!seen.insert(object.getObjGen()).second) continue;
      if (streams.count(object.getObjGen())) return true;
    }
    QPDFObjectHandle dict = object.isStream() ? object.getDict() : object;
    if (dict.isDictionary()) {
      for (const std::string& key : dict.getKeys())
        if (key != "/Parent" && key != "/P" && key != "/Dest" && key != "/A") stack.push_back(dict.getKey(key));
    } else if (dict.isArray()) {
      for (int i = 0, n = std::min(dict.getArrayNItems(), 100'000); i < n; ++i) stack.push_back(dict.getArrayItem(i));
    }
  }
  return false;
}

// Whether the text a font shows maps to Unicode.
bool convert_font_has_unicode(QPDFObjectHandle font) {
  if (!font.isDictionary()) return false;
  if (font.hasKey("/ToUnicode")) return true;
  QPDFObjectHandle subtype = font.getKey("/Subtype");
  QPDFObjectHandle encoding = font.getKey("/Encoding");
  if (subtype.isNameAndEquals("/Type0")) return encoding.isName() && encoding.getName().rfind("/Uni", 0) == 0;
  if (subtype.isNameAndEquals("/Type3")) return false;
  if (encoding.isName())
    return encoding.isNameAndEquals("/WinAnsiEncoding") || encoding.isNameAndEquals("/MacRomanEncoding") ||
           encoding.isNameAndEquals("/StandardEncoding");
  if (encoding.isDictionary()) return true;
  // No encoding: the font's own, which names no Unicode for a symbolic font.
  QPDFObjectHandle descriptor = font.getKey("/FontDescriptor");
  QPDFObjectHandle flags = descriptor.isDictionary() ? descriptor.getKey("/Flags") : QPDFObjectHandle();
  return !(flags.isInteger() && (flags.getIntValue() & 4) != 0);
}

constexpr char kInlineLzwReason[] = "an inline LZW image";

// The inline images of a page and of the forms it draws made image
// XObjects (qpdf writes the content again without them), and their LZW
// data re-encoded; false when qpdf could not rewrite the content (the
// page then stays as it was).
bool convert_externalize_lzw(QPDFObjectHandle page, CleanFacts& facts) {
  try {
    QPDFPageObjectHelper(page).externalizeInlineImages(0);
  } catch (const std::exception& e) {
    report_library_message("qpdf", e.what());
    return false;
  }
  std::vector<std::pair<QPDFObjectHandle, int>> stack = {{detail::inherited_attribute(page, "/Resources"), 0}};
  std::set<QPDFObjGen> seen;
  while (!stack.empty() && facts.status == kStatusOk) {
    auto [resources, depth] = stack.back();
    stack.pop_back();
    QPDFObjectHandle xobjects = resources.isDictionary() ? resources.getKey("/XObject") : QPDFObjectHandle();
    if (!xobjects.isDictionary() || depth > 32) continue;
    for (const std::string& key : xobjects.getKeys()) {
      QPDFObjectHandle xobject = xobjects.getKey(key);
      if (!xobject.isStream() || !seen.insert(xobject.getObjGen()).second) continue;
      QPDFObjectHandle dict = xobject.getDict();
      const std::vector<std::string> filters = convert_filter_names(dict.getKey("/Filter"));
      if (std::any_of(filters.begin(), filters.end(), convert_is_lzw)) convert_reencode_lzw(xobject, facts);
      if (dict.getKey("/Subtype").isNameAndEquals("/Form")) stack.emplace_back(dict.getKey("/Resources"), depth + 1);
    }
  }
  return true;
}

// The page's own reason for an image page: what the scan of its content
// finds that the checker does not name by page; empty when there is none.
std::string convert_page_fails_itself(QPDFObjectHandle page, int32_t part, char level, const CleanFacts& facts,
                                      const detail::ScanFacts& scan) {
  if (convert_page_reaches(page, facts.lzw_left)) return "LZW data under a filter that is not undone";
  for (const PdfImageUse& use : scan.content.images) {
    for (const std::string& filter : use.filters) {
      if (use.inline_image && (filter == "LZWDecode" || filter == "LZW")) return kInlineLzwReason;
      if (part == 1 && filter == "JPXDecode") return "JPEG 2000 in part 1";
    }
  }
  if (level == 'U')
    for (QPDFObjectHandle font : scan.fonts)
      if (!convert_font_has_unicode(font)) return "a font without Unicode mapping";
  return {};
}

// The page drawn by `image` over its whole displayed size, without its
// annotations (the image shows what they showed).
GdPictureStatus convert_image_page(Document& document, Document::Impl& impl, int32_t page, const Image& image,
                                   double width, double height, std::set<QPDFObjGen>& removed) {
  try {
    QPDFObjectHandle object = impl.pages[static_cast<size_t>(page)];
    QPDFObjectHandle annotations = object.getKey("/Annots");
    if (annotations.isArray())
      for (int i = 0; i < std::min(annotations.getArrayNItems(), 100'000); ++i)
        if (annotations.getArrayItem(i).isIndirect()) removed.insert(annotations.getArrayItem(i).getObjGen());
    for (const char* key : {"/Annots", "/Group", "/Thumb", "/PieceInfo", "/StructParents", "/B", "/BleedBox",
                            "/TrimBox", "/ArtBox", "/UserUnit", "/VP"})
      object.removeKey(key);
    QPDFObjectHandle box = QPDFObjectHandle::newArray();
    for (double v : {0.0, 0.0, width, height}) box.appendItem(QPDFObjectHandle::newReal(v, 4, true));
    object.replaceKey("/MediaBox", box);
    object.replaceKey("/CropBox", box.shallowCopy());
    object.replaceKey("/Rotate", QPDFObjectHandle::newInteger(0));
    object.replaceKey("/Resources", QPDFObjectHandle::newDictionary());
    object.replaceKey("/Contents", impl.qpdf->newStream(std::string()));
    impl.writer.drawings.erase(object.getObjGen());
    impl.writer.generation++;
  } catch (const std::exception& e) {
    return detail::qpdf_failure(e);
  }
  ImageEncoding encoding;
  encoding.jpeg_quality = kRasterJpegQuality;
  std::string resource;
  GdPictureStatus status = document.add_image(image, false, encoding, resource);
  if (status == kStatusOk) status = document.draw_image(page, resource, PdfRect{0, 0, width, height});
  return status;
}

// An image page of the scan kind: one image over more than 90 % of the
// box, every image 1 bit, no visible text.
bool convert_bitonal_page(const PdfPageContent& content, const PdfRect& box) {
  if (content.images.empty() || content.visible_text_shows > 0) return false;
  bool covers = false;
  for (const PdfImageUse& use : content.images) {
    if (use.bits_per_pixel() != 1) return false;
    double xs[4], ys[4];
    const double corners[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int i = 0; i < 4; ++i) use.placement.apply(corners[i][0], corners[i][1], xs[i], ys[i]);
    const double left = std::max(*std::min_element(xs, xs + 4), box.llx);
    const double right = std::min(*std::max_element(xs, xs + 4), box.urx);
    const double bottom = std::max(*std::min_element(ys, ys + 4), box.lly);
    const double top = std::min(*std::max_element(ys, ys + 4), box.ury);
    if (right > left && top > bottom && (right - left) * (top - bottom) > 0.9 * box.width() * box.height())
      covers = true;
  }
  return covers;
}

void convert_report(const std::vector<PdfaFailure>& failures) {
  for (const PdfaFailure& failure : failures) {
    std::string pages;
    for (int32_t page : failure.pages) pages += (pages.empty() ? " (pages " : ", ") + std::to_string(page);
    if (!pages.empty()) pages += ")";
    report_library_message("pdfa", "conversion: rule " + std::to_string(failure.rule) + " fails: " + failure.text +
                                        pages);
  }
}

bool convert_page_rule(int32_t rule) {
  return rule == kRuleDeviceColour || rule == kRuleFontsEmbedded || rule == kRuleFontWidths ||
         rule == kRuleFontProgram || rule == kRuleAnnotationFlags || rule == kRuleAnnotationAppearance ||
         rule == kRuleGraphics || rule == kRuleTransparency;
}

// The colour space of the first /GTS_PDFA1 output intent's profile ("RGB ",
// "CMYK", "GRAY"); empty without one.
std::string convert_intent_space(QPDF& qpdf) {
  QPDFObjectHandle intents = qpdf.getRoot().getKey("/OutputIntents");
  for (int i = 0; intents.isArray() && i < std::min(intents.getArrayNItems(), 1000); ++i) {
    QPDFObjectHandle intent = intents.getArrayItem(i);
    if (!intent.isDictionary() || !intent.getKey("/S").isNameAndEquals("/GTS_PDFA1")) continue;
    std::string profile;
    if (detail::read_stream(intent.getKey("/DestOutputProfile"), qpdf_dl_specialized, profile) !=
            detail::StreamRead::ok ||
        profile.size() < 20)
      return {};
    return profile.substr(16, 4);
  }
  return {};
}

// The pages that fail the device colour rule with DeviceCMYK under an
// intent of another space get RGB in its place where it fits the page;
// the document is then written and checked again (`bytes`, `failures`).
GdPictureStatus convert_mend_colours(Document& document, Document::Impl& impl, const std::string& path,
                                     std::string& bytes, std::vector<PdfaFailure>& failures) {
  std::set<int32_t> pages;
  for (const PdfaFailure& failure : failures)
    if (failure.rule == kRuleDeviceColour)
      for (int32_t page : failure.pages) pages.insert(page - 1);
  if (pages.empty()) return kStatusOk;
  std::set<int32_t> turned;
  bool broke = false;
  try {
    if (convert_intent_space(*impl.qpdf) == "CMYK") return kStatusOk;
    turned = detail::convert_device_cmyk(*impl.qpdf, impl.pages, pages);
  } catch (const std::exception& e) {
    // What could not be turned is checked again and becomes an image page.
    report_library_message("qpdf", e.what());
    broke = true;
  }
  if (turned.empty() && !broke) return kStatusOk;
  const GdPictureStatus status = detail::pdfa_save_bytes(document, impl, path, bytes);
  if (status == kStatusOk) failures = check_pdfa(bytes);
  return status;
}

}  // namespace

GdPictureStatus Document::convert_to_pdfa(const std::string& path, const PdfaConversion& conversion) {
  const ConvertLevel* asked = nullptr;
  for (const ConvertLevel& c : kConvertLevels)
    if (c.code == conversion.conformance) asked = &c;
  if (!asked || path.empty()) return kStatusInvalidParameter;
  install_library_message_handlers();
  LibraryMessageScope scope;

  // The copy: this document as it stands, written without encryption and
  // with its stream data as stored (nothing decoded), read again.
  GdPictureStatus status = detail::flush_drawing(*impl_, true);
  if (status != kStatusOk) return status;
  std::string written;
  try {
    detail::finish_outlines(*impl_);
    QPDFWriter writer(*impl_->qpdf);
    writer.setPreserveEncryption(false);
    writer.setDecodeLevel(qpdf_dl_none);
    writer.setCompressStreams(false);
    written = detail::written_bytes(writer);
  } catch (const std::exception& e) {
    return detail::qpdf_failure(e);
  }
  detail::forward_warnings(*impl_->qpdf);
  std::unique_ptr<Document> copy;
  status = open_bytes(std::move(written), copy);
  if (status != kStatusOk) return status;
  Impl& target = *copy->impl_;
  QPDF& qpdf = *target.qpdf;
  // A document without a page tree, or whose tree holds no page, has
  // nothing to convert.
  if (target.pages.empty()) {
    report_library_message("pdfa", "conversion: the document has no pages");
    return kStatusPdfCannotOpen;
  }

  int32_t part = asked->part;
  const char level = asked->level;
  CleanFacts facts;
  std::set<QPDFObjGen> removed;
  try {
    QPDFObjectHandle root = qpdf.getRoot();
    // Forms: the appearances of fields that lack them first.
    QPDFObjectHandle form = root.getKey("/AcroForm");
    if (form.isDictionary()) {
      QPDFAcroFormDocumentHelper helper(qpdf);
      try {
        helper.generateAppearancesIfNeeded();
        detail::fix_generated_appearances(qpdf, target.pages);
      } catch (const std::exception& e) {
        report_library_message("qpdf", e.what());
      }
      form = root.getKey("/AcroForm");
      if (form.isDictionary()) {
        form.removeKey("/XFA");
        form.removeKey("/NeedAppearances");
      }
    }
    QPDFObjectHandle names = root.getKey("/Names");
    if (names.isDictionary()) names.removeKey("/JavaScript");
    for (const char* key : {"/Perms", "/Collection"}) root.removeKey(key);
    convert_keep_one_intent(root);
    for (QPDFObjectHandle& object : qpdf.getAllObjects()) {
      convert_clean_object(object, 0, facts);
      if (facts.status != kStatusOk) return facts.status;
    }
    for (QPDFObjectHandle& page : target.pages) detail::convert_page_annotations(qpdf, page, removed);
    if (form.isDictionary()) convert_clean_fields(form.getKey("/Fields"), removed, 0);
    // Fonts left out get a program of the same metrics (those of flattened
    // annotations included).
    for (const detail::EmbeddedFont& font : detail::embed_missing_fonts(qpdf, target.pages))
      report_library_message("pdfa", "conversion: font " + font.base_font + " embedded from " + font.file);
    if (convert_attachments(qpdf, target.pages, conversion, false)) {
      part = 3;
      convert_attachments(qpdf, target.pages, conversion, true);
    }
    detail::forward_warnings(qpdf);
  } catch (const std::exception& e) {
    return detail::qpdf_failure(e);
  }
  if (level == 'A') {
    // Level a keeps the document's own structure; an untagged document has
    // none to keep.
    QPDFObjectHandle root = qpdf.getRoot();
    QPDFObjectHandle marked = root.getKey("/MarkInfo").isDictionary() ? root.getKey("/MarkInfo").getKey("/Marked")
                                                                       : QPDFObjectHandle();
    if (!root.getKey("/StructTreeRoot").isDictionary() || !(marked.isBool() && marked.getBoolValue()))
      return kStatusPdfUnsupportedInPdfa;
  }
  target.writer.pdfa_part = part;
  target.writer.pdfa_level = level;

  // The pages' own reasons for an image page, each page scanned within the
  // copy's content budget (65 beyond it); a page's inline LZW images become
  // image XObjects first, whose data is then re-encoded.
  std::map<int32_t, std::string> raster;
  try {
    for (int32_t page = 0; page < copy->page_count(); ++page) {
      QPDFObjectHandle object = target.pages[static_cast<size_t>(page)];
      detail::ScanFacts scan;
      status = detail::scan_page_facts(target, page, scan);
      if (status != kStatusOk) return status;
      std::string reason = convert_page_fails_itself(object, part, level, facts, scan);
      if (reason == kInlineLzwReason && convert_externalize_lzw(object, facts)) {
        if (facts.status != kStatusOk) return facts.status;
        detail::ScanFacts again;
        status = detail::scan_page_facts(target, page, again);
        if (status != kStatusOk) return status;
        reason = convert_page_fails_itself(object, part, level, facts, again);
      }
      if (!reason.empty()) raster[page] = std::move(reason);
    }
  } catch (const std::exception& e) {
    return detail::qpdf_failure(e);
  }

  std::string bytes;
  status = detail::pdfa_save_bytes(*copy, target, path, bytes);
  if (status != kStatusOk) return status;
  std::vector<PdfaFailure> failures = check_pdfa(bytes);
  status = convert_mend_colours(*copy, target, path, bytes, failures);
  if (status != kStatusOk) return status;

  // The pages that become image pages, each with its reasons.
  for (const PdfaFailure& failure : failures)
    if (convert_page_rule(failure.rule))
      for (int32_t page : failure.pages) {
        std::string& reasons = raster[page - 1];
        reasons += (reasons.empty() ? "rule " : ", rule ") + std::to_string(failure.rule);
      }
  if (!raster.empty()) {
    if (!conversion.allow_rasterization || level == 'A' || !conversion.render) {
      convert_report(failures);
      return kStatusPdfUnsupportedInPdfa;
    }
    auto rendered_from = std::make_shared<const std::string>(std::move(bytes));
    const uint64_t max_pixels = image_limits().max_pixels;
    for (const auto& [page, reasons] : raster) {
      if (page < 0 || page >= copy->page_count()) continue;
      report_library_message("pdfa", "conversion: page " + std::to_string(page + 1) +
                                         " becomes an image page: " + reasons);
      // Scanned again within the budget: the colour repair may have
      // changed the page since.
      PdfPageContent content;
      status = copy->scan_page(page, content);
      if (status != kStatusOk) return status;
      // The renderer decodes every image the page draws.
      for (const PdfImageUse& use : content.images)
        if (static_cast<uint64_t>(use.width) * static_cast<uint64_t>(use.height) > max_pixels)
          return kStatusMaxDocumentSizeReached;
      const PdfRect box = copy->page_box(page);
      const int32_t rotation = copy->page_rotation(page);
      const bool turned = rotation == 90 || rotation == 270;
      const double width = turned ? box.height() : box.width(), height = turned ? box.width() : box.height();
      std::unique_ptr<Image> image;
      status = conversion.render(rendered_from, page, kRasterDpi, convert_bitonal_page(content, box), image);
      if (status == kStatusOk && !image) status = kStatusGenericError;
      if (status != kStatusOk) return status;
      status = convert_image_page(*copy, target, page, *image, width, height, removed);
      if (status != kStatusOk) return status;
    }
    try {
      QPDFObjectHandle form = qpdf.getRoot().getKey("/AcroForm");
      if (form.isDictionary()) convert_clean_fields(form.getKey("/Fields"), removed, 0);
    } catch (const std::exception& e) {
      return detail::qpdf_failure(e);
    }
    rendered_from.reset();
    status = detail::pdfa_save_bytes(*copy, target, path, bytes);
    if (status != kStatusOk) return status;
    failures = check_pdfa(bytes);
  }
  if (!failures.empty()) {
    convert_report(failures);
    return kStatusPdfUnsupportedInPdfa;
  }
  status = detail::check_written(&bytes, -1, target.pages.size(), false);
  if (status != kStatusOk) return status;
  vx::ReplaceOptions options;
  options.durability = vx::Durability::file;
  options.new_file_mode = true;
  return vx::replace_file(path, bytes, options).ok() ? kStatusOk : kStatusCannotCreateFile;
}

}  // namespace vx::pdf
