// The embedding of fonts a document leaves out (see pdf_pdfa_font_embed.h).
// The URW fonts are Type 1 programs with the glyph names and built-in
// encodings of the fonts they stand in for, so a font keeps its /Encoding
// and its codes select the glyphs they selected; the program is written as
// a /FontFile of the PDF's Type 1 form (clear text, binary eexec part,
// trailer), one stream per program file shared by the fonts that use it.
#include "platform/pdf/pdf_pdfa_font_embed.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TYPE1_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>

#include "platform/files/file_io.h"
#include "platform/pdf/pdf_dingbats_unicode.h"
#include "platform/pdf/pdf_font_files.h"
#include "platform/pdf/pdf_font_widths.h"
#include "platform/pdf/pdf_pdfa_installed_fonts.h"
#include "platform/image/library_messages.h"

namespace vx::pdf::detail {

using namespace vx::image;

namespace {

// Objects one walk visits at most.
constexpr size_t kEmbedMaxVisits = 4'000'000;
// A Type 1 program file larger than this is not one of the set.
constexpr int64_t kMaxProgramFile = 8u << 20;

// ---- names ------------------------------------------------------------------------------------

// A family of the set: the URW family and its styles for regular, bold,
// italic and bold italic.
struct UrwFamily {
  const char* family;
  const char* styles[4];
  int32_t flags;  // the descriptor's flags but italic
  // The characters of the program's glyph names where they are outside the
  // common glyph list, which a reader knows at best by the font's name: the
  // embedded font says them in a /ToUnicode map. Null where the names are
  // the common ones.
  char32_t (*private_names)(std::string_view name) = nullptr;
};

constexpr UrwFamily kSans = {"Nimbus Sans", {"Regular", "Bold", "Italic", "Bold Italic"}, 32};
constexpr UrwFamily kNarrow = {"Nimbus Sans Narrow", {"Regular", "Bold", "Oblique", "Bold Oblique"}, 32};
constexpr UrwFamily kSerif = {"Nimbus Roman", {"Regular", "Bold", "Italic", "Bold Italic"}, 32 | 2};
constexpr UrwFamily kMono = {"Nimbus Mono PS", {"Regular", "Bold", "Italic", "Bold Italic"}, 32 | 2 | 1};
constexpr UrwFamily kSymbol = {"Standard Symbols PS", {"Regular", "Regular", "Regular", "Regular"}, 4};
constexpr UrwFamily kDingbats = {"D050000L", {"Regular", "Regular", "Regular", "Regular"}, 4, dingbats_glyph_unicode};
constexpr UrwFamily kGothic = {"URW Gothic", {"Book", "Demi", "Book Oblique", "Demi Oblique"}, 32};
constexpr UrwFamily kBookman = {"URW Bookman", {"Light", "Demi", "Light Italic", "Demi Italic"}, 32 | 2};
constexpr UrwFamily kSchoolbook = {"C059", {"Roman", "Bold", "Italic", "Bold Italic"}, 32 | 2};
constexpr UrwFamily kPalatino = {"P052", {"Roman", "Bold", "Italic", "Bold Italic"}, 32 | 2};
constexpr UrwFamily kChancery = {"Z003", {"Medium Italic", "Medium Italic", "Medium Italic", "Medium Italic"}, 32 | 2};

// The family names (lower case, without spaces) of the PostScript fonts and
// of the TrueType fonts made to their metrics.
struct FamilyName {
  const char* name;
  const UrwFamily* family;
};
constexpr FamilyName kFamilyNames[] = {
    {"helvetica", &kSans},          {"arial", &kSans},
    {"arialmt", &kSans},            {"helveticanarrow", &kNarrow},
    {"arialnarrow", &kNarrow},      {"times", &kSerif},
    {"timesroman", &kSerif},        {"timesnewroman", &kSerif},
    {"timesnewromanps", &kSerif},   {"timesnewromanpsmt", &kSerif},
    {"courier", &kMono},            {"couriernew", &kMono},
    {"couriernewps", &kMono},       {"couriernewpsmt", &kMono},
    {"symbol", &kSymbol},           {"zapfdingbats", &kDingbats},
    {"avantgarde", &kGothic},       {"bookman", &kBookman},
    {"newcenturyschlbk", &kSchoolbook}, {"palatino", &kPalatino},
    {"zapfchancery", &kChancery},
};

std::string lower_without_spaces(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == ' ') continue;
    out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return out;
}

// A font's name without a subset's tag (six capitals and a plus).
std::string without_subset_tag(const std::string& base_font) {
  if (base_font.size() > 7 && base_font[6] == '+' &&
      std::all_of(base_font.begin(), base_font.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; }))
    return base_font.substr(7);
  return base_font;
}

