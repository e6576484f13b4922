// A font of a PDF with its embedded program, read with FreeType: the glyph
// each code (simple font) or CID (CIDFont of a Type 0 font) shows, the
// width the font's dictionary declares for it, and the program's advance.
// The PDF/A checker compares the two for what a page shows; the width
// repair of the PDF/A conversion makes the program agree. Inside
// platform/pdf only; one instance per thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/pdf/pdf_internal.h"

namespace vx::pdf::detail {

class FontWidths {
 public:
  // `font` is a font dictionary: Type1, MMType1, TrueType or Type0 (whose
  // first descendant is read). Type 3 fonts have no program.
  explicit FontWidths(QPDFObjectHandle font);
  ~FontWidths();
  FontWidths(const FontWidths&) = delete;
  FontWidths& operator=(const FontWidths&) = delete;

  // A font program is embedded (/FontFile, /FontFile2 or /FontFile3).
  bool embedded() const;
  // FreeType reads the program.
  bool reads() const;
  // A Type 0 font: codes are CIDs.
  bool composite() const;
  // The program's stream and its key ("/FontFile2", ...).
  QPDFObjectHandle program_stream() const;
  const std::string& program_key() const;
  // The program's bytes as read (decoded).
  const std::string& program() const;

  // The glyph index a code (or CID) shows; 0 for .notdef, a code the
  // encoding does not name, or a CID outside the program.
  uint32_t glyph(uint32_t code) const;
  // The width the dictionary declares for a code (/Widths from /FirstChar
  // to /LastChar, else /MissingWidth or 0) or a CID (/W, else /DW or 1000);
  // none for a simple font without /Widths or a code whose entry is no
  // number.
  std::optional<double> width(uint32_t code) const;
  // The program's advance of a glyph in thousandths of the em; -1 when the
  // glyph does not load.
  double advance(uint32_t glyph) const;

  // The CIDs /W lists (at most 65,536), for a composite font whose shown
  // CIDs are not known.
  std::vector<uint32_t> listed_cids() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A simple font's /Encoding: the base encoding's name ("/WinAnsiEncoding",
// empty for the font's own) and the glyph names /Differences gives codes
// 0 to 255.
void read_simple_encoding(QPDFObjectHandle encoding, std::string& base, std::map<uint32_t, std::string>& differences);

}  // namespace vx::pdf::detail
