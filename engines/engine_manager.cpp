// TvxEngineManager: construction, destruction and the engine registry
// (see vx_engine_manager.h).
#include <exception>
#include <string>

#include "config/vx_config_manager.h"
#include "engines/engine_folder.h"
#include "engines/engine_internal.h"
#include "engines/vx_engine_manager.h"
#include "foundation/case_copy.h"
#include "foundation/vx_files.h"
#include "foundation/vx_tools.h"
#include "platform/dynlib/engine_library.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/last_error.h"
#include "platform/text/text_convert.h"
#include "platform/text/trim.h"

namespace {

using vx::engine_internal::error_text;
using vx::engine_internal::kMessageBufferSize;

// Sets up the engine manager from its configuration store, keeps the registry of engines and takes
// both down again. An engine's id is its index in Engines, so unregistering finalizes the engine
// and clears a flag but leaves the entry in place, which keeps the other ids valid. Where both are
// needed, EngineCallLock is taken before EngineListLock; a different order could deadlock.
// ForceUpdate only marks entries as stale, and a later download then reads the store again.
const std::u16string kCommonSettings = u"/velmo/Software/Basics/Common";

}  // namespace

TvxEngineManager::TvxEngineManager() {
  Version = "8.6.1";
  LibraryFactory = [] { return vx::dynlib::MakeInProcessEngineLibrary(); };
  try {
    DefEnginePath = vx::engine_folder(u"", 0);
    ConfigManager = std::make_unique<TvxConfigManager>(true, u"", u"vx_configuration");
    ConfigManager->CacheEnabled = true;
    ConfigManager->RaiseExceptions = true;
    // The settings below are read through this connection, so a store that cannot be reached ends
    // the construction here, with the store's own message in the brackets.
    if (!ConfigManager->IsConnected())
      throw Exception(u"error loading configmanager engine version 5.4.0(" + ConfigManager->Message + u")");
    v4FormatSettings = ConfigManager->GetV4FormatSettings();
    // The final true also writes the default into the store when the value is missing, so a fresh
    // store holds 60000 afterwards. The four settings that follow work the same way.
    EngineLeaseTime = static_cast<uint32_t>(
        ConfigManager->GetConfigValue(kCommonSettings, u"EngineLeaseTime", Variant(int32_t{60000}), true).to_int64());
    MaxSingleBlobNameLen =
        ConfigManager->GetConfigValue(kCommonSettings, u"MaxSingleBlobNameLength", Variant(int32_t{20}), true)
            .to_int32();
    MaxOutputBlobNameLen =
        ConfigManager->GetConfigValue(kCommonSettings, u"MaxOutputBlobNameLength", Variant(int32_t{60}), true)
            .to_int32();
    DefaultBlobNameTemplate =
        ConfigManager->GetConfigValue(kCommonSettings, u"DefaultBlobNameTemplate", Variant(u"%firstfilename"), true)
            .to_string();
    DefaultBlobViewNameTemplate =
        ConfigManager->GetConfigValue(kCommonSettings, u"DefaultBlobViewNameTemplate", Variant(u""), true)
            .to_string();
    wide_message_.Reset(kMessageBufferSize);
    ansi_message_.Reset(kMessageBufferSize);
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, so the cleanup is called
    // by hand before the exception goes on to the caller.
    destroy();
    throw;
  }
}

TvxEngineManager::~TvxEngineManager() { destroy(); }

// Runs from the destructor and from a failed constructor, so it must cope with a manager that is
// only partly set up. Engines are finalized first, while their entries and the configuration store
// still exist.
void TvxEngineManager::destroy() noexcept {
  // Freeing never raises; a failure stays readable as this thread's last error.
  try {
    FinalizeEngines(true);
  } catch (...) {
    vx::record_current_exception("finalize engines");
  }
  // A separate try block, so that the list and the store are freed even when finalizing raised an
  // exception.
  try {
    std::lock_guard call(EngineCallLock);
    std::lock_guard list(EngineListLock);
    Engines.clear();
    ConfigManager.reset();
  } catch (...) {
    vx::record_current_exception("free engine manager");
  }
}

// With two entries, 0 and 1 pass while -1 and 2 fail. An unregistered engine still passes, because
// its entry stays. Takes the list lock itself and releases it before returning.
bool TvxEngineManager::valid_id(int32_t id) {
  std::lock_guard list(EngineListLock);
  return id >= 0 && static_cast<size_t>(id) < Engines.size();
}

