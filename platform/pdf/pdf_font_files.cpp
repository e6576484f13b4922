/*
 * Asks fontconfig for the file and index of the fonts matching a pattern, then goes through the
 * whole set and keeps the smallest path by byte comparison.
 */
#include "platform/pdf/pdf_font_files.h"

namespace vx::pdf::detail {

std::string first_listed_font_file(FcPattern* pattern, bool whole_files) {
  FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, nullptr);
  std::string found;
  if (pattern && objects) {
    if (FcFontSet* set = FcFontList(nullptr, pattern, objects)) {
      for (int i = 0; i < set->nfont; ++i) {
        FcChar8* file = nullptr;
        int index = 0;
        if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
        // An entry whose index cannot be read still counts; a readable one other than 0 rules it
        // out.
        if (whole_files && FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index) == FcResultMatch && index != 0)
          continue;
        const std::string path = reinterpret_cast<const char*>(file);
        if (found.empty() || path < found) found = path;
      }
      FcFontSetDestroy(set);
    }
  }
  if (objects) FcObjectSetDestroy(objects);
  return found;
}

}  // namespace vx::pdf::detail
