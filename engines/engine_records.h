// TEngine, one engine of the engine manager's list, and TEngines, the list
// itself. Used by TvxEngineManager and its callers. Plain records; the
// manager's locks guard them (vx_engine_manager.h).
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "foundation/enumerations.h"
#include "foundation/records_basic.h"
#include "foundation/records_engine.h"
#include "platform/datetime/date_time.h"
#include "platform/dynlib/engine_library.h"

struct TEngine {
  bool Registered = false;   // in the list and usable
  bool Initialized = false;  // library loaded and the start sequence done
  bool Loaded = false;       // library loaded and entry point looked up
  std::u16string Name;
  std::u16string SearchName;  // upper case of Name, the lookup key
  int32_t InterfaceVersion = 1;
  std::u16string Version;
  std::u16string Description;
  TEngineType EngineType = vxET_Unknown;
  TEngineDllInterfaceType DllInterfaceType = vxEIT_PASCAL;
  TIdType Id;
  TDateTime CreaDate = 0;
  TDateTime ChangeDate = 0;
  std::u16string ConfigKey;
  std::string Hash;
  std::u16string Config;
  std::u16string Script;
  std::u16string InitString;
  std::u16string LibraryPath;
  std::u16string EngineDll;
  bool UnicodeSupport = true;
  TvxFileInfo FileInfo;
  bool FileInfoAvail = false;
  bool Update = false;
  // The loaded library (null while none is loaded).
  std::unique_ptr<vx::dynlib::IEngineLibrary> LibHandle;
  TWEngineFunc WLibFunction = nullptr;
  TAEngineFunc ALibFunction = nullptr;
  TWSTDCALLEngineFunc WSTDCALLLibFunction = nullptr;
  TASTDCALLEngineFunc ASTDCALLLibFunction = nullptr;
  // Set while the manager recovers this engine from a fault or finalizes
  // it, so that a fault inside does not start a recovery of its own.
  bool InRecovery = false;
};

// Entries are only appended and never move, so a reference taken under one
// of the manager's locks stays valid.
using TEngines = std::deque<TEngine>;
