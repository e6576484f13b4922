// Simple fonts that name a TrueType font installed on this system
// ("LiberationSans", "DejaVuSans,Bold") without embedding it, embedded by
// the PDF/A conversion (through pdf_pdfa_font_embed.cpp) from the installed
// program of exactly that PostScript name: the program a reader draws such
// a font with today. The font's /Widths stay; a font without them gets the
// program's advances through its encoding; the checker then compares them
// with the program like any other font's. Inside platform/pdf only; one
// instance per document, on its thread.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/pdf/pdf_internal.h"

namespace vx::pdf::detail {

class InstalledTrueTypeFonts {
 public:
  explicit InstalledTrueTypeFonts(QPDF& qpdf);
  ~InstalledTrueTypeFonts();
  InstalledTrueTypeFonts(const InstalledTrueTypeFonts&) = delete;
  InstalledTrueTypeFonts& operator=(const InstalledTrueTypeFonts&) = delete;

  // Gives `font` (a simple font without a program whose /BaseFont, subset
  // tag aside, is `name`) the installed TrueType program of that name as
  // its /FontFile2, and makes it a TrueType font whose codes select glyphs
  // through the program's Unicode table; `bold` and `italic` are what its
  // descriptor says, used where the name gives no style. The file embedded
  // from; empty, with the font untouched, when no installed TrueType
  // program has that name (a font collection or CFF outlines do not count),
  // when its licence bits do not allow embedding it,
  // or the font's encoding is not WinAnsiEncoding or MacRomanEncoding (with
  // or without /Differences). A TrueType font without /Encoding that is not
  // flagged symbolic gets /WinAnsiEncoding, the encoding the renderer gives
  // it.
  std::string embed(QPDFObjectHandle font, const std::string& name, bool bold, bool italic);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vx::pdf::detail
