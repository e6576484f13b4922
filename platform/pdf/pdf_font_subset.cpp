/*
 * Hands a font program to HarfBuzz with a set of glyphs and a set of characters, and copies the
 * subset it builds into a string. A failed subset leaves the string empty.
 */
#include "platform/pdf/pdf_font_subset.h"

#include <harfbuzz/hb-subset.h>
#include <harfbuzz/hb.h>

namespace vx::pdf::detail {

std::string subset_font_program(const std::string& program, unsigned int index, const std::set<uint32_t>& glyphs,
                                const std::set<uint32_t>& characters, unsigned int flags) {
  // The blob points into `program` without copying, so the string has to outlive the face.
  hb_blob_t* blob = hb_blob_create(program.data(), static_cast<unsigned int>(program.size()),
                                   HB_MEMORY_MODE_READONLY, nullptr, nullptr);
  hb_face_t* face = hb_face_create(blob, index);
  // The face holds its own reference to the blob; this gives up ours.
  hb_blob_destroy(blob);
  std::string out;
  if (hb_subset_input_t* input = hb_subset_input_create_or_fail()) {
    // The set belongs to the input and is not destroyed here.
    hb_set_t* glyph_set = hb_subset_input_glyph_set(input);
    for (uint32_t glyph : glyphs) hb_set_add(glyph_set, glyph);
    hb_set_t* character_set = hb_subset_input_unicode_set(input);
    for (uint32_t character : characters) hb_set_add(character_set, character);
    hb_subset_input_set_flags(input, flags);
    if (hb_face_t* subset = hb_subset_or_fail(face, input)) {
      hb_blob_t* result = hb_face_reference_blob(subset);
      unsigned int length = 0;
      const char* data = hb_blob_get_data(result, &length);
      // Copied before the blob that owns the bytes is released.
      if (data && length > 0) out.assign(data, length);
      hb_blob_destroy(result);
      hb_face_destroy(subset);
    }
    hb_subset_input_destroy(input);
  }
  hb_face_destroy(face);
  return out;
}

}  // namespace vx::pdf::detail
