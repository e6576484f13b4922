// The records the configuration store exchanges with its users: listed
// nodes (TConfigNode), node properties (TProperty), the entries of the
// node-id cache and the named change flags, and the store's enumerations.
// Used by TvxConfigManager and its callers. Plain values; no locking.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/enum_names.h"
#include "foundation/records_basic.h"
#include "platform/datetime/date_time.h"
#include "platform/variant/variant.h"

// Table generations: without (V1) or with (V2) DIMENSION, CHANGEUSER, CHANGEDATE.
#define VX_MEMBERS_TTableStructureType(X) X(TST_V1) X(TST_V2)
VX_ENUM(TTableStructureType, VX_MEMBERS_TTableStructureType)

// Where a context help text was found.
#define VX_MEMBERS_TContextHelpArea(X) X(CH_System) X(CH_Customer) X(CH_None)
VX_ENUM(TContextHelpArea, VX_MEMBERS_TContextHelpArea)

// One listed node.
struct TConfigNode {
  TIdType Id;
  std::u16string Name;    // "/" written as "%2F"
  std::u16string Key;     // full path, stored form
  std::u16string RelKey;  // path below the listed node, relative form
};
using TConfigNodes = std::vector<TConfigNode>;

// One property (value row) of a node.
struct TProperty {
  TIdType Id;
  std::u16string Name;
  std::u16string SubName;
  std::u16string SORTL;  // Name in upper case; look-ups by name compare with it
  uint32_t SORTLN = 0;   // the name (in a group the sub name) as a whole number
  std::u16string Dimension;
  std::u16string DataType;  // at most 8 characters
  Variant Value;
  std::vector<Variant> Values;
  std::u16string User;
  TDateTime Changed = 0;
  std::u16string Path;
};
using TProperties = std::vector<TProperty>;

// One entry of the node-id cache.
struct TConfigCacheRecord {
  std::u16string Key;  // stored form
  TIdType KeyId;
  uint32_t Ticks = 0;  // tick count when stored
  bool Active = false;
};

// A named change flag this object dealt with.
struct TDbChangeFlag {
  std::u16string Flag;
  uint32_t Ticks = 0;
};

// Called with the current path before each write of SaveNodeProperties.
using TProgressCallBackProc = std::function<void(const std::u16string& CurNode)>;

// The change columns of a row being written (ExtendRecord fills them).
struct TvxConfigRowChange {
  bool Set = false;
  std::u16string ChangeUser;
  TDateTime ChangeDate = 0;
};
