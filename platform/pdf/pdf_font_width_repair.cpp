// The width repair (see pdf_font_width_repair.h): hmtx (or a Type 1 or
// CFF program's charstring widths) rewritten in place of rasterising a page
// whose font widths disagree with the font program.
#include "platform/pdf/pdf_font_width_repair.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "platform/image/library_messages.h"
#include "platform/pdf/pdf_type2_advances.h"
#include "platform/pdf/pdf_font_widths.h"
#include "platform/pdf/pdf_type1_advances.h"

namespace vx::pdf::detail {

namespace {

// Reads four big-endian bytes; the caller has to make sure `at + 3` lies inside. Each byte goes
// through unsigned char first, as a plain char of 0x80 or more may be negative and would fill the
// higher bits with ones.
uint32_t sfnt_u32(const std::string& b, size_t at) {
  return (static_cast<uint32_t>(static_cast<unsigned char>(b[at])) << 24) |
         (static_cast<uint32_t>(static_cast<unsigned char>(b[at + 1])) << 16) |
         (static_cast<uint32_t>(static_cast<unsigned char>(b[at + 2])) << 8) |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 3]));
}

uint16_t sfnt_u16(const std::string& b, size_t at) {
  return static_cast<uint16_t>((static_cast<unsigned char>(b[at]) << 8) | static_cast<unsigned char>(b[at + 1]));
}

void put_u16(std::string& b, size_t at, uint16_t v) {
  b[at] = static_cast<char>(v >> 8);
  b[at + 1] = static_cast<char>(v & 0xFF);
}

void put_u32(std::string& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
}

void append_u16(std::string& b, uint16_t v) {
  b.push_back(static_cast<char>(v >> 8));
  b.push_back(static_cast<char>(v & 0xFF));
}

// The sum of the big-endian 32-bit words, wrapping modulo 2^32. A last word cut short is filled
// with zeros: the bytes 00 00 00 01 02 sum to 1 + 0x02000000. So the zeros that pad a table do not
// change its checksum.
uint32_t sfnt_checksum(const std::string& data) {
  uint32_t sum = 0;
  for (size_t i = 0; i < data.size(); i += 4) {
    uint32_t word = 0;
    for (size_t k = 0; k < 4; ++k) word = (word << 8) | (i + k < data.size() ? static_cast<unsigned char>(data[i + k]) : 0);
    sum += word;
  }
  return sum;
}

struct SfntTable {
  uint32_t tag = 0;
  std::string data;
};

constexpr uint32_t sfnt_tag(const char (&name)[5]) {
  return (static_cast<uint32_t>(name[0]) << 24) | (static_cast<uint32_t>(name[1]) << 16) |
         (static_cast<uint32_t>(name[2]) << 8) | static_cast<uint32_t>(name[3]);
}

SfntTable* find_table(std::vector<SfntTable>& tables, uint32_t tag) {
  for (SfntTable& t : tables)
    if (t.tag == tag) return &t;
  return nullptr;
}

// What the fonts that share one program want of its glyphs' advances.
struct ProgramWish {
  QPDFObjectHandle stream;
  std::string program;
  uint16_t units_per_em = 0;
  bool type1 = false;                      // a /FontFile: advances in its charstrings
  bool cff = false;                        // a bare CFF /FontFile3: advances in its charstrings
  std::map<uint32_t, uint16_t> advances;  // glyph -> units, for each glyph shown
  std::set<uint32_t> torn;                 // glyphs two codes want differently
  // Set when a wish is off by more than a thousandth of the em; without one the program is left
  // alone.
  bool differs = false;
};

// Walks the table directory to head and reads its units per em; 0 means no sfnt, no head table or
// one cut short.
uint16_t units_per_em_of(const std::string& program) {
  if (program.size() < 12) return 0;
  const uint32_t version = sfnt_u32(program, 0);
  if (version != 0x00010000 && version != sfnt_tag("true") && version != sfnt_tag("OTTO")) return 0;
  const uint16_t count = sfnt_u16(program, 4);
  for (uint32_t i = 0; i < count && 12 + 16 * (i + 1) <= program.size(); ++i) {
    const size_t record = 12 + 16 * i;
    if (sfnt_u32(program, record) != sfnt_tag("head")) continue;
    const size_t offset = sfnt_u32(program, record + 8);
    if (offset + 20 > program.size()) return 0;
    return sfnt_u16(program, offset + 18);
  }
  return 0;
}

