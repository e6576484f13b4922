/*
 * Keeps at most one dlopen handle. Open closes the library held before, even if loading the new
 * one then fails, so pointers obtained through Symbol must not be used after it.
 */
#include "platform/dynlib/shared_library.h"

#include <dlfcn.h>

namespace vx::dynlib {

bool SharedLibrary::Open(const std::string& path, std::string& error) {
  Close();
  // Clears an older loader error, so that the text read below belongs to this dlopen.
  dlerror();
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ != nullptr) return true;
  const char* text = dlerror();
  error = text != nullptr ? text : "cannot load " + path;
  return false;
}

void* SharedLibrary::Symbol(const char* name) const {
  if (handle_ == nullptr || name == nullptr) return nullptr;
  return dlsym(handle_, name);
}

void SharedLibrary::Close() {
  if (handle_ == nullptr) return;
  dlclose(handle_);
  handle_ = nullptr;
}

}  // namespace vx::dynlib
