#include "runtime/key_ring_location.h"

namespace vx {

std::string key_ring_config_folder() { return std::string(); }

}  // namespace vx
