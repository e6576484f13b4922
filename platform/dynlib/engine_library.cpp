/*
 * Loads a shared library into this process and calls its entry points through RunGuarded, so that
 * a fault comes back as a CallFault. Call packs its arguments into an EntryCall on the stack,
 * call_entry unpacks them inside the guarded section, and the answer travels back in the same
 * struct. The other methods pass straight to the SharedLibrary member.
 */
#include "platform/dynlib/engine_library.h"

#include "platform/dynlib/guarded_call.h"
#include "platform/dynlib/shared_library.h"

namespace vx::dynlib {

namespace {

// RunGuarded hands its function a single void pointer, so the arguments and the result share one
// struct.
struct EntryCall {
  EntryPoint entry;
  std::int32_t code;
  void* data;
  std::int32_t size;
  void* message;
  std::int32_t result;
};

void call_entry(void* context) {
  EntryCall& call = *static_cast<EntryCall*>(context);
  call.result = call.entry(call.code, call.data, call.size, call.message);
}

// The library in this process: a fault inside it ends only the call.
class InProcessEngineLibrary final : public IEngineLibrary {
 public:
  bool Load(const std::string& path, std::string& error) override { return library_.Open(path, error); }
  bool Loaded() const override { return library_.IsOpen(); }
  void* Bind(const char* name) override { return library_.Symbol(name); }

  bool Call(EntryPoint entry, std::int32_t code, void* data, std::int32_t size, void* message,
            std::int32_t& result, CallFault& fault) override {
    // A null entry is reported as a fault without entering the guarded section.
    if (entry == nullptr) {
      fault = NullEntryFault();
      return false;
    }
    EntryCall call{entry, code, data, size, message, 0};
    if (!RunGuarded(call_entry, &call, fault)) return false;
    // Copied only after a normal return, so a failed call leaves the caller's result as it was.
    result = call.result;
    return true;
  }

  void Unload() override { library_.Close(); }

 private:
  SharedLibrary library_;
};

}  // namespace

std::unique_ptr<IEngineLibrary> MakeInProcessEngineLibrary() { return std::make_unique<InProcessEngineLibrary>(); }

}  // namespace vx::dynlib
