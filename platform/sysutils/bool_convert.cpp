/*
 * Reads a Boolean by trying the text as a number first and then as one of two words, writing Value
 * only on success.
 */
#include "platform/sysutils/bool_convert.h"

#include <string_view>

#include "platform/sysutils/number_convert.h"

namespace {

// The two words are ASCII, so an ASCII fold is the whole comparison.
bool same_word(const std::u16string& text, std::u16string_view word) {
  if (text.size() != word.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    // Only the text is folded, so `word` must be lower case: 'T' (84) + 32 gives 't' (116).
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    if (c != word[i]) return false;
  }
  return true;
}

}  // namespace

bool TryStrToBool(const std::u16string& S, bool& Value) {
  double number = 0;
  if (TryStrToFloat(S, number)) {
    Value = number != 0;
    return true;
  }
  if (same_word(S, u"true")) {
    Value = true;
    return true;
  }
  if (same_word(S, u"false")) {
    Value = false;
    return true;
  }
  return false;
}
