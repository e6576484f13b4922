// The engine folder of a service instance: where the engine manager writes
// the libraries it takes from the configuration store. Used by the manager
// for its default folder and by the daemon for its own. Stateless; safe on
// any thread.
#pragma once

#include <cstdint>
#include <string>

namespace vx {

// The plug-in work folder of the installation for the service (empty: the
// running program) and instance, with its last folder named "Linux64", since
// the libraries there are Linux libraries; ends with "/". The "Win64" folder
// that the work-folder lookup creates beside it is removed again when
// empty. The "Linux64" folder itself is not created here. Raises as the
// work-folder lookup does.
std::u16string engine_folder(const std::u16string& service, int32_t instance_id);

}  // namespace vx
