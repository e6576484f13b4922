// TvxEngineManager::DownloadEngine: the engine's library from the store into
// the engine folder, registration and initialization (see vx_engine_manager.h).
#include <sys/stat.h>

#include <cerrno>
#include <exception>
#include <string>

#include "config/vx_config_manager.h"
#include "engines/engine_internal.h"
#include "engines/library_file.h"
#include "engines/vx_engine_manager.h"
#include "foundation/case_copy.h"
#include "foundation/vx_base64.h"
#include "foundation/vx_files.h"
#include "foundation/vx_md5.h"
#include "foundation/vx_tools.h"
#include "foundation/vx_version_tools.h"
#include "platform/datetime/clock.h"
#include "platform/files/file_io.h"
#include "platform/files/shared_open.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "platform/text/trim.h"

namespace {

// Takes an engine's library as Base64 text from the configuration store, writes it to the engine
// folder when the local copy is missing or its MD5 differs, then registers and initializes a new
// engine or refreshes the entry it already has. One configuration node, built from type and name,
// supplies the values. A first look under EngineListLock ends the call early for an entry that
// needs no update; the rest runs under EngineCallLock, with EngineListLock taken briefly inside
// it. Exceptions end in one handler that puts the reason into Message and returns false.
const std::u16string kLinuxSuffix = u" Linux64";

using vx::engine_internal::error_text;

// The suffix of the three library values: the node's " Linux64" values when
// it has them, else its plain values when it has those, else " Linux64" (so
// a node with Windows libraries only is not found). Plain values only when
// the program's own platform is unknown.
std::u16string library_suffix(TvxConfigManager& store, const std::u16string& node) {
  if (TvxTools::GetExecutableCPUPlatform(TvxTools::GetModuleFileName()) == vxCPU_Unknown) return u"";
  // Only LibraryName is probed. LibraryHash and LibraryData are later read with the same suffix,
  // so a node must hold all three values in one variant.
  if (store.ConfigValueExists(node, u"LibraryName" + kLinuxSuffix)) return kLinuxSuffix;
  if (store.ConfigValueExists(node, u"LibraryName")) return u"";
  return kLinuxSuffix;
}

// Folder + the library name's stem + "_" + the engine name made safe + the
// library name's extension. A name written on Windows may hold a "\" path.
std::u16string local_library_file(const std::u16string& folder, const std::u16string& library_name,
                                  const std::u16string& engine_name) {
  // For "bin\export.v2.dll" and the safe engine name "Mail" the result is folder +
  // "export.v2_Mail.dll": the path goes first, then the last dot splits the rest. The engine name
  // keeps apart engines that share a library name.
  size_t separator = library_name.find_last_of(u"/\\");
  std::u16string file = separator == std::u16string::npos ? library_name : library_name.substr(separator + 1);
  size_t dot = file.rfind(u'.');
  std::u16string stem = dot == std::u16string::npos ? file : file.substr(0, dot);
  std::u16string extension = dot == std::u16string::npos ? u"" : file.substr(dot);
  return folder + stem + u"_" + TvxFiles::ConvertToFileName(engine_name) + extension;
}

// Creates every missing level of the folder with mode 0700, so that no other
// user can put a file into it between its writing and its loading.
bool create_private_folder(const std::u16string& folder) {
  const std::string path = vx::utf16_to_utf8(folder);
  // Starting at 1 skips the root slash: "/opt/engines/" gives "/opt", then "/opt/engines". The
  // last level is created only because the caller ends the folder with a slash.
  for (size_t end = path.find('/', 1); end != std::string::npos; end = path.find('/', end + 1)) {
    const std::string level = path.substr(0, end);
    if (::mkdir(level.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  struct stat info {};
  // EEXIST is also the answer for a plain file of that name, so the finished path must prove to be
  // a directory.
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A stored date; `fallback` when the value is missing or no date-time.
TDateTime stored_date(TvxConfigManager& store, const std::u16string& node, const std::u16string& name,
                      TDateTime fallback) {
  Variant value = store.GetConfigValue(node, name, Variant(), false);
  if (value.is_empty() || value.is_null()) return fallback;
  try {
    return value.to_date();
  } catch (const std::exception&) {
    // An unreadable date does not stop the download: a known engine keeps its present date, a new
    // one gets the current time.
    return fallback;
  }
}

}  // namespace

bool TvxEngineManager::DownloadEngine(const std::u16string& EngineName, TEngineType EngineType) {
  return DownloadEngine(EngineName, EngineType, u"", true, u"");
}

bool TvxEngineManager::DownloadEngine(const std::u16string& EngineName, TEngineType EngineType,
                                      const std::u16string& EnginePath, bool AutoRegister,
                                      const std::u16string& InitString) {
  Message = u"";
  std::u16string folder = vx::trim_copy(EnginePath);
  if (folder.empty()) folder = DefEnginePath;
  // The empty test must come first, because back() on an empty string is undefined. Both path
  // helpers above rely on the closing slash.
  if (folder.empty() || folder.back() != u'/') folder += u'/';
  int32_t id = -1;
  // Deferred, so that an engine needing no update is answered without waiting for a running engine
  // call.
  std::unique_lock<std::recursive_mutex> call(EngineCallLock, std::defer_lock);
  try {
    id = GetEngineIntId(EngineType, EngineName);
    const std::u16string node = GetEngineConfigPathFromType(EngineType) + TvxConfigManager::PrepareKey(EngineName);
    {
      // This block ends before EngineCallLock is taken: the order is the call lock first, then the
      // list lock, and the reverse could deadlock.
      std::lock_guard list(EngineListLock);
      if (id >= 0 && !Engines[id].Update) return true;
    }

    // From here on no other call runs, so no library is replaced under a
    // call into it and no other download of this engine writes its file.
    call.lock();
    const std::u16string suffix = library_suffix(*ConfigManager, node);
    TIdType id_text;
    {
      std::lock_guard list(EngineListLock);
      // Another thread may have registered the engine while this one waited.
      id = GetEngineIntId(EngineType, EngineName);
      // A known engine keeps its id; a fresh one is made only for the registration further down.
      id_text = id >= 0 ? Engines[id].Id : TvxTools::CreateId();
    }

    const std::u16string library_name =
        ConfigManager->GetConfigValue(node, u"LibraryName" + suffix, Variant(u""), false).to_string();
    const std::string hash =
        ConfigManager->GetConfigValue(node, u"LibraryHash" + suffix, Variant(""), false).to_ansi_string();
    const std::u16string local_file = local_library_file(folder, library_name, EngineName);
    if (library_name.empty())
      throw Exception(u"engine \"" + node + u"\" not found (" + vx::trim_copy(suffix) + u")");

    // A missing file skips the hashing. The hash comparison is exact, so a difference in letter
    // case alone also leads to a new write.
    const bool write =
        !TvxFiles::FileExists(local_file) || TvxMD5::GetMD5FromFile(local_file, vx::fmShareDenyWrite) != hash;
    if (!write) {
      Message = u"existing engine \"" + node + u"\" (" + local_file + u") is identical";
    } else {
      // The engine is shut down before its library file is replaced; the initialization after the
      // refresh below brings it back.
      if (id >= 0) FinalizeEngine(id, false);
      // A file held by another process is no error here: it stays in place and the run goes on
      // with it.
      if (TvxFiles::FileExists(local_file) && TvxFiles::FileIsInUse(local_file)) {
        Message = u"engine " + local_file + u" is in use by another process";
      } else {
        if (!create_private_folder(folder)) throw Exception(u"unable to create engine path " + folder);
        const std::string bytes = TvxBase64::Base64ToStr(
            ConfigManager->GetConfigValue(node, u"LibraryData" + suffix, Variant(""), false).to_ansi_string());
        vx::ReplaceOptions options;
        options.durability = vx::Durability::file;
        options.mode = 0600;
        if (!vx::replace_file(vx::utf16_to_utf8(local_file), bytes, options).ok())
          throw Exception(u"unable to stream engine binaries to " + local_file);
        TvxFileInfo info;
        // The checks need the file on disk, so they follow the write. A rejected file is deleted,
        // so the next call finds none and writes it again.
        if (!TvxTools::GetFileInfo(local_file, info) || !vx::is_library_for_this_machine(local_file)) {
          TvxFiles::ForceDeleteFile(local_file);
          throw Exception(u"cannot load file information from " + local_file);
        }
        // Applies to one configured library only, its name compared without regard to case; an
        // empty setting turns the check off. A product version of exactly 5.4 passes.
        if (!CaptureExportLibraryName.empty() &&
            UpperCaseCopy(info.OriginalFilename) == UpperCaseCopy(CaptureExportLibraryName) &&
            TvxVersionTools::CompareVersions(info.ProductVersion, u"5.4") == vxVC_Older) {
          TvxFiles::ForceDeleteFile(local_file);
          throw Exception("incompatible engine version");
        }
      }
    }

    if (id >= 0) {
      {
        std::lock_guard list(EngineListLock);
        TEngine& engine = Engines[id];
        engine.Config = ConfigManager->GetConfigValue(node, u"LibraryConfig", Variant(u""), false).to_string();
        engine.Script = ConfigManager->GetConfigValue(node, u"Script", Variant(u""), false).to_string();
        engine.Hash = hash;
        // The entry's own date is the fallback, so a missing stored date leaves it unchanged.
        engine.CreaDate = stored_date(*ConfigManager, node, u"CreationDate", engine.CreaDate);
        engine.ChangeDate = stored_date(*ConfigManager, node, u"ChangeDate", engine.ChangeDate);
        engine.FileInfoAvail = TvxTools::GetFileInfo(engine.LibraryPath, engine.FileInfo);
        // From now on the early return above answers calls for this engine, until Update is set
        // again.
        engine.Update = false;
      }
      // With an identical file the engine was not finalized, so it needs no new initialization.
      if (write) {
        // A known engine starts again with the init string of its entry; the InitString parameter
        // counts only for an engine registered by this call.
        const std::u16string init_string = Engines[id].InitString;
        if (!InitializeEngine(id, init_string))
          throw Exception(u"error during initialize engine \"" + EngineName + u"\" (" + Message.get() + u")");
        Message = u"engine \"" + node + u"\" version " + Engines[id].Version +
                  u" successfully downloaded and initialized";
      }
      return true;
    }

    // The library file is in place at this point, but the engine list stays untouched.
    if (!AutoRegister) {
      Message = u"engine \"" + node + u"\" successfully downloaded";
      return true;
    }

    const std::u16string description =
        ConfigManager->GetConfigValue(node, u"Description", Variant(u""), false).to_string();
    const std::u16string config = ConfigManager->GetConfigValue(node, u"LibraryConfig", Variant(u""), false).to_string();
    const std::u16string script = ConfigManager->GetConfigValue(node, u"Script", Variant(u""), false).to_string();
    const TDateTime creation = stored_date(*ConfigManager, node, u"CreationDate", Now());
    const TDateTime change = stored_date(*ConfigManager, node, u"ChangeDate", Now());
    // A node without UnicodeSupport counts as a Unicode engine.
    const bool unicode = ConfigManager->GetConfigValue(node, u"UnicodeSupport", Variant(true), false).to_bool();
    if (!RegisterEngine(EngineName, id_text, description, local_file, config, script, creation, change, hash, node,
                        EngineType, unicode))
      throw Exception(u"unable to autoregister engine \"" + node + u"\"");
    // RegisterEngine only reports success, so the new entry's index has to be looked up.
    id = GetEngineIntId(EngineType, EngineName);
    if (id < 0) throw Exception(u"internal engine id not found for " + EngineName);
    if (InitializeEngine(id, InitString)) {
      Message = u"engine \"" + node + u"\" version " + Engines[id].Version + u" successfully downloaded and initialized";
      return true;
    }
    // Message still holds the reason left by InitializeEngine and is read before being
    // overwritten. This failure returns without an exception, so the handler below does not clear
    // the entry's flags.
    Message = u"error during initialize engine \"" + node + u"\" (" + Message.get() + u")";
    return false;
  } catch (const std::exception& error) {
    Message = u"error downloading engine from database (" + error_text(error) + u")";
    // The exception may come from before or after call.lock(), and locking a unique_lock that
    // already owns its mutex throws.
    if (!call.owns_lock()) call.lock();
    std::lock_guard list(EngineListLock);
    // The index is still -1 when the lookup failed or the engine was never registered; then there
    // is no entry to mark.
    if (id >= 0 && static_cast<size_t>(id) < Engines.size()) {
      Engines[id].Registered = false;
      Engines[id].Initialized = false;
    }
    return false;
  }
}
