// TvxFastXMLScriptLibrary: the script library of the config-string
// document TvxFastXML (scripting/fast_xml.h): its constructor, 11 methods
// and 7 properties. Nodes are given as a path text, as a one-dimensional
// array of path parts or as a slot index. The script runner adds it to
// every engine it prepares. Registration runs on the engine's thread.
#pragma once

#include "platform/script/script_class.h"

class TvxFastXMLScriptLibrary : public vx::script::ScriptLibrary {
 public:
  void Init(vx::script::Engine& engine) override;
};

// Adds the library to `engine` (the runner's registration row).
void AddFastXMLScriptLibrary(vx::script::Engine& engine);
