// Fixed values of the configuration table that the sources of
// TvxConfigManager (config_*.cpp) share. Constants only.
#pragma once

namespace vx {

// The DATATYPE of a row that is a node of the tree rather than a value.
inline constexpr char16_t kTree[] = u"TREE";

}  // namespace vx
