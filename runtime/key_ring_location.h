// Where the installation keeps its configuration files, as the key ring
// (key_ring.h) asks for it: the one place that reaches the installation
// environment for that folder. Safe on any thread.
#pragma once

#include <string>

namespace vx {

// The configuration folder, UTF-8, ending with "/"; empty when unknown.
std::string key_ring_config_folder();

}  // namespace vx
