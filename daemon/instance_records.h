// The secondaries registered at the primary (TInstance, the context's
// Instances, guarded by ProcessQueueLock). The table only grows: slots are
// reused, never removed. Plain values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TInstance {
  bool Active = false;
  int32_t InstanceId = 0;
  std::string InstanceToken;
  int32_t InstancePort = 0;
  std::string InstanceIP;  // the peer address of its requests
};

using TInstances = std::vector<TInstance>;
