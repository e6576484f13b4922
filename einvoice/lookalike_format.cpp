// The builder object and the formatting rules that the long and the short
// look-alike share.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>

#include "einvoice/lookalike_builder.h"
#include "einvoice/lookalike_html_to_text.h"
#include "einvoice/model_document.h"
#include "foundation/vx_math.h"
#include "foundation/vx_strings.h"
#include "foundation/vx_strings_ex.h"
#include "platform/sysutils/date_time_format.h"
#include "platform/sysutils/format.h"
#include "platform/text/text_convert.h"
#include "platform/text/trim.h"

namespace {

// The characters a field value keeps, Windows-1252 bytes (the sharp s twice
// as it always was; the order has no effect).
std::string lookalike_character_set() {
  // Only bytes listed here survive SanitizeValue. The blank is missing on purpose of the result:
  // dropped characters turn into blanks, which are then folded, so no entry is needed for it.
  std::string set;
  for (int c = 'a'; c <= 'z'; ++c) set += static_cast<char>(c);
  // The accented ranges are written as loops with one byte left out of each: 0xF7, the division
  // sign, here and 0xD7, the multiplication sign, below. Both are therefore printed as blanks, so
  // "1×2÷3" comes out as "1 2 3".
  for (int c = 0xE0; c <= 0xFF; ++c)
    if (c != 0xF7) set += static_cast<char>(c);
  set += '\xDF';
  for (int c = 'A'; c <= 'Z'; ++c) set += static_cast<char>(c);
  for (int c = 0xC0; c <= 0xDE; ++c)
    if (c != 0xD7) set += static_cast<char>(c);
  set += '\x9F';
  set += ",.-:;_#+*~\\/&%$\xA7!?";
  set += '\xDF';
  set += "}][{@";
  set += '\x80';
  set += "0123456789";
  return set;
}

const std::string& lookalike_charset() {
  // Built on the first call and shared by later ones; the reference stays valid because the string
  // is static.
  static const std::string set = lookalike_character_set();
  return set;
}

// Half away from zero to four decimals (TvxMath::RoundTo, as the fixed-point
// currency value the amounts once were), then half away from zero to the
// printed decimals on that four-decimal value itself, so 2.675 prints as
// 2.68 although its double lies below the half. No negative zero: a value
// that rounds to 0 prints without a sign.
double lookalike_round_for_print(double number, int32_t decimals) {
  const double four = TvxMath::RoundTo(number, 4);
  // Below 9e14 the product with 10000 stays under 9e18 and fits into int64_t. Larger values, and
  // NaN, for which the negated comparison is true, skip the integer step and keep the four-decimal
  // result.
  if (!(std::fabs(four) < 9e14) || decimals >= 4) return four == 0 ? 0.0 : four;
  const int64_t scaled = std::llround(four * 10000);
  int64_t divisor = 1;
  // The divisor is the number of ten-thousandths in one printed unit: 100 for two decimals, 10000
  // for none. The caller has already clamped decimals to at least 0.
  for (int32_t i = decimals; i < 4; ++i) divisor *= 10;
  int64_t units = scaled / divisor;
  const int64_t rest = scaled % divisor;
  // Integer division truncates toward zero and the rest carries the sign of scaled, so the
  // correction has to move away from zero on either side. For 2.675 at two decimals, scaled is
  // 26750, units 267 and rest 50; 2 * 50 reaches 100, which gives 268 and then 2.68. For -2.675
  // the same steps give -268.
  if (2 * (rest < 0 ? -rest : rest) >= divisor) units += scaled < 0 ? -1 : 1;
  if (units == 0) return 0.0;
  return static_cast<double>(units) / static_cast<double>(10000 / divisor);
}

std::u16string lookalike_format_number(double number, int32_t decimals, char16_t type) {
  // The clamp must come first: the same count goes into the rounding and into the format text, and
  // a negative one would break both.
  decimals = std::clamp(decimals, 0, 18);
  const TFormatArg arg = TFormatArg::Real(lookalike_round_for_print(number, decimals));
  // With two decimals this yields "%.2n" or "%.2f"; the n form groups thousands, the f form does
  // not.
  const std::u16string format = u"%." + vx::utf8_to_utf16(std::to_string(decimals)) + type;
  return Format(format, std::span<const TFormatArg>(&arg, 1), *DefaultFormatSettings());
}

// Blank covers blanks-only text as well as empty text. Callers that test empty() instead treat the
// two differently.
bool lookalike_value_blank(const std::u16string& text) { return vx::trim_view(text).empty(); }

}  // namespace

