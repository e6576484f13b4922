// Fonts whose declared widths do or do not agree with their programs, for
// the tests of the PDF/A width rule and of the conversion's width repair:
// the advances and glyphs of an installed TrueType program read with
// FreeType, a CID-keyed CFF program made here with the advances asked for,
// and one-page PDFs that show codes of such a font (simple TrueType or a
// Type 0 font over a CIDFont, directly or inside a soft mask's group).
// Test-only; stateless.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vx::test {

// The bytes of an installed font (empty when it is not there).
std::string width_font_file(const std::string& path);
// A program's glyph for a character (0 when none) and a glyph's advance in
// thousandths of the em (-1 when it does not load).
uint32_t width_font_glyph(const std::string& program, char32_t c);
double width_font_advance(const std::string& program, uint32_t glyph);
// A program's glyph count, and a glyph's outline in font units as text
// (its points, their tags and its contour ends; empty when it does not load).
uint32_t width_font_glyph_count(const std::string& program);
std::string width_font_outline(const std::string& program, uint32_t glyph);

// A bare CID-keyed CFF program (Adobe-Identity-0): glyph i is CID i, with
// advance widths[i] (an empty outline); glyph 0 is .notdef.
std::string cid_cff_program(const std::vector<int32_t>& widths);

// The bare CFF program of an installed OpenType font (its "CFF " table);
// empty when the file is not there or holds no CFF.
std::string opentype_cff_program(const std::string& path);
// A bare name-keyed CFF program's glyphs as a CID-keyed program
// (Adobe-Identity-0, one font DICT sharing the original's Private DICT and
// subroutines): glyph g > 0 becomes CID g + `cid_shift`. Empty when the
// program does not read.
std::string cid_keyed_cff_program(const std::string& cff, uint32_t cid_shift);

// A name-keyed bare CFF program of `glyphs` identical glyphs, small each,
// which call a global subroutine 21 times before their width: subroutine
// k calls subroutine k + 1 twice, nine deep, so each glyph runs some
// 60,000 charstring bytes (just under what one glyph may run).
std::string subroutine_heavy_cff_program(size_t glyphs);

// A simple font shown on one page: TrueType (/FontFile2) unless told
// otherwise.
struct SimpleFontPdf {
  std::string subtype = "/TrueType";    // or "/Type1"
  std::string file_key = "/FontFile2";  // or "/FontFile3"
  std::string file_entries;             // "/Subtype /Type1C" for a bare CFF
  std::string program;
  std::string encoding = "/WinAnsiEncoding";  // the /Encoding entry, none when empty
  int32_t flags = 32;
  int32_t first_char = 32;
  std::vector<double> widths;
  std::string descriptor_entries;  // more entries of the descriptor ("/MissingWidth 500")
  std::string shown;               // a literal string, "(abc)"
  bool in_soft_mask = false;       // shown inside a luminosity soft mask's group, not on the page
};
std::string simple_font_pdf_bytes(const SimpleFontPdf& spec);

// A Type 0 font over a CIDFont shown on one page with Identity-H.
struct CidFontPdf {
  std::string cid_subtype = "/CIDFontType2";  // or "/CIDFontType0"
  std::string program;
  std::string file_key = "/FontFile2";        // or "/FontFile3"
  std::string file_entries;                   // "/Subtype /CIDFontType0C" for a bare CFF
  std::string w;                              // the /W array ("[3 [500]]"), none when empty
  std::string dw;                             // the /DW number, none when empty
  std::string encoding = "/Identity-H";       // the Type 0 font's /Encoding (a name or "9 0 R" of `cmap`)
  std::string cmap;                           // an embedded CMap program, object 9 when not empty
  std::vector<uint16_t> shown;                // the codes shown (two bytes each)
  std::vector<std::pair<uint16_t, char16_t>> unicode;  // a /ToUnicode of these codes, none when empty
};
std::string cid_font_pdf_bytes(const CidFontPdf& spec);

// One page with two lines whose fonts' widths disagree with their
// programs: Liberation Sans as a simple TrueType font with "e" and "r"
// wider than their glyphs, and DejaVu Sans as a CIDFontType2 font whose
// /W makes "C" wider and whose glyphs outside /W take the default width
// 1000. Empty when a font is not installed.
std::string width_repair_pdf_bytes();

}  // namespace vx::test
