/*
 * Tests amounts against exactly 0, so 0.001 counts as present, while a reason made of blanks
 * counts as missing.
 */
#include "einvoice/model_amounts.h"

#include "platform/text/trim.h"

bool TvxEINVOICEMonetarySummation::checkInitailChargeAndAllowaTotalAmounts() {
  if (chargeTotalAmount == 0) initialChargeTotalIsEmpty = true;
  if (allowanceTotalAmount == 0) initialAllowaTotalIsEmpty = true;
  return true;
}

bool TvxEINVOICEItemTradeAllowanceCharge::IsObjectValid() const {
  return amount != 0 && !vx::trim_view(description).empty();
}
