/*
 * Fetches the configuration folder from TvxVelmo and converts its UTF-16 path to UTF-8.
 */
#include "runtime/key_ring_location.h"

#include "platform/text/text_convert.h"
#include "runtime/vx_velmo.h"

namespace vx {

std::string key_ring_config_folder() { return utf16_to_utf8(TvxVelmo::GetConfigPath()); }

}  // namespace vx
