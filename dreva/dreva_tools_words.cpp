// TvxDrevaTools: the word and token lists of a page text that the key-word
// search compares with, and the blob list of a document (see
// vx_dreva_tools.h).
#include <algorithm>
#include <cstddef>
#include <cstdint>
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

// The number of pieces between separators: at least the number of words
// that will be stored.
size_t count_pieces(std::u16string_view text) {
  size_t pieces = 0;
  bool in_piece = false;
  for (char16_t c : text) {
    const bool separator = is_dreva_word_separator(c);
    if (!separator && !in_piece) ++pieces;
    in_piece = !separator;
  }
  return pieces;
}

// The words stored so far, as pieces of the source text in an
// open-addressing table sized once for every piece of the text: the
// duplicate test of a word costs the same however long the list is, and
// needs no allocation per word. Tables up to kKeptSlots slots reuse one
// buffer per thread, so a search over a page does not allocate its table
// again on every call.
class StoredWords {
 public:
  StoredWords(std::u16string_view text, size_t pieces) : text_(text) {
    size_t size = 16;
    while (size < pieces + pieces / 3) size *= 2;  // at most three quarters full
    std::vector<Slot>& buffer = size <= kKeptSlots ? thread_buffer() : own_;
    if (buffer.size() < size) buffer.resize(size);
    std::fill(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(size), Slot{});
    slots_ = buffer.data();
    mask_ = size - 1;
  }

  // True when the piece [start, start + length) of the text was not stored
  // yet; it is then stored. At most `pieces` pieces are stored.
  bool insert(size_t start, size_t length) {
    const std::u16string_view word = text_.substr(start, length);
    const uint32_t hash = hash_of(word);
    for (size_t i = hash & mask_;; i = (i + 1) & mask_) {
      Slot& slot = slots_[i];
      if (slot.length == 0) {
        slot = Slot{hash, static_cast<uint32_t>(start), static_cast<uint32_t>(length)};
        return true;
      }
      if (slot.hash == hash && text_.substr(slot.start, slot.length) == word) return false;
    }
  }

 private:
  struct Slot {
    uint32_t hash = 0;
    uint32_t start = 0;
    uint32_t length = 0;  // 0: free (stored words are never empty)
  };
  static constexpr size_t kKeptSlots = size_t{1} << 15;

  static std::vector<Slot>& thread_buffer() {
    thread_local std::vector<Slot> buffer;
    return buffer;
  }

  // FNV-1a over the code units, its bits then mixed (MurmurHash3's
  // finaliser), since the table uses the low bits.
  static uint32_t hash_of(std::u16string_view word) {
    uint32_t h = 2166136261u;
    for (char16_t c : word) h = (h ^ c) * 16777619u;
    h ^= h >> 16;
    h *= 0x85ebca6bu;
    h ^= h >> 13;
    h *= 0xc2b2ae35u;
    h ^= h >> 16;
    return h;
  }

  std::u16string_view text_;
  std::vector<Slot> own_;
  Slot* slots_ = nullptr;
  size_t mask_ = 0;
};

}  // namespace

bool TvxDrevaTools::CompileWordList(const std::u16string& Source, TvxDrevaWords& Words, int32_t MinLength,
                                    int32_t MaxLength) {
  Words.clear();
  try {
    const std::u16string_view text(Source);
    const size_t pieces = count_pieces(text);
    Words.reserve(pieces);
    // Every stored word is a piece of Source, so the duplicate test looks
    // words up as pieces of it instead of searching the list.
    StoredWords stored(text, pieces);
    const size_t n = text.size();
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
      if (length > 0 && length >= MinLength && length <= MaxLength && !is_one_character_repeated(word) &&
          stored.insert(word_start, word.size())) {
        Words.push_back(TvxDrevaWord{std::u16string(word), static_cast<int32_t>(start - line_start + 1), line,
                                     static_cast<int32_t>(start + 1)});
      }
    }
    return true;
  } catch (...) {
    vx::record_current_exception("compile word list");
    return false;
  }
}

bool TvxDrevaTools::CompileTokenList(const std::u16string& Source, TvxDrevaWords& Words, int32_t TokenLength) {
  Words.clear();
  if (TokenLength <= 0) return true;  // every token would be empty
  const std::u16string text = Source + u"\r\n";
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
      Words.push_back(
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