const UrwFamily* family_of(const std::string& base_font, bool& bold, bool& italic) {
  std::string name = lower_without_spaces(without_subset_tag(base_font));
  // "Helvetica-Narrow-Bold": the narrow family before its style.
  if (name.rfind("helvetica-narrow", 0) == 0) name = "helveticanarrow" + name.substr(16);
  const size_t cut = name.find_first_of(",-");
  const std::string family = name.substr(0, cut);
  const std::string style = cut == std::string::npos ? std::string() : name.substr(cut + 1);
  for (const FamilyName& entry : kFamilyNames) {
    if (family != entry.name) continue;
    if (style.find("bold") != std::string::npos || style.find("demi") != std::string::npos ||
        style.find("black") != std::string::npos || style.find("heavy") != std::string::npos)
      bold = true;
    if (style.find("italic") != std::string::npos || style.find("oblique") != std::string::npos) italic = true;
    return entry.family;
  }
  return nullptr;
}

// ---- encodings --------------------------------------------------------------------------------

// Unicode of WinAnsiEncoding's codes 0x80 to 0x9F (0 where it names none).
constexpr char16_t kWinAnsiHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                       0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                       0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                       0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Unicode of MacRomanEncoding's codes 0x80 to 0xFF as PDF defines it (0
// where it names none: the Mac characters it leaves out).
constexpr char16_t kMacRomanUnicodeHigh[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5,
    0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4,
    0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6,
    0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0,      0x00C6, 0x00D8, 0,      0x00B1, 0,      0,
    0x00A5, 0x00B5, 0,      0,      0,      0,      0,      0x00AA, 0x00BA, 0,      0x00E6, 0x00F8, 0x00BF,
    0x00A1, 0x00AC, 0,      0x0192, 0,      0,      0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5,
    0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0,      0x00FF, 0x0178, 0x2044,
    0x00A4, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4, 0,      0x00D2, 0x00DA, 0x00DB, 0x00D9,
    0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7};

// The Unicode a named base encoding gives a code; 0 where it names none.
char32_t base_encoding_unicode(const std::string& base, uint32_t code) {
  if (code < 32 || code == 127 || code > 255) return 0;
  if (base == "/MacRomanEncoding") return code < 128 ? code : kMacRomanUnicodeHigh[code - 128];
  // WinAnsiEncoding: its no-break space and soft hyphen are the space and
  // hyphen glyphs.
  if (code >= 0x80 && code < 0xA0) return kWinAnsiHigh[code - 0x80];
  if (code == 0xA0) return 0x20;
  if (code == 0xAD) return 0x2D;
  return code;
}

// ---- the program ------------------------------------------------------------------------------

