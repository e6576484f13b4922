// The annotations of a page for the PDF/A conversion (see
// pdf_pdfa_annotations.h).
#include "platform/pdf/pdf_pdfa_annotations.h"

#include <qpdf/QPDFAnnotationObjectHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/image/library_messages.h"

namespace vx::pdf::detail {

namespace {

// Annotation flags.
constexpr long long kAnnotInvisible = 1, kAnnotHidden = 2, kAnnotPrint = 4, kAnnotNoZoom = 8, kAnnotNoRotate = 16,
                    kAnnotNoView = 32, kAnnotToggleNoView = 256;

// Kinds a reader is expected to know, including some that PDF/A refuses. The wider list matters
// for the Invisible flag, which has no effect on a known kind; pdfa_annotation_kind_allowed
// narrows it. A missing subtype gives false.
bool annotation_kind_standard(QPDFObjectHandle subtype) {
  static const char* const kKinds[] = {"/Text",     "/Link",      "/FreeText",  "/Line",      "/Square",
                                       "/Circle",   "/Polygon",   "/PolyLine",  "/Highlight", "/Underline",
                                       "/Squiggly", "/StrikeOut", "/Stamp",     "/Caret",     "/Ink",
                                       "/Popup",    "/FileAttachment", "/Sound", "/Movie",    "/Widget",
                                       "/Screen",   "/PrinterMark", "/TrapNet", "/Watermark", "/3D",
                                       "/Redact"};
  if (!subtype.isName()) return false;
  for (const char* kind : kKinds)
    if (subtype.getName() == kind) return true;
  return false;
}

// The annotation's normal appearance drawn into the page's content: the
// page's own content goes into q ... Q first (once), then the appearance
// as a form XObject placed on the annotation's rectangle.
void annotation_flatten(QPDF& qpdf, QPDFObjectHandle page, QPDFObjectHandle annotation, bool& wrapped) {
  QPDFAnnotationObjectHelper helper(annotation);
  // For a dictionary of states the helper picks the stream named by /AS. No stream means there is
  // nothing to draw, and the page stays untouched.
  QPDFObjectHandle appearance = helper.getAppearanceStream("/N");
  if (!appearance.isStream()) return;
  QPDFObjectHandle dict = appearance.getDict();
  // The appearance is about to be invoked as an XObject, which needs the form subtype even if the
  // annotation's stream left it out.
  if (!dict.getKey("/Subtype").isNameAndEquals("/Form")) {
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
  }
  if (!dict.getKey("/BBox").isArray()) return;
  QPDFObjectHandle resources = page_resources(page);
  QPDFObjectHandle xobjects = resources.getKey("/XObject");
  if (!xobjects.isDictionary()) {
    resources.replaceKey("/XObject", QPDFObjectHandle::newDictionary());
    xobjects = resources.getKey("/XObject");
  }
  int suffix = 1;
  // The name has to be new among the page's resources, or the appearance would replace something
  // the content already uses. With /Fx1 free, that is the result.
  const std::string name = resources.getUniqueResourceName("/Fx", suffix);
  QPDFObjectHandle rotate = inherited_attribute(page, "/Rotate");
  // The doubled remainder brings negative angles into 0 to 359: -90 gives 270, and 450 gives 90.
  const int turn = rotate.isInteger() ? static_cast<int>(((rotate.getIntValue() % 360) + 360) % 360) : 0;
  const std::string content = helper.getPageContentForAppearance(name, turn, 0, 0);
  // Tested before the XObject is registered, so an appearance that cannot be placed leaves no
  // unused resource entry.
  if (content.empty()) return;
  xobjects.replaceKey(name, appearance);
  QPDFPageObjectHelper page_helper(page);
  if (!wrapped) {
    // The page's content may end with a changed matrix or clip, which would displace the
    // appearance. The pair of q and Q restores the initial state, and the line breaks keep the
    // operators from running into neighbouring tokens.
    page_helper.addPageContents(qpdf.newStream("q\n"), true);
    wrapped = true;
    page_helper.addPageContents(qpdf.newStream("\nQ\n" + content), false);
  } else {
    // The state was already restored by the first flattened annotation of this page, so later ones
    // are just appended in order.
    page_helper.addPageContents(qpdf.newStream(content), false);
  }
}

// The normal appearance in the form the annotation's kind needs: a
// subdictionary of states for a button widget, one stream for any other.
void annotation_normal_form(QPDFObjectHandle annotation, QPDFObjectHandle ap) {
  QPDFObjectHandle normal = ap.getKey("/N");
  QPDFObjectHandle state = annotation.getKey("/AS");
  if (annotation_is_button(annotation)) {
    if (!normal.isStream()) return;
    // The single stream is filed under the current state, so the button looks as before: /AS /Yes
    // gives a dictionary with the one key /Yes. Without a state the name is /Off.
    const std::string name = state.isName() ? state.getName() : "/Off";
    QPDFObjectHandle states = QPDFObjectHandle::newDictionary();
    states.replaceKey(name, normal);
    ap.replaceKey("/N", states);
    annotation.replaceKey("/AS", QPDFObjectHandle::newName(name));
    return;
  }
  if (!normal.isDictionary()) return;
  // The state shown, else the only one.
  QPDFObjectHandle shown;
  // A state name missing from the dictionary gives null, which is not a stream, so the fallback
  // below gets its turn.
  if (state.isName() && normal.getKey(state.getName()).isStream()) shown = normal.getKey(state.getName());
  const std::set<std::string> keys = normal.getKeys();
  if (!shown.isStream() && keys.size() == 1 && normal.getKey(*keys.begin()).isStream())
    shown = normal.getKey(*keys.begin());
  // With one stream there are no states left to select, so /AS goes. If no stream could be chosen,
  // both entries stay as they are.
  if (shown.isStream()) {
    ap.replaceKey("/N", shown);
    annotation.removeKey("/AS");
  }
}

}  // namespace

// The subtypes refused here are the ones convert_page_annotations draws into the page, provided
// they are shown and have an appearance.
bool pdfa_annotation_kind_allowed(QPDFObjectHandle subtype) {
  return annotation_kind_standard(subtype) && !subtype.isNameAndEquals("/3D") && !subtype.isNameAndEquals("/Sound") &&
         !subtype.isNameAndEquals("/Screen") && !subtype.isNameAndEquals("/Movie");
}

bool annotation_is_button(QPDFObjectHandle annotation) {
  if (!annotation.isDictionary() || !annotation.getKey("/Subtype").isNameAndEquals("/Widget")) return false;
  QPDFObjectHandle field = annotation;
  // /FT is inheritable, so a widget may get it from a parent field; the nearest one decides. The
  // step limit ends a /Parent chain that loops.
  for (int depth = 0; depth < 32 && field.isDictionary(); ++depth) {
    QPDFObjectHandle type = field.getKey("/FT");
    if (type.isName()) return type.isNameAndEquals("/Btn");
    field = field.getKey("/Parent");
  }
  return false;
}

// Rebuilds /Annots from the annotations that may stay. The ids of dropped indirect ones are added
// to removed, which is not cleared here, so a caller can gather them over several pages.
void convert_page_annotations(QPDF& qpdf, QPDFObjectHandle page, std::set<QPDFObjGen>& removed) {
  QPDFObjectHandle annotations = page.getKey("/Annots");
  if (!annotations.isArray()) {
    page.removeKey("/Annots");
    return;
  }
  QPDFObjectHandle kept = QPDFObjectHandle::newArray();
  std::vector<QPDFObjectHandle> popups;
  bool wrapped = false;
  const int n = std::min(annotations.getArrayNItems(), 100'000);
  for (int i = 0; i < n; ++i) {
    QPDFObjectHandle a = annotations.getArrayItem(i);
    if (!a.isDictionary()) continue;
    QPDFObjectHandle subtype = a.getKey("/Subtype");
    // Whether a popup stays depends on its parent, which may come later in the array, so popups
    // are decided after the loop.
    if (subtype.isNameAndEquals("/Popup")) {
      popups.push_back(a);
      continue;
    }
    QPDFObjectHandle flags = a.getKey("/F");
    const long long f = flags.isInteger() ? flags.getIntValue() : 0;
    // Invisible hides only an annotation of a kind the reader does not
    // know: the standard kinds are shown whatever it says.
    const bool shown = (f & (kAnnotHidden | kAnnotNoView)) == 0 &&
                       ((f & kAnnotInvisible) == 0 || annotation_kind_standard(subtype));
    const bool link = subtype.isNameAndEquals("/Link");
    QPDFObjectHandle ap = a.getKey("/AP");
    if (ap.isDictionary()) {
      // Rollover and down appearances go, leaving /N as the one appearance this code looks at.
      ap.removeKey("/R");
      ap.removeKey("/D");
    }
    const bool has_normal = ap.isDictionary() && (ap.getKey("/N").isStream() || ap.getKey("/N").isDictionary());
    // A link may stay without an appearance; other kinds need one. An annotation with flag 2 or 32
    // set is not shown and therefore goes.
    bool keep = shown && (link || has_normal);
    if (keep && !pdfa_annotation_kind_allowed(subtype)) {
      // What it shows stays on the page, drawn from its appearance (an
      // appearance qpdf cannot place is lost with the annotation).
      try {
        annotation_flatten(qpdf, page, a, wrapped);
      } catch (const std::exception& e) {
        vx::image::report_library_message("qpdf", e.what());
      }
      keep = false;
    }
    if (!keep) {
      // A direct object has no id of its own to record, and leaving it out of the new array is
      // enough.
      if (a.isIndirect()) removed.insert(a.getObjGen());
      continue;
    }
    // Example: flags 257 on a square become 261 with Print and then 4, as Invisible and
    // ToggleNoView are cleared. For a note, 4 becomes 28 below.
    long long fixed = (f | kAnnotPrint) & ~(kAnnotInvisible | kAnnotHidden | kAnnotNoView | kAnnotToggleNoView);
    // A note's icon keeps its size and direction, as PDF/A asks.
    if (subtype.isNameAndEquals("/Text")) fixed |= kAnnotNoZoom | kAnnotNoRotate;
    a.replaceKey("/F", QPDFObjectHandle::newInteger(fixed));
    if (has_normal) annotation_normal_form(a, ap);
    kept.appendItem(a);
  }
  // Popups end up behind the other annotations. One whose parent was removed goes with it, as it
  // would refer to an annotation no longer on the page.
  for (QPDFObjectHandle& popup : popups) {
    QPDFObjectHandle parent = popup.getKey("/Parent");
    if (parent.isIndirect() && removed.count(parent.getObjGen())) {
      if (popup.isIndirect()) removed.insert(popup.getObjGen());
      continue;
    }
    kept.appendItem(popup);
  }
  page.replaceKey("/Annots", kept);
}

namespace {

// Turns a stream whose data qpdf counts as modified, as with token filters attached, into a plain
// stream holding the resulting bytes. Others are returned as they came, so the caller can store
// the result without a test.
QPDFObjectHandle appearance_fixed(QPDF& qpdf, QPDFObjectHandle stream) {
  if (!stream.isStream() || !stream.isDataModified()) return stream;
  std::shared_ptr<Buffer> data = stream.getStreamData(qpdf_dl_generalized);
  QPDFObjectHandle fixed =
      qpdf.newStream(std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize()));
  // The bytes are decoded, so the old filter entries and length would misdescribe them. The
  // remaining keys, such as /BBox and /Resources, are carried over.
  QPDFObjectHandle dict = stream.getDict();
  for (const std::string& key : dict.getKeys())
    if (key != "/Length" && key != "/Filter" && key != "/DecodeParms") fixed.getDict().replaceKey(key, dict.getKey(key));
  return fixed;
}

}  // namespace

// Has an effect only on appearances already marked as modified, so it has to run after the step
// that generates them. Annotations other than widgets are left alone.
void fix_generated_appearances(QPDF& qpdf, const std::vector<QPDFObjectHandle>& pages) {
  for (QPDFObjectHandle page : pages) {
    QPDFObjectHandle annotations = page.getKey("/Annots");
    if (!annotations.isArray()) continue;
    const int n = std::min(annotations.getArrayNItems(), 100'000);
    for (int i = 0; i < n; ++i) {
      QPDFObjectHandle a = annotations.getArrayItem(i);
      if (!a.isDictionary() || !a.getKey("/Subtype").isNameAndEquals("/Widget")) continue;
      QPDFObjectHandle ap = a.getKey("/AP");
      if (!ap.isDictionary()) continue;
      QPDFObjectHandle normal = ap.getKey("/N");
      if (normal.isStream()) {
        ap.replaceKey("/N", appearance_fixed(qpdf, normal));
      } else if (normal.isDictionary()) {
        // getKeys returns a copy of the names, so replacing values during the loop does not
        // disturb it. Entries that are not streams are put back unchanged.
        for (const std::string& state : normal.getKeys())
          normal.replaceKey(state, appearance_fixed(qpdf, normal.getKey(state)));
      }
    }
  }
}

}  // namespace vx::pdf::detail
