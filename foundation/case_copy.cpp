/*
 * Exposes the platform layer's UTF-16 case folding as two plain functions.
 */
#include "foundation/case_copy.h"

#include "platform/text/case_fold.h"

std::u16string UpperCaseCopy(const std::u16string& S) { return vx::upper_copy(S); }

std::u16string LowerCaseCopy(const std::u16string& S) { return vx::lower_copy(S); }
