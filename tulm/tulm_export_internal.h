// What one export run of TvxTULMManager hands to the move of a document
// (internal to tulm/): the run's own connection and the table names. Lives
// for one run on the run's thread.
#pragma once

#include <string>

#include "platform/db/connection_pool.h"
#include "tulm/vx_tulm_manager.h"

struct TvxTULMManager::ExportRun {
  vx::PooledConnection connection;
  std::string tacks;
  std::string blobs;
};
