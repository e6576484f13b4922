// TvxFastArrayScriptLibrary: the script library of the column table of
// variants TvxFastArray (queue/fast_array.h): its constructor, 6 methods
// and 6 properties, among them the two-index default property Data, so a
// script addresses a cell as A[Column, Row]. Objects a script stores in
// cells belong to the table until Clear or freeing the table destroys
// them; a cell that drops its object otherwise (overwritten, cut off,
// rebuilt) returns it to the script. The script runner adds the library to
// every engine it prepares. Registration runs on the engine's thread.
#pragma once

#include "platform/script/script_class.h"

class TvxFastArrayScriptLibrary : public vx::script::ScriptLibrary {
 public:
  void Init(vx::script::Engine& engine) override;
};

// Adds the library to `engine` (the runner's registration row).
void AddFastArrayScriptLibrary(vx::script::Engine& engine);
