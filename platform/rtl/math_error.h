// The class library's floating-point errors: EMathError and its invalid-
// operation descendant, raised where an operation says so (a real too large
// for a 64-bit integer, for instance).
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
