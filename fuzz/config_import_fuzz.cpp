// Fuzz target: configuration import (TvxConfigManager::Import) into a
// SQLite store of a private folder: the input is an export file, or a ZIP
// archive of them when it begins like one. The import reports failure by
// its result; whatever the archive names, its members are extracted into
// the import's own folder below the temp folder, which is gone afterwards,
// and nothing appears beside the input file.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "config/vx_config_manager.h"
#include "fuzz/fuzz_temp.h"
#include "platform/db/connection.h"
#include "platform/registry/registry_settings.h"
#include "platform/text/text_convert.h"
#include "runtime/database_link.h"
#include "runtime/database_schema.h"

namespace {

namespace fs = std::filesystem;

// The names directly in `folder`.
std::string listing(const std::string& folder) {
  std::string names;
  for (const auto& entry : fs::directory_iterator(folder)) names += entry.path().filename().string() + "\n";
  return names;
}

// The store's folder with its database, the temp folder of the imports
// (TMPDIR) and the folder of the input file.
struct ImportFolders {
  std::string store, temp, input;
  std::u16string connection;

  ImportFolders() {
    const std::string root = fuzz_temp_folder();
    store = root + "store/";
    temp = root + "temp/";
    input = root + "input/";
    for (const std::string& folder : {store, temp, input}) fs::create_directory(folder);
    vx::RegistrySettings settings;
    settings.folder = root + "registry/";
    settings.mime_types_file.clear();
    vx::set_registry_settings(settings);
    setenv("TMPDIR", temp.c_str(), 1);
    connection = vx::utf8_to_utf16("Provider=SQLite;Data Source=" + store + "config.db");
    vx::Connection database;
    vx::OpenOptions options;
    options.create_missing = true;
    vx::open_system_database(database, connection, options);
    vx::create_database_tables(database, {&vx::schema_part_configuration()});
  }

  // Empties the table for the next input.
  void clear() const {
    vx::Connection database;
    vx::open_system_database(database, connection, vx::OpenOptions());
    database.run_script("DELETE FROM vx_configuration");
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const ImportFolders folders;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string file = folders.input + (bytes.starts_with("PK") ? "import.zip" : "import.xml");
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
  const std::string input_before = listing(folders.input);

  {
    TvxConfigManager store(false, folders.connection, u"vx_configuration");
    fuzz_check(store.IsConnected(), "the store is connected");
    std::u16string info;
    size_t nodes = 0;
    const TProgressCallBackProc count = [&nodes](const std::u16string&) { ++nodes; };
    const bool imported = store.Import(u"", vx::utf8_to_utf16(file), info, count, true, true, false, false, true);
    fuzz_check(imported || !store.Message.empty(), "a failed import leaves its reason");
    std::u16string again;
    (void)store.Import(u"/fuzz", vx::utf8_to_utf16(file), again, count, false, false, true, true, false);
  }
  fuzz_check(listing(folders.temp).empty(), "the import's folder is gone");
  fuzz_check(listing(folders.input) == input_before, "nothing appears beside the input");
  fs::remove(file);
  folders.clear();
  return 0;
}