// A Type 1 program in the form a /FontFile holds it.
struct Type1Program {
  std::string bytes;
  size_t clear = 0, binary = 0, trailer = 0;
};

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// From a PFB file (segments with their headers) or a PFA file (the
// encrypted part in hexadecimal, ended by lines of zeros).
bool read_type1(const std::string& file, Type1Program& program) {
  if (file.size() > 6 && static_cast<unsigned char>(file[0]) == 0x80) {
    std::string parts[3];
    size_t at = 0;
    int part = 0;
    while (at + 2 <= file.size() && static_cast<unsigned char>(file[at]) == 0x80) {
      const int type = static_cast<unsigned char>(file[at + 1]);
      if (type == 3) break;
      if (at + 6 > file.size()) return false;
      uint32_t length = 0;
      for (int i = 3; i >= 0; --i) length = (length << 8) | static_cast<unsigned char>(file[at + 2 + i]);
      at += 6;
      if (length > file.size() - at) return false;
      if (type == 2) part = 1;
      else if (part == 1) part = 2;
      parts[part].append(file, at, length);
      at += length;
    }
    if (parts[0].empty() || parts[1].empty()) return false;
    program.bytes = parts[0] + parts[1] + parts[2];
    program.clear = parts[0].size();
    program.binary = parts[1].size();
    program.trailer = parts[2].size();
    return true;
  }
  size_t eexec = file.find("eexec");
  if (file.rfind("%!", 0) != 0 || eexec == std::string::npos) return false;
  size_t start = eexec + 5;
  while (start < file.size() && (file[start] == '\r' || file[start] == '\n' || file[start] == ' ' || file[start] == '\t'))
    ++start;
  size_t end = file.find(std::string(64, '0'), start);
  if (end == std::string::npos) return false;
  std::string binary;
  int high = -1;
  for (size_t i = start; i < end; ++i) {
    const int v = hex_value(file[i]);
    if (v < 0) {
      if (file[i] == '\r' || file[i] == '\n' || file[i] == ' ' || file[i] == '\t') continue;
      return false;
    }
    if (high < 0) {
      high = v;
    } else {
      binary.push_back(static_cast<char>(high * 16 + v));
      high = -1;
    }
  }
  if (binary.size() < 4) return false;
  program.bytes = file.substr(0, start) + binary + file.substr(end);
  program.clear = start;
  program.binary = binary.size();
  program.trailer = file.size() - end;
  return true;
}

// The file of a URW family's style of the Type 1 format; empty when
// fontconfig lists none.
std::string urw_file(const char* family, const char* style) {
  if (!fontconfig_ready()) return {};
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return {};
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  FcPatternAddString(pattern, FC_STYLE, reinterpret_cast<const FcChar8*>(style));
  FcPatternAddString(pattern, FC_FONTFORMAT, reinterpret_cast<const FcChar8*>("Type 1"));
  const std::string found = first_listed_font_file(pattern, false);
  FcPatternDestroy(pattern);
  return found;
}

class FreeType {
 public:
  FreeType() {
    if (FT_Init_FreeType(&library_) != 0) library_ = nullptr;
  }
  ~FreeType() {
    if (library_) FT_Done_FreeType(library_);
  }
  FreeType(const FreeType&) = delete;
  FreeType& operator=(const FreeType&) = delete;
  FT_Library get() const { return library_; }

 private:
  FT_Library library_ = nullptr;
};

// A program as it is embedded: its stream and its face for the metrics.
struct LoadedProgram {
  std::string bytes;  // FreeType reads the face from here while it lives
  FT_Face face = nullptr;
  QPDFObjectHandle stream;
  LoadedProgram() = default;
  LoadedProgram(const LoadedProgram&) = delete;
  LoadedProgram& operator=(const LoadedProgram&) = delete;
  ~LoadedProgram() {
    if (face) FT_Done_Face(face);
  }
};

// The advance of a glyph in thousandths of the em, rounded; 0 without one.
int32_t glyph_width(FT_Face face, FT_UInt glyph) {
  if (glyph == 0 || face->units_per_EM == 0) return 0;
  if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_IGNORE_TRANSFORM) != 0) return 0;
  return static_cast<int32_t>(std::lround(face->glyph->metrics.horiAdvance * 1000.0 / face->units_per_EM));
}

FT_UInt glyph_named(FT_Face face, const std::string& name) {
  return FT_HAS_GLYPH_NAMES(face) ? FT_Get_Name_Index(face, const_cast<char*>(name.c_str())) : 0;
}

// The glyph a code selects in the program through the font's /Encoding:
// a /Differences name, a named base encoding by Unicode, else the
// program's own encoding.
FT_UInt glyph_for_code(FT_Face face, uint32_t code, const std::map<uint32_t, std::string>& differences,
                       const std::string& base) {
  const auto named = differences.find(code);
  if (named != differences.end()) return glyph_named(face, named->second);
  if (base == "/StandardEncoding") {
    const char* name = standard_encoding_name(code);
    return name ? glyph_named(face, name) : 0;
  }
  if (base == "/WinAnsiEncoding" || base == "/MacRomanEncoding") {
    const char32_t unicode = base_encoding_unicode(base, code);
    if (unicode == 0 || FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) return 0;
    return FT_Get_Char_Index(face, unicode);
  }
  for (FT_Encoding encoding : {FT_ENCODING_ADOBE_CUSTOM, FT_ENCODING_ADOBE_STANDARD, FT_ENCODING_ADOBE_EXPERT,
                               FT_ENCODING_ADOBE_LATIN_1})
    if (FT_Select_Charmap(face, encoding) == 0) return FT_Get_Char_Index(face, code);
  return 0;
}

