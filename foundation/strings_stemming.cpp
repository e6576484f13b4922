// Stemming and stop words of TvxStrings on the Snowball stemmers of
// libstemmer. A stemmer object is not thread-safe, so every call makes its
// own and frees it again.
#include <libstemmer.h>

#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "foundation/case_copy.h"
#include "foundation/vx_stopword_cache.h"
#include "platform/text/trim.h"
#include "foundation/vx_files.h"
#include "foundation/vx_strings.h"
#include "platform/text/text_convert.h"

namespace {

struct Language {
  std::u16string_view code;
  const char* algorithm;
};

// The codes of the list and single-word forms. "de" takes the Swedish
// stemmer: the stems stored so far were made that way.
constexpr Language kTextLanguages[] = {
    {u"en", "english"},  {u"fr", "french"},  {u"sp", "spanish"},   {u"it", "italian"}, {u"hu", "hungarian"},
    {u"da", "danish"},   {u"fi", "finnish"}, {u"no", "norwegian"}, {u"po", "porter"},  {u"pt", "portuguese"},
    {u"ro", "romanian"}, {u"ru", "russian"}, {u"sw", "swedish"},   {u"de", "swedish"},
};

// The codes of the cached variant, with the 8-bit stemmers.
constexpr Language kCachedLanguages[] = {
    {u"en", "english"},  {u"fr", "french"},  {u"es", "spanish"},   {u"it", "italian"}, {u"hu", "hungarian"},
    {u"da", "danish"},   {u"fi", "finnish"}, {u"no", "norwegian"}, {u"po", "porter"},  {u"pt", "portuguese"},
    {u"ro", "romanian"}, {u"ru", "russian"}, {u"sv", "swedish"},   {u"de", "german"},
};

// What GetEachFragment turns into blanks.
constexpr std::u16string_view kIgnoreWithDigits = u"\r,1,2,3,4,5,6,7,8,9,0,\n,', ";
constexpr std::u16string_view kIgnore = u"\r,\n,', ";

// The table entry for a code (trimmed, any case), or nullptr.
template <size_t N>
const Language* find_language(const Language (&table)[N], const std::u16string& code) {
  std::u16string key = LowerCaseCopy(vx::trim_copy(code));
  for (const Language& language : table)
    if (language.code == key) return &language;
  return nullptr;
}

struct StemmerDeleter {
  void operator()(sb_stemmer* stemmer) const { sb_stemmer_delete(stemmer); }
};

// One Snowball stemmer working on UTF-8; with through_ansi each word first
// makes the round trip through the ANSI code page, as the 8-bit stemmers
// see it.
class Stemmer {
 public:
  Stemmer(const Language* language, bool through_ansi)
      : stemmer_(language ? sb_stemmer_new(language->algorithm, "UTF_8") : nullptr), through_ansi_(through_ansi) {
    if (language && !stemmer_) throw std::bad_alloc();
  }

  explicit operator bool() const { return stemmer_ != nullptr; }

  std::u16string stem(const std::u16string& word) {
    std::string utf8 =
        through_ansi_ ? vx::utf16_to_utf8(vx::ansi_to_utf16(vx::utf16_to_ansi(word))) : vx::utf16_to_utf8(word);
    const sb_symbol* stemmed =
        sb_stemmer_stem(stemmer_.get(), reinterpret_cast<const sb_symbol*>(utf8.data()), static_cast<int>(utf8.size()));
    if (!stemmed) throw std::bad_alloc();
    std::string_view result(reinterpret_cast<const char*>(stemmed), sb_stemmer_length(stemmer_.get()));
    return vx::utf8_to_utf16(result);
  }

