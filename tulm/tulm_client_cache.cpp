// TvxTULMManager: the client caches as a whole: the rebuild, the engine
// packages with their files in the supply folder, and the getters that
// answer the TULM clients (see vx_tulm_manager.h). The caches are one
// immutable snapshot; a rebuild builds a new one without any lock and swaps
// it in under FConfigLock, so getters answer from the old caches until then.
#include <exception>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>

#include "config/vx_config_manager.h"
#include "foundation/vx_base64.h"
#include "foundation/vx_files.h"
#include "foundation/vx_md5.h"
#include "foundation/vx_strings.h"
#include "foundation/vx_tools.h"
#include "foundation/vx_types.h"
#include "platform/datetime/clock.h"
#include "platform/files/file_io.h"
#include "platform/files/shared_open.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "runtime/config_tools.h"
#include "tulm/vx_tulm_manager.h"

namespace {

// Builds the caches that answer the TULM clients and looks entries up in them. A forced
// UpdateCache resets the config store's node cache, fills a fresh set with engines, then
// applications, then field schemes, and swaps it in last, so an exception on the way leaves the
// current set in place. The engine step also maintains a library and a zip per package on disk and
// takes recorded zip digests over from the current set. Indexes are positions in one set, so a
// getter takes the shared pointer once and both searches and reads through it.
constexpr char16_t kEnginesNode[] = u"/velmo/Engines";
// The engine kinds in the order of the build.
constexpr const char16_t* kEngineKinds[] = {u"/Userexits", u"/Recognition", u"/Export"};
constexpr char16_t kNotFound[] = u" not found - please check your configuration!";

// One attempt to make a package from an engine node: the suffix is appended to "LibraryHash" and
// "LibraryData", the platform picks the supply subfolder.
struct EnginePass {
  const char16_t* suffix;
  TvxOSPlatform platform;
};
// The order matters: the suffixed Win32 pass must run before the unsuffixed one, which is also
// Win32 and is skipped once win32_made is set. The leading blank belongs to the property name, as
// in "LibraryHash Win64".
constexpr EnginePass kEnginePasses[] = {{u" Win32", vxOSP_Win32}, {u" Win64", vxOSP_Win64}, {u"", vxOSP_Win32}};

std::string engine_path_utf8(const std::u16string& path) { return vx::utf16_to_utf8(path); }

// The digest of the file, or empty when it is missing or cannot be read
// (then it is written anew).
std::u16string engine_file_digest(const std::u16string& path) {
  // With an error code a failed query gives false instead of an exception, so a path that cannot
  // be examined is treated like a missing file.
  std::error_code error;
  if (!std::filesystem::is_regular_file(engine_path_utf8(path), error)) return {};
  try {
    return vx::utf8_to_utf16(TvxMD5::GetMD5FromFile(path, vx::fmOpenRead | vx::fmShareDenyWrite));
  } catch (const std::exception&) {
    // An unreadable file counts as changed: the build writes it again.
    return {};
  }
}

// The error is dropped here because each caller writes into the folder next, and that write fails
// and throws if the folder is not there.
void create_engine_folder(const std::u16string& file) {
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::path(engine_path_utf8(file)).parent_path(), error);
}

// Does not throw, and a file that does not exist is no error, so it can be called for a temporary
// zip that may not have been created.
void remove_engine_file(const std::u16string& file) {
  std::error_code error;
  std::filesystem::remove(engine_path_utf8(file), error);
}

// The zip of the library, written under a temporary name beside it and
// renamed over the old one, so a reader sees the old or the new file. The
// entry is named by the library's file name.
bool write_engine_zip(const std::u16string& library, const std::u16string& zip) {
  // The fresh id gives each attempt its own temporary name. Staying in the zip's folder keeps the
  // rename within one file system.
  const std::u16string temp = zip + u".vxtmp-" + TvxTools::CreateId().text();
  if (!TvxFiles::AddFileToZip(library, temp, std::string())) {
    remove_engine_file(temp);
    return false;
  }
  // If the rename fails the temporary file goes and the caller gets false; nothing has been
  // written to the zip's own path by then.
  if (!vx::rename_replacing(engine_path_utf8(temp), engine_path_utf8(zip)).ok()) {
    remove_engine_file(temp);
    return false;
  }
  return true;
}

