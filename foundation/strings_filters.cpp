// TvxStrings: character filters and validity tests (control characters and
// line breaks, character sets, simple masks, letter shapes, value lists).
#include <string>
#include <string_view>

#include "platform/text/trim.h"
#include "foundation/vx_strings.h"

namespace {

// Characters are overwritten in place, never removed, so the length stays and positions in the
// result match those in the input. 0x7F and all codes above it pass unchanged.
template <class String>
String control_to_blank(const String& s) {
  String result = s;
  for (auto& c : result)
    if (static_cast<uint32_t>(static_cast<std::make_unsigned_t<typename String::value_type>>(c)) < 0x20) c = ' ';
  return result;
}

// Unlike the control filter this one can shorten the text, because a CR LF pair gives a single
// blank. A lone CR is copied as it is.
template <class String>
String breaks_to_blanks(const String& s) {
  using Char = typename String::value_type;
  String result;
  result.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    // The bounds test must come before s[i + 1]; a CR at the very end then falls to the else
    // branch and is kept. In "\r\r\n\n" the first CR stays, the pair gives one blank and the last
    // LF another.
    if (s[i] == Char('\r') && i + 1 < s.size() && s[i + 1] == Char('\n')) {
      result += Char(' ');
      ++i;
    } else {
      result += s[i] == Char('\n') ? Char(' ') : s[i];
    }
  }
  return result;
}

// "#" takes a digit or a literal "#", "$" takes any one character, and other mask characters must
// match exactly, including their case. Since the lengths must agree, an empty mask fits only an
// empty text.
template <class String>
bool simple_format(const String& format, const String& str) {
  using Char = typename String::value_type;
  if (format.size() != str.size()) return false;
  for (size_t i = 0; i < format.size(); ++i) {
    Char f = format[i], c = str[i];
    if (f == Char('#')) {
      if (!((c >= Char('0') && c <= Char('9')) || c == Char('#'))) return false;
    } else if (f != Char('$') && f != c) {
      return false;
    }
  }
  return true;
}

// Letter shapes: bit 1 reaches above the small letters, bit 2 below the line.
constexpr int kHigh = 1, kLow = 2;

// Takes a character code, not a glyph, and knows only codes up to 0xFF; anything above has no
// shape. The numbers in the switch are Latin-1 codes, so bytes and UTF-16 units can share the
// table.
int letter_shape(uint32_t c) {
  if (c > 0xFF) return 0;
  int shape = 0;
  if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) shape |= kHigh;
  switch (c) {
    case '!': case '"': case '%': case '&': case '(': case ')': case '?':
    case 'b': case 'd': case 'f': case 'h': case 'i': case 'k': case 'l': case 't': case 'y':
    case 167: case 196: case 214: case 220: case 228: case 246: case 252:
      shape |= kHigh;
      break;
    case 'j':
      shape |= kHigh | kLow;
      break;
    case ',': case ';': case 'g': case 'p': case 'q':
      shape |= kLow;
      break;
    default:
      break;
  }
  return shape;
}

// Joins the shape bits of the characters: 0 for none, 1 for high, 2 for low, 3 for both. "Ag"
// gives 1 for "A", then 1 | 2 = 3 at "g", where the scan can stop because no further bit exists.
template <class String>
int32_t high_and_low(const String& content) {
  int seen = 0;
  for (auto c : content) {
    // The detour through the unsigned type matters where char is signed: byte 0xE4 would otherwise
    // widen to 0xFFFFFFE4, land above 0xFF and lose its shape.
    seen |= letter_shape(static_cast<uint32_t>(static_cast<std::make_unsigned_t<typename String::value_type>>(c)));
    if (seen == (kHigh | kLow)) return 3;
  }
  return seen;
}

}  // namespace

std::string TvxStrings::DeleteControlChars(const std::string& Str) { return control_to_blank(Str); }

std::u16string TvxStrings::DeleteControlChars(const std::u16string& Str) { return control_to_blank(Str); }

std::u16string TvxStrings::DeleteControlCharsW(const std::u16string& Str) { return control_to_blank(Str); }

std::string TvxStrings::Breaks2Blanks(const std::string& Text) { return breaks_to_blanks(Text); }

std::u16string TvxStrings::Breaks2BlanksW(const std::u16string& Text) { return breaks_to_blanks(Text); }

std::u16string TvxStrings::BlanksToUnderScore(const std::u16string& Str) {
  std::u16string result = Str;
  for (char16_t& c : result)
    if (c == u' ') c = u'_';
  return result;
}

// Each character is replaced on its own, so a comma followed by a blank gives two underscores.
std::u16string TvxStrings::FormatTechnicalName(const std::u16string& Name) {
  std::u16string result = Name;
  for (char16_t& c : result)
    if (c == u' ' || c == u',' || c == u'/') c = u'_';
  return result;
}

// An empty Str passes with any set, while an empty Charset rejects every non-empty Str.
// ApplyCharset treats an empty set differently.
bool TvxStrings::VerifyCharset(const std::u16string& Charset, const std::u16string& Str) {
  for (char16_t c : Str)
    if (Charset.find(c) == std::u16string::npos) return false;
  return true;
}

