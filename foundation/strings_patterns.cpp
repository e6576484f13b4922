// TvxStrings: pattern and approximate equality (wildcards, edit distance,
// regular expressions, words written with blanks between their letters).
#include <string_view>

#include "foundation/case_copy.h"
#include "foundation/text_search.h"
#include "platform/text/trim.h"
#include "foundation/vx_math.h"
#include "foundation/vx_strings.h"
#include "platform/regex/regex.h"
#include "platform/rtl/exception.h"

namespace {

using View = std::u16string_view;
constexpr size_t npos = View::npos;

// The wildcard comparison on views, without copies: `star` cuts the pattern
// into pieces (empty = no star mode), `one` stands for one character of the
// text (empty = no single-character mode). Both signs may be longer than one
// character. `n` below is the number of text characters consumed so far.
class WildcardMatch {
 public:
  WildcardMatch(View text, bool ignore_case, View star, View one)
      : s_(text), ignore_case_(ignore_case), star_(star), one_(one) {}

  bool run(View p) const {
    if (star_.empty()) return one_.empty() ? equal_plain(p) : match_at(p, 0, true) == s_.size();
    if (p.empty()) return s_.empty();

    size_t cut = find_star(p, 0);
    if (cut == npos) cut = p.size();
    // The first piece: the text must begin with it; a sign that finds the
    // text already ended takes nothing.
    size_t n = match_first(p.substr(0, cut));
    if (n == npos) return false;
    while (cut < p.size()) {
      size_t from = cut + star_.size();
      size_t next = find_star(p, from);
      bool last = next == npos;
      if (last) next = p.size();
      View piece = p.substr(from, next - from);
      if (!piece.empty()) {
        size_t end = locate(piece, n);
        if (end == npos) return false;
        n = end;
      } else if (last) {
        n = s_.size();
      } else {
        return false;  // two stars in a row
      }
      cut = next;
    }
    return n == s_.size();
  }

 private:
  bool same(char16_t a, char16_t b) const {
    return a == b || (ignore_case_ && vx::fold_unit(a) == vx::fold_unit(b));
  }

  bool is_one(View p, size_t i) const {
    if (one_.size() == 1) return p[i] == one_[0];
    return !one_.empty() && p.substr(i, one_.size()) == one_;
  }

  size_t find_star(View p, size_t from) const {
    return star_.size() == 1 ? p.find(star_[0], from) : p.find(star_, from);
  }

  bool equal_plain(View p) const {
    if (p.size() != s_.size()) return false;
    for (size_t i = 0; i < p.size(); ++i)
      if (!same(s_[i], p[i])) return false;
    return true;
  }

  // Matches the whole `piece` at text index `at`; the end index, or npos.
  // With `strict`, every sign needs a character of the text.
  size_t match_at(View piece, size_t at, bool strict) const {
    size_t j = at;
    for (size_t i = 0; i < piece.size();) {
      if (is_one(piece, i)) {
        if (j < s_.size()) {
          ++j;
        } else if (strict) {
          return npos;
        }
        i += one_.size();
        continue;
      }
      if (j >= s_.size() || !same(s_[j], piece[i])) return npos;
      ++i;
      ++j;
    }
    return j;
  }

  size_t match_first(View piece) const { return match_at(piece, 0, false); }

  // First occurrence of `piece` at or after index `from`; its end, or npos.
  size_t locate(View piece, size_t from) const {
    if (one_.empty() || (one_.size() == 1 ? piece.find(one_[0]) : piece.find(one_)) == npos) {
      if (!ignore_case_) {
        size_t c = s_.find(piece, from);
        return c == npos ? npos : c + piece.size();
      }
      // Folded search without a folded copy of the piece.
      const char16_t first = vx::fold_unit(piece[0]);
      for (size_t c = from; c + piece.size() <= s_.size(); ++c) {
        if (vx::fold_unit(s_[c]) != first) continue;
        size_t j = 1;
        while (j < piece.size() && same(s_[c + j], piece[j])) ++j;
        if (j == piece.size()) return c + piece.size();
      }
      return npos;
    }
    for (size_t c = from; c < s_.size(); ++c) {
      size_t end = match_at(piece, c, true);
      if (end != npos) return end;
    }
    return npos;
  }

