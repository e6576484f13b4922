// What the two member tables of the script class "vxDocument" share
// (scripting_document_members.cpp, scripting_document_operation_members.cpp).
// Internal to daemon/; used on the engine's thread.
#pragma once

#include "daemon/scripting_document_handler.h"
#include "platform/script/engine.h"

namespace vx::daemon_internal {

// The document the member runs on.
inline TvxScriptingDocumentHandler& self(script::CallContext& c) {
  return *c.CurrentObject<TvxScriptingDocumentHandler>();
}

}  // namespace vx::daemon_internal
