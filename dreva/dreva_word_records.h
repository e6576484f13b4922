// The words and tokens of a page text that the key-word search compares
// with a search text (TvxDrevaTools::CompileWordList, CompileTokenList,
// FuzzyPos). A list keeps one copy of the text its words were cut from, and
// every word is a view into that copy: no word owns a string of its own.
// Plain values; safe on any thread that has them to itself (copies share
// the text, which never changes once a list holds it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <vector>

// One word or token with where it starts in its source text. Word points
// into the text of the list that holds the word (or into the literal a
// list was written with), so it lives as long as that list or a copy of it.
struct TvxDrevaWord {
  std::u16string_view Word;
  int32_t Column = 0;  // 1-based position within its line
  int32_t Row = 0;     // 1-based line number
  int32_t Offset = 0;  // 1-based position of its first character in the whole text
  friend bool operator==(const TvxDrevaWord&, const TvxDrevaWord&) = default;
};

class TvxDrevaWords {
 public:
  using value_type = TvxDrevaWord;
  using const_iterator = std::vector<TvxDrevaWord>::const_iterator;

  TvxDrevaWords() = default;
  // Words of texts that outlive the list (literals).
  TvxDrevaWords(std::initializer_list<TvxDrevaWord> words) : words_(words) {}

  size_t size() const { return words_.size(); }
  bool empty() const { return words_.empty(); }
  const TvxDrevaWord& operator[](size_t index) const { return words_[index]; }
  const TvxDrevaWord* data() const { return words_.data(); }
  const_iterator begin() const { return words_.begin(); }
  const_iterator end() const { return words_.end(); }
  // Drops the words and the list's text.
  void clear() {
    words_.clear();
    text_.reset();
  }

  // For the compilers of lists: drops everything, keeps a copy of `text`
  // (plus `tail`) as the list's text, followed by kTextPadding zero units
  // that readers of a word may load past its end, and gives a view of that
  // copy, which new words are cut from; then the words themselves.
  static constexpr size_t kTextPadding = 16;
  std::u16string_view keep_text(std::u16string_view text, std::u16string_view tail = {});
  std::vector<TvxDrevaWord>& words() { return words_; }

  friend bool operator==(const TvxDrevaWords& a, const TvxDrevaWords& b) { return a.words_ == b.words_; }

 private:
  std::shared_ptr<const char16_t[]> text_;
  std::vector<TvxDrevaWord> words_;
};
