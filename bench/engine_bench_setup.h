// The installation of the engine benchmarks: a temp folder with the
// registry, the link file, the SQLite store and the user's data folder, into
// whose store the fake plug-in (engines/fake) is put as engines, and a
// manager on it. Benchmarks only; one object per program.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "config/vx_config_manager.h"
#include "engines/vx_engine_manager.h"
#include "foundation/vx_base64.h"
#include "foundation/vx_md5.h"
#include "foundation/vx_registry.h"
#include "foundation/vx_tools.h"
#include "platform/db/connection.h"
#include "platform/text/text_convert.h"
#include "runtime/database_link.h"
#include "runtime/database_schema.h"

class EngineBenchInstall {
 public:
  EngineBenchInstall() {
    char pattern[] = "/tmp/vx-engine-bench-XXXXXX";
    root_ = ::mkdtemp(pattern);
    setenv("VX_REGISTRY_DIR", (root_ + "/registry/").c_str(), 1);
    setenv("XDG_DATA_HOME", (root_ + "/data-home").c_str(), 1);
    unsetenv("VELMOSYS");
    for (const char* folder : {"/cfg", "/sys", "/data"}) std::filesystem::create_directories(root_ + folder);
    std::ofstream(root_ + "/sys/vxmosrelsrv") << "#!/bin/sh\n";
    Variant root(vx::utf8_to_utf16(root_ + "/"));
    TvxRegistry::SetValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\velmo\\System\\", u"Path", root, true);
    const std::u16string connection_string = u"Provider=SQLite;Data Source=data/system.db";
    TvxTools::CreateUDLFile(vx::utf8_to_utf16(root_ + "/cfg/vxsyscfg.udl"), connection_string);
    vx::Connection connection;
    vx::OpenOptions options;
    options.create_missing = true;
    vx::open_system_database(connection, connection_string, options);
    vx::create_system_tables(connection);
  }
  ~EngineBenchInstall() {
    manager_.reset();
    std::filesystem::remove_all(root_);
  }
  EngineBenchInstall(const EngineBenchInstall&) = delete;
  EngineBenchInstall& operator=(const EngineBenchInstall&) = delete;

  // Puts the fake into the store as the engine `name` of `type` with the
  // configuration text `config`.
  static void store_engine(const std::u16string& name, TEngineType type, bool unicode, const std::u16string& config) {
    std::ifstream in(VX_FAKE_ENGINE_PATH, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    TvxConfigManager store(false, u"", u"vx_configuration");
    const std::u16string node = TvxEngineManager::GetEngineConfigPathFromType(type) + name + u"/";
    store.SetConfigValue(node, u"LibraryName Linux64", Variant(u"fake_engine.so"));
    store.SetConfigValue(node, u"LibraryHash Linux64", Variant(TvxMD5::GetMD5FromString(bytes)));
    store.SetConfigValue(node, u"LibraryData Linux64", Variant(TvxBase64::StrToBase64(bytes, false)));
    store.SetConfigValue(node, u"LibraryConfig", Variant(config));
    store.SetConfigValue(node, u"UnicodeSupport", Variant(unicode));
  }

  // The manager, made on first use (after the engines were stored).
  TvxEngineManager& manager() {
    if (!manager_) manager_ = std::make_unique<TvxEngineManager>();
    return *manager_;
  }
  const std::string& root() const { return root_; }

 private:
  std::string root_;
  std::unique_ptr<TvxEngineManager> manager_;
};

