// The writer's TrueType fonts (see pdf_internal.h): a family found through
// fontconfig (its configured folders only, and the metric-compatible
// aliases its configuration gives), measured with FreeType, subset with
// HarfBuzz (glyph ids kept, no hinting, so CID = glyph id) and written as a
// Type0 / CIDFontType2 font with Identity-H.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H
#include <harfbuzz/hb-subset.h>
#include <harfbuzz/hb.h>

#include <cstdio>
#include <mutex>
#include <set>

#include "platform/files/file_io.h"
#include "platform/image/library_messages.h"
#include "platform/pdf/pdf_font_subset.h"
#include "platform/pdf/pdf_internal.h"
#include "platform/pdf/pdf_limits.h"
#include "platform/text/text_convert.h"

namespace vx::pdf::detail {

using namespace vx::image;

// Finds a TrueType font for a family or for a character, keeps it open in FreeType and writes it
// into a PDF as a composite font. A search builds a fontconfig pattern, checks the match and hands
// its file to load_font_program, which fills a FontProgram; the metric functions read that open
// face, so a search must succeed before they are called. complete_font needs the drawn glyphs
// collected in the DocumentFont, and derives subset, widths, CID map and ToUnicode from them.
// FreeType reads `bytes` in place, so the string must stay unchanged while `face` is open.
struct FontProgram {
  std::string file;
  std::string bytes;  // the font file
  int32_t index = 0;  // the face in a collection
  bool collection = false;
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  std::string postscript_name;
  double units_per_em = 1000;

