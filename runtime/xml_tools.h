// TvxXMLTools: makes a text safe to stand in XML (characters XML forbids
// replaced, optionally the five notation replacements). Used by the config
// strings and by the grid texts of export files. Class methods only; safe
// on any thread.
#pragma once

#include <string>

class TvxXMLTools {
 public:
  // Every code unit XML does not allow (outside U+0020-U+D7FF, tab, CR, LF,
  // U+E000-U+FFFD) becomes a blank, or with EncodeCtrlChars "&#x" + four
  // upper-case hex digits + ";". The test is per code unit, so a character
  // beyond the basic plane (a surrogate pair) becomes two replacements.
  // Then, with ApplyNotationReplacements, "&", "<", ">", '"' and "'" become
  // entities.
  static std::u16string PrepareString(const std::u16string& Data, bool ApplyNotationReplacements,
                                      bool EncodeCtrlChars);
};
