// The class library's colour value: a 32-bit number laid out as $00BBGGRR
// (red in the lowest byte); values with the high byte set name system
// colours. A plain type; safe on any thread.
#pragma once

#include <cstdint>

using TColor = int32_t;
