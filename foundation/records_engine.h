/* The entry point of an engine plug-in: a shared object loaded with dlopen
   exports one C function taking a numeric function code, a data buffer and
   its size, and a message buffer, and returning a result code. Declarations
   only; used by the engine manager and by plug-ins, which may be written in C
   or C++ (docs/architecture.md, "Engine plug-ins"). */
#pragma once

#ifdef __cplusplus
#include <cstdint>
#else
#include <stdint.h>
#include <uchar.h>
#endif

/* The register and stdcall conventions of the 32-bit build
   (TEngineDllInterfaceType: vxEIT_PASCAL, vxEIT_STDCALL) are one convention
   on x86-64, so each stdcall type names the same C function type; the
   engine manager still tells the two interface kinds apart by the engine's
   TEngineDllInterfaceType. */
#ifdef __cplusplus
extern "C" {
#endif
/* 8-bit buffers (Windows-1252). */
typedef int32_t (*TAEngineFunc)(int32_t fCode, char* fData, int32_t fSize, char* Msg);
/* UTF-16LE buffers. */
typedef int32_t (*TWEngineFunc)(int32_t fCode, char16_t* fData, int32_t fSize, char16_t* Msg);
#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
using TASTDCALLEngineFunc = TAEngineFunc;
using TWSTDCALLEngineFunc = TWEngineFunc;
#else
typedef TAEngineFunc TASTDCALLEngineFunc;
typedef TWEngineFunc TWSTDCALLEngineFunc;
#endif
