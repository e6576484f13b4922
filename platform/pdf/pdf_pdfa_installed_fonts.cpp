// The embedding of installed TrueType programs (see
// pdf_pdfa_installed_fonts.h). fontconfig finds the program by its
// PostScript name and format; what is embedded is a subset of it that
// keeps every glyph a code of the font's encoding can select, so a field
// that is filled in again still finds its characters, with the Unicode
// table, glyph names and glyph indexes of those glyphs as they were. The
// font becomes a non-symbolic TrueType font (its encoding is WinAnsi or
// MacRoman), the form in which readers and the checker both map its codes
// through the program's Unicode table.
#include "platform/pdf/pdf_pdfa_installed_fonts.h"
#include "platform/pdf/pdf_font_files.h"
#include "platform/pdf/pdf_font_licence.h"
#include "platform/pdf/pdf_font_subset.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <hb-subset.h>

#include <cmath>
#include <set>

#include "platform/files/file_io.h"
#include "platform/image/library_messages.h"
#include "platform/pdf/pdf_font_widths.h"

namespace vx::pdf::detail {

using namespace vx::image;

namespace {

// A TrueType program file larger than this is not embedded.
constexpr int64_t kMaxInstalledProgram = 32 << 20;

// The one font file of TrueType outlines whose PostScript name is `name`;
// empty when fontconfig lists none (the first by path when it lists more).
std::string installed_truetype_file(const std::string& name) {
  if (name.empty() || !fontconfig_ready()) return {};
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return {};
  FcPatternAddString(pattern, FC_POSTSCRIPT_NAME, reinterpret_cast<const FcChar8*>(name.c_str()));
  FcPatternAddString(pattern, FC_FONTFORMAT, reinterpret_cast<const FcChar8*>("TrueType"));
  const std::string found = first_listed_font_file(pattern, true);
  FcPatternDestroy(pattern);
  return found;
}

// The PostScript names a font of that name and style may be installed
// under: the name itself, its ",Style" suffix as "-Style", and where the
// name gives no style, the style of the descriptor.
std::vector<std::string> installed_postscript_names(const std::string& name, bool bold, bool italic) {
  std::vector<std::string> names;
  const size_t comma = name.find(',');
  if (comma != std::string::npos) {
    names.push_back(name.substr(0, comma) + "-" + name.substr(comma + 1));
    names.push_back(name);
    return names;
  }
  if (name.find('-') == std::string::npos && (bold || italic)) {
    if (bold && italic) {
      names.push_back(name + "-BoldItalic");
      names.push_back(name + "-BoldOblique");
    } else if (bold) {
      names.push_back(name + "-Bold");
    } else {
      names.push_back(name + "-Italic");
      names.push_back(name + "-Oblique");
    }
    return names;
  }
  names.push_back(name);
  return names;
}

bool is_installed_truetype_file(const std::string& bytes) {
  if (bytes.size() < 12) return false;
  return bytes.compare(0, 4, std::string("\x00\x01\x00\x00", 4)) == 0 || bytes.compare(0, 4, "true") == 0;
}

// The base encoding of a font's /Encoding when it is one the font can keep
// as a non-symbolic TrueType font; empty otherwise.
std::string truetype_base_encoding(QPDFObjectHandle encoding) {
  QPDFObjectHandle base = encoding.isDictionary() ? encoding.getKey("/BaseEncoding") : encoding;
  if (base.isNameAndEquals("/WinAnsiEncoding") || base.isNameAndEquals("/MacRomanEncoding")) return base.getName();
  return {};
}

// The subset of a TrueType program holding `glyphs` and every character
// its Unicode table maps to them; glyph indexes and names kept. Empty on
// failure.
std::string truetype_subset(const std::string& program, FT_Face face, const std::set<uint32_t>& glyphs) {
  std::set<uint32_t> characters;
  if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0) {
    FT_UInt glyph = 0;
    for (FT_ULong c = FT_Get_First_Char(face, &glyph); glyph != 0; c = FT_Get_Next_Char(face, c, &glyph))
      if (glyphs.count(glyph)) characters.insert(static_cast<uint32_t>(c));
  }
  return subset_font_program(program, 0, glyphs, characters,
                             HB_SUBSET_FLAGS_RETAIN_GIDS | HB_SUBSET_FLAGS_GLYPH_NAMES |
                                 HB_SUBSET_FLAGS_NOTDEF_OUTLINE | HB_SUBSET_FLAGS_NAME_LEGACY);
}

// A six-letter subset tag of the file and the glyphs kept.
std::string installed_subset_tag(const std::string& file, const std::set<uint32_t>& glyphs) {
  uint64_t hash = 1469598103934665603ull;
  auto mix = [&](uint64_t value) {
    hash ^= value;
    hash *= 1099511628211ull;
  };
  for (char c : file) mix(static_cast<unsigned char>(c));
  for (uint32_t glyph : glyphs) mix(glyph + 0x10000ull);
  std::string tag;
  for (int i = 0; i < 6; ++i) {
    tag.push_back(static_cast<char>('A' + hash % 26));
    hash /= 26;
  }
  return tag;
}

// A descriptor of the program for a font of that name, non-symbolic.
QPDFObjectHandle installed_truetype_descriptor(QPDF& qpdf, FT_Face face, const std::string& name) {
  const double scale = face->units_per_EM ? 1000.0 / face->units_per_EM : 1.0;
  auto units = [&](double v) { return QPDFObjectHandle::newInteger(std::lround(v * scale)); };
  QPDFObjectHandle descriptor = QPDFObjectHandle::newDictionary();
  descriptor.replaceKey("/Type", QPDFObjectHandle::newName("/FontDescriptor"));
  descriptor.replaceKey("/FontName", QPDFObjectHandle::newName(name));
  int32_t flags = 32;
  if (FT_IS_FIXED_WIDTH(face)) flags |= 1;
  if (face->style_flags & FT_STYLE_FLAG_ITALIC) flags |= 64;
  descriptor.replaceKey("/Flags", QPDFObjectHandle::newInteger(flags));
  QPDFObjectHandle box = QPDFObjectHandle::newArray();
  for (FT_Pos v : {face->bbox.xMin, face->bbox.yMin, face->bbox.xMax, face->bbox.yMax}) box.appendItem(units(v));
  descriptor.replaceKey("/FontBBox", box);
  const auto* post = static_cast<const TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST));
  descriptor.replaceKey("/ItalicAngle", QPDFObjectHandle::newReal(post ? post->italicAngle / 65536.0 : 0.0, 2, true));
  descriptor.replaceKey("/Ascent", units(face->ascender));
  descriptor.replaceKey("/Descent", units(face->descender));
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  descriptor.replaceKey("/CapHeight", units(os2 && os2->version >= 2 && os2->sCapHeight > 0 ? os2->sCapHeight
                                                                                                : face->ascender));
  descriptor.replaceKey("/StemV", QPDFObjectHandle::newInteger(os2 && os2->usWeightClass >= 600 ? 140 : 80));
  return qpdf.makeIndirectObject(descriptor);
}

}  // namespace

