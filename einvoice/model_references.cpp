/*
 * Answers line lookups: orders through a map keyed by line id, delivery notes by searching their
 * list of line ids.
 */
#include "einvoice/model_references.h"

#include "einvoice/model_lists.h"

std::u16string TvxEINVOICEOrder::getOrderPos(int32_t LineId) {
  return LineOrderPosRef.Get(vx::decimal_key(LineId));
}

bool TvxEINVOICEOrder::isReferingTo(const std::u16string& LineId) { return LineOrderPosRef.Contains(LineId); }

bool TvxEINVOICEDeliveryNote::isReferingTo(const std::u16string& LineId) const {
  return LineReference.IndexOf(LineId) >= 0;
}
