// TvxDocumentScriptLibrary: the script library of the document object
// (TvxDocument, tulm/vx_document.h). It defines the class TvxDocument with
// its constructor Create (an object that belongs to the script: Free
// destroys it, the engine destroys one the script never frees, and with it
// the managers and their threads), 44 methods and 42 properties, each row
// with its argument count, optional trailing arguments, by-reference
// positions and declared result kind. The script runner adds it to every
// engine it prepares (row 11 of its registration list). The rows are built
// once per process and read-only; registration runs on the engine's thread.
#pragma once

#include <cstdint>
#include <span>

#include "platform/script/script_class.h"

namespace vx::document_script {

using Handler = void (*)(vx::script::CallContext&);

struct MethodRow {
  const char16_t* Name;
  int8_t ArgCount;
  int8_t Optional;  // trailing arguments that may be left out
  uint16_t ByRef;   // bit n - 1 set: argument n (counted from 1) is by reference
  vx::script::ResultKind Result;
  Handler Handle;
};

struct PropertyRow {
  const char16_t* Name;
  vx::script::ResultKind Kind;
  Handler Get;
  Handler Set;  // nullptr: read-only
};

// The methods after Create, and the properties, in the order of registration.
std::span<const MethodRow> method_rows();
std::span<const PropertyRow> property_rows();

}  // namespace vx::document_script

class TvxDocumentScriptLibrary : public vx::script::ScriptLibrary {
 public:
  void Init(vx::script::Engine& engine) override;
};

// Adds the library to `engine` (the runner's registration row).
void AddDocumentScriptLibrary(vx::script::Engine& engine);
