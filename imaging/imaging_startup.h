// What the imaging unit sets when the program starts: the x87 control
// word 0x133F (every floating-point exception masked, 64-bit precision,
// rounding to nearest), also as the C library's default for it. Called
// first in main, before any thread is made (threads inherit it).
#pragma once

#include <cstdint>

namespace vx::imaging {

// The control word set at start.
constexpr uint16_t kStartupX87ControlWord = 0x133F;

void set_startup_floating_point_control();

}  // namespace vx::imaging
