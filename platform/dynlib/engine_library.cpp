#include "platform/dynlib/engine_library.h"

namespace vx::dynlib {

std::unique_ptr<IEngineLibrary> MakeInProcessEngineLibrary() { return nullptr; }

}  // namespace vx::dynlib