// The widths of codes 0 to 255 from the program: the standard metrics of
// the font it stands in for.
QPDFObjectHandle standard_widths(FT_Face face, QPDFObjectHandle encoding) {
  std::string base;
  std::map<uint32_t, std::string> differences;
  read_simple_encoding(encoding, base, differences);
  QPDFObjectHandle widths = QPDFObjectHandle::newArray();
  for (uint32_t code = 0; code < 256; ++code)
    widths.appendItem(QPDFObjectHandle::newInteger(glyph_width(face, glyph_for_code(face, code, differences, base))));
  return widths;
}

// Four hexadecimal digits.
std::string cmap_hex4(uint32_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text(4, '0');
  for (int i = 3; i >= 0; --i, value >>= 4) text[static_cast<size_t>(i)] = kDigits[value & 0xF];
  return text;
}

// A /ToUnicode map of the codes whose glyph in the program, through the
// font's /Encoding, has a name `unicode_of` knows; empty where it knows none.
std::string private_names_cmap(FT_Face face, QPDFObjectHandle encoding, char32_t (*unicode_of)(std::string_view name)) {
  std::string base;
  std::map<uint32_t, std::string> differences;
  read_simple_encoding(encoding, base, differences);
  std::string entries, block;
  int in_block = 0;
  const auto flush_block = [&] {
    if (in_block == 0) return;
    entries += std::to_string(in_block) + " beginbfchar\n" + block + "endbfchar\n";
    block.clear();
    in_block = 0;
  };
  for (uint32_t code = 0; code < 256; ++code) {
    const FT_UInt glyph = glyph_for_code(face, code, differences, base);
    char name[128];
    if (glyph == 0 || FT_Get_Glyph_Name(face, glyph, name, sizeof name) != 0) continue;
    const char32_t character = unicode_of(name);
    if (character == 0 || character > 0x10FFFF) continue;
    const std::string text = character < 0x10000 ? cmap_hex4(character)
                                                 : cmap_hex4(0xD800 + ((character - 0x10000) >> 10)) +
                                                       cmap_hex4(0xDC00 + ((character - 0x10000) & 0x3FF));
    block += "<" + cmap_hex4(code).substr(2) + "> <" + text + ">\n";
    // A block of a CMap holds 100 entries at most.
    if (++in_block == 100) flush_block();
  }
  flush_block();
  if (entries.empty()) return {};
  return "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
         "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
         "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
         "1 begincodespacerange\n<00> <FF>\nendcodespacerange\n" +
         entries + "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
}

// A descriptor of the program for a font of that name.
QPDFObjectHandle program_descriptor(QPDF& qpdf, const LoadedProgram& program, const std::string& name, int32_t flags) {
  FT_Face face = program.face;
  const double scale = face->units_per_EM ? 1000.0 / face->units_per_EM : 1.0;
  auto units = [&](double v) { return QPDFObjectHandle::newInteger(std::lround(v * scale)); };
  QPDFObjectHandle descriptor = QPDFObjectHandle::newDictionary();
  descriptor.replaceKey("/Type", QPDFObjectHandle::newName("/FontDescriptor"));
  descriptor.replaceKey("/FontName", QPDFObjectHandle::newName(name));
  descriptor.replaceKey("/Flags", QPDFObjectHandle::newInteger(flags));
  QPDFObjectHandle box = QPDFObjectHandle::newArray();
  for (FT_Pos v : {face->bbox.xMin, face->bbox.yMin, face->bbox.xMax, face->bbox.yMax}) box.appendItem(units(v));
  descriptor.replaceKey("/FontBBox", box);
  PS_FontInfoRec info;
  const double angle = FT_Get_PS_Font_Info(face, &info) == 0 ? info.italic_angle : 0;
  descriptor.replaceKey("/ItalicAngle", QPDFObjectHandle::newReal(angle, 2, true));
  descriptor.replaceKey("/Ascent", units(face->ascender));
  descriptor.replaceKey("/Descent", units(face->descender));
  // The cap height from the H, where there is one.
  double cap = face->ascender;
  if (FT_UInt h = glyph_named(face, "H"))
    if (FT_Load_Glyph(face, h, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) == 0) cap = face->glyph->metrics.horiBearingY;
  descriptor.replaceKey("/CapHeight", units(cap));
  PS_PrivateRec priv;
  const double stem = FT_Get_PS_Font_Private(face, &priv) == 0 && priv.standard_width[0] > 0
                          ? priv.standard_width[0]
                          : 80.0 / scale;
  descriptor.replaceKey("/StemV", units(stem));
  descriptor.replaceKey("/FontFile", program.stream);
  return qpdf.makeIndirectObject(descriptor);
}

