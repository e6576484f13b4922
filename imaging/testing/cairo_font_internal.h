// Inside the fixture library: the font that the cairo fixtures draw text
// with. Only the fixtures' .cpp files include it.
#pragma once

#include <cairo.h>

namespace vx::test {

// Liberation Sans (fonts-liberation2) as a cairo font face, a new reference
// the caller destroys. The FreeType library lives for the process; each
// face is freed when cairo lets go of it. Throws when the font is missing.
cairo_font_face_t* liberation_sans();

}  // namespace vx::test
