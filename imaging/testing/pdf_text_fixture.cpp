// The text PDF of the PDF fixtures (see pdf_fixtures_test_util.h): cairo's
// PDF surface with Liberation Sans through FreeType, /Rotate set afterwards
// with qpdf.
#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <qpdf/QPDF.hh>

#include <cmath>
#include <mutex>
#include <stdexcept>

#include "imaging/testing/cairo_font_internal.h"
#include "imaging/testing/pdf_fixtures_test_util.h"
#include "imaging/testing/qpdf_write_internal.h"
#include "platform/text/text_convert.h"

namespace vx::test {

namespace {

constexpr char kLiberationSans[] = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";

// cairo hands over the PDF in pieces and the data may contain zero bytes, so each piece is
// appended by its length.
cairo_status_t append_to_string(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

// The caller owns one reference and must release it with cairo_font_face_destroy.
cairo_font_face_t* liberation_sans() {
  // One library serves the whole process and is not released, as font faces may live on in cairo.
  // If the start throws, the next call tries again.
  static FT_Library library = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) throw std::runtime_error("FreeType does not start");
    return l;
  }();
  static std::mutex mutex;
  // Faces may not be opened on one FreeType library from several threads at once.
  std::lock_guard<std::mutex> guard(mutex);
  FT_Face face = nullptr;
  if (FT_New_Face(library, kLiberationSans, 0, &face) != 0)
    throw std::runtime_error(std::string("cannot load ") + kLiberationSans + " (fonts-liberation2)");
  cairo_font_face_t* font = cairo_ft_font_face_create_for_ft_face(face, 0);
  static const cairo_user_data_key_t key{};
  // cairo does not take over the FreeType face, so it is tied to the font as user data and closed
  // when cairo drops the last reference. The key counts by its address, hence static.
  cairo_font_face_set_user_data(font, &key, face, [](void* f) { FT_Done_Face(static_cast<FT_Face>(f)); });
  return font;
}

TextPdfSpec default_text_pdf() {
  TextPdfSpec spec;
  for (int p = 1; p <= 10; ++p) {
    TextPdfPage page;
    for (int l = 1; l <= 6; ++l) {
      page.lines.push_back(vx::utf8_to_utf16("Seite " + std::to_string(p) + " Zeile " + std::to_string(l) +
                                             ": Größe Übung äöü ß ÄÖÜ € Straße " + std::to_string(p * 100 + l)));
    }
    if (p == 3) page.rotate = 90;
    if (p == 5) page.direction = TextDirection::bottom_to_top;
    spec.pages.push_back(std::move(page));
  }
  return spec;
}

std::string text_pdf_bytes(const TextPdfSpec& spec) {
  std::string drawn;
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(append_to_string, &drawn, kA4Width, kA4Height);
  cairo_t* cr = cairo_create(surface);
  cairo_font_face_t* font = liberation_sans();
  for (const TextPdfPage& page : spec.pages) {
    cairo_save(cr);
    cairo_set_font_face(cr, font);
    cairo_set_font_size(cr, spec.font_size);
    cairo_set_source_rgb(cr, 0, 0, 0);
    // cairo's y grows downwards; the angles turn clockwise as displayed.
    switch (page.direction) {
      case TextDirection::upright:
        cairo_translate(cr, 72, 100);
        break;
      // Each case moves the origin to the first line's start and then turns the axes. Here the
      // text runs up the page and further lines move to the right; in the upside-down case they
      // move up, and top to bottom they move left.
      case TextDirection::bottom_to_top:
        cairo_translate(cr, 100, 770);
        cairo_rotate(cr, -M_PI / 2);
        break;
      case TextDirection::upside_down:
        cairo_translate(cr, 523, 742);
        cairo_rotate(cr, M_PI);
        break;
      case TextDirection::top_to_bottom:
        cairo_translate(cr, 495, 72);
        cairo_rotate(cr, M_PI / 2);
        break;
    }
    double y = 0;
    for (const std::u16string& line : page.lines) {
      cairo_move_to(cr, 0, y);
      cairo_show_text(cr, vx::utf16_to_utf8(line).c_str());
      // At 12 points the step is 19.2, so the sixth line lies 96 points from the first.
      y += spec.font_size * 1.6;
    }
    cairo_restore(cr);
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  // Finishing writes the end of the PDF into the string, so the status is read after it; the
  // surface and the font are released before a failure is thrown.
  cairo_surface_finish(surface);
  const cairo_status_t status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  cairo_font_face_destroy(font);
  if (status != CAIRO_STATUS_SUCCESS) throw std::runtime_error(cairo_status_to_string(status));

  // The rotations, given afterwards, as a scanner's software does.
  QPDF pdf;
  pdf.setSuppressWarnings(true);
  // qpdf reads from the drawn bytes in place, so that string must stay unchanged until the result
  // is written.
  pdf.processMemoryFile("text fixture", drawn.data(), drawn.size());
  const std::vector<QPDFObjectHandle> pages = pdf.getAllPages();
  for (size_t i = 0; i < pages.size() && i < spec.pages.size(); ++i)
    if (spec.pages[i].rotate != 0) {
      QPDFObjectHandle page = pages[i];
      page.replaceKey("/Rotate", QPDFObjectHandle::newInteger(spec.pages[i].rotate));
    }
  return written_pdf(pdf);
}

void write_text_pdf(const std::string& path, const TextPdfSpec& spec) { write_bytes_file(path, text_pdf_bytes(spec)); }

}  // namespace vx::test
