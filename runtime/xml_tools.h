// TvxXMLTools: makes a text safe to stand in XML (characters XML forbids
// replaced, optionally the five notation replacements). Used by the config
// strings and by the grid texts of export files. Class methods only; safe
// on any thread.
#pragma once

#include <string>

class TvxXMLTools {
 public:
  // Every code unit XML does not allow (outside U+0020-U+D7FF, tab, CR, LF,
  // U+E000-U+FFFD, and a surrogate half that is not part of a pair) becomes
  // a blank, or with EncodeCtrlChars "&#x" + four upper-case hex digits +
  // ";". Well-formed surrogate pairs stay. Then, with
  // ApplyNotationReplacements, "&", "<", ">", '"' and "'" become entities.
  static std::u16string PrepareString(const std::u16string& Data, bool ApplyNotationReplacements,
                                      bool EncodeCtrlChars);
};
