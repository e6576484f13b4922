// The built-in unit tables of the page compiler.
#include "dreva/vx_dreva_page_compiler_defaults.h"

namespace vxDrevaPageCompilerDefaults {

// The extent is written by hand: a twentieth entry would not compile until 19 is raised, while
// removing one leaves an empty view at the end. The Latin letters are upper case, so in an exact
// comparison "km2" equals KM2 only after upper-casing.
const std::u16string_view UNITS_AREA[19] = {
    u"KM\u00B2", u"KM2", u"HA", u"A", u"M\u00B2", u"M2", u"DM\u00B2", u"CM\u00B2", u"CM2", u"MM\u00B2", u"MM2",
    u"\u00B5M\u00B2", u"\u00B5M2", u"NM\u00B2", u"NM2", u"HEKTAR", u"HA", u"AR", u"QUADRATMETER",
};

// A full stop is part of the entry. PT is listed here and PT. in UNITS_VOLUME, so stripping
// punctuation before a comparison would merge the two.
const std::u16string_view UNITS_LENGTH[35] = {
    u"KM", u"HM", u"DAM", u"M", u"DM", u"CM", u"MM", u"\u00B5M", u"NM", u"FT", u"IN", u"\"", u"MIL", u"THOU",
    u"YD", u"MI", u"SM", u"TWP.", u"PT", u"CAL.", u"FM.", u"FTH.", u"FUR", u"CBL.", u"RD.", u"\u00C5", u"PC",
    u"LJ", u"LY", u"LYR", u"KILOMETER", u"HEKTOMETER", u"HM", u"METER", u"MTR",
};

// Hours and energy (STUNDE, KWH) are counted here too, beside packaging words.
const std::u16string_view UNITS_PIECE[59] = {
    u"STUNDE", u"STD.", u"GIGAWATTSTUNDE", u"GWH", u"KILOWATTSTUNDE", u"KWH", u"BEUTEL", u"BG", u"BLATT",
    u"BOGEN", u"BOX", u"BX", u"BUND", u"BE", u"DOSE", u"TN", u"EIMER", u"PL", u"FASS", u"FLASCHE", u"BO",
    u"GARNITUR", u"SET", u"GEBINDE", u"Z3", u"KANISTER", u"CA", u"KARTON", u"CT", u"KARTUSCHE", u"CQ",
    u"KISTE", u"Z2", u"PAAR", u"PCS", u"PIECE", u"PR", u"PACK", u"PK", u"PACKUNG", u"PA", u"PALETTE", u"PF",
    u"RING", u"RG", u"ROLLE", u"RO", u"SACK", u"SA", u"SCHACHTEL", u"CS", u"SPULE", u"ST\u00DCCK", u"C62",
    u"STCK", u"STK.", u"ST.", u"UNIT", u"UN",
};

const std::u16string_view UNITS_RATIO[5] = {
    u"%", u"\u2030", u"KM/H", u"MP/H", u"KM/S",
};

// PL is also in UNITS_PIECE, so that text alone does not settle the kind of unit.
const std::u16string_view UNITS_VOLUME[44] = {
    u"HL", u"L", u"DL", u"CL", u"ML", u"\u00B5L", u"NL", u"PL", u"FL", u"M\u00B3", u"M3", u"\u00B5M\u00B3",
    u"\u00B5M3", u"MM\u00B3", u"MM3", u"CM\u00B3", u"CM3", u"DM\u00B3", u"DM3", u"KM\u00B3", u"KM3", u"CU.IN.",
    u"CU.FT.", u"CU.YD.", u"RT", u"BRT", u"NRT", u"FL.OZ.", u"GL.", u"PT.", u"QT.", u"GAL.", u"PK.", u"BSH.",
    u"BU.", u"BL.", u"BBL.", u"QR.", u"BRUTTOREGISTERTONNE", u"KUBIKMETER", u"HEKTOLITER", u"LITER", u"LTR",
    u"ZENTILITER",
};

const std::u16string_view UNITS_WEIGHT[18] = {
    u"GT", u"MT", u"KT", u"T", u"KG", u"G", u"MG", u"\u039CG", u"NG", u"PG", u"TONNE", u"ZENTNER", u"ZTR.",
    u"KILOGRAMM", u"KGM", u"GRAMM", u"GRM", u"MGM",
};

// Frequencies belong to this table as well. A is shared with UNITS_AREA, so the kind found for it
// depends on which table is consulted.
const std::u16string_view UNITS_ELECTRICITY[11] = {
    u"V", u"VOLT", u"A", u"AMPERE", u"HZ", u"KHZ", u"MHZ", u"GHZ", u"THZ", u"W", u"WATT",
};

}  // namespace vxDrevaPageCompilerDefaults