  View s_;
  bool ignore_case_;
  View star_;
  View one_;
};

bool wildcard_equals(View text, View pattern, bool trim, bool ignore_case, View star, View one) {
  if (trim) {
    text = vx::trim_view(text);
    pattern = vx::trim_view(pattern);
  }
  return WildcardMatch(text, ignore_case, star, one).run(pattern);
}

}  // namespace

bool TvxStrings::EqualsExW(const std::u16string& String1, const std::u16string& StringWithReplacer, bool TrimBefore,
                           bool IgnoreCase, bool UseStar, bool UseUnderline, int32_t& Percent) {
  bool equal = wildcard_equals(String1, StringWithReplacer, TrimBefore, IgnoreCase, UseStar ? View(u"*") : View(),
                               UseUnderline ? View(u"_") : View());
  Percent = equal ? 100 : 0;
  return equal;
}

bool TvxStrings::EqualsExW(const std::u16string& String1, const std::u16string& StringWithReplacer, bool TrimBefore,
                           bool IgnoreCase, const std::u16string& MoreVariableCharSign,
                           const std::u16string& OneVariableCharSign) {
  View one = OneVariableCharSign == MoreVariableCharSign ? View() : View(OneVariableCharSign);
  return wildcard_equals(String1, StringWithReplacer, TrimBefore, IgnoreCase, MoreVariableCharSign, one);
}

bool TvxStrings::EqualsExW(const std::u16string& String1, const std::u16string& StringWithReplacer, bool TrimBefore,
                           bool IgnoreCase, bool UseStar, bool UseUnderline) {
  return wildcard_equals(String1, StringWithReplacer, TrimBefore, IgnoreCase, UseStar ? View(u"*") : View(),
                         UseUnderline ? View(u"_") : View());
}

bool TvxStrings::EqualsWithDistanceW(const std::u16string& String1, const std::u16string& String2, bool TrimBefore,
                                     bool IgnoreCase, double MaxDistance, double& Percent) {
  std::u16string a(TrimBefore ? vx::trim_view(String1) : View(String1));
  std::u16string b(TrimBefore ? vx::trim_view(String2) : View(String2));
  if (IgnoreCase) {
    a = UpperCaseCopy(a);
    b = UpperCaseCopy(b);
  }
  Percent = TvxMath::GetDamerauLevenshteinAccuracy(a, b);
  return Percent >= MaxDistance;
}

bool TvxStrings::EqualsRegExW(const std::u16string& String1, const std::u16string& StringWithPattern,
                              int32_t& Percent) {
  Percent = 0;
  vx::Regex regex = vx::Regex::cached(StringWithPattern);
  if (!regex.ok()) throw Exception(u"regular expression: " + regex.error());
  vx::RegexMatcher matcher(regex, String1);
  // A limit hit is reported through matcher.error() and counts as no match.
  if (!matcher.exec() || matcher.match_len() <= 0) return false;
  Percent = 100;
  return true;
}

TStringList& TvxStrings::FindSpacedWritingWords(const std::u16string& Content, const TStringList* SearchWords,
                                                TStringList& FoundWords) {
  auto evaluate = [&](const std::u16string& run) {
    if (SearchWords == nullptr || SearchWords->Count() == 0) {
      FoundWords.Add(run);
      return;
    }
    for (int32_t i = 0; i < SearchWords->Count(); ++i) {
      std::u16string word = SearchWords->Get(i);
      double threshold = word.empty() ? 0.0 : 100.0 - 300.0 / static_cast<double>(word.size());
      if (TvxMath::GetDamerauLevenshteinAccuracy(run, word) >= threshold) {
        FoundWords.Add(word);
        return;
      }
    }
  };

  std::u16string text = RemoveMoreThenOneBlanks(Content);
  View rest(text);
  std::u16string run;
  for (;;) {
    size_t blank = rest.find(u' ');
    View word = rest.substr(0, blank);
    if (word.size() == 1) {
      run += word[0];
    } else if (word.size() >= 2) {
      if (run.size() >= 3) evaluate(run);
      run.clear();
    }
    if (blank == npos) break;
    rest.remove_prefix(blank + 1);
  }
  if (run.size() >= 3) evaluate(run);
  return FoundWords;
}
