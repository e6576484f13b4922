// TvxDateFinder: month words to numbers, the delimiter normalisation and the
// repair of digit look-alikes.
#include <algorithm>
#include <string>
#include <string_view>

#include "dreva/date_finder_tables.h"
#include "dreva/vx_date_finder.h"
#include "dreva/vx_dreva_tools.h"
#include "foundation/text_search.h"
#include "foundation/vx_math.h"
#include "platform/text/trim.h"

namespace {

using vx::date_finder::kFillerWords;
using vx::date_finder::kMonthTable;
using vx::date_finder::MonthGrouping;
using vx::date_finder::MonthLine;

// Only the letters A to Z are lowered: recognised text keeps its accented
// capitals, and the month table holds lower-case words only.
void lower_ascii_letters(std::u16string& text) {
  for (char16_t& c : text)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
}

bool contains(const std::u16string& text, std::u16string_view part) { return text.find(part) != std::u16string::npos; }

// "01" .. "12".
std::u16string two_digits(int month) {
  return std::u16string{static_cast<char16_t>(u'0' + month / 10), static_cast<char16_t>(u'0' + month % 10)};
}

// Calls visit(word, month) for every word of the line, in order.
template <class Visit>
void for_each_month_word(const MonthLine& line, Visit&& visit) {
  size_t index = 0;
  size_t start = 0;
  while (start <= line.words.size()) {
    size_t comma = line.words.find(u',', start);
    if (comma == std::u16string_view::npos) comma = line.words.size();
    int month = 0;
    switch (line.grouping) {
      case MonthGrouping::by_position:
        month = static_cast<int>(index) + 1;
        break;
      case MonthGrouping::by_pair:
        month = static_cast<int>(index / 2) + 1;
        break;
      case MonthGrouping::listed:
        month = line.months[index];
        break;
    }
    visit(line.words.substr(start, comma - start), month);
    ++index;
    start = comma + 1;
  }
}

// Replaces the month word w (in the forms with blanks and separators around
// it first, then alone, also inside longer words) by s + MM + s.
void replace_month_word(std::u16string& text, const std::u16string& w, const std::u16string& s, int month) {
  const std::u16string number = s + two_digits(month) + s;
  const std::u16string forms[] = {
      u" " + w + s + u" ", u" " + w + s, u" " + w + u" ", s + w + u" ", s + w + s, w + u" ", w};
  for (const std::u16string& form : forms) vx::replace_all(text, form, number);
}

// The words of the text as the key-word search compares them
// (TvxDrevaTools::CompileWordList, two to 99 characters), compiled again
// only after the text changed: the fuzzy month replacement looks 284 month
// words up in a text that changes only where a month is found.
class TextWords {
 public:
  explicit TextWords(const std::u16string& text) : text_(text) {}
  // The text changed; the next lookup compiles its words again.
  void changed() { current_ = false; }

  // The word of the text that TvxDrevaTools::FuzzyPos (edit distance,
  // accuracy 80, word based) would give as its hit for find; false when
  // it finds none. FuzzyPos's hit is the first word of the highest score
  // when that score reaches 80 (its rule "better by more than 0.001" picks
  // the same: scores are 100 - 100 * distance / n for n up to 99, so two
  // different ones lie more than 0.01 apart). A word whose length alone
  // keeps its score below that is not compared.
  bool best_hit(const std::u16string& find, std::u16string& hit) {
    if (vx::trim_view(text_).empty() || vx::trim_view(find).empty()) return false;
    if (!current_) {
      TvxDrevaTools::CompileWordList(text_, words_, 2, 99);
      current_ = true;
    }
    constexpr double kAccuracy = 80;
    double best = 0;
    const TvxDrevaWord* best_word = nullptr;
    for (const TvxDrevaWord& word : words_) {
      const size_t shorter = std::min(find.size(), word.Word.size());
      const size_t longer = std::max(find.size(), word.Word.size());
      // The distance is at least the difference of the lengths: the same
      // arithmetic as the score gives its upper bound.
      const double bound = 100 - static_cast<double>(longer - shorter) / static_cast<double>(shorter) * 100;
      if (bound + 0.001 < kAccuracy) continue;
      candidate_.assign(word.Word);
      const double score = TvxMath::GetDamerauLevenshteinAccuracy(find, candidate_);
      if (score > best) {
        best = score;
        best_word = &word;
      }
    }
    if (best_word == nullptr || best + 0.001 < kAccuracy) return false;
    hit = best_word->Word;
    return true;
  }

