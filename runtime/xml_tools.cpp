#include "runtime/xml_tools.h"

#include "foundation/vx_tools.h"

namespace {

bool is_high(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_low(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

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
  for (size_t i = 0; i < Data.size(); ++i) {
    char16_t c = Data[i];
    if (is_high(c) && i + 1 < Data.size() && is_low(Data[i + 1])) {
      out += c;
      out += Data[++i];
    } else if (allowed(c)) {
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