// The advance one shown code (or CID) of a font wants of its glyph.
void wish_code(const FontWidths& font, uint32_t code, ProgramWish& wish) {
  const std::optional<double> width = font.width(code);
  const uint32_t glyph = font.glyph(code);
  // Glyph 0 is .notdef, which also stands for codes that found no glyph, so it takes no wish.
  if (!width || glyph == 0 || wish.torn.count(glyph)) return;
  const double current = font.advance(glyph);
  // Widths are in thousandths of the em: 333 in a 2048-unit em is 681.98, rounded to 682 units.
  const double units = std::round(*width * wish.units_per_em / 1000.0);
  // A negative advance means the glyph did not load, and a wished one has to fit the 16 bits hmtx
  // gives it.
  if (current < 0 || units < 0 || units > 65535) {
    wish.torn.insert(glyph);
    return;
  }
  const uint16_t advance = static_cast<uint16_t>(units);
  const auto known = wish.advances.find(glyph);
  // A second code may agree with the first. If it does not, the glyph is torn and its first wish
  // stays in the map until the repair removes it.
  if (known != wish.advances.end()) {
    if (known->second != advance) wish.torn.insert(glyph);
    return;
  }
  wish.advances[glyph] = advance;
  if (std::fabs(current - *width) > 1.0) wish.differs = true;
}

// What the pages show with each font: their content, what it draws, and
// their annotations' appearances.
std::vector<ScanFacts::ShownCodes> shown_codes(QPDF& qpdf, const std::vector<QPDFObjectHandle>& pages) {
  std::vector<ScanFacts::ShownCodes> all;
  ContentBudget budget;
  for (QPDFObjectHandle page : pages) {
    ScanFacts facts;
    scan_content(qpdf, page, inherited_attribute(page, "/Resources"), PdfMatrix{}, facts, budget);
    scan_annotation_appearances(qpdf, page, facts, budget);
    for (const ScanFacts::ShownCodes& shown : facts.shown) {
      auto same = std::find_if(all.begin(), all.end(),
                               [&](const ScanFacts::ShownCodes& s) { return s.font.isSameObjectAs(shown.font); });
      if (same != all.end())
        same->merge(shown);
      else
        all.push_back(shown);
    }
  }
  return all;
}

// A program opened with FreeType (whose glyph indexes the checker's glyphs
// are); `face` is null when it does not open.
struct FreeTypeFace {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  explicit FreeTypeFace(const std::string& program) {
    if (FT_Init_FreeType(&library) != 0) {
      library = nullptr;
      return;
    }
    // FreeType does not copy the bytes, so `program` has to outlive this object.
    if (FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(program.data()),
                           static_cast<FT_Long>(program.size()), 0, &face) != 0)
      face = nullptr;
  }
  ~FreeTypeFace() {
    // The face goes first: closing the library frees the faces still open in it, and a later
    // FT_Done_Face would touch freed memory.
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
  FreeTypeFace(const FreeTypeFace&) = delete;
  FreeTypeFace& operator=(const FreeTypeFace&) = delete;
};

// The em of a Type 1 or CFF program.
uint16_t freetype_units_per_em(const std::string& program) {
  const FreeTypeFace font(program);
  return font.face ? font.face->units_per_EM : 0;
}

// The names of a Type 1 program's glyphs.
bool type1_glyph_names(const std::string& program, const std::map<uint32_t, uint16_t>& advances,
                       std::map<std::string, int32_t>& named) {
  const FreeTypeFace font(program);
  // Turns glyph indexes into names, as the Type 1 rewrite is keyed by name. One glyph without a
  // usable name fails the whole program.
  bool ok = font.face && FT_HAS_GLYPH_NAMES(font.face);
  for (auto it = advances.begin(); ok && it != advances.end(); ++it) {
    char name[128] = {};
    ok = FT_Get_Glyph_Name(font.face, it->first, name, sizeof(name)) == 0 && name[0] != '\0';
    if (ok) named[name] = it->second;
  }
  return ok;
}

