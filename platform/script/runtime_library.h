// The run-time library subset scripts get in every engine: string, date,
// number and variant routines, TObject, TStrings/TStringList and TList,
// the exception helpers, GetTickCount, and stubs for the user-interface,
// COM and stream names that raise "<name> is not supported on this
// platform". Every Engine registers it when it is made, before any library
// of the system, so those libraries replace it on shared names. Handlers
// run on the engine's thread; the random generator belongs to the engine.
#pragma once

namespace vx::script {

class Engine;

void AddRuntimeLibrary(Engine& engine);

}  // namespace vx::script