struct InstalledTrueTypeFonts::Impl {
  // An installed program as read: its bytes and its face for the metrics.
  struct InstalledProgram {
    std::string bytes;  // FreeType reads the face from here while it lives
    FT_Face face = nullptr;
    InstalledProgram() = default;
    InstalledProgram(const InstalledProgram&) = delete;
    InstalledProgram& operator=(const InstalledProgram&) = delete;
    ~InstalledProgram() {
      if (face) FT_Done_Face(face);
    }
  };

  QPDF& qpdf;
  FT_Library library = nullptr;
  std::map<std::string, std::string> files;                         // by PostScript name
  std::map<std::string, std::unique_ptr<InstalledProgram>> programs;  // by file
  std::map<std::pair<std::string, std::set<uint32_t>>, QPDFObjectHandle> streams;  // by file and glyphs kept

  explicit Impl(QPDF& pdf) : qpdf(pdf) {
    if (FT_Init_FreeType(&library) != 0) library = nullptr;
  }
  ~Impl() {
    programs.clear();  // their faces before the library
    if (library) FT_Done_FreeType(library);
  }
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  const std::string& file_of(const std::string& name) {
    auto found = files.find(name);
    if (found == files.end()) found = files.emplace(name, installed_truetype_file(name)).first;
    return found->second;
  }

  InstalledProgram* program_of(const std::string& path) {
    auto found = programs.find(path);
    if (found != programs.end()) return found->second.get();
    std::unique_ptr<InstalledProgram>& slot = programs[path];
    vx::FileBytes file;
    bool larger = false;
    auto program = std::make_unique<InstalledProgram>();
    if (library && vx::read_whole_file(path, file, kMaxInstalledProgram, larger).ok() && !larger)
      program->bytes.assign(file.view());
    if (is_installed_truetype_file(program->bytes) && !installed_font_embedding_permitted(program->bytes)) {
      report_library_message("pdfa", "conversion: the licence of the font program " + path + " does not allow embedding it");
      return nullptr;
    }
    if (!is_installed_truetype_file(program->bytes) ||
        FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(program->bytes.data()),
                           static_cast<FT_Long>(program->bytes.size()), 0, &program->face) != 0) {
      program->face = nullptr;
      report_library_message("pdfa", "conversion: the font program " + path + " does not read");
      return nullptr;
    }
    slot = std::move(program);
    return slot.get();
  }

  // The glyphs the font's codes select in the whole program: those of its
  // encoding, .notdef among them.
  static std::set<uint32_t> glyphs_of_codes(QPDFObjectHandle font) {
    std::set<uint32_t> glyphs = {0};
    FontWidths widths(font);
    if (!widths.reads()) return {};
    for (uint32_t code = 0; code < 256; ++code) glyphs.insert(widths.glyph(code));
    return glyphs;
  }
};

