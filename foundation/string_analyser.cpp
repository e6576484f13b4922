// TvxStringAnalyser: the type finder, the date, calendar-week, unit and
// currency tests, the table keyword classifier and the type texts. The
// number-like tests (amount, discount, id, integer, scale) are in
// string_analyser_numbers.cpp.
#include "foundation/vx_string_analyser.h"

#include <string_view>
#include <vector>

#include "foundation/case_copy.h"
#include "foundation/string_analyser_internal.h"
#include "foundation/vx_date_time.h"
#include "foundation/vx_strings.h"
#include "platform/datetime/clock.h"
#include "platform/regex/regex.h"
#include "platform/sysutils/date_time_format.h"
#include "platform/sysutils/number_convert.h"

namespace vx::analyser {

// Returns the first match that holds a character above the blank, so matches made of blanks alone
// are passed over. An empty result means there was none.
std::u16string first_found(std::u16string_view pattern, std::u16string_view text) {
  vx::RegexMatcher matcher(vx::Regex::cached(pattern), text);
  for (bool more = matcher.exec(1); more; more = matcher.exec_next()) {
    std::u16string_view m = matcher.match_view(0);
    for (char16_t c : m)
      if (c > u' ') return std::u16string(m);
  }
  return std::u16string();
}

// One blank on each side lets patterns that demand blanks around a word match at the edges of the
// text too.
std::u16string padded(const std::u16string& text) {
  std::u16string out;
  out.reserve(text.size() + 2);
  ((out += u' ') += text) += u' ';
  return out;
}

}  // namespace vx::analyser

