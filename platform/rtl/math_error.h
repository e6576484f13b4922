// The class library's floating-point errors: EMathError and its invalid-
// operation and division-by-zero descendants, raised where an operation says
// so (a real too large for a 64-bit integer; a division by a resolution of 0).
#pragma once

#include "platform/rtl/exception.h"

class EMathError : public Exception {
 public:
  using Exception::Exception;
};

class EInvalidOp : public EMathError {
 public:
  using EMathError::EMathError;
};

// "Floating point division by zero": C++ division by 0.0 raises nothing, so
// the operations that the run time would stop there raise it themselves.
class EZeroDivide : public EMathError {
 public:
  using EMathError::EMathError;
};