// The program of a file made a stream of this document (once per file).
LoadedProgram* load_program(QPDF& qpdf, FT_Library library, const std::string& path,
                            std::map<std::string, std::unique_ptr<LoadedProgram>>& loaded) {
  auto found = loaded.find(path);
  if (found != loaded.end()) return found->second.get();
  std::unique_ptr<LoadedProgram>& slot = loaded[path];
  vx::FileBytes file;
  bool larger = false;
  Type1Program type1;
  if (!library || !vx::read_whole_file(path, file, kMaxProgramFile, larger).ok() || larger ||
      !read_type1(std::string(file.view()), type1)) {
    report_library_message("pdfa", "conversion: the font program " + path + " does not read");
    return nullptr;
  }
  auto program = std::make_unique<LoadedProgram>();
  program->bytes = std::move(type1.bytes);
  if (FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(program->bytes.data()),
                         static_cast<FT_Long>(program->bytes.size()), 0, &program->face) != 0) {
    program->face = nullptr;
    report_library_message("pdfa", "conversion: the font program " + path + " does not read");
    return nullptr;
  }
  program->stream = qpdf.newStream(program->bytes);
  QPDFObjectHandle dict = program->stream.getDict();
  dict.replaceKey("/Length1", QPDFObjectHandle::newInteger(static_cast<long long>(type1.clear)));
  dict.replaceKey("/Length2", QPDFObjectHandle::newInteger(static_cast<long long>(type1.binary)));
  dict.replaceKey("/Length3", QPDFObjectHandle::newInteger(static_cast<long long>(type1.trailer)));
  slot = std::move(program);
  return slot.get();
}

bool has_program(QPDFObjectHandle descriptor) {
  if (!descriptor.isDictionary()) return false;
  for (const char* key : {"/FontFile", "/FontFile2", "/FontFile3"})
    if (descriptor.hasKey(key)) return true;
  return false;
}

bool is_simple_font(QPDFObjectHandle object) {
  if (!object.isDictionary() || !object.getKey("/BaseFont").isName()) return false;
  QPDFObjectHandle subtype = object.getKey("/Subtype");
  return subtype.isNameAndEquals("/Type1") || subtype.isNameAndEquals("/TrueType");
}