TvxLookALikeBuilder::TvxLookALikeBuilder(const std::u16string& APath, bool UsePDFA, TOleEnum Conformance,
                                         TvxEINVOICEDocument* ADocument)
    : FUsePDFA(UsePDFA), FConformance(Conformance), FPath(APath), FDocument(ADocument) {}

TvxLookALikeBuilder::~TvxLookALikeBuilder() = default;

// Values and the wrapped text go through the code page strictly: a
// character it lacks becomes "?" (kept by the set), never a look-alike
// letter that would change a name ("Łódź" is no "Lodz").
std::u16string TvxLookALikeBuilder::SanitizeValue(const std::u16string& Value) {
  return vx::ansi_to_utf16(
      TvxStringsEx::ApplyCharsetA(vx::utf16_to_ansi_strict(Value), lookalike_charset(), true, false));
}

void TvxLookALikeBuilder::AppendField(std::u16string& Text, int32_t Tabs, const std::u16string& Label,
                                      const std::u16string& Separator, const std::u16string& Value,
                                      const std::u16string& Default, int32_t Width, int32_t LineBreaks) {
  // Value is tested for empty, not blank. A value of blanks only therefore does not fall back to
  // Default: it sanitises to nothing and still prints the label followed by Width blanks.
  if (Value.empty() && lookalike_value_blank(Default)) return;
  std::u16string value = Value.empty() ? Default : SanitizeValue(Value);
  // Padding has to follow the sanitising, which would otherwise trim the blanks in front again.
  value = TvxStringsEx::FillBlankFrontW(value, Width);
  // Without the lower bound a negative count would turn into a huge size_t.
  Text.append(static_cast<size_t>(std::max(Tabs, 0)), u'\t');
  Text += Label;
  Text += Separator;
  Text += value;
  Text += RepeatText(u"\r\n", LineBreaks);
}

std::u16string TvxLookALikeBuilder::PadFrontOrDefault(const std::u16string& Value, const std::u16string& Default,
                                                      int32_t Width) {
  // Unlike AppendField, a blanks-only value does select Default here, and the chosen text is
  // padded as it is, without sanitising.
  return TvxStringsEx::FillBlankFrontW(lookalike_value_blank(Value) ? Default : Value, Width);
}

std::u16string TvxLookALikeBuilder::FormatAmount(double Number, int32_t Decimals, const std::u16string& Suffix) {
  return lookalike_format_number(Number, Decimals, u'n') + Suffix;
}

std::u16string TvxLookALikeBuilder::FormatFixedValue(double Number, double Replacement, bool ZeroToReplacement,
                                                     bool MinusOneToReplacement, bool ZeroToEmpty, bool MinusOneToEmpty,
                                                     int32_t Decimals, const std::u16string& Suffix) {
  // The two tests run in sequence on the same variable, so a zero replaced by -1 is handled by the
  // second test too. Both compare the unrounded number: 0.00001 is no zero here and prints as 0
  // with its decimals and suffix. The empty results leave out Suffix as well.
  double value = Number;
  if (value == 0) {
    if (ZeroToReplacement)
      value = Replacement;
    else if (ZeroToEmpty)
      return u"";
  }
  if (value == -1) {
    if (MinusOneToReplacement)
      value = Replacement;
    else if (MinusOneToEmpty)
      return u"";
  }
  return lookalike_format_number(value, Decimals, u'f') + Suffix;
}

std::u16string TvxLookALikeBuilder::DateOrEmpty(TDateTime Date) { return DateOrDefault(Date, u""); }

std::u16string TvxLookALikeBuilder::DateOrDefault(TDateTime Date, const std::u16string& Default) {
  return Date == 0 ? Default : DateToStr(Date);
}

std::u16string TvxLookALikeBuilder::LabelledValue(const std::u16string& Label, const std::u16string& Value,
                                                  int32_t Width) {
  if (lookalike_value_blank(Value)) return u"";
  // The label uses up part of Width. With a label of 20 characters and a Width of 35, "PO-1" is
  // padded to 15, that is, with 11 blanks in front.
  return Label + TvxStringsEx::FillBlankFrontW(Value, Width - static_cast<int32_t>(Label.size()));
}

std::u16string TvxLookALikeBuilder::LabelledDate(const std::u16string& Label, TDateTime Date, int32_t Width) {
  // The test must precede the conversion, because day 0 is a valid date whose text is not blank
  // and would pass the check in LabelledValue.
  if (Date == 0) return u"";
  return LabelledValue(Label, DateToStr(Date), Width);
}

