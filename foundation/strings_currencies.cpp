// TvxStrings: the currency codes found in a text and the possible
// abbreviations of a word, used by the string type analysis.
#include <string_view>

#include "foundation/case_copy.h"
#include "foundation/strings_internal.h"
#include "foundation/vx_strings.h"
#include "platform/regex/regex.h"

namespace {

// One expression for each currency, run against the upper-cased text. The backslash makes the
// dollar sign a literal character instead of the end-of-text anchor.
constexpr std::u16string_view kCurrencyExpressions[] = {
    uR"re(EUR|EURO|€)re",
    uR"re(USD|DOLLAR|AMERIKANISCHE.DOLLAR|\$|US\$)re",
    uR"re(CHF|(SFr.)|SFr|FRANKEN|SCHWEIZER.FRANKEN)re",
    uR"re(RUB|RUBEL|RUSSISCHER.RUBEL)re",
    uR"re(JPY|YEN|JAPANISCHER.YEN)re",
    uR"re(CNY|CHINESISCHER.YUAN|YUAN)re",
};

// Paired by position with kCurrencyCodes: the word at place n is replaced by the code at place n.
// An entry added, removed or moved here needs the same change there, or all later words get the
// wrong code.
constexpr char16_t kCurrencyWords[] =
    u"EURO,€,DOLLAR,AMERIKANISCHE.DOLLAR,US$,$,FRANKEN,SCHWEIZER.FRANKEN,RUBEL,RUSSISCHER.RUBEL,YEN,"
    u"JAPANISCHER.YEN,CHINESISCHER.YUAN,YUAN";
constexpr char16_t kCurrencyCodes[] = u"EUR,EUR,USD,USD,USD,USD,CHF,CHF,RUB,RUB,JPY,JPY,CNY,CNY";

// Both cases are listed because letters are compared as they stand. Y counts as a consonant;
// letters with accents are not listed and so drop out of the consonant form.
constexpr std::u16string_view kConsonants = u"BCDFGHJKLMNPQRSTVWXYZbcdfghjklmnpqrstvwxyz";

constexpr char16_t kTransliteration[] =
    u"à=a,á=a,â=a,ã=a,ä=ae,å=a,æ=ae,ç=c,è=e2,é=e,ê=e,ë=e,ì=i,í=i,î=i,ï=i,ð=o,ñ=n,ò=o,ó=o,ô=o,õ=o,ö=oe,ø=o,"
    u"ù=u,ú=u,û=u,ü=ue,ý=y,þ=p,ÿ=yu,ß=ss,À=A,Á=A,Â=A,Ã=A,Ä=Ae,Å=A,Æ=AE,Ç=C,È=E,É=E,Ê=E,Ë=E,Ì=I,"
    u"Í=I,Î=I,Ï=I,Ð=D,Ñ=N,Ò=O,Ó=O,Ô=O,Õ=O,Ö=Oe,Ø=O,Ù=U,Ú=U,Û=U,Ü=Ue,Ý=Y,Þ=p,Ÿ=Y";

using vx::is_found;

}  // namespace

// Entries already in AllCurrencies come first and pass through the same replacement as the new
// matches; the list is then rewritten as a whole.
TStringList& TvxStrings::GetAllCurrencies(const std::u16string& Content, TStringList& AllCurrencies) {
  const std::u16string upper = UpperCaseCopy(Content);
  TStringList found;
  for (int32_t i = 0; i < AllCurrencies.Count(); ++i) found.Add(AllCurrencies[i]);
  for (std::u16string_view expression : kCurrencyExpressions) {
    vx::RegexMatcher matcher(vx::Regex::cached(expression), upper);
    for (bool more = matcher.exec(1); more; more = matcher.exec_next())
      if (is_found(matcher.match_view(0))) found.Add(matcher.match(0));
  }
  // Replacing in the joined text handles all entries in one go: "$,YEN" becomes "USD,JPY". The
  // steps below remove the blanks and the commas that empty entries leave behind.
  std::u16string text = ReplaceEachElementW(found.CommaText(), kCurrencyWords, kCurrencyCodes, false);
  std::erase(text, u' ');
  text = ReplaceW(text, u",,", u",");
  if (!text.empty() && text.front() == u',') text.erase(0, 1);
  if (!text.empty() && text.back() == u',') text.pop_back();
  AllCurrencies.SetCommaText(text);
  return AllCurrencies;
}

// Offers every proper prefix of at least MinLength characters, its transliterated form where that
// differs, and the consonant form. "Netto" with length 2 and points appends "Nett.", "Net.",
// "Ntt." and "Ne.".
TStringList& TvxStrings::GetAbbreviationList(const std::u16string& Content, int32_t MinLength, bool UsePointAtEnd,
                                             TStringList& ResultList) {
  if (Content.empty()) return ResultList;
  std::u16string consonants;
  for (char16_t c : Content)
    if (kConsonants.find(c) != std::u16string_view::npos) consonants += c;
  // The consonant form must begin like the word: "Amt" gives "mt" and then "Amt".
  if (consonants.empty() || consonants.front() != Content.front()) consonants.insert(0, 1, Content.front());
  const std::u16string mark = UsePointAtEnd ? u"." : u"";

  TStringList table;
  table.SetCommaText(kTransliteration);
  const std::u16string transliterated = ReplaceEachElementWEx(Content, table, false);

  TStringList work;
  const size_t length = Content.size();
  for (size_t k = 1; k < length; ++k) {
    // The cast keeps the comparison signed; compared as size_t, a negative MinLength would become
    // huge and skip every prefix.
    if (static_cast<int64_t>(k) < MinLength) continue;
    const std::u16string prefix = Content.substr(0, k);
    const std::u16string translated = transliterated.substr(0, k);
    const bool prefix_blank = IsEmptyW(prefix, true);
    if (k == consonants.size() && !prefix_blank) work.Add(consonants + mark);
    if (!prefix_blank) work.Add(prefix + mark);
    if (translated != prefix && !IsEmptyW(translated, true) && work.IndexOf(translated + mark) < 0)
      work.Add(translated + mark);
  }
  // The loop stops before the full length, so a consonant form as long as the word, such as "Amt",
  // is added here.
  if (consonants.size() == length && length > 1 && !IsEmptyW(Content.substr(0, length - 1), true) &&
      work.IndexOf(consonants + mark) < 0)
    ResultList.Add(consonants + mark);
  // Walking backwards puts the longest forms first.
  for (int32_t i = work.Count() - 1; i >= 0; --i) ResultList.Add(work[i]);
  return ResultList;
}
