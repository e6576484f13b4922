// The fixed data of the date finder: month words of thirteen languages
// (German, French, English, Italian, Spanish, Polish, Czech, Slovak,
// Finnish, Swedish, Danish, Icelandic, Turkish and their abbreviations),
// filler words and region patterns. Doubled and accented entries are kept
// as they are: the replacement walks the lines in order, and a word that an
// earlier line already replaced is simply not found again.
#include "dreva/date_finder_tables.h"

namespace vx::date_finder {
namespace {
constexpr uint8_t kLine17Months[] = {1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3};
constexpr uint8_t kLine18Months[] = {3, 4, 4, 4, 4, 4, 5, 5, 5, 5, 5, 5, 5};
constexpr uint8_t kLine19Months[] = {6, 6, 6, 6, 6, 6, 6, 8, 8, 8, 8, 8};
constexpr uint8_t kLine20Months[] = {9, 9, 9, 9, 9, 10, 10, 10, 10, 10, 10};
constexpr uint8_t kLine21Months[] = {10, 10, 10, 10, 10, 10, 11, 11, 11, 11, 11, 11};
constexpr uint8_t kLine22Months[] = {12, 12, 12, 12, 12, 12, 12};

}  // namespace

const std::array<MonthLine, 23> kMonthTable = {{
    {u"januar,februar,märz,april,mai,juni,juli,august,september,oktober,november,dezember",
     MonthGrouping::by_position,
     {}},
    {u"janvier,février,mars,avril,mai,juin,juillet,août,septembre,octobre,novembre,décembre",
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
    {u"styczeń,stycznia,luty,lutego,marzec,marca,kwiecień,kwietnia,maj,maja,czerwiec,czerwca,lipiec,lipca,sierpień,"
     u"sierpnia,wrzesień,września,październik,października,listopad,listopada,grudzień,grudnia",
     MonthGrouping::by_pair,
     {}},
    {u"leden,únor,březen,duben,květen,červen,červenec,srpen,září,říjen,listopad,prosinec",
     MonthGrouping::by_position,
     {}},
    {u"január,február,marec,apríl,máj,jún,júl,august,september,október,november,december",
     MonthGrouping::by_position,
     {}},
    {u"tammikuu,helmikuu,maaliskuu,huhtikuu,toukokuu,kesäkuu,heinäkuu,elokuu,syyskuu,lokakuu,marraskuu,joulukuu",
     MonthGrouping::by_position,
     {}},
    {u"januari,februari,mars,april,maj,juni,juli,augusti,september,oktober,november,december",
     MonthGrouping::by_position,
     {}},
    {u"januari,februari,marts,april,maj,juni,juli,augusti,september,oktober,november,december",
     MonthGrouping::by_position,
     {}},
    {u"janúar,febrúar,mars,apríl,maí,júní,júlí,ágúst,september,október,nóvember,desember",
     MonthGrouping::by_position,
     {}},
    {u"ocak,şubat,mart,nisan,mayıs,haziran,temmuz,ağustos,eylül,ekim,kasım,aralık", MonthGrouping::by_position, {}},
    {u"ene,feb,mar,abr,may,jun,jul,ago,sep,oct,nov,dic", MonthGrouping::by_position, {}},
    {u"jan,feb,mär,apr,mai,jun,jul,aug,sept,okt,nov,dez", MonthGrouping::by_position, {}},
    {u"jan,feb,mar,apr,may,jun,jul,aug,sep,oct,nov,dec", MonthGrouping::by_position, {}},
    {u"jan,sty,led,tam,oca,feb,lut,úno,hel,şub,mär,mar,bře", MonthGrouping::listed, kLine17Months},
    {u"maa,apr,kwi,dub,huh,nis,mai,may,maj,kvě,máj,tou,maí", MonthGrouping::listed, kLine18Months},
    {u"jun,cze,čer,jún,kes,jún,haz,sie,srp,elo,ágú,ağu", MonthGrouping::listed, kLine19Months},
    {u"sep,wrz,zář,syy,eyl,okt,oct,paź,říj,lok,eki", MonthGrouping::listed, kLine20Months},
    {u"okt,oct,paź,říj,lok,eki,nov,lis,list,marr,nóv,kas", MonthGrouping::listed, kLine21Months},
    {u"dez,dec,gru,pro,jou,des,ara", MonthGrouping::listed, kLine22Months},
    {u"gen,feb,mar,apr,mag,giu,lug,ago,set,ott,nov,dic", MonthGrouping::by_position, {}},
}};

const std::array<std::u16string_view, 11> kFillerWords = {u" the", u"the ", u"the", u"st",  u"nd", u"rd",
                                                          u"th",   u" of",  u"of",  u"er ", u"er"};

const std::array<RegionPatternSpec, 3> kRegionPatterns = {{
    {u"DAY2 D MONTH D YEAR4", u"B DAY2 D MONTH D YEAR2 B",  //
     u"DAY13 D MONTH D YEAR4", u"B DAY13 D MONTH D CURYY B", u"", u""},
    {u"MONTH0 D DAY D YEAR4", u"B MONTH D DAY D YEAR2 B",     //
     u"MONTH D DAY13 D YEAR4", u"B MONTH D DAY13 D CURYY B",  //
     u"MONTHX D DAY D YEAR4", u"B MONTHX D DAY D CURYY B"},
    {u"YEAR4 D MONTH D DAY", u"B YEAR2 D MONTH D DAY B",  //
     u"YEAR4 D MONTH D DAY", u"B CURYY D MONTH D DAY B", u"", u""},
}};

const std::u16string_view kDotMonthYearPattern =
    u"(([\\.]{1})((01|02|03|04|05|06|07|08|09|10|11|12)|([0-9]{1}))([\\.]{1})([1|2]{1})([0-9]{3}))\\b";
const std::u16string_view kYearMonthDotPattern =
    u"\\b(([1|2]{1})([0-9]{3}))(([\\.]{1})|([ ]{1})([\\.]{1}))((01|02|03|04|05|06|07|08|09|10|11|12)|([0-9]{1}))"
    u"([\\.]{1})";

}  // namespace vx::date_finder