// Appends an entry without looking for one of the same name and type; GetEngineIntId would go on
// returning the earlier one. The new id is the length the list had before.
bool TvxEngineManager::RegisterEngine(const std::u16string& Name, const TIdType& Id, const std::u16string& Description,
                                      const std::u16string& LibPath, const std::u16string& Config,
                                      const std::u16string& Script, TDateTime CreaDate, TDateTime ChangeDate,
                                      const std::string& Hash, const std::u16string& RootKey, TEngineType EngineType,
                                      bool UnicodeSupport) {
  std::lock_guard call(EngineCallLock);
  std::lock_guard list(EngineListLock);
  try {
    TEngine& engine = Engines.emplace_back();
    engine.Name = Name;
    // GetEngineIntId compares with this upper-case form, so it must change together with Name.
    engine.SearchName = UpperCaseCopy(Name);
    engine.ConfigKey = RootKey;
    engine.Id = Id;
    engine.Description = Description;
    engine.LibraryPath = LibPath;
    size_t slash = LibPath.rfind(u'/');
    // The part after the last slash, such as fake_engine_Conv1.so; a path without a slash is taken
    // whole.
    engine.EngineDll = slash == std::u16string::npos ? LibPath : LibPath.substr(slash + 1);
    engine.Config = Config;
    engine.Script = Script;
    engine.CreaDate = CreaDate;
    engine.ChangeDate = ChangeDate;
    engine.Hash = Hash;
    engine.EngineType = EngineType;
    engine.DllInterfaceType = vxEIT_PASCAL;
    engine.UnicodeSupport = UnicodeSupport;
    // Missing file information does not stop the registration; it is only noted in the flag.
    engine.FileInfoAvail = TvxTools::GetFileInfo(LibPath, engine.FileInfo);
    engine.Registered = true;
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TvxEngineManager::UnRegisterEngine(int32_t Id) {
  std::lock_guard call(EngineCallLock);
  try {
    // Thrown to reach the handler below, which puts the text into Message and returns false.
    if (!valid_id(Id)) throw Exception("bad engineid selected");
    FinalizeEngine(Id, false);
    // Taken only after FinalizeEngine has returned, so the list is not locked by this method while
    // the engine shuts down.
    std::lock_guard list(EngineListLock);
    Engines[Id].Registered = false;
    return true;
  } catch (const std::exception& error) {
    Message = error_text(error);
    return false;
  }
}

// Finds the first entry of that type, ignoring case and outer blanks: "  conv1 " finds Conv1.
// Registered is not tested, so an unregistered engine keeps its id. Gives -1 when nothing matches.
int32_t TvxEngineManager::GetEngineIntId(TEngineType EngineType, const std::u16string& EngineName) {
  const std::u16string search = UpperCaseCopy(vx::trim_copy(EngineName));
  std::lock_guard list(EngineListLock);
  for (size_t i = 0; i < Engines.size(); ++i) {
    if (Engines[i].EngineType == EngineType && Engines[i].SearchName == search) return static_cast<int32_t>(i);
  }
  return -1;
}

// The paths end in a slash, so an engine's node is the path plus its name and another slash.
std::u16string TvxEngineManager::GetEngineConfigPathFromType(TEngineType EType) {
  switch (EType) {
    case vxET_ExportService: return u"/velmo/Engines/Export/";
    case vxET_ConversionEngine: return u"/velmo/Engines/Conversion/";
    case vxET_UserExit: return u"/velmo/Engines/Userexits/";
    case vxET_RecognitionEngine: return u"/velmo/Engines/Recognition/";
    case vxET_ImportEngine: return u"/velmo/Engines/Import/";
    case vxET_WorkerEngine: return u"/velmo/Engines/Worker/";
    default: return u"/velmo/Engines/Unknown/";
  }
}

// Lists the nodes in the store, not the engines registered in this process. The list is emptied
// first, so after an exception it is empty and the reason is in Message.
bool TvxEngineManager::GetEngineList(TEngineType EType, TStrings& List) {
  List.Clear();
  TConfigNodes nodes;
  bool result = false;
  try {
    result = ConfigManager->GetRecursiveChildNodes(GetEngineConfigPathFromType(EType), nodes, true, true, false);
  } catch (const std::exception& error) {
    Message = error_text(error);
    return false;
  }
  for (const TConfigNode& node : nodes) List.Add(TvxConfigManager::Convert2VisKey(node.RelKey));
  return result;
}

void TvxEngineManager::ForceUpdate() {
  // The scheme cache lock comes before every lock of the engine list.
  std::unique_lock schemes(SchemeLock);
  std::lock_guard list(EngineListLock);
  for (TEngine& engine : Engines) engine.Update = true;
  for (TConversionScheme& scheme : ConversionSchemes) scheme.Update = true;
  for (TExportScheme& scheme : ExportSchemes) scheme.Update = true;
  for (TMappingScheme& scheme : MappingSchemes) scheme.Update = true;
}

// Empties the engine folder but keeps the folder itself. DefEnginePath ends in a slash, so the
// pattern can be appended directly.
bool TvxEngineManager::ClearPluginPath() {
  TvxFiles::DeleteFile32(DefEnginePath + u"*.*", 0, false, false);
  return true;
}
