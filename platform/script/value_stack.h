// The engine's value stack: frame slots in blocks that never move while a
// run lasts, so references into the frames of callers stay valid and a call
// allocates nothing once the blocks exist. One per engine; not shared.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

#include "platform/variant/variant.h"

namespace vx::script {

class ValueStack {
 public:
  struct Mark {
    size_t block;
    size_t used;
  };

  Mark mark() const { return {block_, used_}; }

  // `count` Empty slots.
  [[gnu::always_inline]] Variant* alloc(size_t count) {
    if (blocks_.empty() || used_ + count > blocks_[block_].size) next_block(count);
    Variant* p = blocks_[block_].data.get() + used_;
    used_ += count;
    return p;
  }

  // Empties the slots and returns to `m`.
  void release(Mark m, Variant* slots, size_t count) {
    for (size_t i = 0; i < count; ++i)
      if (!slots[i].is_empty()) {
        std::destroy_at(&slots[i]);
        ::new (static_cast<void*>(&slots[i])) Variant;  // its members' initialisers: Empty
      }
    block_ = m.block;
    used_ = m.used;
  }

 private:
  static constexpr size_t kBlockSize = 8192;
  struct Block {
    std::unique_ptr<Variant[]> data;
    size_t size;
  };

  [[gnu::noinline]] void next_block(size_t count) {
    size_t next = blocks_.empty() ? 0 : block_ + 1;
    while (next < blocks_.size() && blocks_[next].size < count) ++next;
    if (next >= blocks_.size()) {
      // Small engines stay small: blocks grow from 256 slots to kBlockSize.
      size_t size = blocks_.empty() ? 256 : std::min(blocks_.back().size * 2, kBlockSize);
      if (size < count) size = count;
      blocks_.push_back({std::make_unique<Variant[]>(size), size});
      next = blocks_.size() - 1;
    }
    block_ = next;
    used_ = 0;
  }

  std::vector<Block> blocks_;
  size_t block_ = 0;
  size_t used_ = 0;
};

}  // namespace vx::script
