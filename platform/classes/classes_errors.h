// The class library's exceptions for lists and streams. Messages follow the
// class library's forms; EStringListError is also an EListError.
// Plain exception types; safe on any thread.
#pragma once

#include "platform/rtl/exception.h"

// A string list used wrongly: index out of range, change of a sorted list,
// a forbidden duplicate.
class EStringListError : public EListError {
 public:
  using EListError::EListError;
};

// Streams: a file that cannot be opened or created, a short read or write.
class EStreamError : public Exception {
 public:
  using Exception::Exception;
};
class EFOpenError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};
class EFCreateError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};
class EReadError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};
class EWriteError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};
