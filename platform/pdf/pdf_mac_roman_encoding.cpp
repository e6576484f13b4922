// MacRomanEncoding by glyph name and Unicode (see pdf_internal.h): the base
// encoding a simple font's /Encoding can name. Its codes 128 to 255 are
// those of the Mac OS Roman character set that PDF's Latin set holds;
// the fifteen mathematical and Apple characters of that set are not in it.
#include <cstddef>

#include "platform/pdf/pdf_internal.h"

namespace vx::pdf::detail {

namespace {

// One row per code, found by position: the index is the code minus 128, so row 0 is code 128. A
// code without a glyph still needs its row, since dropping one would shift the meaning of each
// code after it.
struct MacRomanHigh {
  // Points at a string literal, which lives as long as the process, so callers may keep the
  // pointer they get.
  const char* name;
  // Sixteen bits hold each value of the table. Zero goes with a null name and is free to mean
  // "none", as no row maps to U+0000.
  char16_t unicode;
};

// Codes 128 to 255; a null name where the encoding has none.
constexpr MacRomanHigh kMacRomanHighCodes[128] = {
    {"Adieresis", 0x00C4},     {"Aring", 0x00C5},          {"Ccedilla", 0x00C7},      {"Eacute", 0x00C9},
    {"Ntilde", 0x00D1},        {"Odieresis", 0x00D6},      {"Udieresis", 0x00DC},     {"aacute", 0x00E1},
    {"agrave", 0x00E0},        {"acircumflex", 0x00E2},    {"adieresis", 0x00E4},     {"atilde", 0x00E3},
    {"aring", 0x00E5},         {"ccedilla", 0x00E7},       {"eacute", 0x00E9},        {"egrave", 0x00E8},
    {"ecircumflex", 0x00EA},   {"edieresis", 0x00EB},      {"iacute", 0x00ED},        {"igrave", 0x00EC},
    {"icircumflex", 0x00EE},   {"idieresis", 0x00EF},      {"ntilde", 0x00F1},        {"oacute", 0x00F3},
    {"ograve", 0x00F2},        {"ocircumflex", 0x00F4},    {"odieresis", 0x00F6},     {"otilde", 0x00F5},
    {"uacute", 0x00FA},        {"ugrave", 0x00F9},         {"ucircumflex", 0x00FB},   {"udieresis", 0x00FC},
    {"dagger", 0x2020},        {"degree", 0x00B0},         {"cent", 0x00A2},          {"sterling", 0x00A3},
    {"section", 0x00A7},       {"bullet", 0x2022},         {"paragraph", 0x00B6},     {"germandbls", 0x00DF},
    {"registered", 0x00AE},    {"copyright", 0x00A9},      {"trademark", 0x2122},     {"acute", 0x00B4},
    {"dieresis", 0x00A8},      {nullptr, 0},               {"AE", 0x00C6},            {"Oslash", 0x00D8},
    {nullptr, 0},              {"plusminus", 0x00B1},      {nullptr, 0},              {nullptr, 0},
    {"yen", 0x00A5},           {"mu", 0x00B5},             {nullptr, 0},              {nullptr, 0},
    {nullptr, 0},              {nullptr, 0},               {nullptr, 0},              {"ordfeminine", 0x00AA},
    {"ordmasculine", 0x00BA},  {nullptr, 0},               {"ae", 0x00E6},            {"oslash", 0x00F8},
    {"questiondown", 0x00BF},  {"exclamdown", 0x00A1},     {"logicalnot", 0x00AC},    {nullptr, 0},
    {"florin", 0x0192},        {nullptr, 0},               {nullptr, 0},              {"guillemotleft", 0x00AB},
    {"guillemotright", 0x00BB}, {"ellipsis", 0x2026},      {"space", 0x0020},         {"Agrave", 0x00C0},
    {"Atilde", 0x00C3},        {"Otilde", 0x00D5},         {"OE", 0x0152},            {"oe", 0x0153},
    {"endash", 0x2013},        {"emdash", 0x2014},         {"quotedblleft", 0x201C},  {"quotedblright", 0x201D},
    {"quoteleft", 0x2018},     {"quoteright", 0x2019},     {"divide", 0x00F7},        {nullptr, 0},
    {"ydieresis", 0x00FF},     {"Ydieresis", 0x0178},      {"fraction", 0x2044},      {"currency", 0x00A4},
    {"guilsinglleft", 0x2039}, {"guilsinglright", 0x203A}, {"fi", 0xFB01},            {"fl", 0xFB02},
    {"daggerdbl", 0x2021},     {"periodcentered", 0x00B7}, {"quotesinglbase", 0x201A}, {"quotedblbase", 0x201E},
    {"perthousand", 0x2030},   {"Acircumflex", 0x00C2},    {"Ecircumflex", 0x00CA},   {"Aacute", 0x00C1},
    {"Edieresis", 0x00CB},     {"Egrave", 0x00C8},         {"Iacute", 0x00CD},        {"Icircumflex", 0x00CE},
    {"Idieresis", 0x00CF},     {"Igrave", 0x00CC},         {"Oacute", 0x00D3},        {"Ocircumflex", 0x00D4},
    {nullptr, 0},              {"Ograve", 0x00D2},         {"Uacute", 0x00DA},        {"Ucircumflex", 0x00DB},
    {"Ugrave", 0x00D9},        {"dotlessi", 0x0131},       {"circumflex", 0x02C6},    {"tilde", 0x02DC},
    {"macron", 0x00AF},        {"breve", 0x02D8},          {"dotaccent", 0x02D9},     {"ring", 0x02DA},
    {"cedilla", 0x00B8},       {"hungarumlaut", 0x02DD},   {"ogonek", 0x02DB},        {"caron", 0x02C7},
};

}  // namespace

// Answers null for a code outside the encoding, so a caller must test the result before using it
// as a string.
const char* mac_roman_encoding_name(uint32_t code) {
  // The printable ASCII codes have their ASCII glyphs, where StandardEncoding
  // has its curly quotes at 39 and 96.
  if (code == 39) return "quotesingle";
  if (code == 96) return "grave";
  // Codes 39 and 96 lie inside this range too, so their tests must stay above it; otherwise the
  // StandardEncoding names would win.
  if (code >= 32 && code <= 126) return standard_encoding_name(code);
  // Code 202 takes row 74 and gives "space", a second code for the same glyph as 32. Code 173
  // takes row 45, whose name is null.
  if (code >= 128 && code <= 255) return kMacRomanHighCodes[code - 128].name;
  // Reached by the control codes 0 to 31, by 127, which lies between the two ranges, and by values
  // above 255.
  return nullptr;
}

// Covers the same code ranges as mac_roman_encoding_name, but reports a code without a character
// as 0.
char32_t mac_roman_unicode(uint32_t code) {
  // ASCII codes are their own Unicode values, so 39 and 96 need no special case here.
  if (code >= 32 && code <= 126) return code;
  // Code 222 takes row 94 and gives U+FB01, the fi ligature as one character; it is not split into
  // two letters.
  if (code >= 128 && code <= 255) return kMacRomanHighCodes[code - 128].unicode;
  return 0;
}

}  // namespace vx::pdf::detail
