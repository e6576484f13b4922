// One engine plug-in library behind a small interface: load, bind a name,
// call an entry point inside a guarded section, unload. The in-process form
// uses dlopen; an engine host process could replace it without changes to
// the engine manager. Not thread-safe: the caller serialises the calls of
// one instance.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/dynlib/call_fault.h"

namespace vx::dynlib {

// Entry points of both text widths share this shape of the x86-64 ABI.
using EntryPoint = std::int32_t (*)(std::int32_t code, void* data, std::int32_t size, void* message);

class IEngineLibrary {
 public:
  virtual ~IEngineLibrary() = default;
  // Loads the library at `path` (dlopen with RTLD_NOW | RTLD_LOCAL); false with
  // the loader's text in `error`. A library already loaded is unloaded first.
  virtual bool Load(const std::string& path, std::string& error) = 0;
  virtual bool Loaded() const = 0;
  // The address of the exported `name`; nullptr when missing or not loaded.
  virtual void* Bind(const char* name) = 0;
  // Calls entry(code, data, size, message) inside a guarded section. True: it
  // returned normally and `result` holds its answer. False: a fault (signal or
  // escaped C++ exception) was caught and `fault` describes it.
  virtual bool Call(EntryPoint entry, std::int32_t code, void* data, std::int32_t size, void* message,
                    std::int32_t& result, CallFault& fault) = 0;
  // dlclose; a no-op when not loaded.
  virtual void Unload() = 0;
};

std::unique_ptr<IEngineLibrary> MakeInProcessEngineLibrary();

}  // namespace vx::dynlib
