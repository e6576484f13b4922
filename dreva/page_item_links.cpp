/*
 * Keeps a page item's links in one owning list and settles which link survives when two compete.
 * AddOrSet takes the decision: Left and Right links are looked up by position and swapped through
 * replace_first_at, the others are looked up by linked item id. A replacement is appended, not put
 * into the old slot, so the indices of later links shift down.
 */
#include "dreva/page_item_links.h"

#include <algorithm>

int32_t TvxPageItemLinks::GetLinkItemListId(int32_t ItemId) const {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i]->ItemId == ItemId) return static_cast<int32_t>(i);
  return -1;
}

TvxPageItemLink* TvxPageItemLinks::first_at(TvxRelativePosition position) const {
  auto found = std::find_if(FItems.begin(), FItems.end(), [&](const auto& link) { return link->Position == position; });
  return found == FItems.end() ? nullptr : found->get();
}

void TvxPageItemLinks::replace_first_at(TvxRelativePosition position, std::unique_ptr<TvxPageItemLink> link) {
  auto found = std::find_if(FItems.begin(), FItems.end(), [&](const auto& l) { return l->Position == position; });
  // Erasing frees the old link, so a pointer obtained earlier from LeftItem or Items must not be
  // used after a replacement.
  if (found != FItems.end()) FItems.erase(found);
  if (link) FItems.push_back(std::move(link));
}

void TvxPageItemLinks::AddOrSet(std::unique_ptr<TvxPageItemLink> Item, bool OnlyWhenItIsCloser) {
  if (!Item) return;
  const TvxRelativePosition position = Item->Position;
  if (position == vxRP_Left || position == vxRP_Right) {
    const TvxPageItemLink* present = first_at(position);
    if (!OnlyWhenItIsCloser || present == nullptr || Item->Distance() < present->Distance())
      replace_first_at(position, std::move(Item));
    return;  // otherwise Item is freed here
  }
  const int32_t index = GetLinkItemListId(Item->ItemId);
  if (index < 0) {
    FItems.push_back(std::move(Item));
    return;
  }
  if (!OnlyWhenItIsCloser || Item->Distance() < FItems[static_cast<size_t>(index)]->Distance()) {
    FItems.erase(FItems.begin() + index);
    FItems.push_back(std::move(Item));
  }
}