std::u16string TvxStrings::ApplyCharset(const std::u16string& Charset, const std::u16string& Str) {
  // An empty set means "no filter" here, not "nothing allowed".
  if (Charset.empty()) return Str;
  std::u16string result;
  result.reserve(Str.size());
  for (char16_t c : Str)
    if (Charset.find(c) != std::u16string::npos) result += c;
  return result;
}

std::u16string TvxStrings::ApplyTvxCharset(const std::u16string& AString, const TvxCharSet& ACharset,
                                           bool AInverted) {
  std::u16string result;
  result.reserve(AString.size());
  for (char16_t c : AString) {
    // Codes from 256 up count as outside the set and are never looked up in it. They are dropped
    // in normal mode and kept when AInverted is set.
    bool in_set = c < 256 && ACharset.test(c);
    if (in_set != AInverted) result += c;
  }
  return result;
}

std::string TvxStrings::ApplyCharsetA(const std::string& Str, const std::string& Charset, bool RemoveControlChars,
                                      bool RemoveBlanks) {
  bool allowed[256] = {};
  // Indexing by unsigned char keeps bytes above 0x7F from becoming negative indexes where char is
  // signed.
  for (char c : Charset) allowed[static_cast<unsigned char>(c)] = true;
  std::string result;
  result.reserve(Str.size());
  for (char c : Str) {
    unsigned char u = static_cast<unsigned char>(c);
    // This has to precede the lookup: a tab listed in Charset would otherwise pass as allowed and
    // never become a blank.
    if (RemoveControlChars && u < 0x20) u = ' ';
    if (!allowed[u]) u = ' ';
    if (u == ' ') {
      // Blanks follow their own rule whether or not Charset lists them: all are dropped, or a run
      // shrinks to its first one. Result therefore never holds two blanks in a row.
      if (RemoveBlanks || (!result.empty() && result.back() == ' ')) continue;
    }
    result += static_cast<char>(u);
  }
  // A leading blank gets past the check above while result is still empty, and a trailing one can
  // remain too, so the ends are trimmed last.
  return vx::trim_copy(result);
}

bool TvxStrings::VerifySimpleFormat(const std::string& Format, const std::string& Str) {
  return simple_format(Format, Str);
}

bool TvxStrings::VerifySimpleFormat(const std::u16string& Format, const std::u16string& Str) {
  return simple_format(Format, Str);
}

int32_t TvxStrings::ContainHighAndLowChars(const std::string& Content) { return high_and_low(Content); }

int32_t TvxStrings::ContainHighAndLowChars(const std::u16string& Content) { return high_and_low(Content); }

// True as soon as one entry equals Content under the given trim and case options; an empty list
// gives false.
bool TvxStrings::IsNotValid(const std::u16string& Content, const TStringList& NotAllowedStrings, bool TrimBefore,
                            bool IgnoreCase) {
  for (int32_t i = 0; i < NotAllowedStrings.Count(); ++i)
    if (EqualsW(Content, NotAllowedStrings[i], TrimBefore, IgnoreCase)) return true;
  return false;
}

// Content that matches an entry of the list comes back empty, any other Content unchanged.
std::u16string TvxStrings::ClearIfNotValid(const std::u16string& Content, const TStringList& AllowedStrings,
                                           bool TrimBefore, bool IgnoreCase) {
  return IsNotValid(Content, AllowedStrings, TrimBefore, IgnoreCase) ? std::u16string() : Content;
}

std::u16string TvxStrings::ClearIfNotValid(const std::u16string& Content,
                                           const std::u16string& AllowedStringsAsCSVString,
                                           const std::u16string& Seperator, bool TrimBefore, bool IgnoreCase) {
  TStringList list;
  // When the split reports failure, Content is returned without any comparison.
  if (!SplitStringW(AllowedStringsAsCSVString, Seperator, list)) return Content;
  return ClearIfNotValid(Content, list, TrimBefore, IgnoreCase);
}

int32_t TvxStrings::GetLengthIgnoreLetters(const std::u16string& Content, const std::u16string& CommaSeparatedLetters,
                                           bool TrimBefore) {
  std::u16string text(TrimBefore ? vx::trim_view(Content) : std::u16string_view(Content));
  size_t commas = 0;
  // One comma separates two elements, so a string of just these commas is a list with as many
  // empty elements as there are letters to remove. "-,/" is paired with ",", and "12-34/56"
  // shrinks to "123456", length 6.
  for (char16_t c : CommaSeparatedLetters) commas += c == u',';
  if (commas == 0 && !CommaSeparatedLetters.empty()) {
    // A text without commas is an empty destination list, which would not
    // match even a single element: remove that one element directly.
    TStringList single;
    single.SetCommaText(CommaSeparatedLetters);
    // Any other element count falls through to the general call below with an empty destination
    // list.
    if (single.Count() == 1) {
      text = ReplaceW(text, single[0], u"", false);
      return static_cast<int32_t>(text.size());
    }
  }
  text = ReplaceEachElementW(text, CommaSeparatedLetters, std::u16string(commas, u','), false);
  return static_cast<int32_t>(text.size());
}