namespace {

using vx::analyser::first_found;
using vx::analyser::int_text;
using vx::analyser::padded;

TDate read_date(const std::u16string& text, const char16_t* format) {
  return TvxDateTime::StrToDateExt(text, std::vector<std::u16string>{format}, 0);
}

int32_t current_year() {
  uint16_t y, m, d;
  DecodeDate(Now(), y, m, d);
  return y;
}

bool read_int(const std::u16string& text, int64_t& value) { return TryStrToInt64(vx::trim_copy(text), value); }

// A blank is required on both sides, which keeps short units such as m or g from being found
// inside words.
constexpr std::u16string_view kUnitExpression =
    u"([ ]{1})(Stunde|Minute|min|Sekunde|Kilometer|km|Hektometer|hm|Meter|MTR|Dezimeter|dm|Zentimeter|CMT|cm|"
    u"Millimeter|MMT|mm|Hektar|ha|Ar|Quadratmeter|m2|Bruttoregistertonne|BRT|Kubikmeter|m3|"
    u"Kubikzentimeter|cm3|Hektoliter|hl|Liter|LTR|Zentiliter|cl|Milliliter|ml|MLT|Tonne|Zentner|"
    u"Ztr.|Kilogramm|kg|KGM|Gramm|GRM|Milligramm|mg|MGM|Gigawattstunde|GWh|Kilowattstunde|kWh|"
    u"Kilowatt|kW|Watt|Kiloampere|kA|Ampere|Volt|Beutel|BG|Blatt|Bogen|Box|BX|Bund|BE|Dose|TN|"
    u"Eimer|PL|Fass|KG|Flasche|BO|Garnitur|SET|Gebinde|Z3|Kanister|CA|Karton|CT|Kartusche|CQ|Kiste|"
    u"Z2|Paar|PR|Pack|PK|Packung|PA|Palette|PF|Ring|RG|Rolle|RO|Sack|SA|Schachtel|CS|Spule|RL|"
    u"Stück|C62|STK|Stck|Stk.|St.|St|ST|Trommel|DR|A|a|g|h|l|m|s|t|V|W)([ ]{1})";

struct Keyword {
  std::u16string_view expression;
  int32_t type;
};
// Order matters, as the first matching row decides. Fracht also stands in the row for -1006 but
// gives -1005, and Total gives -1008 before the row for -1007 is tried. The last row is two
// adjacent literals that form one pattern, so the bar ending the first must stay.
constexpr Keyword kKeywords[] = {
    {uR"re([ ]{1}(P(OS|os)|No|Nr|Position([.]{0,1}))[ ]{1})re", -1},
    {uR"re([ ]{1}(%|Prozent|percent)[ ]{1})re", -2},
    {uR"re(([ ]{1})(Your|YOUR|Ihre|lhre|IHRE|IHR|Ihr|WUNSCH|Wunsch|Kunden|Kd-|Kd.-))re", -1000},
    {uR"re(([ ]{1})(Wunschtermin|Terminwunsch))re", -10001002},
    {uR"re(([ ]{1})((Art|A\.|Mat|M\.|article|Teile)(.{0,7})((no|NO|Nummer|number|nr|Nr){0,1})([.:]{0,2}))|(Nr:)([ ]{1}))re",
     -1001},
    {uR"re((([ ]{1})(Liefer|Versand|Ausliefer)([.-]{0,2})(datum|termin|woche|zeit)([:]{0,1}))|(Term|Laufzeit)([:.]{0,2})([ ]{1}))re",
     -1002},
    {uR"re(([ ]{1})(Bestell|Auftrag|Order|order)([.-]{0,2})(nummer|number|no|nr.|nr|angaben)([ ]{1}))re", -1003},
    {uR"re((Fisk.|Fracht|Spedition|Verpackung|Paket|Anlieferung|Material|Versand|Diesel|Handlings)([GgkKzZSsBb-]{0,3})((elastung|osten|uschlag|pesen|ebühr){0,1}))re",
     -1005},
    {uR"re(((Leg|Zeugn|Vers|Mat|Mess)(.{1,8})(uschl|auschale|kost|antei))|Fracht|FRACHT|Versicherung|VERSICHERUNG|Zuschlag|ZUSCHLAG|MTZ|AL-TZ)re",
     -1006},
    {uR"re(([ ]{1})(Rabatt|Kundenrabatt|Discount|Mengenrabatt)([ ]{1}))re", -1004},
    {uR"re(([ ]{1})(KW|Kw|Teile|X)([ ]{1}))re", -1100},
    {uR"re(([ ]{1})(Gesamtgewicht|HRA|Bankverbindungen|Geschäftsbedingungen|IBAN|Total|Bank|BLZ|Steuernummer|Konto|Geschäftsführer|Handelsregister|Phone|Rechnungsendbetrag|Endbetrag|COD.IVA|(S|s)hlpping|(S|s).{2}pping|shipping|Payment)([,: ]{1,2}))re",
     -1008},
    {uR"re(([ ]{1})(Obertrag|Nettowarenwert|Gesamtsumme|Auftragswert|danken|Rechnungsbetrag|Gesamtbetrag|Zwischensumme|Endsumme|Summe|Nettoendbetrag|Übertrag|UEBERTRAG|Total|Ubertrag|Gesamtwert|)re"
     uR"re(Netto-Gesamt|Handelsregister|Nettobetrag|Bruttowert|Mehrwertsteuer|Zahlungsbedingungen|Zahlungsbedingung|Eigentumsvorbehalt|MwSt|Skonto|Netto|Warenwertí)([,: ]{1,2}))re",
     -1007},
};

struct TypeText {
  int32_t type;
  const char16_t* text;
};
constexpr TypeText kTypeTexts[] = {
    {0, u"String"},
    {1, u"Integer"},
    {2, u"Date"},
    {3, u"Discount"},
    {4, u"ID"},
    {5, u"Float"},
    {6, u"Scale"},
    {7, u"CURRENCY"},
    {8, u"UNIT"},
    {-1, u"POS"},
    {-2, u"PROCENT"},
    {-1000, u"YOUR"},
    {-1001, u"ARTNO"},
    {-1002, u"DELDATE"},
    {-1003, u"ORDERNO"},
    {-1004, u"DISCOUNT_POS"},
    {-1005, u"ADDITION_ALL"},
    {-1006, u"ADDITION_POS"},
    {-1007, u"POSEND POSSIBLE"},
    {-1008, u"POSEND STRICTLY"},
    {-1009, u"ADD ELEMENT KW"},
    {-1010, u"SPLIT ELEMENT YOUR DELDATE"},
    {-2000, u"HEADER ARTNO"},
    {-2001, u"HEADER POSNO"},
    {-2002, u"HEADER QUANTITY"},
    {-2003, u"HEADER SINGLEPRICE"},
    {-2004, u"HEADER AMOUNT"},
    {-2005, u"HEADER ORDERNO"},
    {-2006, u"HEADER UNIT"},
    {-2007, u"HEADER PRICEUNIT"},
    {-2008, u"HEADER DISCOUNT"},
    {-2009, u"HEADER DELIVERYDATE"},
    {-2010, u"HEADER TEXT"},
    {-2011, u"HEADER CURRENCY"},
};

}  // namespace

