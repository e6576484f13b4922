// TvxDrevaTools: the word and token lists of a page text that the key-word
// search compares with, and the blob list of a document (see
// vx_dreva_tools.h).
#include <algorithm>
#include <bit>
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

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

using vx::is_dreva_word_separator;

// The separator and line-feed bits of a text, 64 code units to a block (bit
// j of block b stands for unit 64 * b + j), with every position from the
// end of the text to the end of its last block counted as a separator, and
// the number of pieces between separators. Finding the next word start or
// end is then a bit search instead of a test per character, whose branches
// a processor cannot predict on a text of varying word lengths. Up to
// kKeptBlocks blocks use one buffer per thread.
class DrevaWordBits {
 public:
  explicit DrevaWordBits(std::u16string_view text) : n_(text.size()), blocks_(text.size() / 64 + 1) {
    std::vector<uint64_t>& buffer = blocks_ <= kKeptBlocks ? thread_buffer() : own_;
    if (buffer.size() < 2 * blocks_) buffer.resize(2 * blocks_);
    separators_ = buffer.data();
    line_feeds_ = separators_ + blocks_;
    uint64_t before = 1;  // the position before the text counts as a separator
    for (size_t b = 0; b < blocks_; ++b) {
      const size_t base = 64 * b;
      const size_t units = std::min<size_t>(64, n_ - base);
      uint64_t separators = 0;
      uint64_t line_feeds = 0;
      classify(text.data() + base, units, separators, line_feeds);
      if (units < 64) separators |= ~uint64_t{0} << units;
      separators_[b] = separators;
      line_feeds_[b] = line_feeds;
      pieces_ += static_cast<size_t>(std::popcount(~separators & ((separators << 1) | before)));
      before = separators >> 63;
    }
  }

  size_t pieces() const { return pieces_; }

  // The first position >= from (< the text's length) that is no separator;
  // the text's length when there is none.
  size_t next_word_start(size_t from) const {
    size_t b = from / 64;
    uint64_t bits = ~separators_[b] & (~uint64_t{0} << (from % 64));
    while (bits == 0) {
      if (++b == blocks_) return n_;
      bits = ~separators_[b];
    }
    return 64 * b + static_cast<size_t>(std::countr_zero(bits));
  }
  // The first separator at or after from (<= the text's length); the end of
  // the text counts as one.
  size_t next_separator(size_t from) const {
    size_t b = from / 64;
    uint64_t bits = separators_[b] & (~uint64_t{0} << (from % 64));
    while (bits == 0) bits = separators_[++b];
    return 64 * b + static_cast<size_t>(std::countr_zero(bits));
  }
  // The first line feed at or after from; SIZE_MAX when there is none.
  size_t next_line_feed(size_t from) const {
    size_t b = from / 64;
    if (b >= blocks_) return SIZE_MAX;
    uint64_t bits = line_feeds_[b] & (~uint64_t{0} << (from % 64));
    while (bits == 0) {
      if (++b == blocks_) return SIZE_MAX;
      bits = line_feeds_[b];
    }
    return 64 * b + static_cast<size_t>(std::countr_zero(bits));
  }

 private:
  static constexpr size_t kKeptBlocks = size_t{1} << 13;

  static std::vector<uint64_t>& thread_buffer() {
    thread_local std::vector<uint64_t> buffer;
    return buffer;
  }

  static void classify(const char16_t* units, size_t count, uint64_t& separators, uint64_t& line_feeds) {
#if defined(__SSE2__)
    if (count == 64) {
      for (size_t j = 0; j < 64; j += 16) {
        uint32_t separator_mask = 0;
        uint32_t line_feed_mask = 0;
        classify16(units + j, separator_mask, line_feed_mask);
        separators |= static_cast<uint64_t>(separator_mask) << j;
        line_feeds |= static_cast<uint64_t>(line_feed_mask) << j;
      }
      return;
    }
#endif
    for (size_t j = 0; j < count; ++j) {
      const char16_t c = units[j];
      separators |= static_cast<uint64_t>(is_dreva_word_separator(c)) << j;
      line_feeds |= static_cast<uint64_t>(c == u'\n') << j;
    }
  }

#if defined(__SSE2__)
  // The separators as ranges of code units: 0 to 0x22 (the units below 32,
  // the blank, ! and "), ' ( ), the comma, /, : to ?, [ \ ], { and }.
  static __m128i separators8(__m128i v) {
    const __m128i zero = _mm_setzero_si128();
    const auto at_most = [&](__m128i x, int last) {
      return _mm_cmpeq_epi16(_mm_subs_epu16(x, _mm_set1_epi16(static_cast<int16_t>(last))), zero);
    };
    const auto within = [&](int first, int last) {
      return at_most(_mm_sub_epi16(v, _mm_set1_epi16(static_cast<int16_t>(first))), last - first);
    };
    const auto equal = [&](int c) { return _mm_cmpeq_epi16(v, _mm_set1_epi16(static_cast<int16_t>(c))); };
    __m128i r = at_most(v, 0x22);
    r = _mm_or_si128(r, within(0x27, 0x29));
    r = _mm_or_si128(r, _mm_or_si128(equal(0x2C), equal(0x2F)));
    r = _mm_or_si128(r, within(0x3A, 0x3F));
    r = _mm_or_si128(r, within(0x5B, 0x5D));
    return _mm_or_si128(r, _mm_or_si128(equal(0x7B), equal(0x7D)));
  }

