// Fuzz target: the registry store's hive loader, through the store itself:
// the input becomes the HKEY_CURRENT_USER file of a private registry folder.
// A hive that loads takes a write; a damaged one must refuse the write and
// stay byte for byte as it was.
#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include "fuzz/fuzz_temp.h"
#include "platform/registry/registry_settings.h"
#include "platform/registry/registry_store.h"

namespace {

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string folder = [] {
    vx::RegistrySettings settings;
    settings.folder = fuzz_temp_folder();
    settings.mime_types_file.clear();
    vx::set_registry_settings(settings);
    return settings.folder;
  }();
  static uint64_t generation = 0;
  const std::string hive = folder + "HKEY_CURRENT_USER.json";
  const std::string text(reinterpret_cast<const char*>(data), size);
  {
    std::ofstream out(hive, std::ios::binary | std::ios::trunc);
    out << text;
  }
  // A new generation in the lock file, as every writer leaves it, so the
  // store's cache never mistakes this file for the previous one.
  const int lock = ::open((folder + "HKEY_CURRENT_USER.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  fuzz_check(lock >= 0, "lock file");
  ++generation;
  fuzz_check(::pwrite(lock, &generation, sizeof generation, 0) == sizeof generation, "generation");
  ::close(lock);

  const auto root = vx::registry_snapshot(vx::RegistryHive::current_user);
  const bool written = vx::registry_update(vx::RegistryHive::current_user, [](vx::RegistryKeyNode& node) {
    vx::RegistryKeyNode* key = vx::create_key_path(node, u"Fuzz");
    if (!key) return vx::RegistryChange::failed;
    key->set_value(u"v", 4, std::string(4, '\1'));
    return vx::RegistryChange::changed;
  });
  if (!root) {
    fuzz_check(!written, "a damaged hive takes no write");
    fuzz_check(read_all(hive) == text, "a damaged hive is never overwritten");
  } else {
    fuzz_check(written, "a loaded hive takes a write");
    const auto after = vx::registry_snapshot(vx::RegistryHive::current_user);
    fuzz_check(after && vx::find_key_path(*after, u"Fuzz") != nullptr, "the written key reads back");
  }
  ++generation;  // the write moved it on
  return 0;
}
