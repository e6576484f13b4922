// Helpers of the ZUGFeRD 1.0 reader and writer (zugferd1_*.cpp): the
// section paths below the root and the writer's long date form. Internal;
// stateless.
#pragma once

#include <string>

#include "platform/datetime/date_time.h"

namespace vx::zf1 {

inline constexpr char16_t kTransaction[] = u"rsm:SpecifiedSupplyChainTradeTransaction";
inline constexpr char16_t kAgreement[] =
    u"rsm:SpecifiedSupplyChainTradeTransaction/ram:ApplicableSupplyChainTradeAgreement";
inline constexpr char16_t kDelivery[] =
    u"rsm:SpecifiedSupplyChainTradeTransaction/ram:ApplicableSupplyChainTradeDelivery";
inline constexpr char16_t kSettlement[] =
    u"rsm:SpecifiedSupplyChainTradeTransaction/ram:ApplicableSupplyChainTradeSettlement";
inline constexpr char16_t kLineItem[] =
    u"rsm:SpecifiedSupplyChainTradeTransaction/ram:IncludedSupplyChainTradeLineItem";

// The date as yyyy-mm-dd followed by "T00:00:00".
std::u16string long_date(TDateTime date);

}  // namespace vx::zf1