std::u16string client_not_found(const std::u16string& what, const std::u16string& name) {
  return what + name + kNotFound;
}

}  // namespace

// --- The rebuild ---------------------------------------------------------------------

std::shared_ptr<const TvxClientCaches> TvxTULMManager::ClientCaches() const {
  // The lock covers just the copy of the pointer. The caller's copy keeps its snapshot alive even
  // if a rebuild swaps in another one meanwhile.
  std::shared_lock<std::shared_mutex> lock(FConfigLock);
  return FClientCaches;
}

void TvxTULMManager::UpdateCache(bool ForceUpdate) {
  if (!ForceUpdate) return;
  // One rebuild runs at a time, so two cannot write the same supply files at once, and a waiting
  // one then starts from the snapshot the first swapped in. Getters do not take this lock.
  std::lock_guard<std::mutex> serial(FCacheRebuildLock);
  FConfigManager->ResetCache();
  // Held for the whole build, since the engine step reads the recorded zip digests from it.
  const std::shared_ptr<const TvxClientCaches> current = ClientCaches();
  auto fresh = std::make_shared<TvxClientCaches>();
  build_engine_packages(*fresh, *current);
  build_application_packages(*fresh);
  build_field_scheme_packages(*fresh);
  // The hook runs after the three builds and before FConfigLock is taken. Getters called from it
  // still work and see the old caches; an exception from it discards the fresh ones.
  if (FBeforeCacheSwap) FBeforeCacheSwap();
  // Declared before the lock on purpose: locals are destroyed in reverse order, so the lock is
  // released first and the old caches, which this pointer holds after the swap, are let go outside
  // it.
  std::shared_ptr<const TvxClientCaches> swapped(std::move(fresh));
  std::unique_lock<std::shared_mutex> lock(FConfigLock);
  FClientCaches.swap(swapped);
}