void TvxLookALikeBuilder::AddDetail(const std::u16string& Item, std::u16string& Buffer, int32_t Limit,
                                    std::u16string& Text, bool Flush) {
  // The length is checked before Item joins, so Limit is a threshold and not a maximum: a buffer
  // of 75 characters with a Limit of 90 still takes a further item. The line is then written by
  // the next call, even if that call brings a blank Item.
  if (Flush || static_cast<int64_t>(Buffer.size()) > Limit) {
    // Trimming turns a blanks-only buffer into an empty one, for which AppendField writes nothing,
    // not even the tabs and the line break.
    if (Flush) Buffer = vx::trim_copy(Buffer);
    AppendField(Text, 2, u"", u"", Buffer, u"", 0, 1);
    // Item is not part of the line just written, not even on a flush; it starts the next one.
    Buffer = Item;
  } else if (!lookalike_value_blank(Buffer) && !lookalike_value_blank(Item)) {
    // These five blanks count toward Limit but do not reach the text, since AppendField folds them
    // into one.
    Buffer += u"     ";
    Buffer += vx::trim_view(Item);
  } else if (!lookalike_value_blank(Item)) {
    Buffer = Item;
  }
}

std::u16string TvxLookALikeBuilder::WrapPlainText(const std::u16string& Text, int32_t Width) {
  // The conversion to plain text comes before the wrapping, so markup does not count toward the
  // width and a decoded reference such as "&amp;" counts as one character.
  const std::u16string plain = HTMLToText(vx::utf16_to_ansi_strict(u"<xml>" + Text + u"</xml>"));
  const size_t width = static_cast<size_t>(std::max(Width, 1));
  std::u16string out;
  auto output = [&out](std::u16string_view line) {
    out += line;
    out += u"\r\n";
  };
  std::u16string line;
  size_t last_blank = 0;  // the length of the line up to its last blank, 0 for none
  for (size_t i = 0; i < plain.size(); ++i) {
    const char16_t c = plain[i];
    if (c == u'\n') {
      output(line);
      line.clear();
      last_blank = 0;
      continue;
    }
    line += c;
    if (c == u' ') last_blank = line.size();
    // The line is looked at only when it reaches the width exactly. The four cases below then
    // choose the break: at the blank just added, after the last blank, before a blank that
    // follows, or inside the word.
    if (line.size() != width) continue;
    if (c == u' ') {
      output(line);
      line.clear();
    } else if (last_blank > 0) {
      output(std::u16string_view(line).substr(0, last_blank));
      // The rest after the last blank starts the next line and contains no blank itself, which is
      // why last_blank can go back to 0 below.
      line.erase(0, last_blank);
    } else if (i + 1 < plain.size() && plain[i + 1] == u' ') {
      output(line);
      line.clear();
    } else {
      // The hyphen needs a place of its own, so the last character moves to the next line: 120
      // letters at width 100 give 99 letters with "-", then 21.
      output(line.substr(0, width - 1) + u"-");
      line.erase(0, width - 1);
    }
    last_blank = 0;
  }
  // Writes the last line when no line feed ended it; empty input gives no line at all.
  if (!line.empty()) output(line);
  return out;
}

std::u16string TvxLookALikeBuilder::RepeatText(const std::u16string& Text, int32_t Count) {
  std::u16string out;
  // A count of zero or less gives the empty text.
  for (int32_t i = 0; i < Count; ++i) out += Text;
  return out;
}

std::u16string TvxLookALikeBuilder::LookALikeTitle() const {
  std::u16string title =
      TvxStrings::ReplaceW(u"%ReaderName% look a like document", u"%ReaderName%", u"VELMO EINVOICE READER v. 2.0");
  std::u16string format;
  std::u16string level;
  // FDocument is read without a test, so a document must be set before the title is asked for.
  // Types that leave format or level empty drop that part of the title.
  switch (FDocument->documentType) {
    case ZUGFeRD:
      format = u"ZUGFeRD " + FDocument->version;
      level = FDocument->level;
      break;
    case FatturaPA:
      format = u"FaturaPA";
      break;
    case XRechnung:
      format = u"XRechnung " + FDocument->version;
      level = FDocument->level;
      break;
    case WithLookALike:
      break;
  }
  // The ZUGFeRD and XRechnung formats are never blank, even without a version; the title then ends
  // in the blank behind the name.
  if (!lookalike_value_blank(format)) title += u" for format " + format;
  if (!lookalike_value_blank(level)) title += u" conformace level " + level;
  return title;
}
