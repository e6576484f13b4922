// The fault record of a guarded call into a shared library: the signal that
// ended the call (or an escaped C++ exception), the faulting address and the
// class name and text the engine manager reports. Used by the guarded call
// and the engine library interface. A plain value; safe to copy between threads.
#pragma once

#include <cstdint>
#include <string>

namespace vx::dynlib {

struct CallFault {
  int signal = 0;               // 0 when a C++ exception escaped the call
  std::uintptr_t address = 0;   // faulting address (si_addr)
  std::string class_name;       // "EAccessViolation" (SIGSEGV, SIGBUS) or "EExternalException"
  std::string text;             // names the signal and the address, or the exception's text
};

}  // namespace vx::dynlib