// A bare CFF program with the advances set, read back with FreeType (as
// the checker reads it) before it is taken; false when it cannot be
// rewritten.
bool cff_program_with_advances(const ProgramWish& wish, std::string& out) {
  std::map<uint32_t, int32_t> advances(wish.advances.begin(), wish.advances.end());
  std::string repaired;
  if (!cff_with_advances(wish.program, advances, repaired)) return false;
  const FreeTypeFace font(repaired);
  FT_Face face = font.face;
  // The rewritten program must keep its em and load each changed glyph. The repair admits only
  // 1000-unit ems here, so a tolerance of 0.5 on whole units means the advance must match exactly.
  bool ok = face && face->units_per_EM == wish.units_per_em;
  for (auto it = advances.begin(); ok && it != advances.end(); ++it)
    ok = FT_Load_Glyph(face, it->first, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_IGNORE_TRANSFORM) == 0 &&
         std::fabs(face->glyph->metrics.horiAdvance * 1000.0 / face->units_per_EM - it->second) <= 0.5;
  if (ok) out = std::move(repaired);
  return ok;
}

// A /FontFile with the advances set; false when it cannot be rewritten.
bool type1_program_with_advances(ProgramWish& wish, std::string& out, size_t& binary) {
  QPDFObjectHandle dict = wish.stream.getDict();
  // /Length1 is the length of the clear-text part and /Length2 that of the encrypted part after
  // it; together they tell where the encrypted part lies.
  QPDFObjectHandle length1 = dict.getKey("/Length1"), length2 = dict.getKey("/Length2");
  if (!length1.isInteger() || !length2.isInteger() || length1.getIntValue() < 0 || length2.getIntValue() < 0)
    return false;
  std::map<std::string, int32_t> named;
  if (!type1_glyph_names(wish.program, wish.advances, named)) return false;
  return type1_with_advances(wish.program, static_cast<size_t>(length1.getIntValue()),
                             static_cast<size_t>(length2.getIntValue()), named, out, binary);
}

}  // namespace

