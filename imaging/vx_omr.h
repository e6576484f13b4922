// The records of optical mark reading (TvxImaging::ReadOMR): a zone to
// read, in twips from the page's top-left corner, and its answer. Plain
// values; safe on any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/enum_names.h"
#include "platform/rtl/types.h"

// The kind of mark: a box or an oval.
#define VX_MEMBERS_TvxOMRType(X) X(vxOMR_Rectangle) X(vxOMR_Oval)
VX_ENUM(TvxOMRType, VX_MEMBERS_TvxOMRType)

// One zone to read. Page counts from 1; Default is the answer when the
// page does not exist; Sensitivity runs from 0 (a mark must cover much of
// the zone) to 100 (a light mark counts).
struct TvxOMRZone {
  int32_t Id = 0;
  TRect Zone;
  int32_t Page = 1;
  bool Default = false;
  TvxOMRType OMRType = vxOMR_Rectangle;
  double Sensitivity = 0;
};
using TvxOMRZones = std::vector<TvxOMRZone>;

// One answer, in the order of the zones: Value true when marked,
// Confidence 0-100.
struct TvxOMRResult {
  int32_t Id = 0;
  TRect Zone;
  int32_t Page = 0;
  bool Value = false;
  int32_t Confidence = 0;
};
using TvxOMRResults = std::vector<TvxOMRResult>;
