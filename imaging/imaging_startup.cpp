// The x87 control word at start (see imaging_startup.h).
#include "imaging/imaging_startup.h"

#if defined(__i386__) || defined(__x86_64__)
#include <fpu_control.h>
#endif

namespace vx::imaging {

void set_startup_floating_point_control() {
#if defined(__i386__) || defined(__x86_64__)
  fpu_control_t word = kStartupX87ControlWord;
  __fpu_control = word;
  _FPU_SETCW(word);
#endif
}

}  // namespace vx::imaging