// Takes the program apart into tables, edits hmtx, hhea and head, and writes a new file around
// them. `out` is assigned at the very end, so each early return leaves it as it was.
bool sfnt_with_advances(const std::string& program, const std::map<uint32_t, uint16_t>& advances, std::string& out) {
  if (program.size() < 12) return false;
  const uint32_t version = sfnt_u32(program, 0);
  if (version != 0x00010000 && version != sfnt_tag("true") && version != sfnt_tag("OTTO")) return false;
  const uint16_t count = sfnt_u16(program, 4);
  if (count == 0 || 12 + 16 * static_cast<size_t>(count) > program.size()) return false;
  std::vector<SfntTable> tables;
  for (uint32_t i = 0; i < count; ++i) {
    const size_t record = 12 + 16 * static_cast<size_t>(i);
    const uint32_t offset = sfnt_u32(program, record + 8), length = sfnt_u32(program, record + 12);
    // Compared by subtraction, since offset + length in 32 bits could wrap round and pass.
    if (offset > program.size() || length > program.size() - offset) return false;
    SfntTable table;
    table.tag = sfnt_u32(program, record);
    table.data = program.substr(offset, length);
    // Precomputed device advances would no longer agree.
    if (table.tag == sfnt_tag("hdmx")) continue;
    tables.push_back(std::move(table));
  }
  // These pointers reach into the vector and stay good because no table is added or removed after
  // this.
  SfntTable* head = find_table(tables, sfnt_tag("head"));
  SfntTable* hhea = find_table(tables, sfnt_tag("hhea"));
  SfntTable* maxp = find_table(tables, sfnt_tag("maxp"));
  SfntTable* hmtx = find_table(tables, sfnt_tag("hmtx"));
  // The sizes cover the fields used below: the count of long metrics at byte 34 of hhea, the glyph
  // count at byte 4 of maxp and the checksum adjustment at byte 8 of head.
  if (!head || !hhea || !maxp || !hmtx || head->data.size() < 54 || hhea->data.size() < 36 || maxp->data.size() < 6)
    return false;
  const uint32_t glyphs = sfnt_u16(maxp->data, 4);
  const uint32_t long_metrics = sfnt_u16(hhea->data, 34);
  // hmtx holds four-byte records (advance, bearing) and then bare two-byte bearings for the
  // remaining glyphs: 5 glyphs with 3 records need 4 * 3 + 2 * 2 = 16 bytes. With no record there
  // would be no last advance to repeat.
  if (glyphs == 0 || long_metrics == 0 || long_metrics > glyphs ||
      hmtx->data.size() < 4 * static_cast<size_t>(long_metrics) + 2 * static_cast<size_t>(glyphs - long_metrics))
    return false;
  // Every glyph's advance and left side bearing, the wished ones set.
  std::vector<uint16_t> widths(glyphs), bearings(glyphs);
  for (uint32_t g = 0; g < glyphs; ++g) {
    // Glyphs beyond the records share the last record's advance. They are spread out to one
    // advance per glyph, so that setting one does not move the others.
    widths[g] = sfnt_u16(hmtx->data, 4 * std::min(g, long_metrics - 1));
    bearings[g] = g < long_metrics ? sfnt_u16(hmtx->data, 4 * g + 2)
                                   : sfnt_u16(hmtx->data, 4 * long_metrics + 2 * (g - long_metrics));
  }
  for (const auto& [glyph, advance] : advances)
    if (glyph < glyphs) widths[glyph] = advance;
  // A closing run of equal advances needs one record: 500, 600, 600, 600 keeps 2 records and
  // leaves 2 bare bearings.
  uint32_t kept = glyphs;
  while (kept > 1 && widths[kept - 1] == widths[kept - 2]) --kept;
  std::string metrics;
  for (uint32_t g = 0; g < glyphs; ++g) {
    if (g < kept) append_u16(metrics, widths[g]);
    append_u16(metrics, bearings[g]);
  }
  hmtx->data = std::move(metrics);
  // Readers split hmtx by this count, so it has to match the records just written.
  put_u16(hhea->data, 34, static_cast<uint16_t>(kept));
  put_u16(hhea->data, 10, *std::max_element(widths.begin(), widths.end()));
  // The checksums are defined with this adjustment at zero; the real value goes in at the end.
  put_u32(head->data, 8, 0);

  // The file again: its tables in their order, each on four bytes.
  const uint16_t n = static_cast<uint16_t>(tables.size());
  // The directory's binary search fields: 10 tables give power 8 and log2 3, so a search range of
  // 128 and a range shift of 160 - 128 = 32.
  uint16_t power = 1, log2 = 0;
  while (power * 2 <= n) {
    power = static_cast<uint16_t>(power * 2);
    ++log2;
  }
  std::string font(12 + 16 * static_cast<size_t>(n), '\0');
  put_u32(font, 0, version);
  put_u16(font, 4, n);
  put_u16(font, 6, static_cast<uint16_t>(power * 16));
  put_u16(font, 8, log2);
  put_u16(font, 10, static_cast<uint16_t>(n * 16 - power * 16));
  // The format wants the directory entries in ascending tag order; the table data is laid out in
  // the same order.
  std::vector<SfntTable> sorted = tables;
  std::sort(sorted.begin(), sorted.end(), [](const SfntTable& a, const SfntTable& b) { return a.tag < b.tag; });
  size_t head_at = 0;
  for (size_t i = 0; i < sorted.size(); ++i) {
    const size_t record = 12 + 16 * i;
    // Offsets are 32-bit fields, so a table starting beyond them cannot be recorded.
    if (font.size() > UINT32_MAX) return false;
    put_u32(font, record, sorted[i].tag);
    put_u32(font, record + 4, sfnt_checksum(sorted[i].data));
    put_u32(font, record + 8, static_cast<uint32_t>(font.size()));
    put_u32(font, record + 12, static_cast<uint32_t>(sorted[i].data.size()));
    if (sorted[i].tag == sfnt_tag("head")) head_at = font.size();
    font += sorted[i].data;
    font.append((4 - font.size() % 4) % 4, '\0');
  }
  // The format sets the adjustment so that the sum of the whole file comes to 0xB1B0AFBA. It has
  // to come last, as a byte changed afterwards would spoil the sum.
  put_u32(font, head_at + 8, 0xB1B0AFBAu - sfnt_checksum(font));
  out = std::move(font);
  return true;
}

