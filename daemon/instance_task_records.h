// One instance task filter of the daemon (TvxInstanceTask) and the table of
// them (TvxInstanceTasks): which jobs an instance takes (the job hand-out
// applies them). LoadInstanceTasks fills a table privately, compiles the
// six text filters of each task once and swaps the table into the context
// under InstanceTaskLock. Plain values; no locking of their own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "daemon/task_filter.h"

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

  // The six texts above as compiled filters (CompileInstanceTaskFilters);
  // a filter whose Source() differs from its text is not used.
  TTaskFilter ApplicationFilter;
  TTaskFilter OriginFilter;
  TTaskFilter UserFilter;
  TTaskFilter HostFilter;
  TTaskFilter SubjectFilter;
  TTaskFilter ProjectFilter;
};

// Compiles the six text filters of Task from its texts.
void CompileInstanceTaskFilters(TvxInstanceTask& Task);

using TvxInstanceTasks = std::vector<TvxInstanceTask>;