 private:
  std::unique_ptr<sb_stemmer, StemmerDeleter> stemmer_;
  bool through_ansi_;
};

// Every blank + word + blank becomes one blank, word by word.
std::u16string remove_words(std::u16string content, const TStringList& words) {
  for (int32_t i = 0; i < words.Count(); ++i)
    content = TvxStrings::ReplaceW(content, u" " + words[i] + u" ", u" ", true);
  return content;
}

// The words of a flattened text, lower-cased, digits blanked on request.
void cut_words(const std::u16string& content, bool remove_numerical, TStringList& words) {
  TvxStrings::GetEachFragment(content, true, std::u16string(remove_numerical ? kIgnoreWithDigits : kIgnore), words);
}

// Appends the stems of the words (or the words themselves without a
// stemmer) to the list.
void add_stems(const TStringList& words, Stemmer& stemmer, int32_t min_size, TStringList& list) {
  for (int32_t i = 0; i < words.Count(); ++i) {
    std::u16string word = vx::trim_copy(words[i]);
    if (word.empty()) continue;
    if (!stemmer) {
      list.Add(word);
    } else if (static_cast<int64_t>(word.size()) >= min_size) {
      list.Add(vx::trim_copy(stemmer.stem(word)));
    }
  }
}

}  // namespace

TStringList& TvxStrings::StemStringW(const std::u16string& Content, const std::u16string& PathStemLanguageFiles,
                                     const std::u16string& LanguageID, bool ToLowerCase, bool RemoveNumerical,
                                     int32_t MinSizeWord, TStringList& StringList, bool UseStopWordList) {
  const Language* language = find_language(kTextLanguages, LanguageID);
  Stemmer stemmer(language, false);
  std::u16string text = Content;
  if (language && UseStopWordList) {
    std::u16string path = PathStemLanguageFiles;
    if (path.empty() || path.back() != u'/') path += u'/';
    path += u"stopList_" + std::u16string(language->code) + u".txt";
    if (TvxFiles::FileExists(path)) text = DeleteStopWords(text, path);
  }
  if (ToLowerCase) text = LowerCaseCopy(text);
  text = FlatStringW(text, u' ', true);
  TStringList words;
  cut_words(text, RemoveNumerical, words);
  add_stems(words, stemmer, MinSizeWord, StringList);
  return StringList;
}

std::u16string TvxStrings::StemStringW(const std::u16string& SingleWord, const std::u16string& LanguageID,
                                       bool ToLowerCase, bool RemoveNumerical, int32_t MinSizeWord) {
  Stemmer stemmer(find_language(kTextLanguages, LanguageID), false);
  std::u16string text = ToLowerCase ? LowerCaseCopy(SingleWord) : SingleWord;
  text = FlatStringW(text, u' ', true);
  TStringList words;
  cut_words(text, RemoveNumerical, words);
  text = vx::trim_copy(words.Text());
  if (!stemmer) return text;
  if (text.empty() || static_cast<int64_t>(text.size()) < MinSizeWord) return std::u16string();
  return vx::trim_copy(stemmer.stem(text));
}

TStringList& TvxStrings::StemStringUseCacheW(const std::u16string& Content, const std::u16string& LanguageID,
                                             bool ToLowerCase, bool RemoveNumerical, int32_t MinSizeWord,
                                             TStringList& StringList, bool UseStopWordList) {
  const Language* language = find_language(kCachedLanguages, LanguageID);
  Stemmer stemmer(language, true);
  std::u16string text = FlatStringW(Content, u' ', true);
  if (language && UseStopWordList) text = DeleteStopWords(text, LanguageID, std::u16string(), true, ToLowerCase, true);
  TStringList words;
  cut_words(text, RemoveNumerical, words);
  add_stems(words, stemmer, MinSizeWord, StringList);
  return StringList;
}

std::u16string TvxStrings::DeleteStopWords(const std::u16string& Content, const std::u16string& FilePath) {
  TStringList words;
  words.LoadFromFile(FilePath);
  return remove_words(Content, words);
}

std::u16string TvxStrings::DeleteStopWords(const std::u16string& Content, const std::u16string& LanguageId,
                                           const std::u16string& ListAsStringSeparatorCRLF, bool TrimBefore,
                                           bool IgnoreCase, bool UseCache) {
  std::u16string text = TrimBefore ? vx::trim_copy(Content) : Content;
  if (IgnoreCase) text = LowerCaseCopy(text);
  if (UseCache) {
    const TStringList* cached = TvxStopwordCache::GetInstance()->GetListForLanguage(LanguageId);
    return cached ? remove_words(std::move(text), *cached) : text;
  }
  TStringList words;
  words.SetText(ListAsStringSeparatorCRLF);
  return remove_words(std::move(text), words);
}