// Works in two passes: gather the wishes of the fonts, grouped by the object of their program
// stream, then rewrite each program once. Rewriting while gathering would let a font that shares a
// program be measured against advances already changed.
int32_t repair_font_widths(QPDF& qpdf, const std::vector<QPDFObjectHandle>& pages) {
  std::map<QPDFObjGen, ProgramWish> wishes;
  for (const ScanFacts::ShownCodes& shown : shown_codes(qpdf, pages)) {
    FontWidths font(shown.font);
    QPDFObjectHandle stream = font.program_stream();
    if (!font.reads() || !stream.isIndirect()) continue;
    auto found = wishes.find(stream.getObjGen());
    if (found == wishes.end()) {
      ProgramWish wish;
      wish.stream = stream;
      wish.program = font.program();
      wish.type1 = font.program_key() == "/FontFile";
      wish.cff = font.program_key() == "/FontFile3" && looks_like_bare_cff(wish.program);
      wish.units_per_em =
          wish.type1 || wish.cff ? freetype_units_per_em(wish.program) : units_per_em_of(wish.program);
      found = wishes.emplace(stream.getObjGen(), std::move(wish)).first;
    }
    ProgramWish& wish = found->second;
    // Advances in units of an em under 1000 cannot hold each width within
    // a thousandth; a Type 1 or CFF program's charstring units are those
    // of its em only at the usual 1000.
    if (wish.units_per_em < 1000 || ((wish.type1 || wish.cff) && wish.units_per_em != 1000)) continue;
    if (!font.composite()) {
      for (uint32_t code = 0; code < 256; ++code)
        if (shown.codes.test(code)) wish_code(font, code, wish);
    } else if (!shown.cids_known) {
      // When the CIDs shown are not known, those /W lists stand in for them; CIDs left to /DW are
      // then not looked at.
      for (uint32_t cid : font.listed_cids()) wish_code(font, cid, wish);
    } else {
      for (uint32_t cid = 0; cid < shown.cids.size(); ++cid)
        if (shown.cids[cid]) wish_code(font, cid, wish);
    }
  }
  int32_t rewritten = 0;
  for (auto& [id, wish] : wishes) {
    if (!wish.differs) continue;
    for (uint32_t glyph : wish.torn) wish.advances.erase(glyph);
    std::string repaired;
    size_t binary = 0;
    const bool done = wish.type1 ? type1_program_with_advances(wish, repaired, binary)
                      : wish.cff ? cff_program_with_advances(wish, repaired)
                                 : sfnt_with_advances(wish.program, wish.advances, repaired);
    // The stream has not been touched yet, so a program that cannot be rewritten stays whole.
    if (!done) continue;
    QPDFObjectHandle dict = wish.stream.getDict();
    if (wish.type1) dict.replaceKey("/Length2", QPDFObjectHandle::newInteger(static_cast<long long>(binary)));
    const bool length1 = dict.hasKey("/Length1");
    // The new data is compressed with Flate alone, so the old filter and its decode parameters
    // have to be replaced along with it.
    wish.stream.replaceStreamData(flate_bytes(repaired), QPDFObjectHandle::newName("/FlateDecode"),
                                  QPDFObjectHandle::newNull());
    // This is the uncompressed size, renewed only where the stream had the key; for a Type 1
    // program the key means the clear-text length and is left as it is.
    if (length1 && !wish.type1) dict.replaceKey("/Length1", QPDFObjectHandle::newInteger(static_cast<long long>(repaired.size())));
    ++rewritten;
  }
  if (rewritten > 0)
    vx::image::report_library_message("pdfa", "widths: " + std::to_string(rewritten) +
                                                  " font programs take the advances of their fonts' widths");
  return rewritten;
}

}  // namespace vx::pdf::detail
