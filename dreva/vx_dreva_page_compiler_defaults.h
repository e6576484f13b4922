// vxDrevaPageCompilerDefaults: the built-in word tables of the page
// compiler, fixed arrays of texts in their stored order (repeated entries
// included). A new TvxPageCompilerLists copies them into its sorted lists;
// the currency-code and currency-symbol tables are also read directly by
// TvxStringTools::IsCurrencyId. Constants; safe on any thread.
#pragma once

#include <string_view>

namespace vxDrevaPageCompilerDefaults {

extern const std::u16string_view CURRENCY_CODES[100];
extern const std::u16string_view CURRENCY_SYMBOLS[82];

// dreva_page_compiler_default_words.cpp
extern const std::u16string_view KEYWORDS_COMMON[33];
// The document types, also the words typed with spaces (MERGEWORDS_SPACETYPED).
extern const std::u16string_view DOCUMENTTYPES[245];
extern const std::u16string_view SPLITWORDS_IDENTIFIER[8];
extern const std::u16string_view SPLITWORDS_NUMERIC[8];
extern const std::u16string_view ABBREVIATIONS[63];
extern const std::u16string_view STOPWORDS_WWW[5];
extern const std::u16string_view SUFFIXES_KEYWORDS_NUMBERS[11];
extern const std::u16string_view SUFFIXES_KEYWORDS_DATES[3];
extern const std::u16string_view PREFIXES_KEYWORDS_NUMBERS[7];
extern const std::u16string_view PREFIXES_KEYWORDS_DATES[3];

// dreva_page_compiler_default_units.cpp
extern const std::u16string_view UNITS_AREA[19];
extern const std::u16string_view UNITS_LENGTH[35];
extern const std::u16string_view UNITS_PIECE[59];
extern const std::u16string_view UNITS_RATIO[5];
extern const std::u16string_view UNITS_VOLUME[44];
extern const std::u16string_view UNITS_WEIGHT[18];
extern const std::u16string_view UNITS_ELECTRICITY[11];

}  // namespace vxDrevaPageCompilerDefaults
