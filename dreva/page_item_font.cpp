#include "dreva/page_item_font.h"

#include <cmath>
#include <limits>

int32_t TvxPageItemFont::Size() const {
  // nearbyint rounds halves to the even neighbour in the default rounding mode.
  const double rounded = std::nearbyint(FSize);
  if (!(rounded >= std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  if (rounded > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(rounded);
}

void TvxPageItemFont::Assign(TvxPageItemFont& Font) const {
  Font.Name = Name;
  Font.FSize = FSize;
  Font.Style = Style;
  Font.SizeGroup = SizeGroup;
}
