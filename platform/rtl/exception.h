// The class library's standard exception class and the few descendants the
// system raises by name. Messages are English lower-case texts, kept as
// UTF-8; Message() gives them as UTF-16 text.
#pragma once

#include <stdexcept>
#include <string>

class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message);
  explicit Exception(const std::u16string& message);
  std::u16string Message() const;
};

// A text that does not convert to the wanted type.
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// A list or array index out of range.
class EListError : public Exception {
 public:
  using Exception::Exception;
};

// A thread started a second time ("Cannot call Start on a running or
// suspended thread").
class EThread : public Exception {
 public:
  using Exception::Exception;
};

// A value read as a kind it does not hold ("Invalid cast (...)").
class EInvalidCast : public Exception {
 public:
  using Exception::Exception;
};

// A file that cannot be opened, read or written ("I/O error 2" and the like).
class EInOutError : public Exception {
 public:
  EInOutError(const std::string& message, int error_code) : Exception(message), ErrorCode(error_code) {}
  int ErrorCode = 0;  // the operating-system error (errno)
};

// A named resource the running program does not carry.
class EResNotFound : public Exception {
 public:
  using Exception::Exception;
};
