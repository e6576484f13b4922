// The entry point of an engine plug-in: a shared object loaded with dlopen
// exports one C function taking a numeric function code, a data buffer and
// its size, and a message buffer, and returning a result code. Declarations
// only; used by the engine manager and by plug-ins.
#pragma once

#include <cstdint>

// The register and stdcall conventions of the 32-bit build
// (TEngineDllInterfaceType: vxEIT_PASCAL, vxEIT_STDCALL) are one convention
// on x86-64, so each stdcall type names the same C function type; the
// engine manager still tells the two interface kinds apart by the engine's
// TEngineDllInterfaceType.
extern "C" {
// 8-bit buffers.
typedef int32_t (*TAEngineFunc)(int32_t fCode, char* fData, int32_t fSize, char* Msg);
// UTF-16 buffers.
typedef int32_t (*TWEngineFunc)(int32_t fCode, char16_t* fData, int32_t fSize, char16_t* Msg);
}

using TASTDCALLEngineFunc = TAEngineFunc;
using TWSTDCALLEngineFunc = TWEngineFunc;