  static void classify16(const char16_t* units, uint32_t& separators, uint32_t& line_feeds) {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + 8));
    separators = static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(separators8(low), separators8(high))));
    const __m128i line_feed = _mm_set1_epi16(u'\n');
    line_feeds = static_cast<uint32_t>(
        _mm_movemask_epi8(_mm_packs_epi16(_mm_cmpeq_epi16(low, line_feed), _mm_cmpeq_epi16(high, line_feed))));
  }
#endif

  size_t n_;
  size_t blocks_;
  size_t pieces_ = 0;
  std::vector<uint64_t> own_;
  uint64_t* separators_ = nullptr;
  uint64_t* line_feeds_ = nullptr;
};

// True for a word made of one character, once or repeated ("a", "---").
bool is_one_character_repeated(std::u16string_view word) {
  if (word.size() > 1 && word[1] != word[0]) return false;
  return word.find_first_not_of(word.front()) == std::u16string_view::npos;
}

constexpr uint64_t kDrevaUnitMasks[5] = {0, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFFFFFF, ~uint64_t{0}};

// The first `count` (at most 4) units at p as one number; reads 4 units.
uint64_t dreva_units(const char16_t* p, size_t count) {
  uint64_t units;
  std::memcpy(&units, p, sizeof units);
  return units & kDrevaUnitMasks[count];
}

// A hash of a word that lies in a list's text, which is followed by
// TvxDrevaWords::kTextPadding units, so up to 16 units are read whatever
// the word's length. Up to 16 units it takes no branch on the length
// (which varies from word to word); its bits are mixed at the end
// (MurmurHash3's finaliser), since the table uses the low bits.
uint32_t dreva_word_hash(const char16_t* p, size_t length) {
  constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15u;
  uint64_t h;
  if (length <= 16) {
    const size_t rest1 = length - std::min<size_t>(length, 4);
    const size_t rest2 = rest1 - std::min<size_t>(rest1, 4);
    const size_t rest3 = rest2 - std::min<size_t>(rest2, 4);
    h = dreva_units(p, std::min<size_t>(length, 4)) * kMultiplier;
    h ^= (dreva_units(p + 4, std::min<size_t>(rest1, 4)) ^ 0x5bd1e995u) * 0xff51afd7ed558ccdu;
    h ^= (dreva_units(p + 8, std::min<size_t>(rest2, 4)) + length) * 0xc4ceb9fe1a85ec53u;
    h ^= dreva_units(p + 12, rest3) * 0x2545F4914F6CDD1Du;
    h ^= (h >> 29) ^ length;
  } else {
    h = length * kMultiplier;
    size_t i = 0;
    for (; i + 4 <= length; i += 4) {
      h = (h ^ dreva_units(p + i, 4)) * kMultiplier;
      h ^= h >> 31;
    }
    if (i < length) h = (h ^ dreva_units(p + i, length - i)) * kMultiplier;
  }
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdu;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53u;
  h ^= h >> 33;
  return static_cast<uint32_t>(h);
}

// The words kept so far, by their index in the list: a hash set sized once
// for every candidate word, so the duplicate test of a word costs the same
// however long the list is and needs no allocation per word. A bit filter
// of 16 bits per candidate answers first; only when its bit is set (for
// every duplicate and a few percent of the other words) is the chain of
// the word's bucket followed. Inserting a word writes its bucket head
// without waiting for any comparison, which keeps large pages about as
// fast per word as small ones. Up to kKeptWords candidates use buffers of
// the thread, so a search over a page does not allocate them again on
// every call.
class KeptDrevaWords {
 public:
  KeptDrevaWords(const TvxDrevaWord* words, size_t candidates) : words_(words) {
    Buffers& buffers = candidates <= kKeptWords ? thread_buffers() : own_;
    size_t buckets = 16;
    while (buckets < candidates) buckets *= 2;
    size_t filter_bits = 1024;
    while (filter_bits < 16 * candidates && filter_bits < kMaxFilterBits) filter_bits *= 2;
    buffers.size(buckets, candidates, filter_bits / 64);
    heads_ = buffers.heads.data();
    links_ = buffers.links.data();
    hashes_ = buffers.hashes.data();
    filter_ = buffers.filter.data();
    bucket_mask_ = buckets - 1;
    filter_shift_ = 32 - std::countr_zero(filter_bits);
  }

