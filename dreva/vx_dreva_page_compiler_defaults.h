// vxDrevaPageCompilerDefaults: the built-in word tables of the page
// compiler, fixed arrays of texts in their stored order (repeated entries
// included). The currency-code and currency-symbol tables are read directly
// by TvxStringTools::IsCurrencyId. Constants; safe on any thread.
#pragma once

#include <string_view>

namespace vxDrevaPageCompilerDefaults {

extern const std::u16string_view CURRENCY_CODES[100];
extern const std::u16string_view CURRENCY_SYMBOLS[82];

}  // namespace vxDrevaPageCompilerDefaults
