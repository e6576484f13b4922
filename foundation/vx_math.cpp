/*
 * Approximate-match scores, unit conversions and rounding built from small static functions that
 * keep nothing between calls. The mode-dependent rounding runs inside a scope object that sets the
 * calling thread's rounding mode and puts the old one back. Where a double becomes a 64-bit
 * integer, a range check comes first, so NaN and oversized values end as INT64_MIN. The phonetic
 * comparison turns both texts into digit codes and hands these to the edit-distance accuracy,
 * while the pattern score compares position by position without any alignment.
 */
#include "foundation/vx_math.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/case_copy.h"
#include "foundation/edit_distance.h"

namespace {

// Keeps the compiler from moving floating-point work across a change of
// the rounding mode.
inline void fp_barrier(double& v) { asm volatile("" : "+x"(v)); }

// The conversion of the masked FPU: out of range or NaN gives INT64_MIN.
int64_t truncate_to_int64(double v) {
  // The negated test also catches NaN, for which both comparisons are false. The upper bound is
  // exclusive because 2^63 does not fit, and the check must precede the cast, which is undefined
  // out of range.
  if (!(v >= -9223372036854775808.0 && v < 9223372036854775808.0)) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(v);
}

// 10^n computed in single precision, widened.
double power_of_ten_single(int n) {
  // The largest float is about 3.4e38, so 10^38 still fits and 10^39 does not.
  if (n > 38) return std::numeric_limits<double>::infinity();
  double d = 1.0;
  for (int i = 0; i < n; ++i) d *= 10.0;  // exact up to 10^22; the float rounding dominates beyond
  // The float holds powers of ten exactly up to 10^10; from 10^11 on the factor carries
  // single-precision rounding.
  return static_cast<double>(static_cast<float>(d));
}

// Holds the thread's rounding mode for one block. The destructor restores what SetRoundMode
// returned, so the scope must end before code that expects the caller's mode.
class RoundModeScope {
 public:
  explicit RoundModeScope(TFPURoundingMode mode) : saved_(SetRoundMode(mode)) {}
  ~RoundModeScope() { SetRoundMode(saved_); }
  RoundModeScope(const RoundModeScope&) = delete;
  RoundModeScope& operator=(const RoundModeScope&) = delete;

 private:
  TFPURoundingMode saved_;
};

bool is_separator(char16_t c) {
  switch (c) {
    case u'-': case u'_': case u'.': case u',': case u';': case u':':
    case u'/': case u'\\': case u'&': case u'+': case u'*':
      return true;
    default:
      return false;
  }
}

char16_t separator_as_blank(char16_t c) { return is_separator(c) ? u' ' : c; }

// A neighbour of 0 means the word ends there, and it belongs to no set.
bool in(char16_t c, std::u16string_view set) { return c != 0 && set.find(c) != std::u16string_view::npos; }

}  // namespace

int64_t TvxMath::RoundExt(double X, TFPURoundingMode RoundMode) {
  double rounded;
  {
    RoundModeScope scope(RoundMode);
    fp_barrier(X);
    // nearbyint follows the mode in force: 2.5 gives 2 under rmNearest and 3 under rmUp.
    rounded = std::nearbyint(X);
    fp_barrier(rounded);
  }
  return truncate_to_int64(rounded);
}

double TvxMath::RoundToExt(double X, TFPURoundingMode RoundMode, int32_t Digit) {
  double result;
  {
    RoundModeScope scope(RoundMode);
    fp_barrier(X);
    // The mode reaches only the product, the added half and the quotient; the fraction is dropped
    // by a cast, which goes toward zero in every mode. A Digit of 258 becomes 2, and -2 survives
    // the masking as -2.
    result = RoundTo(X, static_cast<TRoundToRange>(static_cast<uint8_t>(Digit & 0xFF)));
    fp_barrier(result);
  }
  return result;
}

double TvxMath::RoundTo(double X, TRoundToRange Digit) {
  // Negating as int keeps -128 from overflowing the 8-bit type.
  int n = Digit < 0 ? -static_cast<int>(Digit) : Digit;
  double f = power_of_ten_single(n);
  double scaled = X * f;
  // Adding a half and then truncating rounds ties away from zero: 2.5 becomes 3.0 and gives 3,
  // -2.5 becomes -3.0 and gives -3.
  double shifted = X >= 0 ? scaled + 0.5 : scaled - 0.5;  // NaN goes the negative way, as X >= 0 fails
  return static_cast<double>(truncate_to_int64(shifted)) / f;
}

int32_t TvxMath::MmToTwips(double mm) {
  // Millimetres to centimetres to inches of 1440 twips: 10 mm is 566.93, rounded to 567. The
  // rounding follows the thread's current mode.
  double twips = std::nearbyint(mm / 10 * 1440 / 2.54);
  if (!(twips >= -2147483648.0 && twips < 2147483648.0)) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(twips);
}

double TvxMath::TwipsToMm(uint32_t Twips) { return Twips * 25.4 / 1440; }

uint16_t TvxMath::GetNumLength(int64_t Number) {
  // Negating in unsigned arithmetic keeps INT64_MIN defined: its magnitude 2^63 fits uint64_t and
  // has 19 digits.
  uint64_t magnitude = Number < 0 ? 0 - static_cast<uint64_t>(Number) : static_cast<uint64_t>(Number);
  uint16_t digits = 1;
  while (magnitude >= 10) {
    magnitude /= 10;
    ++digits;
  }
  return digits;
}

double TvxMath::GetDamerauLevenshteinDistance(const std::u16string& Source1, const std::u16string& Source2) {
  return static_cast<double>(vx::levenshtein_distance(Source1, Source2));
}