  // True when no word kept so far equals `word`; it is then kept as the
  // word at `index` of the list (the next index after the last kept).
  bool insert(std::u16string_view word, uint32_t hash, size_t index) {
    const uint32_t bit = hash >> filter_shift_;  // the high bits; the bucket takes the low ones
    uint64_t& filter_word = filter_[bit / 64];
    const uint64_t filter_bit = uint64_t{1} << (bit % 64);
    uint32_t& head = heads_[hash & bucket_mask_];
    if (filter_word & filter_bit) {
      for (uint32_t entry = head; entry != 0; entry = links_[entry - 1])
        if (hashes_[entry - 1] == hash && words_[entry - 1].Word == word) return false;
    }
    filter_word |= filter_bit;
    links_[index] = head;
    hashes_[index] = hash;
    head = static_cast<uint32_t>(index + 1);
    return true;
  }

 private:
  struct Buffers {
    std::vector<uint32_t> heads;   // per bucket: 1 + index of its last word, 0: none
    std::vector<uint32_t> links;   // per word: the bucket's word before it, as heads
    std::vector<uint32_t> hashes;  // per word
    std::vector<uint64_t> filter;
    void size(size_t buckets, size_t words, size_t filter_words) {
      if (heads.size() < buckets) heads.resize(buckets);
      if (links.size() < words) links.resize(words);
      if (hashes.size() < words) hashes.resize(words);
      if (filter.size() < filter_words) filter.resize(filter_words);
      std::fill(heads.begin(), heads.begin() + static_cast<std::ptrdiff_t>(buckets), 0);
      std::fill(filter.begin(), filter.begin() + static_cast<std::ptrdiff_t>(filter_words), 0);
    }
  };
  static constexpr size_t kKeptWords = size_t{1} << 15;
  static constexpr size_t kMaxFilterBits = size_t{1} << 26;

  static Buffers& thread_buffers() {
    thread_local Buffers buffers;
    return buffers;
  }

  const TvxDrevaWord* words_;
  Buffers own_;
  uint32_t* heads_ = nullptr;
  uint32_t* links_ = nullptr;
  uint32_t* hashes_ = nullptr;
  uint64_t* filter_ = nullptr;
  size_t bucket_mask_ = 0;
  int filter_shift_ = 0;
};

}  // namespace

std::u16string_view TvxDrevaWords::keep_text(std::u16string_view text, std::u16string_view tail) {
  words_.clear();
  text_.reset();
  const size_t size = text.size() + tail.size();
  if (size == 0) return {};
  std::shared_ptr<char16_t[]> copy = std::make_shared_for_overwrite<char16_t[]>(size + kTextPadding);
  std::copy(text.begin(), text.end(), copy.get());
  std::copy(tail.begin(), tail.end(), copy.get() + text.size());
  std::fill(copy.get() + size, copy.get() + size + kTextPadding, u'\0');
  text_ = std::move(copy);
  return std::u16string_view(text_.get(), size);
}

bool TvxDrevaTools::CompileWordList(const std::u16string& Source, TvxDrevaWords& Words, int32_t MinLength,
                                    int32_t MaxLength) {
  Words.clear();
  try {
    // Every word is a view into the list's copy of Source.
    const std::u16string_view text = Words.keep_text(Source);
    const size_t n = text.size();
    const DrevaWordBits bits(text);
    // Room for every piece, so the words never move.
    std::vector<TvxDrevaWord>& words = Words.words();
    words.reserve(bits.pieces());
    KeptDrevaWords table(words.data(), bits.pieces());
    int32_t line = 1;
    size_t line_start = 0;  // index of the first character of the line
    size_t line_feed = bits.next_line_feed(0);
    size_t i = n > 0 ? bits.next_word_start(0) : 0;
    while (i < n) {
      const size_t start = i;
      const size_t end = bits.next_separator(start + 1);
      i = end + 1 < n ? bits.next_word_start(end + 1) : n;
      // A line feed starts the next line (its columns count from 1 again).
      while (line_feed < start) {
        ++line;
        line_start = line_feed + 1;
        line_feed = bits.next_line_feed(line_feed + 1);
      }
      // One trailing and one leading "." go; offset and column stay those of
      // the piece's first character.
      size_t word_start = start;
      size_t word_end = end;
      if (text[word_end - 1] == u'.') --word_end;
      if (word_end > word_start && text[word_start] == u'.') ++word_start;
      const std::u16string_view word = text.substr(word_start, word_end - word_start);
      const auto length = static_cast<int64_t>(word.size());
      if (length == 0 || length < MinLength || length > MaxLength || is_one_character_repeated(word)) continue;
      TvxDrevaWord& entry = words.emplace_back();
      entry.Word = word;
      entry.Column = static_cast<int32_t>(start - line_start + 1);
      entry.Row = line;
      entry.Offset = static_cast<int32_t>(start + 1);
      if (!table.insert(word, dreva_word_hash(word.data(), word.size()), words.size() - 1)) words.pop_back();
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
