// The records of the TULM client caches: engine packages with their supply
// files, script resource packages, recognition forms with their zones,
// application and field-scheme packages, and the five lists that one
// rebuild of the caches fills (TvxClientCaches). Plain values; the manager
// shares a filled set as an immutable snapshot (vx_tulm_manager.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/enumerations.h"
#include "foundation/records_basic.h"
#include "foundation/records_document.h"
#include "platform/datetime/date_time.h"

// A client script: the Pascal-syntax text and the JavaScript text, 8-bit.
struct TvxClientScript {
  std::string Delphi;
  std::string Java;
};

// One engine library for one platform, with its files in the supply folder.
struct TvxEnginePackage {
  std::u16string Engine;  // "/Export/Archive/Invoices"
  TIdType DllHash;
  TIdType ZipHash;  // empty until the zip is written
  TDateTime ChangeDate = 0;
  std::u16string Config;
  bool UnicodeSupport = true;
  TvxClientScript Script;
  std::u16string Filename;
  std::u16string Zip;
  std::string XML;  // "vxEngine"
  TvxOSPlatform OSPlatform = vxOSP_Win32;
};
using TvxEnginePackages = std::vector<TvxEnginePackage>;

// One resource package of the TULM clients: the resources of a script node.
// Not the shared TvxScriptResource of records_basic.h, which is one resource.
struct TvxTULMScriptResource {
  bool Active = false;
  bool Init = false;
  std::u16string ScriptNode;
  TvxScriptResources Resources;
  std::string XML;  // "vxResources"
};
using TvxScriptResourceList = std::vector<TvxTULMScriptResource>;

// One include of a client script: its key as the including script writes
// it and its texts as stored.
struct TvxIncludeScript {
  std::u16string Node;
  std::string Delphi;
  std::string Java;
};
using TvxIncludeScripts = std::vector<TvxIncludeScript>;

struct TvxRecognitionFormZone {
  std::u16string Name;
  std::u16string Engine;
  bool CompletePage = false;
  TRect Zone;
  std::u16string TargetField;
};
using TvxRecognitionFormZones = std::vector<TvxRecognitionFormZone>;

struct TvxRecognitionForm {
  std::u16string Scheme;
  TvxClientScript Script;
  std::string ScaleUnit;  // "Twips" or "Pixel"
  std::u16string ScriptNode;
  TvxRecognitionFormZones Zones;
};
using TvxRecognitionForms = std::vector<TvxRecognitionForm>;

struct TvxApplicationPackage {
  TIdType Id;
  std::u16string Application;
  std::u16string HeaderFieldScheme;
  std::u16string TableFieldScheme;
  std::u16string RecognitionScheme;
  std::string XML;  // "vxApplication"
};
using TvxApplicationPackages = std::vector<TvxApplicationPackage>;

struct TvxFieldSchemePackage {
  std::u16string Scheme;
  std::string XML;  // "vxFieldScheme"
};
using TvxFieldSchemePackages = std::vector<TvxFieldSchemePackage>;

// The five client caches: the lists one rebuild fills and then puts in
// place as a whole.
struct TvxClientCaches {
  TvxEnginePackages EnginePackages;
  TvxScriptResourceList ScriptResources;
  TvxApplicationPackages ApplicationPackages;
  TvxRecognitionForms RecognitionForms;
  TvxFieldSchemePackages FieldSchemePackages;
};