// Tries the kinds in a fixed order and returns the code of the first that fits: date or calendar
// week 2, discount 3, amount 5, scale 6, id 4, unit 8, currency 7, integer 1, otherwise 0. A text
// that fits several kinds depends on this order. On success Content is replaced by the form the
// test produced.
int32_t TvxStringAnalyser::FindType(std::u16string& Content, bool DeleteBlanks, bool IsPointDecimalSeparator,
                                    int32_t MinAccuracy, const std::u16string& KnownAmountAdditions,
                                    int32_t DayOfWeek) {
  if (DeleteBlanks) Content = TvxStrings::ReplaceW(Content, u" ", u"");
  std::u16string copy = Content;
  auto take = [&](int32_t type) {
    Content = copy;
    return type;
  };
  if (IsDate(copy)) return take(2);

  TDateTime begin = 0;
  if (IsCalenderWeek(Content, begin, DayOfWeek)) {
    const std::u16string year = int_text(current_year());
    const std::u16string next = int_text(current_year() + 1);
    // The week must begin after 1 January of this year and before 31 January of the next.
    // Otherwise the text goes on to the tests below, as 12/2020 would in 2024.
    if (begin > read_date(u"01-01-" + year, u"dd-mm-yyyy") && begin < read_date(u"31-01-" + next, u"dd-mm-yyyy")) {
      Content = DateToStr(begin);
      return 2;
    }
  }
  // A test may change its argument even when it refuses, as IsUnit does by padding, so the next
  // one gets a fresh copy.
  copy = Content;
  if (IsDiscount(copy, MinAccuracy, IsPointDecimalSeparator)) return take(3);
  copy = Content;
  if (IsAmount(copy, KnownAmountAdditions, MinAccuracy, IsPointDecimalSeparator, true, false, true)) return take(5);
  copy = Content;
  if (IsScale(copy, MinAccuracy, true, IsPointDecimalSeparator)) return take(6);
  copy = Content;
  if (IsID(copy, MinAccuracy, IsPointDecimalSeparator)) return take(4);
  copy = Content;
  if (IsUnit(copy, false, true)) return take(8);
  copy = Content;
  if (IsCurrency(copy)) return take(7);
  int64_t value = 0;
  // Comes last, so a text is reported as an integer only if none of the tests above claims it.
  if (IsIntegerWithIgnoreChars(Content, u"-,|,(", true, IsPointDecimalSeparator, value)) {
    Content = int_text(value);
    return 1;
  }
  return 0;
}

// Returns the code of the first matching row in kKeywords, or 0. Content comes back with a blank
// added on each side, except that codes -1 and -2 replace it by a fixed text.
int32_t TvxStringAnalyser::FindSpecificStringType(std::u16string& Content) {
  Content = padded(Content);
  for (const Keyword& keyword : kKeywords) {
    if (!TvxStrings::CheckRegularExpressionOnStr(std::u16string(keyword.expression), Content)) continue;
    if (keyword.type == -1) Content = u"Pos";
    if (keyword.type == -2) Content = u"%";
    return keyword.type;
  }
  return 0;
}

