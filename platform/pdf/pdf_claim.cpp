// The PDF/A claim a loaded document is written with, and the font test a
// claim of level U rests on.
#include <set>
#include <vector>

#include "platform/image/library_messages.h"
#include "platform/pdf/pdf_internal.h"

namespace vx::pdf {

// Records the PDF/A part and level a document is written with, and tests whether the fonts reached
// from its pages and annotation appearances carry a /ToUnicode stream. Setting a claim changes
// only the writer state and raises its generation, even when the same values are set again; a
// refused pair leaves that state as it was. Level U is refused with part 1, since PDF/A-1 defines
// only A and B. Setting level U does not run the font test, so a caller that depends on it has to
// call it separately.
GdPictureStatus Document::set_pdfa_claim(int32_t part, char level) {
  if (part < 1 || part > 3 || (level != 'A' && level != 'B' && level != 'U') || (part == 1 && level == 'U'))
    return vx::image::kStatusInvalidParameter;
  impl_->writer.pdfa_part = part;
  impl_->writer.pdfa_level = level;
  impl_->writer.claim_set = true;
  ++impl_->writer.generation;
  return vx::image::kStatusOk;
}

// Stops at the first font dictionary that fails; a document in which the walk meets no font
// passes.
bool Document::fonts_have_to_unicode() {
  try {
    std::set<QPDFObjGen> seen;
    std::vector<QPDFObjectHandle> resources;
    for (QPDFObjectHandle page : impl_->qpdf->getAllPages()) {
      resources.push_back(page.getKey("/Resources"));
      QPDFObjectHandle annotations = page.getKey("/Annots");
      if (!annotations.isArray()) continue;
      for (int i = 0; i < annotations.getArrayNItems(); ++i) {
        QPDFObjectHandle appearance = annotations.getArrayItem(i).getKey("/AP");
        if (!appearance.isDictionary()) continue;
        // An appearance entry is either one stream or a dictionary of streams by state, as a check
        // box has for on and off.
        for (const std::string& key : appearance.getKeys()) {
          QPDFObjectHandle state = appearance.getKey(key);
          if (state.isStream()) {
            resources.push_back(state.getDict().getKey("/Resources"));
          } else if (state.isDictionary()) {
            for (const std::string& name : state.getKeys())
              if (state.getKey(name).isStream()) resources.push_back(state.getKey(name).getDict().getKey("/Resources"));
          }
        }
      }
    }
    // Resources, and those of the forms and Type 3 glyphs they hold; each
    // indirect object once.
    while (!resources.empty()) {
      QPDFObjectHandle current = resources.back();
      resources.pop_back();
      // A missing /Resources arrives here as null and is dropped, so the places that push need no
      // test of their own.
      if (!current.isDictionary()) continue;
      if (current.isIndirect() && !seen.insert(current.getObjGen()).second) continue;
      QPDFObjectHandle fonts = current.getKey("/Font");
      if (fonts.isDictionary()) {
        for (const std::string& name : fonts.getKeys()) {
          QPDFObjectHandle font = fonts.getKey(name);
          if (!font.isDictionary()) continue;
          if (!font.getKey("/ToUnicode").isStream()) return false;
          // The glyph procedures of a Type 3 font draw with the font's own resources, which can
          // name further fonts.
          if (font.getKey("/Resources").isDictionary()) resources.push_back(font.getKey("/Resources"));
        }
      }
      QPDFObjectHandle xobjects = current.getKey("/XObject");
      if (xobjects.isDictionary()) {
        for (const std::string& name : xobjects.getKeys()) {
          QPDFObjectHandle xobject = xobjects.getKey(name);
          if (!xobject.isStream()) continue;
          // The form's own number is recorded because its /Resources may be a direct dictionary,
          // which the test above cannot recognise when the form is met again.
          if (xobject.isIndirect() && !seen.insert(xobject.getObjGen()).second) continue;
          resources.push_back(xobject.getDict().getKey("/Resources"));
        }
      }
    }
    return true;
  } catch (const std::exception& e) {
    // A document whose fonts cannot be read cannot claim text that maps.
    vx::image::report_library_message("pdf", std::string("font map test: ") + e.what());
    return false;
  }
}

}  // namespace vx::pdf
