// Myers' bit-vector algorithm in Hyyrö's formulation: the columns of the
// distance matrix are kept as vertical +1/-1 deltas, 64 rows of the shorter
// text (the pattern) per word, and a column of the longer text is computed
// in a few word operations per block. Information only moves from low rows
// to high rows (carries and left shifts), so the unused bits above the
// pattern's last row never disturb the rows below them.
#include "foundation/edit_distance.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace vx {
namespace {

using Word = uint64_t;

// Bit masks of the pattern's positions per code unit (the "match vectors"):
// a direct table for code units below 256, a sorted list for the others.
// One per thread, reused; the entries a call sets are cleared afterwards.
class MatchMasks {
 public:
  void load(std::u16string_view pattern, size_t blocks) {
    blocks_ = blocks;
    if (low_.size() < 256 * blocks) low_.assign(256 * blocks, 0);
    if (zero_.size() < blocks) zero_.assign(blocks, 0);
    high_keys_.clear();
    for (char16_t c : pattern)
      if (c >= 256) high_keys_.push_back(c);
    std::sort(high_keys_.begin(), high_keys_.end());
    high_keys_.erase(std::unique(high_keys_.begin(), high_keys_.end()), high_keys_.end());
    high_masks_.assign(high_keys_.size() * blocks, 0);
    for (size_t i = 0; i < pattern.size(); ++i) {
      Word* masks = mutable_masks(pattern[i]);
      masks[i / 64] |= Word{1} << (i % 64);
    }
  }

  void clear(std::u16string_view pattern) {
    for (char16_t c : pattern)
      if (c < 256) std::fill_n(&low_[c * blocks_], blocks_, 0);
  }

  const Word* masks(char16_t c) const {
    if (c < 256) return &low_[c * blocks_];
    if (high_keys_.empty()) return zero_.data();
    auto it = std::lower_bound(high_keys_.begin(), high_keys_.end(), c);
    if (it == high_keys_.end() || *it != c) return zero_.data();
    return &high_masks_[static_cast<size_t>(it - high_keys_.begin()) * blocks_];
  }

 private:
  Word* mutable_masks(char16_t c) {
    if (c < 256) return &low_[c * blocks_];
    auto it = std::lower_bound(high_keys_.begin(), high_keys_.end(), c);
    return &high_masks_[static_cast<size_t>(it - high_keys_.begin()) * blocks_];
  }

  size_t blocks_ = 1;
  std::vector<Word> low_, zero_, high_masks_;
  std::vector<char16_t> high_keys_;
};

// One block of one column. `carry` is the horizontal delta entering the
// block's top row (-1, 0 or +1); returns the delta leaving its row `out_bit`.
inline int advance_block(Word& pv, Word& mv, Word eq, int carry, Word out_bit) {
  const Word carry_minus = carry < 0 ? 1 : 0;
  const Word carry_plus = carry > 0 ? 1 : 0;
  const Word xv = eq | mv;
  eq |= carry_minus;
  const Word xh = (((eq & pv) + pv) ^ pv) | eq;
  Word ph = mv | ~(xh | pv);
  Word mh = pv & xh;
  const int out = (ph & out_bit) ? 1 : (mh & out_bit) ? -1 : 0;
  ph = (ph << 1) | carry_plus;
  mh = (mh << 1) | carry_minus;
  pv = mh | ~(xv | ph);
  mv = ph & xv;
  return out;
}

// Up to 64 pattern code units: one word, the masks of the code units below
// 256 in a table on the stack.
size_t distance_one_word(std::u16string_view pattern, std::u16string_view text) {
  thread_local Word low[256] = {};
  Word high_masks[64];
  char16_t high_keys[64];
  size_t highs = 0;
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char16_t c = pattern[i];
    const Word bit = Word{1} << i;
    if (c < 256) {
      low[c] |= bit;
      continue;
    }
    size_t k = 0;
    while (k < highs && high_keys[k] != c) ++k;
    if (k == highs) {
      high_keys[highs] = c;
      high_masks[highs++] = 0;
    }
    high_masks[k] |= bit;
  }
  const Word out_bit = Word{1} << (pattern.size() - 1);
  Word pv = ~Word{0}, mv = 0;
  size_t score = pattern.size();
  for (char16_t c : text) {
    Word eq = 0;
    if (c < 256) {
      eq = low[c];
    } else {
      for (size_t k = 0; k < highs; ++k) {
        if (high_keys[k] == c) {
          eq = high_masks[k];
          break;
        }
      }
    }
    score += advance_block(pv, mv, eq, 1, out_bit);
  }
  for (char16_t c : pattern)
    if (c < 256) low[c] = 0;
  return score;
}

size_t distance_blocks(std::u16string_view pattern, std::u16string_view text) {
  const size_t blocks = (pattern.size() + 63) / 64;
  thread_local MatchMasks masks;
  thread_local std::vector<Word> pv, mv;
  masks.load(pattern, blocks);
  pv.assign(blocks, ~Word{0});
  mv.assign(blocks, 0);
  const Word high_bit = Word{1} << 63;
  const Word last_bit = Word{1} << ((pattern.size() - 1) % 64);
  size_t score = pattern.size();
  for (char16_t c : text) {
    const Word* eq = masks.masks(c);
    int carry = 1;  // the top row of the matrix grows by one per column
    for (size_t b = 0; b + 1 < blocks; ++b) carry = advance_block(pv[b], mv[b], eq[b], carry, high_bit);
    score += advance_block(pv[blocks - 1], mv[blocks - 1], eq[blocks - 1], carry, last_bit);
  }
  masks.clear(pattern);
  return score;
}

}  // namespace

size_t levenshtein_distance(std::u16string_view a, std::u16string_view b) {
  // The shorter text is the pattern: fewer blocks per column.
  if (a.size() > b.size()) std::swap(a, b);
  if (a.empty()) return b.size();
  return a.size() <= 64 ? distance_one_word(a, b) : distance_blocks(a, b);
}

}  // namespace vx
