// The built-in word tables of the page compiler.
#include "dreva/vx_dreva_page_compiler_defaults.h"

namespace vxDrevaPageCompilerDefaults {

// Three-letter upper-case codes, each listed once. They are not in alphabetical order (USD, EUR,
// JPY), so a binary search would miss entries; look them up by scanning. The views point at string
// literals, which last as long as the program, so nothing has to be freed.
const std::u16string_view CURRENCY_CODES[100] = {
    u"USD", u"EUR", u"JPY", u"GBP", u"AUD", u"CAD", u"CHF", u"CNY", u"SEK", u"NZD", u"MXN", u"SGD", u"HKD",
    u"NOK", u"KRW", u"TRY", u"RUB", u"INR", u"BRL", u"ZAR", u"PHP", u"IDR", u"THB", u"EGP", u"PLN", u"ILS",
    u"QAR", u"CZK", u"PKR", u"MYR", u"RON", u"HUF", u"BDT", u"DKK", u"FJD", u"JOD", u"KZT", u"KES", u"MAD",
    u"NAD", u"OMR", u"PEN", u"SAR", u"RSD", u"LKR", u"TWD", u"TZS", u"UAH", u"UGX", u"UYU", u"VND", u"ZMW",
    u"AED", u"ARS", u"BHD", u"BWP", u"COP", u"CRC", u"DOP", u"GHS", u"GTQ", u"HRK", u"ISK", u"JMD", u"KWD",
    u"LBP", u"LYD", u"NGN", u"PAB", u"PYG", u"SBD", u"SCR", u"SDG", u"SOS", u"SSP", u"SVC", u"TND", u"TTD",
    u"XAF", u"XOF", u"YER", u"ZWL", u"AMD", u"AZN", u"BYN", u"BZD", u"CDF", u"CLP", u"GMD", u"GNF", u"IQD",
    u"IRR", u"KHR", u"LAK", u"LRD", u"MVR", u"MWK", u"MZN", u"PGK", u"SLL",
};

// Not parallel to CURRENCY_CODES: index 3 happens to pair the pound sign with GBP, but index 4 is
// the lira sign against AUD, so never use one table's index in the other. Several symbols repeat,
// and some contain others: "$" at index 0 is also found inside "NZ$" at index 11.
const std::u16string_view CURRENCY_SYMBOLS[82] = {
    u"$", u"\u20AC", u"\u00A5", u"\u00A3", u"\u20BA", u"\u20B9", u"\u20A9", u"\u20BD", u"R$", u"C$", u"A$",
    u"NZ$", u"S$", u"HK$", u"z\u0142", u"\u20B4", u"\u20A6", u"\u20AA", u"\u20A1", u"\u20B2", u"\u20B1",
    u"\u20B5", u"\u20AB", u"\u0E3F", u"\u20B1", u"\u062F.\u0625", u"\u0631.\u0633", u"\u0631.\u0642",
    u"\u062F.\u0643", u"\u062F.\u0628", u"\uFDFC", u"\u20AD", u"\u20AE", u"\u043B\u0432", u"\u20BC",
    u"\u20A1", u"K\u010D", u"RD$", u"\u062F\u062C", u"\u00A3", u"\u0192", u"\u043B\u0432", u"\u20B8",
    u"\u20A6", u"Nu.", u"\u20B2", u"\uFDFC", u"\u17DB", u"\u20A8", u"\u20BA", u"TT$", u"\u20B4", u"\u20AB",
    u"WS$", u"\u20A3", u"\u20A4", u"\u20A5", u"\u20A6", u"\u20A7", u"\u20A8", u"\u0BF9", u"\u20AA", u"\u20A9",
    u"\u20B8", u"\u20AE", u"\u20A6", u"\u20A9", u"z\u0142", u"\u20B9", u"\u20B2", u"\u20B1", u"\u20B5",
    u"\u20BA", u"\u20BC", u"\u20A6", u"\u20B1", u"\u20A1", u"RD$", u"\u20AE", u"\u20A9", u"\u00A5", u"\u20A4",
};

}  // namespace vxDrevaPageCompilerDefaults
