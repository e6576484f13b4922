// A font's declared widths beside its program's advances (see
// pdf_font_widths.h), on qpdf and FreeType.
#include "platform/pdf/pdf_font_widths.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_CID_H

#include <algorithm>
#include <cmath>
#include <map>

namespace vx::pdf::detail {

namespace {

// The highest CID two bytes can hold; it bounds the tables and loops below.
constexpr uint32_t kMaxCid = 65535;

// Windows-1252 bytes 0x80-0x9F as Unicode (WinAnsiEncoding); 0 where the
// encoding has no character.
constexpr char16_t kWinAnsiHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                       0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                       0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                       0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Outside 0x80-0x9F the code is its own Unicode value: 0x80 gives 0x20AC, 0xE9 stays 0xE9.
char32_t win_ansi_to_unicode(uint32_t code) {
  if (code >= 0x80 && code < 0xA0) return kWinAnsiHigh[code - 0x80];
  return code;
}

// True leaves the charmap active on the face, and the FT_Get_Char_Index calls that follow read
// through it. False covers both no such table and one FreeType will not select.
bool select_charmap(FT_Face face, FT_UShort platform, FT_UShort encoding) {
  for (int i = 0; i < face->num_charmaps; ++i) {
    FT_CharMap map = face->charmaps[i];
    if (map->platform_id == platform && map->encoding_id == encoding) return FT_Set_Charmap(face, map) == 0;
  }
  return false;
}

FT_UInt glyph_named(FT_Face face, std::string name) {
  return FT_HAS_GLYPH_NAMES(face) ? FT_Get_Name_Index(face, name.data()) : 0;
}

// The glyph a simple font shows for a code; 0 (.notdef) when none is found.
FT_UInt glyph_for_code(FT_Face face, bool truetype, bool symbolic, uint32_t code,
                       const std::map<uint32_t, std::string>& differences, const std::string& base_encoding) {
  const auto named = differences.find(code);
  const bool mac_roman = base_encoding == "/MacRomanEncoding";
  if (truetype) {
    // A name the program does not know falls through to the charmaps here, unlike in a Type 1 or
    // CFF font further down, where it ends at .notdef.
    if (named != differences.end())
      if (FT_UInt glyph = glyph_named(face, named->second)) return glyph;
    // A symbolic TrueType font maps codes through its (3,0) table.
    if (select_charmap(face, 3, 0)) {
      // Programs may store symbol codes as they are or in a private-use block: 0x41 is tried as
      // 0x0041, 0xF041, 0xF141 and 0xF241. A miss in this table is final.
      for (uint32_t base : {0u, 0xF000u, 0xF100u, 0xF200u})
        if (FT_UInt glyph = FT_Get_Char_Index(face, base + code)) return glyph;
      return 0;
    }
    // With no (3,0) table, MacRomanEncoding prefers the Mac table, where the code is used as it
    // is; a (3,1) table is Unicode, so there the code is converted first.
    if (mac_roman && select_charmap(face, 1, 0)) return FT_Get_Char_Index(face, code);
    if (select_charmap(face, 3, 1))
      return FT_Get_Char_Index(face, mac_roman ? mac_roman_unicode(code) : win_ansi_to_unicode(code));
    if (select_charmap(face, 1, 0)) return FT_Get_Char_Index(face, code);
    return 0;
  }
  // Type 1 and CFF: a code /Differences names shows that glyph. Else a
  // symbolic font, or one without a base encoding we know, shows its codes
  // through the program's own encoding (the charmap FreeType makes of it:
  // custom, standard, expert or Latin-1); StandardEncoding and
  // MacRomanEncoding by their glyph names; WinAnsiEncoding through the
  // Unicode charmap FreeType makes from the glyph names. A code the
  // applicable encoding does not name shows .notdef: no other encoding
  // stands in.
  if (named != differences.end()) return glyph_named(face, named->second);
  const bool by_name = base_encoding == "/StandardEncoding" || base_encoding == "/WinAnsiEncoding" || mac_roman;
  if (symbolic || !by_name) {
    // The first charmap FreeType can select decides, even when it lacks the code.
    for (FT_Encoding encoding : {FT_ENCODING_ADOBE_CUSTOM, FT_ENCODING_ADOBE_STANDARD, FT_ENCODING_ADOBE_EXPERT,
                                 FT_ENCODING_ADOBE_LATIN_1})
      if (FT_Select_Charmap(face, encoding) == 0) return FT_Get_Char_Index(face, code);
    return 0;
  }
  if (base_encoding == "/StandardEncoding" || mac_roman) {
    const char* name = mac_roman ? mac_roman_encoding_name(code) : standard_encoding_name(code);
    return name ? glyph_named(face, name) : 0;
  }
  if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0) return FT_Get_Char_Index(face, win_ansi_to_unicode(code));
  return 0;
}

std::optional<double> finite_number(QPDFObjectHandle value) {
  if (!value.isNumber() || !std::isfinite(value.getNumericValue())) return std::nullopt;
  return value.getNumericValue();
}

}  // namespace