// Walks the kinds, their nodes and the three passes, and appends a package for each library found
// once its files are in place. A node that cannot be read is skipped, but a kind that cannot be
// listed or a file that cannot be written throws and ends the rebuild.
void TvxTULMManager::build_engine_packages(TvxClientCaches& NewCaches, const TvxClientCaches& Current) {
  Log(vxLog_Debug, u"updating engine supply cache", u"localhost", 0, vxLOT_System);
  TvxFiles::CreatePath(FPubSupplyFolder, false);
  TvxConfigManager& store = *FConfigManager;
  for (const char16_t* kind : kEngineKinds) {
    const std::u16string kind_node = std::u16string(kEnginesNode) + kind;
    TConfigNodes nodes;
    try {
      // The listing would create a missing kind node.
      if (store.NodeExists(kind_node, false) && !store.GetRecursiveChildNodes(kind_node, nodes, true, true, false))
        throw Exception(store.Message);
    } catch (const std::exception&) {
      // Both a false return and an exception of the store arrive here, so the store's own message
      // gives way to one naming the kind node.
      throw Exception(u"loading engine structure failed (" + kind_node + u")");
    }
    for (const TConfigNode& node : nodes) {
      TProperties properties;
      try {
        if (!store.GetNodeProperties(node.Key, properties, true, false, false, u"", "", false, false, false)) continue;
      } catch (const std::exception&) {
        // A node that cannot be read has no package.
        continue;
      }
      // The kind is the first part of the name: below /velmo/Engines/Export the node
      // Archive/Invoices becomes "/Export/Archive/Invoices", the name clients ask for.
      const std::u16string engine = kind + TvxConfigManager::Convert2VisKey(node.RelKey);
      // The file name without folder and extension: "/Recognition/My Engine" gives
      // "RecognitionMy_Engine".
      const std::u16string stem = TvxStrings::BlanksToUnderScore(TvxFiles::ConvertToFileName(engine));
      bool win32_made = false;
      for (const EnginePass& pass : kEnginePasses) {
        const std::u16string suffix = pass.suffix;
        // The digest decides whether there is a library for this pass. Folder nodes without one
        // drop out at the check below, which also guarantees that DllHash is not empty when files
        // are compared.
        const std::u16string hash =
            store.GetPropertyValueByName(u"LibraryHash" + suffix, Variant(u""), properties, false).to_string();
        if (hash.empty()) continue;
        // A node with both " Win32" and unsuffixed values makes one Win32
        // package, of the suffixed library.
        if (suffix.empty() && win32_made) continue;
        if (pass.platform == vxOSP_Win32) win32_made = true;

        TvxEnginePackage package;
        package.Engine = engine;
        package.OSPlatform = pass.platform;
        package.DllHash = TIdType(hash);
        // A package of the current caches with the same library digest lends its zip digest.
        // Without a match none is recorded, so the zip is written below even if a file is already
        // there.
        for (const TvxEnginePackage& known : Current.EnginePackages)
          if (known.DllHash == package.DllHash) {
            package.ZipHash = known.ZipHash;
            break;
          }
        package.Config = store.GetPropertyValueByName(u"LibraryConfig", Variant(u""), properties, false).to_string();
        package.Script.Delphi =
            store.GetPropertyValueByName(u"Script", Variant(u""), properties, false).to_ansi_string();
        package.Script.Java =
            store.GetPropertyValueByName(u"JavaScript", Variant(u""), properties, false).to_ansi_string();
        package.UnicodeSupport =
            store.GetPropertyValueByName(u"UnicodeSupport", Variant(true), properties, false).to_bool();
        package.ChangeDate =
            store.GetPropertyValueByName(u"ChangeDate", Variant::FromDate(Now()), properties, false).to_date();
        // Each platform has its own subfolder, so the Win32 and Win64 libraries of one engine can
        // share a file name.
        const std::u16string folder = FPubSupplyFolder + TvxTypes::GetOSPlatformStr(pass.platform) + u"/";
        package.Filename = folder + stem + u".dll";
        package.Zip = folder + stem + u".zip";

        TvxConfigTools config;
        config.AddConfigParam(u"Filename", Variant(package.Filename), false, false);
        // The hash in the string is that of the library. The zip's digest is not part of it, so
        // the string can be built before the files are checked.
        config.AddConfigParam(u"Hash", Variant(package.DllHash.text()), false, false);
        config.AddConfigParam(u"UnicodeSupport", Variant(package.UnicodeSupport), false, false);
        // Config, Script and JavaScript go in as bytes and marked binary, Config as UTF-8; the
        // other values are plain.
        config.AddConfigParam(u"Config", Variant::FromBytes(vx::utf16_to_utf8(package.Config)), true, false);
        config.AddConfigParam(u"Script", Variant::FromBytes(package.Script.Delphi), true, false);
        config.AddConfigParam(u"JavaScript", Variant::FromBytes(package.Script.Java), true, false);
        config.AddConfigParam(u"ChangeDate", Variant::FromDate(package.ChangeDate), false, false);
        package.XML = config.BuiltConfigString(u"vxEngine", false, true, false);

        // The library: kept while its digest matches the store's.
        if (engine_file_digest(package.Filename) != package.DllHash.text()) {
          create_engine_folder(package.Filename);
          // The library's data is decoded just when the file has to be written; an unchanged
          // library skips this step.
          const std::string data = TvxBase64::Base64ToStr(
              store.GetConfigValue(node.Key, u"LibraryData" + suffix, Variant(u""), false).to_ansi_string());
          vx::ReplaceOptions options;
          options.durability = vx::Durability::file;
          if (!vx::replace_file(engine_path_utf8(package.Filename), data, options).ok())
            throw Exception(u"streaming engine to " + package.Filename + u" failed");
          // The zip still holds what was packed before, and its digest may well match the recorded
          // one, for instance when just the library on disk was altered. Removing it makes the
          // check below write a new zip.
          remove_engine_file(package.Zip);
        }
        // The zip: kept while its digest is the one recorded.
        const std::u16string zip_digest = engine_file_digest(package.Zip);
        // The empty case needs its own test: a new package has no recorded digest, so a missing
        // zip would otherwise compare equal and never be written.
        if (zip_digest.empty() || zip_digest != package.ZipHash.text()) {
          create_engine_folder(package.Zip);
          if (!write_engine_zip(package.Filename, package.Zip))
            throw Exception(u"streaming engine to zip " + package.Zip + u" failed");
          package.ZipHash = TIdType(engine_file_digest(package.Zip));
        }
        // The position in this list is the number GetEngineIntId returns. It follows from kind,
        // node and pass order and can change with a rebuild.
        NewCaches.EnginePackages.push_back(std::move(package));
      }
    }
  }
}

