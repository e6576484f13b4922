// The records of a config-string parameter list (TvxConfigTools,
// config_tools.h): attributes, slots, the list, and the format versions its
// reader tells apart. Plain data; safe on any thread.
#pragma once

#include <string>
#include <vector>

#include "foundation/enum_names.h"
#include "platform/variant/variant.h"

// One named value of a parameter; the name keeps its case.
struct TvxAttribute {
  std::u16string Name;
  Variant Value;
};
using TvxAttributes = std::vector<TvxAttribute>;

// One slot of the list. Inactive slots are free and skipped by every look-up,
// the writer and the hash.
struct TvxConfigPart {
  bool Active = false;
  std::u16string Param;  // the normalised name
  std::u16string SORTL;  // the look-up key of the name
  Variant Value;         // a byte string value: 8-bit text holding the bytes
  bool Binary = false;
  TvxAttributes Attributes;
};
using TvxConfigList = std::vector<TvxConfigPart>;

#define VX_MEMBERS_TvxCfgFormatVersion(X)                                                       \
  X(vxFV_10) X(vxFV_11) X(vxFV_12) X(vxFV_13) X(vxFV_14) X(vxFV_15) X(vxFV_16) X(vxFV_17) X(vxFV_18) \
  X(vxFV_20) X(vxFV_21) X(vxFV_Unknown)
VX_ENUM(TvxCfgFormatVersion, VX_MEMBERS_TvxCfgFormatVersion)