struct FontWidths::Impl {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  std::string program;  // FreeType reads the program from here while the face lives
  std::string key;
  QPDFObjectHandle stream;
  bool composite = false;
  // Simple fonts.
  bool truetype = false;
  bool symbolic = false;
  QPDFObjectHandle widths;
  int64_t first = 0;
  // Below `first`, so that the range starts out empty.
  int64_t last = -1;
  double missing = 0;
  std::map<uint32_t, std::string> differences;
  std::string base;
  // CIDFonts: /W as ranges by first CID, /DW, and the CID-to-glyph map.
  bool cid_truetype = false;
  std::map<uint32_t, std::pair<uint32_t, double>> w;
  double dw = 1000;
  bool gid_map_stream = false;
  std::string gid_map;
  bool cid_keyed_bare = false;      // glyph indexes are CIDs to FreeType
  std::vector<uint32_t> cid_glyphs;  // an OpenType CID-keyed program's glyph per CID

  ~Impl() {
    // The face goes before its library, which would free the faces it still holds. `program` is
    // destroyed after this body, so the bytes outlive the face.
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }

  // Takes the first of the three keys that holds a stream. `stream` and `key` are set even if
  // decoding or opening fails, so a font can be embedded and yet not read.
  void read_program(QPDFObjectHandle descriptor) {
    if (!descriptor.isDictionary()) return;
    for (const char* name : {"/FontFile2", "/FontFile3", "/FontFile"}) {
      QPDFObjectHandle file = descriptor.getKey(name);
      if (!file.isStream()) continue;
      key = name;
      stream = file;
      if (read_stream(file, qpdf_dl_specialized, program) != StreamRead::ok) program.clear();
      break;
    }
    if (program.empty() || FT_Init_FreeType(&library) != 0) return;
    if (FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(program.data()),
                           static_cast<FT_Long>(program.size()), 0, &face) != 0)
      face = nullptr;
  }

  void read_simple(QPDFObjectHandle font) {
    QPDFObjectHandle descriptor = font.getKey("/FontDescriptor");
    read_program(descriptor);
    truetype = key == "/FontFile2";
    QPDFObjectHandle flags = descriptor.isDictionary() ? descriptor.getKey("/Flags") : QPDFObjectHandle();
    symbolic = flags.isInteger() && (flags.getIntValue() & 4) != 0;
    if (descriptor.isDictionary()) missing = finite_number(descriptor.getKey("/MissingWidth")).value_or(0);
    widths = font.getKey("/Widths");
    // Clamped while still a double, because casting one that is out of the integer's range is
    // undefined.
    first = static_cast<int64_t>(std::clamp(finite_number(font.getKey("/FirstChar")).value_or(0), -1e6, 1e6));
    const int64_t count = widths.isArray() ? std::min(widths.getArrayNItems(), 256) : 0;
    // Without /LastChar the range ends with the array: /FirstChar 32 and 95 widths give 32 + 95 -
    // 1 = 126.
    last = static_cast<int64_t>(
        std::clamp(finite_number(font.getKey("/LastChar")).value_or(static_cast<double>(first + count - 1)), -1e6,
                   1e6));
    read_simple_encoding(font.getKey("/Encoding"), base, differences);
  }

  void read_cid(QPDFObjectHandle cid) {
    if (!cid.isDictionary()) return;
    read_program(cid.getKey("/FontDescriptor"));
    cid_truetype = cid.getKey("/Subtype").isNameAndEquals("/CIDFontType2");
    dw = finite_number(cid.getKey("/DW")).value_or(1000);
    read_w(cid.getKey("/W"));
    QPDFObjectHandle map = cid.getKey("/CIDToGIDMap");
    if (cid_truetype && map.isStream()) {
      gid_map_stream = true;
      read_stream(map, qpdf_dl_specialized, gid_map, nullptr, 1u << 18);
    }
    // The rest finds glyphs by the program's own CIDs, which a CIDFontType2 font does not use: it
    // goes by the map, or takes the CID as the glyph.
    if (!face || cid_truetype) return;
    FT_Bool is_cid = 0;
    if (FT_Get_CID_Is_Internally_CID_Keyed(face, &is_cid) != 0 || !is_cid) return;
    if (!FT_IS_SFNT(face)) {
      cid_keyed_bare = true;
      return;
    }
    // An OpenType program of CID-keyed CFF: its glyphs by CID.
    cid_glyphs.assign(kMaxCid + 1, 0);
    // Inverts FreeType's glyph-to-CID lookup. Where two glyphs claim a CID the lower one keeps it,
    // and 0 marks a CID without a glyph.
    for (FT_Long g = 1; g < face->num_glyphs; ++g) {
      FT_UInt c = 0;
      if (FT_Get_CID_From_Glyph_Index(face, static_cast<FT_UInt>(g), &c) == 0 && c <= kMaxCid && !cid_glyphs[c])
        cid_glyphs[c] = static_cast<uint32_t>(g);
    }
  }

  // Reads both forms of /W: [10 [500 600] 20 29 250] stores 10 -> (10, 500), 11 -> (11, 600) and
  // 20 -> (29, 250). Reading stops at the first entry that fits neither form; what came before is
  // kept. A first CID given twice keeps its first width, since emplace does not overwrite.
  void read_w(QPDFObjectHandle array) {
    if (!array.isArray()) return;
    const int n = std::min(array.getArrayNItems(), 100'000);
    for (int i = 0; i < n;) {
      QPDFObjectHandle start = array.getArrayItem(i);
      if (!start.isInteger() || i + 1 >= n) break;
      QPDFObjectHandle next = array.getArrayItem(i + 1);
      const uint32_t c0 = static_cast<uint32_t>(std::clamp<long long>(start.getIntValue(), 0, kMaxCid));
      if (next.isArray()) {
        const int k_end = std::min(next.getArrayNItems(), 65536);
        for (int k = 0; k < k_end && c0 + k <= kMaxCid; ++k)
          if (const auto width = finite_number(next.getArrayItem(k)))
            w.emplace(c0 + k, std::make_pair(c0 + k, *width));
        i += 2;
      } else {
        if (i + 2 >= n || !next.isInteger()) break;
        const auto width = finite_number(array.getArrayItem(i + 2));
        const uint32_t c1 = static_cast<uint32_t>(std::clamp<long long>(next.getIntValue(), 0, kMaxCid));
        // A range that runs backwards or has no numeric width is passed over, and reading goes on
        // after its three items.
        if (width && c1 >= c0) w.emplace(c0, std::make_pair(c1, *width));
        i += 3;
      }
    }
  }

  // upper_bound finds the first range starting after the CID, so the one before it is the
  // candidate. With a range 20 to 29, CID 25 is inside and CID 30 gets null, which width() turns
  // into /DW.
  const std::pair<uint32_t, double>* w_entry(uint32_t cid) const {
    auto it = w.upper_bound(cid);
    if (it == w.begin()) return nullptr;
    --it;
    return cid <= it->second.first ? &it->second : nullptr;
  }
};

