#include "runtime/xml_tools.h"

#include "foundation/vx_tools.h"

namespace {

// Tested per code unit: a surrogate half, paired or not, is not allowed.
bool allowed(char16_t c) {
  return (c >= 0x20 && c <= 0xD7FF) || c == 0x0A || c == 0x0D || c == 0x09 || (c >= 0xE000 && c <= 0xFFFD);
}

}  // namespace

std::u16string TvxXMLTools::PrepareString(const std::u16string& Data, bool ApplyNotationReplacements,
                                          bool EncodeCtrlChars) {
  // Blanks in place of what XML forbids: the foundation's own rule.
  if (!EncodeCtrlChars) return TvxTools::PrepareXMLStringW(Data, ApplyNotationReplacements);
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  std::u16string out;
  out.reserve(Data.size());
  for (char16_t c : Data) {
    if (allowed(c)) {
      out += c;
    } else {
      out += u"&#x";
      for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(c >> shift) & 0xF];
      out += u';';
    }
  }
  // The references hold only allowed characters; their "&" is escaped too.
  return ApplyNotationReplacements ? TvxTools::PrepareXMLStringW(out, true) : out;
}
