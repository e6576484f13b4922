#include <algorithm>
#include <string_view>
#include <vector>

#include "config/vx_net.h"
#include "config/config_internal.h"
#include "platform/text/trim.h"
#include "foundation/vx_conversion.h"
#include "foundation/vx_strings.h"
#include "platform/classes/string_list.h"
#include "platform/text/text_convert.h"

namespace {

using vx::config_internal::npos;
constexpr std::u16string_view kOperators = u"*(,=:[!&|?+-~{;";
constexpr std::u16string_view kBreak = u"\r\n";

bool is_operator(char16_t c) { return kOperators.find(c) != npos; }

// Where the kept comment number n waits while the rest is compressed.
std::u16string license_placeholder(size_t n) {
  return u"<###LicenseReplacer" + vx::ansi_to_utf16(TvxConversion::IntToStr(static_cast<int64_t>(n))) + u"###>";
}

// The compressor's state; the comment and after-expression marks last from
// line to line, the quote and regular-expression marks only within a line.
class ScriptCompressor {
 public:
  std::u16string line(const std::u16string& raw) {
    l_ = vx::trim_copy(raw);
    in_single_ = in_double_ = in_regex_ = false;
    std::u16string out, code;
    size_t m = 0;
    size_t p = (in_block_ || in_kept_) ? l_.find(u"*/") : 0;
    while (p < l_.size()) {
      char16_t c = l_[p];
      char16_t next = p + 1 < l_.size() ? l_[p + 1] : 0;
      bool comment = in_block_ || in_kept_;
      bool plain = !in_single_ && !in_double_ && !comment && !in_regex_;
      if (plain && after_expression_ && (is_operator(c) || l_.compare(p, 6, u"return") == 0)) after_expression_ = false;
      if (c == u'"' && !in_single_ && !comment && !in_regex_) {
        in_double_ = !in_double_;
      } else if (c == u'\'' && !in_double_ && !comment && !in_regex_) {
        in_single_ = !in_single_;
      } else if (c == u'*' && next == u'/' && comment) {
        if (in_kept_) out += std::u16string(kBreak) + l_.substr(m, p + 2 - m) + std::u16string(kBreak);
        in_block_ = in_kept_ = false;
        m = p + 2;
        p += 2;
        continue;
      } else if (c == u'/' && next == u'/' && plain) {
        out += u" " + l_.substr(m, p - m);
        m = l_.size();
        break;
      } else if (c == u'/' && next == u'*' && plain) {
        std::u16string before = u" " + l_.substr(m, p - m);
        out += before;
        code += before;
        if (p + 2 < l_.size() && l_[p + 2] == u'!') {
          in_kept_ = true;
          m = p;
        } else {
          in_block_ = true;
        }
        p = l_.find(u"*/", p + 2);
        continue;
      } else if (c == u'/' && (next == u'/' || next == u'*')) {
        // Inside a quote, a comment or a regular expression: passed over.
      } else if (c == u'/' && !in_single_ && !in_double_ && !comment) {
        if (in_regex_) {
          if (p == 0 || l_[p - 1] != u'\\') in_regex_ = false;
        } else if (!after_expression_ && regex_may_start(code + u" " + l_.substr(m, p - m))) {
          in_regex_ = true;
          after_expression_ = true;
        }
      }
      ++p;
    }
    if (!in_block_) {
      if (in_kept_)
        out += std::u16string(kBreak) + l_.substr(std::min(m, l_.size())) + std::u16string(kBreak);
      else
        out += u" " + l_.substr(std::min(m, l_.size()));
    }
    if (in_regex_) out += u"/ ";
    if (!in_kept_) out = vx::trim_copy(out);
    return out;
  }

 private:
  // Whether a "/" after `before` opens a regular expression rather than
  // dividing: at the start, after an operator or after "return".
  static bool regex_may_start(const std::u16string& before) {
    size_t last = before.find_last_not_of(u' ');
    if (last == npos) return true;
    if (before[last] == u'n' && last >= 5)
      return is_operator(before[last - 5]) || before.compare(last - 5, 6, u"return") == 0;
    return is_operator(before[last]);
  }

  std::u16string l_;
  bool in_block_ = false;
  bool in_kept_ = false;
  bool after_expression_ = false;
  bool in_single_ = false;
  bool in_double_ = false;
  bool in_regex_ = false;
};

}  // namespace

std::u16string TvxNet::CompressJavaScript(const std::u16string& JavaScript) {
  TStringList lines;
  lines.SetText(JavaScript);  // breaks at CR LF, CR or LF
  ScriptCompressor compressor;
  std::u16string output;
  for (int32_t i = 0; i < lines.Count(); ++i) output += compressor.line(lines[i]) + u" ";
  return vx::trim_copy(output);
}

std::u16string TvxNet::CompressCSS(const std::u16string& CSS) {
  std::u16string text = CSS;
  // Kept comments wait outside the text behind numbered placeholders.
  std::vector<std::u16string> kept;
  for (;;) {
    size_t open = text.find(u"/*!");
    size_t close = open == npos ? npos : text.find(u"*/", open);
    if (close == npos) break;
    kept.push_back(text.substr(open, close + 2 - open));
    text.replace(open, close + 2 - open, license_placeholder(kept.size()));
  }
  TStringList lines;
  lines.SetText(text);  // breaks at CR LF, CR or LF
  text.clear();
  for (int32_t i = 0; i < lines.Count(); ++i) text += vx::trim_copy(lines[i]) + u" ";
  for (;;) {
    size_t open = text.find(u"/*");
    size_t close = open == npos ? npos : text.find(u"*/", open);
    if (close == npos) break;
    text.erase(open, close + 2 - open);
  }
  for (size_t n = 1; n <= kept.size(); ++n)
    text = TvxStrings::ReplaceW(text, license_placeholder(n), u"\r\n" + kept[n - 1] + u"\r\n");
  return text;
}