 private:
  const std::u16string& text_;
  TvxDrevaWords words_;
  // The words are views into the list's text; the score takes a string,
  // so each word is copied into this one, which keeps its capacity.
  std::u16string candidate_;
  bool current_ = false;
};

// What both month replacements do after lowering and normalising the text:
// each month word of the table by its number, the filler words out, and
// with a month found "," and "." + s to s. `fuzzy` looks each word up among
// the words of the text first, so that a misread month word is replaced
// too, and works on the text with a blank after every ".", so that
// "12.march" splits into words.
bool replace_month_words(std::u16string& text, const std::u16string& s, const std::u16string& month_lable, bool fuzzy) {
  if (fuzzy) vx::replace_all(text, u".", u". ");
  bool found = false;
  // A month label would name a table of its own; none is defined, so with
  // a label nothing is replaced and no filler is removed.
  if (month_lable.empty()) {
    TextWords words(text);
    for (const MonthLine& line : kMonthTable) {
      for_each_month_word(line, [&](std::u16string_view table_word, int month) {
        std::u16string w(table_word);
        if (fuzzy) {
          std::u16string best_hit;
          if (words.best_hit(w, best_hit) || words.best_hit(w + s, best_hit)) {
            w = best_hit;
            found = true;
          }
        }
        // Every form replaced below contains w itself.
        if (!contains(text, w)) return;
        found = true;
        replace_month_word(text, w, s, month);
        words.changed();
      });
    }
    for (std::u16string_view filler : kFillerWords) vx::replace_all(text, filler, u"");
  }
  if (fuzzy) vx::replace_all(text, u". ", u".");
  if (found) {
    vx::replace_all(text, u",", s);
    vx::replace_all(text, u"." + s, s);
  }
  return found;
}

}  // namespace

bool TvxDateFinder::ReplaceMonthLables(std::u16string& Text, const std::u16string& DateSeparator,
                                       const std::u16string& MonthLable) {
  lower_ascii_letters(Text);
  Text = NormalizeDelimiters(Text, DateSeparator, true);
  return replace_month_words(Text, DateSeparator, MonthLable, false);
}

bool TvxDateFinder::ReplaceMonthLablesEx(std::u16string& Text, const std::u16string& DateSeparator,
                                         const std::u16string& MonthLable) {
  lower_ascii_letters(Text);
  Text = NormalizeDelimiters(Text, DateSeparator, true);
  return replace_month_words(Text, DateSeparator, MonthLable, true);
}

std::u16string TvxDateFinder::NormalizeDelimiters(const std::u16string& Text, const std::u16string& D,
                                                  bool HandleBlanks) {
  std::u16string text = Text;
  if (HandleBlanks) {
    // Each delimiter with its blanks first, then alone when it is not D.
    struct Group {
      std::u16string_view with_blanks[4];
      std::u16string_view alone;
    };
    static constexpr Group groups[] = {
        {{u" / ", u" /"}, u"/"}, {{u" . ", u" .", u". "}, u"."},         {{u" \\ ", u" \\"}, u"\\"},
        {{u" ' ", u" '"}, u"'"}, {{u" - ", u" -", u" , ", u", "}, u"-"},
    };
    for (const Group& group : groups) {
      for (std::u16string_view form : group.with_blanks)
        if (!form.empty()) vx::replace_all(text, form, D);
      if (D != group.alone) vx::replace_all(text, group.alone, D);
    }
  } else {
    for (std::u16string_view c : {u"/", u" ", u".", u"\\", u"'", u"-"})
      if (D != c) vx::replace_all(text, c, D);
  }
  if (!D.empty()) {
    if (text.starts_with(D)) text.erase(0, D.size());
    if (text.ends_with(D)) text.erase(text.size() - D.size());
  }
  while (contains(text, u"--")) vx::replace_all(text, u"--", u"-");
  return text;
}

std::u16string TvxDateFinder::FixDigitLookalikes(const std::u16string& Text, int32_t KeepCount) {
  std::u16string text = Text;
  size_t keep = KeepCount > 0 ? static_cast<size_t>(KeepCount) : 0;
  for (size_t i = keep; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'O' || c == u'o' || c == u'\u00D3' || c == u'\u00D2')  // O, o, O acute, O grave
      text[i] = u'0';
    else if (c == u'L' || c == u'l' || c == u'I' || c == u'|')
      text[i] = u'1';
    else if (c == u'B')
      text[i] = u'8';
  }
  return text;
}