// --- Look-ups --------------------------------------------------------------------------

namespace {

// Engine name and platform must both match exactly, upper and lower case included; -1 when there
// is no such package.
int32_t engine_index(const TvxClientCaches& caches, const std::u16string& engine, TvxOSPlatform platform) {
  for (size_t i = 0; i < caches.EnginePackages.size(); ++i)
    if (caches.EnginePackages[i].Engine == engine && caches.EnginePackages[i].OSPlatform == platform)
      return static_cast<int32_t>(i);
  return -1;
}

int32_t field_scheme_index(const TvxClientCaches& caches, const std::u16string& scheme) {
  for (size_t i = 0; i < caches.FieldSchemePackages.size(); ++i)
    if (caches.FieldSchemePackages[i].Scheme == scheme) return static_cast<int32_t>(i);
  return -1;
}

// Accepts the application's path or its id, both compared exactly; the first entry that fits
// either one wins.
int32_t application_index(const TvxClientCaches& caches, const std::u16string& name) {
  for (size_t i = 0; i < caches.ApplicationPackages.size(); ++i) {
    const TvxApplicationPackage& package = caches.ApplicationPackages[i];
    if (package.Application == name || package.Id.text() == name) return static_cast<int32_t>(i);
  }
  return -1;
}

}  // namespace

// The temporary snapshot pointer lives until the end of the full expression, so the reference
// passed on stays valid during the search.
int32_t TvxTULMManager::GetEngineIntId(const std::u16string& Engine, TvxOSPlatform OSPlatform) {
  return engine_index(*ClientCaches(), Engine, OSPlatform);
}

int32_t TvxTULMManager::GetFieldSchemeIntId(const std::u16string& FieldScheme) {
  return field_scheme_index(*ClientCaches(), FieldScheme);
}

int32_t TvxTULMManager::GetApplicationIntId(const std::u16string& AppName) {
  return application_index(*ClientCaches(), AppName);
}

int32_t TvxTULMManager::GetRecognitionFormIntId(const std::u16string& Form) {
  const std::shared_ptr<const TvxClientCaches> caches = ClientCaches();
  for (size_t i = 0; i < caches->RecognitionForms.size(); ++i)
    if (caches->RecognitionForms[i].Scheme == Form) return static_cast<int32_t>(i);
  return -1;
}

int32_t TvxTULMManager::GetResourceIntId(const std::u16string& ScriptNode) {
  return FindResourcePackage(*ClientCaches(), ScriptNode);
}

