// TvxPageItemLink: a link from a page item to a neighbouring item: the
// linked item's id, where it lies as seen from the owner, and the distance,
// always kept as an absolute value. Owned by a TvxPageItemLinks list.
// One thread at a time.
#pragma once

#include <cstdint>

#include "dreva/page_compiler_types.h"
#include "platform/classes/object.h"

class TvxPageItemLink : public TObject {
 public:
  TvxPageItemLink(int32_t ItemId, TvxRelativePosition Position, int32_t Distance)
      : ItemId(ItemId), Position(Position), FDistance(absolute(Distance)) {}

  int32_t Distance() const { return FDistance; }
  // Stores |Value|.
  void SetDistance(int32_t Value) { FDistance = absolute(Value); }

  int32_t ItemId;
  TvxRelativePosition Position;

 private:
  // The most negative value stays as it is, as two's complement negation gives it.
  static int32_t absolute(int32_t value) {
    return value < 0 ? static_cast<int32_t>(0u - static_cast<uint32_t>(value)) : value;
  }

  int32_t FDistance;
};
