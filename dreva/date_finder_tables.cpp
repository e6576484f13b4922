// The fixed data of the date finder: month words of thirteen languages
// (German, French, English, Italian, Spanish, Polish, Czech, Slovak,
// Finnish, Swedish, Danish, Icelandic, Turkish and their abbreviations),
// filler words and region patterns. Doubled and accented entries are kept
// as they are: the replacement walks the lines in order, and a word that an
// earlier line already replaced is simply not found again. Non-ASCII
// letters are written as \u escapes, so the source stays ASCII.
#include "dreva/date_finder_tables.h"

namespace vx::date_finder {
namespace {
// Supplies the constant text and patterns that turn month words into numbers and then find dates
// in the result. The month table is walked line by line, and a listed line takes its month numbers
// from one of the small arrays here. The filler words are then cut out, and the region patterns
// search the text that is left. The two month-year patterns serve the fallback search, for dates
// without a day. Order carries meaning throughout: of lines in the table, of words in a line, of
// filler words and of regions.
constexpr uint8_t kLine17Months[] = {1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3};
// Entry n is the month of word n in the 18th table line, counted from 1: "maa" gives 3, the next
// five words 4 and the last seven 5. A word added to the line needs its number at the same place
// here, or every later word shifts to a wrong month.
constexpr uint8_t kLine18Months[] = {3, 4, 4, 4, 4, 4, 5, 5, 5, 5, 5, 5, 5};
constexpr uint8_t kLine19Months[] = {6, 6, 6, 6, 6, 6, 6, 8, 8, 8, 8, 8};
constexpr uint8_t kLine20Months[] = {9, 9, 9, 9, 9, 10, 10, 10, 10, 10, 10};
// The first six entries repeat the October words that end the line before; those words are
// normally replaced by then, so the November words are what this line adds.
constexpr uint8_t kLine21Months[] = {10, 10, 10, 10, 10, 10, 11, 11, 11, 11, 11, 11};
constexpr uint8_t kLine22Months[] = {12, 12, 12, 12, 12, 12, 12};

}  // namespace

// Full names stand before the abbreviations, so that "märz" is replaced whole and not cut to "mär"
// with a "z" left over. In the paired Polish line "lutego" is word 4, thus month 2, and "5 lutego
// 2024" becomes "5.02.2024". The spans only point at the arrays above, which therefore must live
// as long as the table. The size is fixed here and in the header: with too few lines the rest
// would silently be empty.
const std::array<MonthLine, 23> kMonthTable = {{
    {u"januar,februar,m\u00E4rz,april,mai,juni,juli,august,september,oktober,november,dezember",
     MonthGrouping::by_position,
     {}},
    {u"janvier,f\u00E9vrier,mars,avril,mai,juin,juillet,ao\u00FBt,septembre,octobre,novembre,d\u00E9cembre",
     MonthGrouping::by_position,
     {}},
    {u"january,february,march,april,may,june,july,august,september,october,november,december",
     MonthGrouping::by_position,
     {}},
    {u"gennaio,febbraio,marzo,aprile,maggio,giugno,luglio,agosto,settembre,ottobre,novembre,dicembre",
     MonthGrouping::by_position,
     {}},
    {u"enero,febrero,marzo,abril,mayo,junio,julio,agosto,septiembre,octubre,noviembre,diciembre",
     MonthGrouping::by_position,
     {}},
    {u"stycze\u0144,stycznia,luty,lutego,marzec,marca,kwiecie\u0144,kwietnia,maj,maja,czerwiec,czerwca,lipiec,lipca,"
     u"sierpie\u0144,"
     u"sierpnia,wrzesie\u0144,wrze\u015Bnia,pa\u017Adziernik,pa\u017Adziernika,listopad,listopada,grudzie\u0144,"
     u"grudnia",
     MonthGrouping::by_pair,
     {}},
    {u"leden,\u00FAnor,b\u0159ezen,duben,kv\u011Bten,\u010Derven,\u010Dervenec,srpen,z\u00E1\u0159\u00ED,"
     u"\u0159\u00EDjen,listopad,prosinec",
     MonthGrouping::by_position,
     {}},
    {u"janu\u00E1r,febru\u00E1r,marec,apr\u00EDl,m\u00E1j,j\u00FAn,j\u00FAl,august,september,okt\u00F3ber,november,"
     u"december",
     MonthGrouping::by_position,
     {}},
    {u"tammikuu,helmikuu,maaliskuu,huhtikuu,toukokuu,kes\u00E4kuu,hein\u00E4kuu,elokuu,syyskuu,lokakuu,marraskuu,"
     u"joulukuu",
     MonthGrouping::by_position,
     {}},
    {u"januari,februari,mars,april,maj,juni,juli,augusti,september,oktober,november,december",
     MonthGrouping::by_position,
     {}},
    {u"januari,februari,marts,april,maj,juni,juli,augusti,september,oktober,november,december",
     MonthGrouping::by_position,
     {}},
    {u"jan\u00FAar,febr\u00FAar,mars,apr\u00EDl,ma\u00ED,j\u00FAn\u00ED,j\u00FAl\u00ED,\u00E1g\u00FAst,september,"
     u"okt\u00F3ber,n\u00F3vember,desember",
     MonthGrouping::by_position,
     {}},
    {u"ocak,\u015Fubat,mart,nisan,may\u0131s,haziran,temmuz,a\u011Fustos,eyl\u00FCl,ekim,kas\u0131m,aral\u0131k",
     MonthGrouping::by_position,
     {}},
    {u"ene,feb,mar,abr,may,jun,jul,ago,sep,oct,nov,dic", MonthGrouping::by_position, {}},
    {u"jan,feb,m\u00E4r,apr,mai,jun,jul,aug,sept,okt,nov,dez", MonthGrouping::by_position, {}},
    {u"jan,feb,mar,apr,may,jun,jul,aug,sep,oct,nov,dec", MonthGrouping::by_position, {}},
    {u"jan,sty,led,tam,oca,feb,lut,\u00FAno,hel,\u015Fub,m\u00E4r,mar,b\u0159e", MonthGrouping::listed, kLine17Months},
    {u"maa,apr,kwi,dub,huh,nis,mai,may,maj,kv\u011B,m\u00E1j,tou,ma\u00ED", MonthGrouping::listed, kLine18Months},
    {u"jun,cze,\u010Der,j\u00FAn,kes,j\u00FAn,haz,sie,srp,elo,\u00E1g\u00FA,a\u011Fu", MonthGrouping::listed,
     kLine19Months},
    {u"sep,wrz,z\u00E1\u0159,syy,eyl,okt,oct,pa\u017A,\u0159\u00EDj,lok,eki", MonthGrouping::listed, kLine20Months},
    {u"okt,oct,pa\u017A,\u0159\u00EDj,lok,eki,nov,lis,list,marr,n\u00F3v,kas", MonthGrouping::listed, kLine21Months},
    {u"dez,dec,gru,pro,jou,des,ara", MonthGrouping::listed, kLine22Months},
    {u"gen,feb,mar,apr,mag,giu,lug,ago,set,ott,nov,dic", MonthGrouping::by_position, {}},
}};

// Longer forms go first. " the" and "the " take their blank along, and "the" must precede "th",
// which would otherwise leave an "e" behind. In "May 4th, 2024" the "th" goes, so the day stands
// directly before its separator.
const std::array<std::u16string_view, 11> kFillerWords = {u" the", u"the ", u"the", u"st",  u"nd", u"rd",
                                                          u"th",   u" of",  u"of",  u"er ", u"er"};

// The index is the region. Two-digit years are accepted only between blanks, as "12.03.24" could
// otherwise be part of a longer number. The strict forms of regions 0 and 1 want a day from 13 up,
// which cannot be a month, so the order is certain. MONTHX takes a month with its dot: "May 4th,
// 2024" has become ".05.4.2024", where ".05" matches and shows that the month came first.
const std::array<RegionPatternSpec, 3> kRegionPatterns = {{
    {u"DAY2 D MONTH D YEAR4", u"B DAY2 D MONTH D YEAR2 B",  //
     u"DAY13 D MONTH D YEAR4", u"B DAY13 D MONTH D CURYY B", u"", u""},
    {u"MONTH0 D DAY D YEAR4", u"B MONTH D DAY D YEAR2 B",     //
     u"MONTH D DAY13 D YEAR4", u"B MONTH D DAY13 D CURYY B",  //
     u"MONTHX D DAY D YEAR4", u"B MONTHX D DAY D CURYY B"},
    {u"YEAR4 D MONTH D DAY", u"B YEAR2 D MONTH D DAY B",  //
     u"YEAR4 D MONTH D DAY", u"B CURYY D MONTH D DAY B", u"", u""},
}};

// Matches ".03.2024" and ".4.2025". Two-digit months are limited to 01 to 12, so ".13.2024" fails,
// and the closing word boundary rejects a fifth year digit. Nothing is asked of the text before
// the first dot, so the tail of "12.03.2024" matches too.
const std::u16string_view kDotMonthYearPattern =
    u"(([\\.]{1})((01|02|03|04|05|06|07|08|09|10|11|12)|([0-9]{1}))([\\.]{1})([1|2]{1})([0-9]{3}))\\b";
// Matches "2024.03." and, with one blank before the dot, "2024 .03."; the dot after the month is
// required.
const std::u16string_view kYearMonthDotPattern =
    u"\\b(([1|2]{1})([0-9]{3}))(([\\.]{1})|([ ]{1})([\\.]{1}))((01|02|03|04|05|06|07|08|09|10|11|12)|([0-9]{1}))"
    u"([\\.]{1})";

}  // namespace vx::date_finder
