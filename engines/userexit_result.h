// TvxUserexitResult and TvxUserexitResultSet: the fields a user-exit engine
// computes (TvxEngineManager::ExecuteUserexit). The caller names the fields
// and passes their current values; the call fills in the engine's values.
// Plain records; safe on any thread that has them to itself.
#pragma once

#include <string>
#include <vector>

struct TvxUserexitResult {
  bool Avail = false;  // kept for the caller; the call does not look at it
  std::u16string Field;
  std::u16string Value;
};
using TvxUserexitResultSet = std::vector<TvxUserexitResult>;
