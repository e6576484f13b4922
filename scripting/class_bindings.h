// The script bindings of the system's classes that scripts reach by their
// own names: one registration function per class, each defining the class
// (and the records its members use) in the engine from a member table built
// once per process and shared by every engine. A class or record the engine
// has already is left as it is. Used by the script runner's registration
// list. Safe to call from any thread, each with its own engine.
#pragma once

namespace vx::script {
class Engine;
}

void RegisterTvxToolsClass(vx::script::Engine& engine);
void RegisterTvxStringsClass(vx::script::Engine& engine);
void RegisterTvxFilesClass(vx::script::Engine& engine);
void RegisterTvxDateTimeClass(vx::script::Engine& engine);
void RegisterTvxConversionClass(vx::script::Engine& engine);
void RegisterTvxImagingClass(vx::script::Engine& engine);
void RegisterTvxVelmoClass(vx::script::Engine& engine);
void RegisterTvxApproxStrClass(vx::script::Engine& engine);
void RegisterTvxObjectContainerClass(vx::script::Engine& engine);
void RegisterTvxDataObjectClass(vx::script::Engine& engine);
void RegisterTvxHTTPAuthenticationClass(vx::script::Engine& engine);
void RegisterTvxHTTPRequestClass(vx::script::Engine& engine);
void RegisterTvxHTTPResponseClass(vx::script::Engine& engine);
void RegisterTvxHTTPClass(vx::script::Engine& engine);
void RegisterTvxMultipartFormDataPartClass(vx::script::Engine& engine);
void RegisterTvxMultipartFormDataClass(vx::script::Engine& engine);
