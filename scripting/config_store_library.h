// Tv4ScriptLibrary: publishes the configuration store to scripts as the
// class TvxConfigManager (Create, 17 methods, 5 properties). Each script
// object is a store object of its own on the installation's connection and
// the table "vx_configuration"; the script frees it. Export and import
// report each node to OnStatus ("Exporting <path>", "Importing <path>")
// when it is assigned; the runner's registration list leaves it unassigned.
// Used by the runner's registration list (row 8).
//
// Thread-safety: one library per engine; its handlers run on the engine's
// thread.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/script/script_class.h"

namespace vx::script {
class Engine;
}

// A status text of a long operation.
using TvxOnStatusEvent = std::function<void(const std::u16string& Status)>;

class Tv4ScriptLibrary : public vx::script::ScriptLibrary,
                         public std::enable_shared_from_this<Tv4ScriptLibrary> {
 public:
  // Defines the class in the engine; the handlers keep the library alive,
  // so it must be held by a std::shared_ptr.
  void Init(vx::script::Engine& engine) override;

  TvxOnStatusEvent OnStatus;

 private:
  // Reports Prefix + node to OnStatus, when assigned.
  std::function<void(const std::u16string&)> reporter(const std::u16string& Prefix);
};

// Registers a new library (OnStatus unassigned) into the engine.
void RegisterTv4ScriptLibrary(vx::script::Engine& engine);
