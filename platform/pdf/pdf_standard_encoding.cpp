// StandardEncoding by glyph name (see pdf_internal.h): the base encoding a
// simple font's /Encoding can name, which the PDF/A checker needs for Type 1
// and CFF programs whose own encoding is another.
#include <cstddef>

#include "platform/pdf/pdf_internal.h"

namespace vx::pdf::detail {

namespace {

// Codes 32 to 126.
constexpr const char* kStandardLow[95] = {
    "space",      "exclam",     "quotedbl",     "numbersign", "dollar",     "percent",   "ampersand",
    "quoteright", "parenleft",  "parenright",   "asterisk",   "plus",       "comma",     "hyphen",
    "period",     "slash",      "zero",         "one",        "two",        "three",     "four",
    "five",       "six",        "seven",        "eight",      "nine",       "colon",     "semicolon",
    "less",       "equal",      "greater",      "question",   "at",         "A",         "B",
    "C",          "D",          "E",            "F",          "G",          "H",         "I",
    "J",          "K",          "L",            "M",          "N",          "O",         "P",
    "Q",          "R",          "S",            "T",          "U",          "V",         "W",
    "X",          "Y",          "Z",            "bracketleft", "backslash", "bracketright", "asciicircum",
    "underscore", "quoteleft",  "a",            "b",          "c",          "d",         "e",
    "f",          "g",          "h",            "i",          "j",          "k",         "l",
    "m",          "n",          "o",            "p",          "q",          "r",         "s",
    "t",          "u",          "v",            "w",          "x",          "y",         "z",
    "braceleft",  "bar",        "braceright",   "asciitilde"};

struct StandardHigh {
  unsigned char code;
  const char* name;
};

// Codes 161 to 251 (the others name nothing).
constexpr StandardHigh kStandardHigh[] = {
    {161, "exclamdown"},     {162, "cent"},           {163, "sterling"},       {164, "fraction"},
    {165, "yen"},            {166, "florin"},         {167, "section"},        {168, "currency"},
    {169, "quotesingle"},    {170, "quotedblleft"},   {171, "guillemotleft"},  {172, "guilsinglleft"},
    {173, "guilsinglright"}, {174, "fi"},             {175, "fl"},             {177, "endash"},
    {178, "dagger"},         {179, "daggerdbl"},      {180, "periodcentered"}, {182, "paragraph"},
    {183, "bullet"},         {184, "quotesinglbase"}, {185, "quotedblbase"},   {186, "quotedblright"},
    {187, "guillemotright"}, {188, "ellipsis"},       {189, "perthousand"},    {191, "questiondown"},
    {193, "grave"},          {194, "acute"},          {195, "circumflex"},     {196, "tilde"},
    {197, "macron"},         {198, "breve"},          {199, "dotaccent"},      {200, "dieresis"},
    {202, "ring"},           {203, "cedilla"},        {205, "hungarumlaut"},   {206, "ogonek"},
    {207, "caron"},          {208, "emdash"},         {225, "AE"},             {227, "ordfeminine"},
    {232, "Lslash"},         {233, "Oslash"},         {234, "OE"},             {235, "ordmasculine"},
    {241, "ae"},             {245, "dotlessi"},       {248, "lslash"},         {249, "oslash"},
    {250, "oe"},             {251, "germandbls"}};

}  // namespace

const char* standard_encoding_name(uint32_t code) {
  if (code >= 32 && code <= 126) return kStandardLow[code - 32];
  for (const StandardHigh& entry : kStandardHigh)
    if (entry.code == code) return entry.name;
  return nullptr;
}

}  // namespace vx::pdf::detail
