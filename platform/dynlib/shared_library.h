// An owned handle of a shared library opened with dlopen: open, look up an
// exported name, close, with the loader's error text. Used by the in-process
// engine library. One instance per user; the loader itself is thread-safe.
#pragma once

#include <string>

namespace vx::dynlib {

class SharedLibrary {
 public:
  SharedLibrary() = default;
  ~SharedLibrary() { Close(); }
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  // dlopen(path, RTLD_NOW | RTLD_LOCAL), closing a library opened before;
  // false with the dlerror text in `error`.
  bool Open(const std::string& path, std::string& error);
  bool IsOpen() const { return handle_ != nullptr; }
  // dlsym on this library's handle; nullptr when the name is missing or no
  // library is open.
  void* Symbol(const char* name) const;
  // dlclose; a no-op when nothing is open.
  void Close();

 private:
  void* handle_ = nullptr;
};

}  // namespace vx::dynlib