  // The face is closed before the library that made it. Both go in the destructor's body, which
  // runs before the members are destroyed, so `bytes` is still there when FreeType lets go of it.
  // A null handle stands for a loading step that failed or was not reached.
  ~FontProgram() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

void FontProgramDeleter::operator()(FontProgram* program) const { delete program; }

namespace {

// fontconfig objects freed when they go.
struct FcPatternHolder {
  // Owned by the holder. Strings read out of the pattern point into it, so they must be used or
  // copied before the holder leaves its scope.
  FcPattern* pattern = nullptr;
  ~FcPatternHolder() {
    if (pattern) FcPatternDestroy(pattern);
  }
};

// Only A to Z change. The bytes of other UTF-8 characters pass as they are, so names that differ
// in the case of an accented letter still compare as different.
std::string lower_ascii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// A name usable in a PDF name: letters, digits and "-".
std::string font_name_part(const std::string& name) {
  // Dropping the other characters avoids escapes in the PDF name: "Arial Bold_MT" becomes
  // "ArialBoldMT". A name with nothing left becomes "Font", since /BaseFont needs some text after
  // the slash.
  std::string out;
  for (char c : name)
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-') out.push_back(c);
  return out.empty() ? "Font" : out;
}

// Scales font units to the thousandths of the em that PDF metrics use: 1024 units in a font of
// 2048 per em give 500. The loader keeps units_per_em above zero, so the division holds.
double font_units(const FontProgram& program, double value) { return value * 1000 / program.units_per_em; }

// Six capital letters from the font and the glyph set, so that another
// subset gets another tag.
std::string subset_tag(const FontProgram& program, const std::set<uint32_t>& glyphs) {
  // The hash takes the name, the file and then the glyphs in the set's ascending order, so the
  // same subset gets the same tag each time, whatever order the glyphs were drawn in.
  uint64_t hash = 1469598103934665603ull;
  const auto mix = [&](uint64_t value) {
    hash ^= value;
    hash *= 1099511628211ull;
  };
  for (char c : program.postscript_name) mix(static_cast<unsigned char>(c));
  for (char c : program.file) mix(static_cast<unsigned char>(c));
  // The added 0x10000 keeps glyph ids apart from the character values 0 to 255 mixed in before
  // them.
  for (uint32_t glyph : glyphs) mix(glyph + 0x10000);
  std::string tag;
  // Takes six base-26 digits of the hash, lowest first: a remainder of 0 gives A and 25 gives Z.
  for (int i = 0; i < 6; ++i) {
    tag.push_back(static_cast<char>('A' + hash % 26));
    hash /= 26;
  }
  return tag;
}

// The subset of the face: the glyphs given (and what composite glyphs
// use), ids kept, no hinting. Empty on failure.
std::string subset_bytes(const FontProgram& program, const std::set<uint32_t>& glyphs) {
  return subset_font_program(program.bytes, static_cast<unsigned int>(program.index), glyphs, {},
                             HB_SUBSET_FLAGS_RETAIN_GIDS | HB_SUBSET_FLAGS_NO_HINTING);
}

// The glyphs the font program holds: those with outline data in its
// 'loca' table, glyph 0 and the ones asked for.
std::set<uint32_t> present_glyphs(const std::string& font, const std::set<uint32_t>& asked) {
  // Starts from the glyphs asked for, so an asked glyph without an outline, such as the space, is
  // still reported as present.
  std::set<uint32_t> present = asked;
  present.insert(0);
  // The blob refers to the font's bytes without copying them, so `font` must outlive the face. The
  // face keeps its own reference to the blob, which is why ours can be dropped right after the
  // face is made.
  hb_blob_t* blob =
      hb_blob_create(font.data(), static_cast<unsigned int>(font.size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr);
  hb_face_t* face = hb_face_create(blob, 0);
  hb_blob_destroy(blob);
  hb_blob_t* head = hb_face_reference_table(face, HB_TAG('h', 'e', 'a', 'd'));
  hb_blob_t* loca = hb_face_reference_table(face, HB_TAG('l', 'o', 'c', 'a'));
  unsigned int head_length = 0, loca_length = 0;
  const auto* h = reinterpret_cast<const uint8_t*>(hb_blob_get_data(head, &head_length));
  const auto* l = reinterpret_cast<const uint8_t*>(hb_blob_get_data(loca, &loca_length));
  const unsigned int glyphs = hb_face_get_glyph_count(face);
  // A 'head' table has 54 bytes, and its 16-bit field at byte 50 tells whether 'loca' holds 2-byte
  // or 4-byte offsets. Without either table only the asked glyphs and glyph 0 are returned.
  if (h && l && head_length >= 54) {
    const bool long_offsets = (h[50] << 8 | h[51]) != 0;
    const auto offset = [&](unsigned int i) -> uint64_t {
      if (long_offsets) {
        const size_t at = 4 * static_cast<size_t>(i);
        // An offset past the end of a short table reads as 0. It is then not greater than the
        // offset before it, so the glyph counts as having no outline and nothing is read out of
        // bounds.
        if (at + 4 > loca_length) return 0;
        return static_cast<uint64_t>(l[at]) << 24 | l[at + 1] << 16 | l[at + 2] << 8 | l[at + 3];
      }
      const size_t at = 2 * static_cast<size_t>(i);
      if (at + 2 > loca_length) return 0;
      // The short form stores half the byte offset, so a stored 50 means byte 100.
      return 2 * static_cast<uint64_t>(l[at] << 8 | l[at + 1]);
    };
    // Glyph i owns the bytes between offsets i and i + 1. With offsets 0, 0, 100 glyph 0 is empty
    // and glyph 1 has an outline. The table has one entry more than there are glyphs, so i + 1 is
    // meaningful for the last one.
    for (unsigned int i = 0; i < glyphs; ++i)
      if (offset(i + 1) > offset(i)) present.insert(i);
  }
  hb_blob_destroy(head);
  hb_blob_destroy(loca);
  hb_face_destroy(face);
  return present;
}

std::string hex4(uint32_t value) {
  // The mask limits the value to four digits, so the text and its terminator fit the buffer.
  // Values above 0xFFFF would lose their high bits, which is why to_unicode_cmap splits them into
  // surrogates first.
  char text[8];
  std::snprintf(text, sizeof text, "%04X", value & 0xFFFF);
  return text;
}

// The ToUnicode CMap of the glyphs drawn: glyph id -> UTF-16BE.
std::string to_unicode_cmap(const std::map<uint32_t, char32_t>& glyphs) {
  std::string entries;
  size_t in_block = 0;
  std::string block;
  // The count stands before the entries in a CMap, so a block is gathered first and written once
  // its size is known. An empty block writes nothing, which covers both no glyphs and an exact
  // multiple of 100.
  const auto flush_block = [&] {
    if (in_block == 0) return;
    entries += std::to_string(in_block) + " beginbfchar\n" + block + "endbfchar\n";
    block.clear();
    in_block = 0;
  };
  for (const auto& [glyph, character] : glyphs) {
    std::string unicode;
    if (character >= 0x10000) {
      // Characters past U+FFFF need a UTF-16 surrogate pair. U+1F600 leaves 0xF600 here; its upper
      // bits give D83D and its lower ten bits DE00, so the entry reads D83DDE00.
      const char32_t v = character - 0x10000;
      unicode = hex4(0xD800 + (v >> 10)) + hex4(0xDC00 + (v & 0x3FF));
    } else {
      unicode = hex4(character);
    }
    block += "<" + hex4(glyph) + "> <" + unicode + ">\n";
    // A CMap allows at most 100 entries in one bfchar block: 250 glyphs go out as blocks of 100,
    // 100 and 50.
    if (++in_block == 100) flush_block();
  }
  flush_block();
  return "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
         "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
         "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
         "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n" +
         entries + "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
}

// /W of the CIDs (each the glyph it shows): runs of consecutive CIDs as
// "first [w w ...]".
QPDFObjectHandle widths_array(FontProgram& program, const std::map<uint32_t, uint32_t>& cids) {
  QPDFObjectHandle widths = QPDFObjectHandle::newArray();
  QPDFObjectHandle run;
  uint32_t previous = 0;
  bool first = true;
  for (const auto& [cid, glyph] : cids) {
    // A gap in the CIDs closes the current run and opens another: CIDs 0, 5, 6, 9 give 0 [w0] 5
    // [w5 w6] 9 [w9]. `first` keeps the still uninitialised run from being appended.
    if (first || cid != previous + 1) {
      if (!first) widths.appendItem(run);
      widths.appendItem(QPDFObjectHandle::newInteger(cid));
      run = QPDFObjectHandle::newArray();
    }
    run.appendItem(QPDFObjectHandle::newInteger(static_cast<long long>(std::lround(font_advance(program, glyph)))));
    previous = cid;
    first = false;
  }
  // The last run has no following gap to close it, so it is appended here.
  if (!first) widths.appendItem(run);
  return widths;
}

QPDFObjectHandle font_stream(QPDF& qpdf, QPDFObjectHandle stream, const std::string& data) {
  // An existing stream is refilled in place and keeps its object number, so completing a font
  // again does not leave the former stream behind as a second object. The data is passed
  // uncompressed; compression and the matching filter are set together here.
  if (!stream.isStream()) stream = qpdf.newStream();
  stream.replaceStreamData(flate_bytes(data), QPDFObjectHandle::newName("/FlateDecode"), QPDFObjectHandle::newNull());
  return stream;
}

// Returns the owner's dictionary under the key, making an indirect one and storing it when the
// value is missing or of another type. Changes to the result therefore show in the owner.
QPDFObjectHandle font_dict_key(QPDF& qpdf, QPDFObjectHandle owner, const char* key) {
  QPDFObjectHandle value = owner.getKey(key);
  if (!value.isDictionary()) {
    value = qpdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
    owner.replaceKey(key, value);
  }
  return value;
}

// A font program read from a file of fontconfig's: 16 when it is not
// TrueType with outlines and a Unicode map.
GdPictureStatus load_font_program(const std::string& file, int index, const std::string& name, FontProgramPtr& program);

}  // namespace

bool fontconfig_ready() {
  // fontconfig is initialised once for the whole process, also when several threads ask first at
  // the same moment. A failure is remembered as well: later calls return false without trying
  // again.
  static std::once_flag once;
  static bool initialised = false;
  std::call_once(once, [] { initialised = FcInit() == FcTrue; });
  return initialised;
}

namespace {

// The TrueType twins with the same metrics of the standard fonts whose
// closest match is the Type 1 program of the same name (once the URW fonts
// are installed, their configuration binds Liberation to these names only
// weakly).
const char* truetype_twin(const std::string& name) {
  static const std::pair<const char*, const char*> kTwins[] = {
      {"helvetica", "Liberation Sans"}, {"times", "Liberation Serif"}, {"courier", "Liberation Mono"}};
  // The whole name must match, apart from ASCII case: "Helvetica" finds its twin, "Helvetica Neue"
  // does not. The table's keys must therefore stay in lower case.
  const std::string lower = lower_ascii(name);
  for (const auto& [standard, twin] : kTwins)
    if (lower == standard) return twin;
  return nullptr;
}

GdPictureStatus find_truetype_font_named(const std::string& name, bool bold, bool italic, FontProgramPtr& program);

}  // namespace

GdPictureStatus find_truetype_font(const std::u16string& family, bool bold, bool italic, FontProgramPtr& program) {
  program.reset();
  const std::string name = vx::utf16_to_utf8(family);
  const GdPictureStatus status = find_truetype_font_named(name, bold, italic, program);
  // The twin is tried only when the family was found but in another format. A missing family or
  // style keeps its own status and is not replaced by a different font.
  const char* twin = status == kStatusNotTrueTypeFont ? truetype_twin(name) : nullptr;
  if (!twin) return status;
  // When the twin fails too, the caller gets the status of the name it asked for. The second
  // search has reset `program`, so it is empty then.
  return find_truetype_font_named(twin, bold, italic, program) == kStatusOk ? kStatusOk : status;
}

namespace {

GdPictureStatus find_truetype_font_named(const std::string& name, bool bold, bool italic, FontProgramPtr& program) {
  program.reset();
  // A zero byte would cut the name short at c_str(), and fontconfig would search for another
  // family than the one given.
  if (name.empty() || name.find('\0') != std::string::npos) return kStatusFontFamilyNotFound;
  if (!fontconfig_ready()) return kStatusFontFamilyNotFound;
  FcPatternHolder pattern;
  pattern.pattern = FcPatternCreate();
  if (!pattern.pattern) return kStatusOutOfMemory;
  FcPatternAddString(pattern.pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
  FcPatternAddInteger(pattern.pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern.pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  // The configuration adds its aliases to the pattern here. The accepted names below are read from
  // the changed pattern, so this must come before them.
  FcConfigSubstitute(nullptr, pattern.pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern.pattern);
  // The family and what the configuration binds to it strongly (its
  // metric-compatible aliases); the weak fallbacks do not count.
  std::set<std::string> accepted;
  FcValue value;
  FcValueBinding binding;
  // The requested family was added with a strong binding, so it is among the accepted names
  // itself. They are lower-cased because the match may spell the family in another case.
  for (int i = 0; FcPatternGetWithBinding(pattern.pattern, FC_FAMILY, i, &value, &binding) == FcResultMatch; ++i)
    if (value.type == FcTypeString && binding != FcValueBindingWeak)
      accepted.insert(lower_ascii(reinterpret_cast<const char*>(value.u.s)));
  FcResult result = FcResultNoMatch;
  FcPatternHolder match;
  // fontconfig answers with its closest font even for a family that is not installed. Success here
  // therefore proves little, and the family names of the match are checked against the accepted
  // ones.
  match.pattern = FcFontMatch(nullptr, pattern.pattern, &result);
  if (!match.pattern || result != FcResultMatch) return kStatusFontFamilyNotFound;
  bool family_ok = false;
  FcChar8* text = nullptr;
  // A font can carry several family names, for instance in different languages; one accepted name
  // is enough.
  for (int i = 0; FcPatternGetString(match.pattern, FC_FAMILY, i, &text) == FcResultMatch; ++i)
    if (accepted.count(lower_ascii(reinterpret_cast<const char*>(text)))) family_ok = true;
  if (!family_ok) return kStatusFontFamilyNotFound;
  int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
  FcBool embolden = FcFalse;
  FcPatternGetInteger(match.pattern, FC_WEIGHT, 0, &weight);
  FcPatternGetInteger(match.pattern, FC_SLANT, 0, &slant);
  FcPatternGetBool(match.pattern, FC_EMBOLDEN, 0, &embolden);
  // Only a style that was asked for is checked. FC_EMBOLDEN means that fontconfig would have the
  // weight drawn artificially; the file itself has no bold outlines to embed, so that counts as a
  // missing style.
  if ((bold && (weight < FC_WEIGHT_DEMIBOLD || embolden)) || (italic && slant == FC_SLANT_ROMAN))
    return kStatusFontStyleNotFound;
  FcChar8* format = nullptr;
  if (FcPatternGetString(match.pattern, FC_FONTFORMAT, 0, &format) != FcResultMatch ||
      std::string(reinterpret_cast<const char*>(format)) != "TrueType")
    return kStatusNotTrueTypeFont;
  FcChar8* file = nullptr;
  int index = 0;
  if (FcPatternGetString(match.pattern, FC_FILE, 0, &file) != FcResultMatch) return kStatusFontFamilyNotFound;
  // A missing index leaves 0, the first face of the file.
  FcPatternGetInteger(match.pattern, FC_INDEX, 0, &index);
  return load_font_program(reinterpret_cast<const char*>(file), index, name, program);
}

}  // namespace

GdPictureStatus find_fallback_font(char32_t character, FontProgramPtr& program) {
  program.reset();
  if (!fontconfig_ready()) return kStatusFontFamilyNotFound;
  FcPatternHolder pattern;
  pattern.pattern = FcPatternCreate();
  FcCharSet* wanted = FcCharSetCreate();
  if (!pattern.pattern || !wanted) {
    if (wanted) FcCharSetDestroy(wanted);
    return kStatusOutOfMemory;
  }
  // The pattern asks for the character alone, without a family, so the order of the result comes
  // from the configuration and its defaults.
  FcCharSetAddChar(wanted, character);
  FcPatternAddCharSet(pattern.pattern, FC_CHARSET, wanted);
  // The pattern holds its own reference to the set, so ours is released at once.
  FcCharSetDestroy(wanted);
  FcConfigSubstitute(nullptr, pattern.pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern.pattern);
  FcResult result = FcResultNoMatch;
  // The candidates come best first, and the loop stops at the first that loads and has the
  // character. Their strings belong to `sorted`, which therefore is destroyed only after the loop.
  FcFontSet* sorted = FcFontSort(nullptr, pattern.pattern, FcTrue, nullptr, &result);
  if (!sorted) return kStatusFontFamilyNotFound;
  GdPictureStatus status = kStatusFontFamilyNotFound;
  for (int i = 0; i < sorted->nfont && !program; ++i) {
    FcPattern* font = sorted->fonts[i];
    FcCharSet* characters = nullptr;
    FcChar8* format = nullptr;
    FcChar8* file = nullptr;
    int index = 0;
    if (FcPatternGetCharSet(font, FC_CHARSET, 0, &characters) != FcResultMatch ||
        !FcCharSetHasChar(characters, character) ||
        FcPatternGetString(font, FC_FONTFORMAT, 0, &format) != FcResultMatch ||
        std::string(reinterpret_cast<const char*>(format)) != "TrueType" ||
        FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch)
      continue;
    FcPatternGetInteger(font, FC_INDEX, 0, &index);
    FontProgramPtr candidate;
    // The charset comes from fontconfig, while drawing uses the face's Unicode map, so the map is
    // asked too. Index 0 means that it has no glyph for the character; the candidate is then
    // dropped and closed.
    if (load_font_program(reinterpret_cast<const char*>(file), index, "Fallback", candidate) != kStatusOk ||
        FT_Get_Char_Index(candidate->face, character) == 0)
      continue;
    program = std::move(candidate);
    status = kStatusOk;
  }
  FcFontSetDestroy(sorted);
  return status;
}

namespace {

GdPictureStatus load_font_program(const std::string& file, int index, const std::string& name,
                                  FontProgramPtr& program) {
  // Loads into a local object that takes over `program` only at the end. Each early return frees
  // what was opened so far through the deleter and leaves the caller's pointer as it was.
  auto found = FontProgramPtr(new FontProgram);
  found->file = file;
  // The low 16 bits number the face; FreeType would read the bits above them as a named instance
  // of a variable font. An index of 0x20001 thus opens face 1.
  found->index = index & 0xFFFF;
  if (!vx::read_whole_file(found->file, found->bytes).ok()) return kStatusFontFamilyNotFound;
  if (found->bytes.size() > pdf_limits().max_stream_bytes) return kStatusMaxDocumentSizeReached;
  if (FT_Init_FreeType(&found->library) != 0) {
    found->library = nullptr;
    return kStatusGenericError;
  }
  if (FT_New_Memory_Face(found->library, reinterpret_cast<const FT_Byte*>(found->bytes.data()),
                         static_cast<FT_Long>(found->bytes.size()), found->index, &found->face) != 0) {
    found->face = nullptr;
    return kStatusNotTrueTypeFont;
  }
  // With a null buffer FreeType reports only the table's length, so this tests that 'glyf' exists
  // without loading it. Fonts with CFF outlines lack it and are refused, as are faces without a
  // Unicode map, which font_glyph depends on.
  FT_ULong glyf_length = 0;
  if (!FT_IS_SFNT(found->face) || FT_Load_Sfnt_Table(found->face, TTAG_glyf, 0, nullptr, &glyf_length) != 0 ||
      FT_Select_Charmap(found->face, FT_ENCODING_UNICODE) != 0)
    return kStatusNotTrueTypeFont;
  // The signature marks a collection even when it holds a single face, since its bytes still
  // cannot be embedded as a plain font file.
  found->collection = found->face->num_faces > 1 || found->bytes.compare(0, 4, "ttcf") == 0;
  const char* postscript = FT_Get_Postscript_Name(found->face);
  found->postscript_name = font_name_part(postscript ? postscript : name);
  // Keeps the divisor of font_units above zero.
  found->units_per_em = found->face->units_per_EM > 0 ? found->face->units_per_EM : 1000;
  program = std::move(found);
  return kStatusOk;
}

}  // namespace

uint32_t font_glyph(FontProgram& program, char32_t character) {
  return FT_Get_Char_Index(program.face, character);
}

uint32_t font_glyph_count(FontProgram& program) {
  return program.face->num_glyphs > 0 ? static_cast<uint32_t>(program.face->num_glyphs) : 0;
}

// Reads the advance unscaled, in font units, so no size has to be set on the face: 1229 units at
// 2048 per em give about 600.1. A glyph that cannot be read counts as 0 wide.
double font_advance(FontProgram& program, uint32_t glyph) {
  FT_Fixed advance = 0;
  if (FT_Get_Advance(program.face, glyph, FT_LOAD_NO_SCALE, &advance) != 0) return 0;
  return font_units(program, static_cast<double>(advance));
}

double font_height(FontProgram& program) {
  // FreeType gives the descender as a negative number for a part below the baseline, so
  // subtracting adds it: 1854 and -434 make 2288 units.
  return font_units(program, static_cast<double>(program.face->ascender - program.face->descender));
}

GdPictureStatus complete_font(QPDF& qpdf, DocumentFont& font, bool cid_set) {
  // May be called again for the same font: the objects already hanging on font.dict are refilled,
  // and values that depend on the glyphs are written anew. A failed subset returns before the
  // dictionary is touched.
  FontProgram& program = *font.program;
  // The CIDs and the glyphs they show: a glyph id itself, or a stand-in
  // past the font's glyphs that shows its "?".
  const uint32_t count = font_glyph_count(program);
  std::map<uint32_t, uint32_t> cids{{0, 0}};
  for (const auto& entry : font.glyphs) cids[entry.first] = entry.first < count ? entry.first : font.stand_in_glyph;
  std::set<uint32_t> glyphs;
  for (const auto& entry : cids) glyphs.insert(entry.second);
  // A face of a collection goes in alone: as a subset of every glyph when
  // no subset was asked for.
  const bool subset = font.subset || program.collection;
  std::set<uint32_t> kept = glyphs;
  if (!font.subset && program.collection)
    for (uint32_t g = 0; g < static_cast<uint32_t>(program.face->num_glyphs); ++g) kept.insert(g);
  std::string data = subset ? subset_bytes(program, kept) : program.bytes;
  if (data.empty()) {
    report_library_message("harfbuzz", "the subset of " + program.file + " failed");
    return kStatusGenericError;
  }
  // The tag and its plus sign mark a subset font. A collection's face that was cut out with its
  // full set of glyphs gets no tag, because nothing was left out on request.
  const std::string base = (font.subset ? subset_tag(program, glyphs) + "+" : std::string()) + program.postscript_name;
  const QPDFObjectHandle base_name = QPDFObjectHandle::newName("/" + base);

  QPDFObjectHandle descendants = font.dict.getKey("/DescendantFonts");
  QPDFObjectHandle cid = descendants.isArray() && descendants.getArrayNItems() == 1
                             ? descendants.getArrayItem(0)
                             : qpdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
  cid.replaceKey("/Type", QPDFObjectHandle::newName("/Font"));
  cid.replaceKey("/Subtype", QPDFObjectHandle::newName("/CIDFontType2"));
  cid.replaceKey("/BaseFont", base_name);
  cid.replaceKey("/CIDSystemInfo",
                 QPDFObjectHandle::parse("<< /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"));
  cid.replaceKey("/DW", QPDFObjectHandle::newInteger(static_cast<long long>(std::lround(font_advance(program, 0)))));
  cid.replaceKey("/W", widths_array(program, cids));
  if (cids.rbegin()->first < count) {
    cid.replaceKey("/CIDToGIDMap", QPDFObjectHandle::newName("/Identity"));
  } else {
    // Two bytes per CID: the glyph ids themselves, and the stand-ins' glyph.
    std::string map(2 * (static_cast<size_t>(cids.rbegin()->first) + 1), '\0');
    for (uint32_t c = 0; c <= cids.rbegin()->first; ++c) {
      const uint32_t glyph = c < count ? c : font.stand_in_glyph;
      map[2 * c] = static_cast<char>(glyph >> 8);
      map[2 * c + 1] = static_cast<char>(glyph & 0xFF);
    }
    QPDFObjectHandle old_map = cid.getKey("/CIDToGIDMap");
    cid.replaceKey("/CIDToGIDMap", font_stream(qpdf, old_map.isStream() ? old_map : QPDFObjectHandle::newNull(), map));
  }

  QPDFObjectHandle descriptor = font_dict_key(qpdf, cid, "/FontDescriptor");
  FT_Face face = program.face;
  // Either table may be missing; the uses below fall back to an upright angle, the ascender as cap
  // height and a weight of 400.
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  const auto* post = static_cast<const TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST));
  // The angle is stored in 16.16 fixed point: -786432 stands for -12 degrees.
  const double italic_angle = post ? static_cast<double>(post->italicAngle) / 65536.0 : 0;
  int flags = 4;  // symbolic: the glyphs go by id
  // Flags add up as bits: a monospaced italic font gets 4 + 1 + 64 = 69.
  if (post && post->isFixedPitch) flags |= 1;
  if (italic_angle != 0) flags |= 64;
  descriptor.replaceKey("/Type", QPDFObjectHandle::newName("/FontDescriptor"));
  descriptor.replaceKey("/FontName", base_name);
  descriptor.replaceKey("/Flags", QPDFObjectHandle::newInteger(flags));
  QPDFObjectHandle bbox = QPDFObjectHandle::newArray();
  for (FT_Pos v : {face->bbox.xMin, face->bbox.yMin, face->bbox.xMax, face->bbox.yMax})
    bbox.appendItem(QPDFObjectHandle::newInteger(static_cast<long long>(std::lround(font_units(program, v)))));
  descriptor.replaceKey("/FontBBox", bbox);
  descriptor.replaceKey("/ItalicAngle", QPDFObjectHandle::newReal(italic_angle, 2, true));
  descriptor.replaceKey("/Ascent",
                        QPDFObjectHandle::newInteger(std::lround(font_units(program, face->ascender))));
  descriptor.replaceKey("/Descent",
                        QPDFObjectHandle::newInteger(std::lround(font_units(program, face->descender))));
  // The cap height exists only from version 2 of the OS/2 table on; before that the field holds
  // nothing usable.
  const double cap = os2 && os2->version >= 2 && os2->sCapHeight > 0 ? os2->sCapHeight : face->ascender;
  descriptor.replaceKey("/CapHeight", QPDFObjectHandle::newInteger(std::lround(font_units(program, cap))));
  const double weight = os2 ? os2->usWeightClass : 400;
  // The stem width is estimated from the weight class, as these tables do not state it: 400 gives
  // 96 and 700 gives 169.
  descriptor.replaceKey("/StemV", QPDFObjectHandle::newInteger(std::lround(10 + 220 * (weight - 50) / 900)));
  QPDFObjectHandle file = font_stream(qpdf, descriptor.getKey("/FontFile2"), data);
  // /Length1 is the size before compression, so it comes from `data` and not from the stream.
  file.getDict().replaceKey("/Length1", QPDFObjectHandle::newInteger(static_cast<long long>(data.size())));
  descriptor.replaceKey("/FontFile2", file);
  if (cid_set) {
    // Every CID the font program holds, one bit each, the first the high
    // bit: the glyph ids it holds and the stand-ins.
    std::set<uint32_t> present = present_glyphs(data, glyphs);
    for (const auto& entry : cids)
      if (entry.first >= count) present.insert(entry.first);
    std::string bits(present.empty() ? 0 : (*present.rbegin() / 8 + 1), '\0');
    // CID 10 sets bit 0x20 of byte 1: 10 / 8 is 1, and 0x80 is moved right by 2.
    for (uint32_t g : present) bits[g / 8] = static_cast<char>(bits[g / 8] | (0x80 >> (g % 8)));
    descriptor.replaceKey("/CIDSet", font_stream(qpdf, descriptor.getKey("/CIDSet"), bits));
  } else {
    // A set left by an earlier call would no longer match the program just written.
    descriptor.removeKey("/CIDSet");
  }

  font.dict.replaceKey("/BaseFont", base_name);
  QPDFObjectHandle array = QPDFObjectHandle::newArray();
  array.appendItem(cid);
  font.dict.replaceKey("/DescendantFonts", array);
  font.dict.replaceKey("/ToUnicode", font_stream(qpdf, font.dict.getKey("/ToUnicode"), to_unicode_cmap(font.glyphs)));
  return kStatusOk;
}

}  // namespace vx::pdf::detail
