// TvxDrevaTools: the word and token lists of a page text that the key-word
// search compares with, and the blob list of a document (see
// vx_dreva_tools.h).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dreva/dreva_word_separators.h"
#include "dreva/vx_dreva_tools.h"
#include "foundation/document_blob_slots.h"
#include "platform/rtl/last_error.h"

namespace {

using vx::is_dreva_word_separator;

// True for a word made of one character, once or repeated ("a", "---").
bool is_one_character_repeated(std::u16string_view word) {
  return word.find_first_not_of(word.front()) == std::u16string_view::npos;
}

// A hash of a word, four code units at a time, its bits mixed at the end
// (MurmurHash3's finaliser) since the table uses the low bits.
uint32_t dreva_word_hash(std::u16string_view word) {
  constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15u;
  uint64_t h = word.size() * kMultiplier;
  const char16_t* p = word.data();
  size_t left = word.size();
  for (; left >= 4; p += 4, left -= 4) {
    uint64_t units;
    std::memcpy(&units, p, sizeof units);
    h = (h ^ units) * kMultiplier;
    h ^= h >> 31;
  }
  if (left > 0) {
    uint64_t units = 0;
    std::memcpy(&units, p, left * sizeof(char16_t));
    h = (h ^ units) * kMultiplier;
  }
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdu;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53u;
  h ^= h >> 33;
  return static_cast<uint32_t>(h);
}

// The words kept so far, by their index in the list, in an open-addressing
// table sized once for every candidate word: the duplicate test of a word
// costs the same however long the list is and needs no allocation per
// word. Tables up to kKeptSlots slots reuse one buffer per thread, so a
// search over a page does not allocate its table again on every call.
class KeptDrevaWords {
 public:
  KeptDrevaWords(const std::vector<TvxDrevaWord>& words, size_t candidates) : words_(words) {
    size_t size = 16;
    while (size < candidates + candidates / 3) size *= 2;  // at most three quarters full
    std::vector<Slot>& buffer = size <= kKeptSlots ? thread_buffer() : own_;
    if (buffer.size() < size) buffer.resize(size);
    std::fill(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(size), Slot{});
    slots_ = buffer.data();
    mask_ = size - 1;
  }

  // True when no word kept so far equals `word`; `word` is then kept as
  // the word at `index` of the list.
  bool insert(std::u16string_view word, size_t index) {
    const uint32_t hash = dreva_word_hash(word);
    for (size_t i = hash & mask_;; i = (i + 1) & mask_) {
      Slot& slot = slots_[i];
      if (slot.index_plus_one == 0) {
        slot = Slot{hash, static_cast<uint32_t>(index + 1)};
        return true;
      }
      if (slot.hash == hash && words_[slot.index_plus_one - 1].Word == word) return false;
    }
  }

 private:
  struct Slot {
    uint32_t hash = 0;
    uint32_t index_plus_one = 0;  // 0: free
  };
  static constexpr size_t kKeptSlots = size_t{1} << 15;

  static std::vector<Slot>& thread_buffer() {
    thread_local std::vector<Slot> buffer;
    return buffer;
  }

  const std::vector<TvxDrevaWord>& words_;
  std::vector<Slot> own_;
  Slot* slots_ = nullptr;
  size_t mask_ = 0;
};

}  // namespace

std::u16string_view TvxDrevaWords::keep_text(std::u16string_view text, std::u16string_view tail) {
  words_.clear();
  text_.reset();
  const size_t size = text.size() + tail.size();
  if (size == 0) return {};
  std::shared_ptr<char16_t[]> copy = std::make_shared_for_overwrite<char16_t[]>(size);
  std::copy(text.begin(), text.end(), copy.get());
  std::copy(tail.begin(), tail.end(), copy.get() + text.size());
  text_ = std::move(copy);
  return std::u16string_view(text_.get(), size);
}

bool TvxDrevaTools::CompileWordList(const std::u16string& Source, TvxDrevaWords& Words, int32_t MinLength,
                                    int32_t MaxLength) {
  Words.clear();
  try {
    // Every word is a view into the list's copy of Source.
    const std::u16string_view text = Words.keep_text(Source);
    std::vector<TvxDrevaWord>& words = Words.words();
    const size_t n = text.size();
    // First the words that pass the length and repetition tests, in order;
    // then those that repeat an earlier one go.
    int32_t line = 1;
    size_t line_start = 0;  // index of the first character of the line
    size_t i = 0;
    while (i < n) {
      // Separators; a line feed starts the next line (its columns count from 1 again).
      while (i < n && is_dreva_word_separator(text[i])) {
        if (text[i] == u'\n') {
          ++line;
          line_start = i + 1;
        }
        ++i;
      }
      if (i == n) break;
      const size_t start = i;
      while (i < n && !is_dreva_word_separator(text[i])) ++i;
      // One trailing and one leading "." go; offset and column stay those of
      // the piece's first character.
      size_t word_start = start;
      size_t word_end = i;
      if (text[word_end - 1] == u'.') --word_end;
      if (word_end > word_start && text[word_start] == u'.') ++word_start;
      const std::u16string_view word = text.substr(word_start, word_end - word_start);
      const auto length = static_cast<int64_t>(word.size());
      if (length > 0 && length >= MinLength && length <= MaxLength && !is_one_character_repeated(word))
        words.push_back(
            TvxDrevaWord{word, static_cast<int32_t>(start - line_start + 1), line, static_cast<int32_t>(start + 1)});
    }
    KeptDrevaWords kept_words(words, words.size());
    size_t kept = 0;
    for (size_t k = 0; k < words.size(); ++k) {
      if (!kept_words.insert(words[k].Word, kept)) continue;
      if (kept != k) words[kept] = words[k];
      ++kept;
    }
    words.resize(kept);
    return true;
  } catch (...) {
    vx::record_current_exception("compile word list");
    return false;
  }
}

bool TvxDrevaTools::CompileTokenList(const std::u16string& Source, TvxDrevaWords& Words, int32_t TokenLength) {
  Words.clear();
  if (TokenLength <= 0) return true;  // every token would be empty
  const std::u16string_view text = Words.keep_text(Source, u"\r\n");
  std::vector<TvxDrevaWord>& words = Words.words();
  const auto token_length = static_cast<size_t>(TokenLength);
  size_t line_start = 0;
  int32_t row = 1;
  while (line_start < text.size()) {
    const size_t line_end = text.find(u"\r\n", line_start);
    const size_t line_length = line_end - line_start;
    const size_t last = line_length > token_length ? line_length - token_length + 1 : 1;
    for (size_t j = 1; j <= last; ++j) {
      const size_t from = line_start + j - 1;
      const size_t length = std::min(token_length, line_end - from);
      if (length == 0) continue;
      words.push_back(
          TvxDrevaWord{text.substr(from, length), static_cast<int32_t>(j), row, static_cast<int32_t>(from + 1)});
    }
    line_start = line_end + 2;
    ++row;
  }
  return true;
}

bool TvxDrevaTools::AddBlob(const std::u16string& FileName, const std::u16string& Name, const std::string& Data,
                            TvxDataOrigin Origin, TvxDocumentBlobs& BlobList) {
  // A file that cannot be found reports the attribute word with every bit set.
  return vx::add_document_blob(BlobList, FileName, Name, nullptr, Data, Origin, 0xFFFF);
}

bool TvxDrevaTools::RemoveBlob(int32_t BlobId, TvxDocumentBlobs& BlobList) {
  return vx::free_document_blob(BlobList, BlobId);
}