// Reads either KW12, which takes the current year, or a week and year such as 12/2024, with or
// without a separate KW in front. BeginWeek is set only on success.
bool TvxStringAnalyser::IsCalenderWeek(const std::u16string& Content, TDateTime& BeginWeek, int32_t DayOfWeek) {
  const std::u16string text = padded(Content);
  const TDateTime now = Now();
  int64_t week = 0, year = 0;
  std::u16string marked = first_found(u"([ ]{1})(KW|Kw)([0-9]{1,2})([ ]{1})", text);
  if (!marked.empty()) {
    if (!read_int(first_found(u"([0-9]{1,2})", marked), week)) return false;
    year = current_year();
  } else {
    const std::u16string yy = FormatDateTime(u"yy", now), yyyy = FormatDateTime(u"yyyy", now);
    std::u16string rest = u" " + text;
    // Removes the marker, so that KW 12/2024 and 12/2024 look the same to the pattern below.
    rest = TvxStrings::ReplaceW(TvxStrings::ReplaceW(rest, u" KW", u""), u" Kw", u"");
    rest = vx::trim_copy(rest) + u" ";
    std::u16string match = first_found(u"([0-9]{1,2})([-/. ]{1})(([0-9]{4})|([0-9]{2}))([ ]{1})", rest);
    // The match 12/2024 with its trailing blank becomes 12.2024. and splits into week and year at
    // one kind of separator.
    for (char16_t& c : match)
      if (c == u'/' || c == u'-' || c == u' ') c = u'.';
    TStringList pieces;
    TvxStrings::SplitStringW(match, u".", pieces);
    if (pieces.Count() < 2) return false;
    const std::u16string week_text = vx::trim_copy(pieces[0]);
    if (!read_int(week_text, week) || !read_int(pieces[1], year)) return false;
    // Accepts the year in front: in 2024 the text 24/40 is week 40 of year 24. A second number
    // below 13 is still taken as the year.
    if ((week_text == yy || week_text == yyyy) && year >= 13 && year <= 55) std::swap(week, year);
  }
  // Week 53 is refused, just as 0 is.
  if (week < 1 || week > 52) return false;
  // Two-digit years 71 to 99 become 1971 to 1999, and 0 to 29 become 2000 to 2029. Those from 30
  // to 70 stay as they are and fail the range check below.
  if (year >= 71 && year <= 99)
    year += 1900;
  else if (year < 30)
    year += 2000;
  if (year < 1901 || year > 2033) return false;
  // A day outside 1 to 7 counts as 1, which adds nothing to the date from WeekToDate; 3 adds two
  // days.
  if (DayOfWeek < 1 || DayOfWeek > 7) DayOfWeek = 1;
  BeginWeek = TvxDateTime::WeekToDate(static_cast<int32_t>(week), static_cast<int32_t>(year)) + (DayOfWeek - 1);
  return true;
}

// Only the first date of the cleaned list is judged. It must lie after 1970-01-01 and before
// 2030-01-01, and Content then becomes its yyyy-mm-dd text.
bool TvxStringAnalyser::IsDate(std::u16string& Content) {
  TStringList found, clean;
  TvxStrings::GetAllDatesW(Content, u"%ALL%", false, found);
  TvxStrings::GetCleanDateWideStringList(OLD_AND_FUTURE, found, clean);
  if (clean.Count() == 0) return false;
  const TDate value = read_date(clean[0], u"yyyy-mm-dd");
  if (value > read_date(u"1970-01-01", u"yyyy-mm-dd") && value < read_date(u"2030-01-01", u"yyyy-mm-dd")) {
    Content = clean[0];
    return true;
  }
  return false;
}

// Content is padded, and upper-cased on request, before the search, so it is changed even when the
// result is false. On success it holds the unit found, without blanks.
bool TvxStringAnalyser::IsUnit(std::u16string& Content, bool IgnoreCase, bool FalseIfMoreThenOne) {
  Content = padded(Content);
  std::u16string expression(kUnitExpression);
  if (IgnoreCase) {
    // Text and pattern are raised together. The pattern has no backslash classes whose meaning
    // would change with the case.
    Content = UpperCaseCopy(Content);
    expression = UpperCaseCopy(expression);
  }
  // These characters turn into the blanks the pattern needs, so Preis/kg yields kg.
  for (char16_t& c : Content)
    if (c == u'/' || c == u'-' || c == u'(' || c == u')') c = u' ';
  TStringList matches;
  TvxStrings::GetAllRegExResults(Content, expression, matches);
  // With FalseIfMoreThenOne a text such as 5 kg 3 m is refused, because two units are found.
  if (matches.Count() == 0 || (matches.Count() > 1 && FalseIfMoreThenOne)) return false;
  Content = vx::trim_copy(matches[0]);
  return true;
}

bool TvxStringAnalyser::IsCurrency(std::u16string& Content) {
  TStringList currencies;
  TvxStrings::GetAllCurrencies(Content, currencies);
  if (currencies.Count() == 0) return false;
  Content = currencies[0];
  return true;
}

// A code without a row, such as -1100 from kKeywords, reads String, the same text as code 0.
std::u16string TvxStringAnalyser::TypeToStr(int32_t TypeID) {
  for (const TypeText& t : kTypeTexts)
    if (t.type == TypeID) return t.text;
  return u"String";
}
