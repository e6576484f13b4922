// The program's standard case folding: every case-insensitive comparison of
// the system folds both sides with these. Length-preserving, one code unit
// at a time. Stateless; safe on any thread.
#pragma once

#include <string>

std::u16string UpperCaseCopy(const std::u16string& S);
std::u16string LowerCaseCopy(const std::u16string& S);