double TvxMath::GetDamerauLevenshteinAccuracy(const std::u16string& Source1, const std::u16string& Source2) {
  if (Source1.empty()) return Source2.empty() ? 100.0 : 0.0;
  if (Source2.empty()) return 0.0;  // the distance over a zero length: no similarity
  double shorter = static_cast<double>(std::min(Source1.size(), Source2.size()));
  // The distance can exceed the shorter length: "AB" against "ABCDE" is 3 / 2, so the raw result
  // is -50 and becomes 0.
  double result = 100 - GetDamerauLevenshteinDistance(Source1, Source2) / shorter * 100;
  return result < 0 ? 0.0 : result;
}

std::u16string TvxMath::GetColognePhoneticsEquivalent(const std::u16string& Source) {
  // Upper-case ASCII, expand the German capitals, keep only A-Z.
  std::u16string letters;
  letters.reserve(Source.size() + 4);
  for (char16_t c : Source) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    switch (c) {
      case u'\u00C4': letters += u"AE"; break;
      case u'\u00D6': letters += u"OE"; break;
      case u'\u00DC': letters += u"UE"; break;
      case u'\u00DF': letters += u'S'; break;
      default:
        // Digits, blanks and punctuation vanish here, so the neighbour rules below see the next
        // remaining letter: the C in "S-C" counts as following S.
        if (c >= u'A' && c <= u'Z') letters += c;
    }
  }

  std::u16string code;
  code.reserve(letters.size());
  const size_t n = letters.size();
  for (size_t i = 0; i < n; ++i) {
    const char16_t c = letters[i];
    const char16_t before = i > 0 ? letters[i - 1] : 0;
    const char16_t after = i + 1 < n ? letters[i + 1] : 0;
    char16_t digit = u'0';
    switch (c) {
      case u'B': digit = u'1'; break;
      // The H of "PH" yields a zero of its own and disappears.
      case u'P': digit = after == u'H' ? u'3' : u'1'; break;
      case u'D': case u'T': digit = in(after, u"CSZ") ? u'8' : u'2'; break;
      case u'F': case u'V': case u'W': digit = u'3'; break;
      case u'G': case u'K': case u'Q': digit = u'4'; break;
      case u'C':
        // A preceding S or Z wins over the letter that follows. Otherwise the following letter
        // decides, with L and R giving 4 only at the start of the word: "CH" gives 4, "CE" gives
        // 8.
        if (in(before, u"SZ")) digit = u'8';
        else if (i == 0) digit = in(after, u"AHKLOQRUX") ? u'4' : u'8';
        else digit = in(after, u"AHKOQUX") ? u'4' : u'8';
        break;
      case u'X': digit = in(before, u"CKQ") ? u'8' : u'4'; break;
      case u'L': digit = u'5'; break;
      case u'M': case u'N': digit = u'6'; break;
      case u'R': digit = u'7'; break;
      case u'S': case u'Z': digit = u'8'; break;
      default: break;  // vowels, J, Y, H
    }
    // Zeros go, and a digit equal to the one before it merges with it.
    if (digit != u'0' && (code.empty() || code.back() != digit)) code += digit;
  }
  return code;
}

double TvxMath::GetColognePhoneticsCompareAccuracy(const std::u16string& Source1, const std::u16string& Source2,
                                                   const std::u16string& PES1) {
  // A ready code lets a caller that compares one text with many encode it once. An empty PES1
  // counts as not given, and Source1 is encoded.
  const std::u16string first = PES1.empty() ? GetColognePhoneticsEquivalent(Source1) : PES1;
  return GetDamerauLevenshteinAccuracy(first, GetColognePhoneticsEquivalent(Source2));
}

double TvxMath::GetPatternMatchingAccuracy(const std::u16string& Find, const std::u16string& Source) {
  // Returning here also avoids dividing by a zero length below.
  if (Find.empty()) return Source.empty() ? 100.0 : 0.0;
  const double step = 100.0 / static_cast<double>(Find.size());
  // The loop indexes both copies by positions of Find, so they must be as long as Find.
  const std::u16string upper = UpperCaseCopy(Find);
  const std::u16string lower = LowerCaseCopy(Find);
  // Positions of Find beyond the end of Source earn nothing, and extra text in Source costs
  // nothing.
  const size_t n = std::min(Find.size(), Source.size());
  double sum = 0;
  for (size_t p = 0; p < n; ++p) {
    const char16_t s = Source[p];
    if (s == Find[p]) sum += step;
    else if (s == upper[p] || s == lower[p] || separator_as_blank(s) == separator_as_blank(Find[p])) sum += step / 2;
  }
  return sum;
}

bool TvxMath::PointInRect(const TRect& Rect, const TPoint& P) {
  return Rect.Left <= P.X && P.X <= Rect.Right && Rect.Top <= P.Y && P.Y <= Rect.Bottom;
}

bool TvxMath::DamerauLevenshteinSelftest() {
  return GetDamerauLevenshteinDistance(u"ABCDEXX", u"EDCBAY") == 6;
}

bool TvxMath::ColognePhoneticsSelftest() {
  // The input runs through the whole alphabet and then through pairs that trigger the context
  // rules of C, D, P and X.
  return GetColognePhoneticsEquivalent(u"CABCDEFGHIJKLMNOPQRSTUVWXYZSCSZCAACPHDCDSDZCXCKCQ") == u"4182345614782348384";
}

bool TvxMath::Selftest() {
  return DamerauLevenshteinSelftest() && ColognePhoneticsSelftest() && MmToTwips(10) == 567 &&
         std::nearbyint(TwipsToMm(567)) == 10;
}
