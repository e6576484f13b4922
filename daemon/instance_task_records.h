// One instance task filter of the daemon (TvxInstanceTask) and the table of
// them (TvxInstanceTasks): which jobs an instance takes (the job hand-out
// applies them). LoadInstanceTasks fills a table privately and swaps it into
// the context under InstanceTaskLock. Plain values; no locking of their own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A value-initialised record is an empty, inactive slot (all zero or empty).
// For a value missing in its node the loader takes: Active false, InstanceId
// -1, Priority -1 (any priority), texts empty.
struct TvxInstanceTask {
  bool Active = false;
  int32_t InstanceId = 0;
  std::u16string InstanceToken;
  int32_t Priority = 0;
  std::u16string Application;
  std::u16string Origin;
  std::u16string User;
  std::u16string Host;
  std::u16string Subject;
  std::u16string Project;
};

using TvxInstanceTasks = std::vector<TvxInstanceTask>;