// An unknown scheme throws, unlike GetFieldSchemeIntId, which answers -1.
std::string TvxTULMManager::GetFieldSchemeXML(const std::u16string& FieldScheme) {
  const std::shared_ptr<const TvxClientCaches> caches = ClientCaches();
  const int32_t index = field_scheme_index(*caches, FieldScheme);
  if (index < 0) throw Exception(client_not_found(u"field scheme ", FieldScheme));
  return caches->FieldSchemePackages[static_cast<size_t>(index)].XML;
}

std::string TvxTULMManager::GetApplicationPropertiesXML(const std::u16string& AppName) {
  const std::shared_ptr<const TvxClientCaches> caches = ClientCaches();
  const int32_t index = application_index(*caches, AppName);
  if (index < 0) throw Exception(client_not_found(u"application ", AppName));
  return caches->ApplicationPackages[static_cast<size_t>(index)].XML;
}

// Answers from the work queue snapshot, not from the client caches, so it needs no cache rebuild.
// The index belongs to the snapshot that find_work_queue hands back with it.
std::string TvxTULMManager::GetApplicationInfoXML(const std::u16string& AppName) {
  std::shared_ptr<const TvxTULMWorkQueues> snapshot;
  const int32_t index = find_work_queue(AppName, snapshot);
  if (index < 0) throw Exception(client_not_found(u"application ", AppName));
  const TvxTULMWorkQueue& queue = (*snapshot)[static_cast<size_t>(index)];
  TvxConfigTools info;
  info.AddConfigParam(u"Id", Variant(queue.Id.text()), false, false);
  info.AddConfigParam(u"Name", Variant(queue.Name), false, false);
  info.AddConfigParam(u"Description", Variant(queue.Description), false, false);
  info.AddConfigParam(u"DocumentCount", Variant(queue.Status.DocumentCount), false, false);
  info.AddConfigParam(u"StackBlobCount", Variant(queue.Status.StackBlobCount), false, false);
  info.AddConfigParam(u"ReserveBlobCount", Variant(queue.Status.ReserveBlobCount), false, false);
  return info.BuiltConfigString(u"vxQueueInfo", false, false, false);
}

// Returns a copy, so callers can go on using the package after a swap. An unknown engine or
// platform throws, for the three getters below as well.
TvxEnginePackage TvxTULMManager::find_engine_package(const std::u16string& Engine, TvxOSPlatform OSPlatform) {
  const std::shared_ptr<const TvxClientCaches> caches = ClientCaches();
  const int32_t index = engine_index(*caches, Engine, OSPlatform);
  if (index < 0) throw Exception(client_not_found(u"engine ", Engine));
  return caches->EnginePackages[static_cast<size_t>(index)];
}

// The digest of the library, not of the zip that GetEngine delivers.
std::string TvxTULMManager::GetEngineHash(const std::u16string& Engine, TvxOSPlatform OSPlatform) {
  return vx::utf16_to_ansi(find_engine_package(Engine, OSPlatform).DllHash.text());
}

std::string TvxTULMManager::GetEngineConfigXML(const std::u16string& Engine, TvxOSPlatform OSPlatform) {
  return find_engine_package(Engine, OSPlatform).XML;
}

// The zip is read from disk at each call; the caches hold just its path. A file that cannot be
// read gives an empty string, while an unknown engine throws.
std::string TvxTULMManager::GetEngine(const std::u16string& Engine, TvxOSPlatform OSPlatform) {
  const TvxEnginePackage package = find_engine_package(Engine, OSPlatform);
  std::string bytes;
  if (!vx::read_whole_file(engine_path_utf8(package.Zip), bytes).ok()) bytes.clear();
  return bytes;
}

// A node without a resource package is no error here: the answer is an empty string.
std::string TvxTULMManager::GetResourceXML(const std::u16string& ScriptNode) {
  const std::shared_ptr<const TvxClientCaches> caches = ClientCaches();
  const int32_t index = FindResourcePackage(*caches, ScriptNode);
  return index < 0 ? std::string() : caches->ScriptResources[static_cast<size_t>(index)].XML;
}