InstalledTrueTypeFonts::InstalledTrueTypeFonts(QPDF& qpdf) : impl_(std::make_unique<Impl>(qpdf)) {}
InstalledTrueTypeFonts::~InstalledTrueTypeFonts() = default;

std::string InstalledTrueTypeFonts::embed(QPDFObjectHandle font, const std::string& name, bool bold, bool italic) {
  Impl& m = *impl_;
  // A TrueType font without /Encoding that is not flagged symbolic shows
  // its codes by WinAnsiEncoding in the renderer; it says so from now on.
  QPDFObjectHandle old_descriptor = font.getKey("/FontDescriptor");
  QPDFObjectHandle old_flags = old_descriptor.isDictionary() ? old_descriptor.getKey("/Flags") : QPDFObjectHandle();
  const bool flagged_symbolic = old_flags.isInteger() && (old_flags.getIntValue() & 4) != 0;
  const bool encoding_added = !font.hasKey("/Encoding") && font.getKey("/Subtype").isNameAndEquals("/TrueType") &&
                              !flagged_symbolic;
  if (!encoding_added && truetype_base_encoding(font.getKey("/Encoding")).empty()) return {};
  std::string path;
  for (const std::string& candidate : installed_postscript_names(name, bold, italic)) {
    path = m.file_of(candidate);
    if (!path.empty()) break;
  }
  if (path.empty()) return {};
  Impl::InstalledProgram* program = m.program_of(path);
  if (!program) return {};

  // The codes' glyphs read through the whole program in the form the font
  // will have, then the subset of them.
  QPDFObjectHandle old_subtype = font.getKey("/Subtype");
  if (encoding_added) font.replaceKey("/Encoding", QPDFObjectHandle::newName("/WinAnsiEncoding"));
  QPDFObjectHandle descriptor = old_descriptor.isDictionary() ? old_descriptor.shallowCopy()
                                                             : installed_truetype_descriptor(m.qpdf, program->face, "/" + name);
  QPDFObjectHandle flags = descriptor.getKey("/Flags");
  descriptor.replaceKey("/Flags",
                        QPDFObjectHandle::newInteger(((flags.isInteger() ? flags.getIntValue() : 0) & ~4LL) | 32));
  QPDFObjectHandle whole = m.qpdf.newStream(program->bytes);
  descriptor.replaceKey("/FontFile2", whole);
  font.replaceKey("/Subtype", QPDFObjectHandle::newName("/TrueType"));
  font.replaceKey("/FontDescriptor", descriptor);
  const std::set<uint32_t> glyphs = Impl::glyphs_of_codes(font);
  auto restore = [&]() {
    if (old_descriptor.isNull()) font.removeKey("/FontDescriptor");
    else font.replaceKey("/FontDescriptor", old_descriptor);
    font.replaceKey("/Subtype", old_subtype);
    if (encoding_added) font.removeKey("/Encoding");
    return std::string();
  };
  if (glyphs.size() < 2) return restore();
  auto stream = m.streams.find({path, glyphs});
  if (stream == m.streams.end()) {
    const std::string subset = truetype_subset(program->bytes, program->face, glyphs);
    if (subset.empty()) return restore();
    QPDFObjectHandle file = m.qpdf.newStream(subset);
    file.getDict().replaceKey("/Length1", QPDFObjectHandle::newInteger(static_cast<long long>(subset.size())));
    stream = m.streams.emplace(std::make_pair(path, glyphs), file).first;
  }
  descriptor.replaceKey("/FontFile2", stream->second);
  // The subset's name: a tag over the font's own name.
  const std::string tagged = installed_subset_tag(path, glyphs) + "+" + name;
  font.replaceKey("/BaseFont", QPDFObjectHandle::newName("/" + tagged));
  descriptor.replaceKey("/FontName", QPDFObjectHandle::newName("/" + tagged));
  if (!descriptor.isIndirect()) font.replaceKey("/FontDescriptor", m.qpdf.makeIndirectObject(descriptor));
  if (!font.getKey("/Widths").isArray()) {
    // The program's advances through the encoding: what a reader drew the
    // font with.
    FontWidths widths(font);
    QPDFObjectHandle array = QPDFObjectHandle::newArray();
    for (uint32_t code = 0; code < 256; ++code) {
      const uint32_t glyph = widths.glyph(code);
      const double advance = glyph ? widths.advance(glyph) : 0;
      array.appendItem(QPDFObjectHandle::newInteger(advance > 0 ? std::lround(advance) : 0));
    }
    font.replaceKey("/FirstChar", QPDFObjectHandle::newInteger(0));
    font.replaceKey("/LastChar", QPDFObjectHandle::newInteger(255));
    font.replaceKey("/Widths", array);
  }
  return path;
}

}  // namespace vx::pdf::detail
