// The characters that end a word of a page text for the key-word search
// (TvxDrevaTools::CompileWordList): the blank, ! " ' ( ) , / : ; < = > ? [
// \ ] { } and every character below 32; no other character. Stateless.
#pragma once

#include <array>
#include <string_view>

namespace vx {

inline constexpr std::array<bool, 128> kDrevaWordSeparators = [] {
  std::array<bool, 128> table{};
  for (size_t c = 0; c < 32; ++c) table[c] = true;
  for (char c : std::string_view(" !\"'(),/:;<=>?[\\]{}")) table[static_cast<unsigned char>(c)] = true;
  return table;
}();

constexpr bool is_dreva_word_separator(char16_t c) { return c < 128 && kDrevaWordSeparators[c]; }

}  // namespace vx
