// The default key ring (runtime/defaults/vxkeyring.json), embedded at build
// time for the first start, which installs it into a new installation's
// configuration folder. Stateless; safe on any thread.
#pragma once

#include <string_view>

// The bytes of the default ring file.
std::string_view default_key_ring_json();
