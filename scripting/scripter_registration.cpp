// The registration list of TvxScripter: the engine options, the run-time
// library, the script libraries of the system and the classes published to
// scripts, in the order in which they are registered into every engine.
#include <algorithm>
#include <mutex>
#include <vector>

#include "data/json_script_library.h"
#include "platform/script/engine.h"
#include "platform/script/engine_prototype.h"
#include "platform/sysutils/format_settings.h"
#include "scripting/bind_fast_array.h"
#include "scripting/bind_fast_xml.h"
#include "scripting/bind_remote_query.h"
#include "scripting/bind_sap.h"
#include "scripting/class_bindings.h"
#include "scripting/config_store_library.h"
#include "scripting/document_script_library.h"
#include "scripting/script_thread_library.h"
#include "scripting/vx_common_script_functions.h"
#include "scripting/vx_scripter.h"

namespace {

void set_options(TvxScripter* runner, vx::script::Engine& engine) {
  engine.Options.OptionExplicit = runner->OptionExplicit();
  engine.Options.ShortBooleanEval = runner->ShortBooleanEval();
  engine.Options.AllowDLLCalls = runner->AllowDllCalls();
  engine.Options.PreventStackInitialization = runner->PreventStackInit();
}

// Every engine registers its run-time library when it is made, before any
// library of the system (platform/script/runtime_library.h).
void runtime_library(TvxScripter*, vx::script::Engine&) {}

// The common script functions: global routines, constants and HTTPTIMEOUT.
void common_script_functions(TvxScripter*, vx::script::Engine& engine) {
  TvxCommonScriptFunctions library;
  engine.AddLibrary(library);
}

// A published class or library needs nothing of the runner.
template <void (*Register)(vx::script::Engine&)>
void publish(TvxScripter*, vx::script::Engine& engine) {
  Register(engine);
}

constexpr TvxScriptLibraryRow kRows[] = {
    {1, "engine options", set_options},
    {2, "TatClassesLibrary", runtime_library},
    {3, "TatTypesLibrary", runtime_library},
    {4, "TatWindowsLibrary", runtime_library},
    {5, "TatDelphiSystemLibrary", runtime_library},
    {6, "TatSystemLibrary", runtime_library},
    {7, "TvxCommonScriptFunctions", common_script_functions},
    {8, "Tv4ScriptLibrary", publish<RegisterTv4ScriptLibrary>},
    {9, "TvxRQScriptLibrary", publish<AddRQScriptLibrary>},
    {10, "TvxFastXMLScriptLibrary", publish<AddFastXMLScriptLibrary>},
    {11, "TvxDocumentScriptLibrary", publish<AddDocumentScriptLibrary>},
    {12, "TvxFastArrayScriptLibrary", publish<AddFastArrayScriptLibrary>},
    {13, "TvxJsonScriptLibrary", publish<AddJsonScriptLibrary>},
    {14, "TvxScriptThreadScriptLibrary", publish<RegisterTvxScriptThreadScriptLibrary>},
    {15, "TvxTools", publish<RegisterTvxToolsClass>},
    {16, "TvxStrings", publish<RegisterTvxStringsClass>},
    {17, "TvxFiles", publish<RegisterTvxFilesClass>},
    {18, "TvxDateTime", publish<RegisterTvxDateTimeClass>},
    {19, "TvxConversion", publish<RegisterTvxConversionClass>},
    {20, "TvxImaging", publish<RegisterTvxImagingClass>},
    {21, "TvxVelmo", publish<RegisterTvxVelmoClass>},
    {22, "TvxApproxStr", publish<RegisterTvxApproxStrClass>},
    {23, "TvxObjectContainer", publish<RegisterTvxObjectContainerClass>},
    {24, "TvxDataObject", publish<RegisterTvxDataObjectClass>},
    {25, "TvxHTTPAuthentication", publish<RegisterTvxHTTPAuthenticationClass>},
    {26, "TvxHTTPRequest", publish<RegisterTvxHTTPRequestClass>},
    {27, "TvxHTTPResponse", publish<RegisterTvxHTTPResponseClass>},
    {28, "TvxHTTP", publish<RegisterTvxHTTPClass>},
    {29, "TvxMultipartFormDataPart", publish<RegisterTvxMultipartFormDataPartClass>},
    {30, "TvxMultipartFormData", publish<RegisterTvxMultipartFormDataClass>},
    {31, "TvxSAP", publish<RegisterTvxSAPClass>},
    {32, "TvxSapTable", publish<RegisterTvxSapTableClass>},
    {33, "TvxSapFunction", publish<RegisterTvxSapFunctionClass>},
    {34, "TvxSapConnection", publish<RegisterTvxSapConnectionClass>},
    {35, "TvxSapFunctionData", publish<RegisterTvxSapFunctionDataClass>},
    {36, "TvxSapParameters", publish<RegisterTvxSapParametersClass>},
    {37, "TvxSapTableColumns", publish<RegisterTvxSapTableColumnsClass>},
    {38, "TvxSapTableColumn", publish<RegisterTvxSapTableColumnClass>},
    {39, "TvxSAPConnectionParameter", publish<RegisterTvxSAPConnectionParameterRecord>},
};

}  // namespace

std::span<const TvxScriptLibraryRow> TvxScripter::RegistrationRows() { return kRows; }

void TvxScripter::RegisterRunTimeLibrary(vx::script::Engine& engine) {
  for (const TvxScriptLibraryRow& row : kRows)
    if (row.Number >= 2 && row.Number <= 6 && row.Register) row.Register(nullptr, engine);
}

void TvxScripter::RegisterEngineOptions(vx::script::Engine& engine) { set_options(this, engine); }

std::shared_ptr<const vx::script::EnginePrototype> TvxScripter::LibraryPrototype(TvxScripterClasses Classes) {
  // One prototype per set of classes, with the format settings it was built with.
  struct Built {
    TvxScripterClasses classes;
    std::shared_ptr<const TFormatSettings> formats;
    std::shared_ptr<const vx::script::EnginePrototype> prototype;
  };
  static std::mutex mutex;
  static std::vector<Built> built;
  const std::shared_ptr<const TFormatSettings> formats = DefaultFormatSettings();
  std::lock_guard<std::mutex> lock(mutex);
  auto it = std::find_if(built.begin(), built.end(), [&](const Built& b) { return b.classes == Classes; });
  if (it != built.end() && it->formats == formats) return it->prototype;
  auto prototype = vx::script::EnginePrototype::Build([Classes](vx::script::Engine& engine) {
    for (const TvxScriptLibraryRow& row : kRows)
      if (row.Register && row.Register != set_options) row.Register(nullptr, engine);
    if (Classes) Classes(engine);
  });
  if (it != built.end())
    *it = Built{Classes, formats, prototype};
  else
    built.push_back(Built{Classes, formats, prototype});
  return prototype;
}
