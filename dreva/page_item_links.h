// TvxPageItemLinks: the owning list of a page item's links to its
// neighbours. Its operations keep at most one Left link, at most one Right
// link and at most one link per linked item among the other positions;
// removing or replacing a link frees it. Owned by its page item
// (dreva/page_item.h). One thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "dreva/page_item_link.h"
#include "platform/classes/object.h"

class TvxPageItemLinks : public TObject {
 public:
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  // The link at Index (0-based); Index must be below Count.
  TvxPageItemLink* Items(int32_t Index) const { return FItems.at(static_cast<size_t>(Index)).get(); }

  // The index of the first link to ItemId, whatever its position; -1 when none.
  int32_t GetLinkItemListId(int32_t ItemId) const;

  // The first link with position Left (Right), or nullptr.
  TvxPageItemLink* LeftItem() const { return first_at(vxRP_Left); }
  TvxPageItemLink* RightItem() const { return first_at(vxRP_Right); }
  // Removes the first Left (Right) link, then appends Value unless it is null.
  void SetLeftItem(std::unique_ptr<TvxPageItemLink> Value) { replace_first_at(vxRP_Left, std::move(Value)); }
  void SetRightItem(std::unique_ptr<TvxPageItemLink> Value) { replace_first_at(vxRP_Right, std::move(Value)); }

  // Stores Item in place of the link it competes with (the Left or Right
  // link for those positions, else the link to the same item), or frees it
  // when OnlyWhenItIsCloser and the present link is not farther away (ties
  // keep the present link). The list takes Item in every case.
  void AddOrSet(std::unique_ptr<TvxPageItemLink> Item, bool OnlyWhenItIsCloser);

 private:
  TvxPageItemLink* first_at(TvxRelativePosition position) const;
  void replace_first_at(TvxRelativePosition position, std::unique_ptr<TvxPageItemLink> link);

  std::vector<std::unique_ptr<TvxPageItemLink>> FItems;
};