// A font that is no dictionary leaves the defaults: glyph() then gives 0, width() nothing and
// advance() -1.
FontWidths::FontWidths(QPDFObjectHandle font) : impl_(std::make_unique<Impl>()) {
  if (!font.isDictionary()) return;
  if (font.getKey("/Subtype").isNameAndEquals("/Type0")) {
    impl_->composite = true;
    QPDFObjectHandle descendants = font.getKey("/DescendantFonts");
    impl_->read_cid(descendants.isArray() && descendants.getArrayNItems() > 0 ? descendants.getArrayItem(0)
                                                                              : QPDFObjectHandle());
    return;
  }
  impl_->read_simple(font);
}

FontWidths::~FontWidths() = default;

bool FontWidths::embedded() const { return impl_->stream.isStream(); }
bool FontWidths::reads() const { return impl_->face != nullptr; }
bool FontWidths::composite() const { return impl_->composite; }
QPDFObjectHandle FontWidths::program_stream() const { return impl_->stream; }
const std::string& FontWidths::program_key() const { return impl_->key; }
const std::string& FontWidths::program() const { return impl_->program; }

uint32_t FontWidths::glyph(uint32_t code) const {
  const Impl& m = *impl_;
  if (!m.face) return 0;
  if (!m.composite)
    return code > 255 ? 0 : glyph_for_code(m.face, m.truetype, m.symbolic, code, m.differences, m.base);
  if (code == 0 || code > kMaxCid) return 0;
  uint32_t glyph = code;
  if (m.gid_map_stream) {
    // Two big-endian bytes per CID: CID 3 is at bytes 6 and 7. A CID past the end of the map has
    // no glyph.
    const size_t at = 2 * static_cast<size_t>(code);
    glyph = at + 1 < m.gid_map.size()
                ? (static_cast<unsigned char>(m.gid_map[at]) << 8) | static_cast<unsigned char>(m.gid_map[at + 1])
                : 0;
  } else if (m.cid_keyed_bare) {
    // Not checked against num_glyphs, as CIDs may run higher than the count of glyphs.
    return code;  // FreeType finds the glyph of the CID itself
  } else if (!m.cid_glyphs.empty()) {
    glyph = m.cid_glyphs[code];
  }
  return glyph < static_cast<uint32_t>(m.face->num_glyphs) ? glyph : 0;
}

