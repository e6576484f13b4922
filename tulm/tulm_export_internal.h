// What one export run of TvxTULMManager hands to the move of a document
// (internal to tulm/): the run's own connection and the table names, and
// the claim a move takes on its document. Lives for one run on the run's
// thread.
#pragma once

#include <string>

#include "foundation/records_basic.h"
#include "platform/db/connection.h"
#include "platform/db/connection_pool.h"
#include "tulm/vx_tulm_manager.h"

struct TvxTULMManager::ExportRun {
  vx::PooledConnection connection;
  std::string tacks;
  std::string blobs;
};

namespace vx::tulm_internal {

// The state of a document of a move queue while a run moves it: taken from
// EXPORT by one conditional change, so that only one run moves it; readers
// offer IDLE documents only.
inline constexpr char16_t kMovingState[] = u"MOVING";

// Gives the claim on a document back: MOVING in `queue` becomes EXPORT.
void release_move_claim(vx::Connection& connection, const std::string& tacks, const TIdType& queue,
                        const TIdType& doc_id);

}  // namespace vx::tulm_internal