// The simple fonts the pages reach, each once.
std::vector<QPDFObjectHandle> reached_fonts(const std::vector<QPDFObjectHandle>& pages) {
  std::vector<QPDFObjectHandle> fonts, stack;
  std::set<QPDFObjGen> seen;
  for (QPDFObjectHandle page : pages)
    for (const char* key : {"/Resources", "/Annots"}) stack.push_back(inherited_attribute(page, key));
  for (size_t visited = 0; !stack.empty() && visited < kEmbedMaxVisits; ++visited) {
    QPDFObjectHandle object = stack.back();
    stack.pop_back();
    if (object.isIndirect() && !seen.insert(object.getObjGen()).second) continue;
    if (is_simple_font(object)) {
      fonts.push_back(object);
      continue;
    }
    QPDFObjectHandle dict = object.isStream() ? object.getDict() : object;
    if (dict.isDictionary()) {
      // Not up the page tree, the field tree or to other pages.
      for (const std::string& key : dict.getKeys())
        if (key != "/Parent" && key != "/P" && key != "/Dest" && key != "/A" && key != "/Popup" && key != "/IRT" &&
            key != "/Kids" && key != "/FontDescriptor")
          stack.push_back(dict.getKey(key));
    } else if (dict.isArray()) {
      for (int i = 0, n = std::min(dict.getArrayNItems(), 100'000); i < n; ++i) stack.push_back(dict.getArrayItem(i));
    }
  }
  return fonts;
}

}  // namespace

bool standard_font_substitute(const std::string& base_font, bool bold, bool italic, std::string& family,
                              std::string& style) {
  const UrwFamily* urw = family_of(base_font, bold, italic);
  if (!urw) return false;
  family = urw->family;
  style = urw->styles[(bold ? 1 : 0) + (italic ? 2 : 0)];
  return true;
}

std::vector<EmbeddedFont> embed_missing_fonts(QPDF& qpdf, const std::vector<QPDFObjectHandle>& pages) {
  std::vector<EmbeddedFont> embedded;
  FreeType freetype;
  std::map<std::string, std::unique_ptr<LoadedProgram>> loaded;  // by file
  std::map<std::pair<std::string, std::string>, std::string> files;  // by family and style
  std::map<std::string, QPDFObjectHandle> cmaps;  // /ToUnicode streams by their text
  InstalledTrueTypeFonts installed(qpdf);
  for (QPDFObjectHandle font : reached_fonts(pages)) {
    QPDFObjectHandle descriptor = font.getKey("/FontDescriptor");
    if (has_program(descriptor)) continue;
    const std::string base_font = font.getKey("/BaseFont").getName().substr(1);
    // The style the descriptor gives a name that does not say it.
    QPDFObjectHandle flags = descriptor.isDictionary() ? descriptor.getKey("/Flags") : QPDFObjectHandle();
    QPDFObjectHandle weight = descriptor.isDictionary() ? descriptor.getKey("/FontWeight") : QPDFObjectHandle();
    const bool bold = (flags.isInteger() && (flags.getIntValue() & (1 << 18)) != 0) ||
                      (weight.isNumber() && weight.getNumericValue() >= 600);
    const bool italic = flags.isInteger() && (flags.getIntValue() & 64) != 0;
    std::string family, style;
    if (!standard_font_substitute(base_font, bold, italic, family, style)) {
      // Else the installed TrueType program of that name, where there is one.
      const std::string installed_file = installed.embed(font, without_subset_tag(base_font), bold, italic);
      if (!installed_file.empty()) embedded.push_back({base_font, installed_file});
      continue;
    }
    auto file = files.find({family, style});
    if (file == files.end()) file = files.emplace(std::make_pair(family, style), urw_file(family.c_str(), style.c_str())).first;
    if (file->second.empty()) continue;
    LoadedProgram* program = load_program(qpdf, freetype.get(), file->second, loaded);
    if (!program) continue;
    bool italic_style = style.find("Italic") != std::string::npos || style.find("Oblique") != std::string::npos;
    const UrwFamily* urw = nullptr;
    for (const FamilyName& entry : kFamilyNames)
      if (family == entry.family->family) urw = entry.family;
    int32_t font_flags = urw ? urw->flags : 0;
    if (italic_style && (font_flags & 4) == 0) font_flags |= 64;
    if (!font.getKey("/Widths").isArray()) {
      font.replaceKey("/FirstChar", QPDFObjectHandle::newInteger(0));
      font.replaceKey("/LastChar", QPDFObjectHandle::newInteger(255));
      font.replaceKey("/Widths", standard_widths(program->face, font.getKey("/Encoding")));
    }
    // A TrueType name over a Type 1 program: the font is a Type 1 font now.
    font.replaceKey("/Subtype", QPDFObjectHandle::newName("/Type1"));
    font.replaceKey("/FontDescriptor", program_descriptor(qpdf, *program, "/" + base_font, font_flags));
    // Glyph names outside the common list: the embedded font says their
    // characters itself, unless it has a map of its own.
    if (urw && urw->private_names && !font.getKey("/ToUnicode").isStream()) {
      const std::string cmap = private_names_cmap(program->face, font.getKey("/Encoding"), urw->private_names);
      if (!cmap.empty()) {
        QPDFObjectHandle& stream = cmaps[cmap];
        if (!stream.isInitialized()) stream = qpdf.newStream(cmap);
        font.replaceKey("/ToUnicode", stream);
      }
    }
    embedded.push_back({base_font, file->second});
  }
  return embedded;
}

}  // namespace vx::pdf::detail