std::optional<double> FontWidths::width(uint32_t code) const {
  const Impl& m = *impl_;
  if (m.composite) {
    const auto* entry = m.w_entry(code);
    return entry ? entry->second : m.dw;
  }
  QPDFObjectHandle widths = m.widths;
  if (!widths.isArray()) return std::nullopt;
  // With /FirstChar 32, code 65 reads entry 33. A code outside the range or past the array gets
  // the missing width, but an entry that is no number gives nothing.
  const int64_t index = static_cast<int64_t>(code) - m.first;
  if (static_cast<int64_t>(code) >= m.first && static_cast<int64_t>(code) <= m.last &&
      index < std::min(widths.getArrayNItems(), 256))
    return finite_number(widths.getArrayItem(static_cast<int>(index)));
  return m.missing;
}

// Measured in thousandths of the em, like the declared widths: 1024 units in a 2048-unit em are
// 500. -1 marks a glyph that does not load. Loading replaces what the face's glyph slot held.
double FontWidths::advance(uint32_t glyph) const {
  FT_Face face = impl_->face;
  if (!face || face->units_per_EM == 0) return -1;
  if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_IGNORE_TRANSFORM) != 0) return -1;
  return face->glyph->metrics.horiAdvance * 1000.0 / face->units_per_EM;
}

// Goes through the ranges by first CID. Overlapping ranges list a CID more than once, so the cap
// of 65536 entries bounds the work as well.
std::vector<uint32_t> FontWidths::listed_cids() const {
  std::vector<uint32_t> cids;
  for (const auto& [first, entry] : impl_->w)
    for (uint32_t c = first; c <= entry.first && cids.size() <= kMaxCid; ++c) cids.push_back(c);
  return cids;
}

// A name sets the base alone; a dictionary may give a base and /Differences. What is not found
// leaves the arguments as they came.
void read_simple_encoding(QPDFObjectHandle encoding, std::string& base, std::map<uint32_t, std::string>& differences) {
  if (encoding.isName()) base = encoding.getName();
  if (!encoding.isDictionary()) return;
  if (encoding.getKey("/BaseEncoding").isName()) base = encoding.getKey("/BaseEncoding").getName();
  QPDFObjectHandle diff = encoding.getKey("/Differences");
  uint32_t code = 0;
  if (diff.isArray())
    for (int i = 0; i < std::min(diff.getArrayNItems(), 1024); ++i) {
      QPDFObjectHandle item = diff.getArrayItem(i);
      // A number sets the code and the names after it count up: [65 /A /B 97 /a] gives 65 A, 66 B
      // and 97 a. After 255, further names are dropped until a new number comes.
      if (item.isInteger()) code = static_cast<uint32_t>(std::clamp<long long>(item.getIntValue(), 0, 255));
      if (item.isName() && code <= 255) differences[code++] = item.getName().substr(1);
    }
}

}  // namespace vx::pdf::detail
