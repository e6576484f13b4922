#include "daemon/first_start.h"

#include <errno.h>
#include <sys/stat.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include "config/vx_config_manager.h"
#include "daemon/default_key_ring.h"
#include "foundation/vx_files.h"
#include "foundation/vx_tools.h"
#include "platform/db/connection.h"
#include "platform/files/file_io.h"
#include "platform/files/file_lock.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "runtime/database_schema.h"
#include "runtime/key_ring.h"

namespace {

constexpr char kLockFile[] = ".vxfirststart.lock";
// cfg/ is made under this name and renamed when complete.
constexpr char kStagingFolder[] = ".cfg.new";
constexpr char kDatabaseFile[] = "data/vxkesp.db";

// The step that failed, for the exception's reason.
class FirstStartError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

void check(const vx::Status& status) {
  if (!status) throw FirstStartError(status.ToString());
}

bool exists_no_follow(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// Makes one folder (its parent exists); an existing folder stays as it is.
void make_folder(const std::string& path, mode_t mode) {
  if (::mkdir(path.c_str(), mode) == 0 || errno == EEXIST) return;
  check(vx::Status::FromErrno("mkdir", path));
}

// Every missing level of the root, with the ordinary folder mode.
void make_root(const std::string& root) {
  for (size_t pos = root.find('/', 1); pos != std::string::npos; pos = root.find('/', pos + 1))
    make_folder(root.substr(0, pos), 0777);
}

// The database file is made empty with mode 0600 before SQLite opens it, so
// neither it nor its WAL files (which take its mode) are ever readable by
// others. A file left by an interrupted first start is used as it is.
void create_database(const std::string& file) {
  vx::ReplaceOptions options;
  options.durability = vx::Durability::file_and_folder;
  options.mode = 0600;
  options.no_replace = true;
  const vx::Status made = vx::replace_file(file, "", options);
  if (!made && made.code() != EEXIST) check(made);
  vx::Connection connection;
  vx::ConnectionSettings settings;
  settings.file = file;
  connection.open(settings, vx::OpenOptions{});
  vx::create_system_tables(connection);
}

// A connection-string value in double quotes (a path may hold ";").
std::u16string quoted(const std::u16string& value) {
  std::u16string text = u"\"";
  for (char16_t c : value) text += c == u'"' ? std::u16string(u"\"\"") : std::u16string(1, c);
  return text + u"\"";
}

// The embedded default serves on loopback only: the HTTP server takes every
// value whose name begins with "Binding". A value set before (a database
// kept from an interrupted first start) stays.
void write_loopback_binding(const std::string& file) {
  TvxConfigManager store(false, u"Provider=SQLite;Data Source=" + quoted(vx::utf8_to_utf16(file)), u"vx_configuration");
  if (!store.IsConnected()) throw FirstStartError(vx::utf16_to_utf8(store.Message));
  const std::u16string node = u"/velmo/Software/Basics/HTTP";
  if (store.ConfigValueExists(node, u"Binding1")) return;
  if (!store.SetConfigValue(node, u"Binding1", Variant(std::u16string(u"127.0.0.1"))))
    throw FirstStartError(vx::utf16_to_utf8(store.Message));
}

void fill_configuration_folder(const std::string& folder) {
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);  // left by an interrupted first start
  make_folder(folder, 0700);
  vx::ReplaceOptions options;
  options.durability = vx::Durability::file_and_folder;
  options.mode = 0600;
  check(vx::replace_file(folder + "/vxkeyring.json", default_key_ring_json(), options));
  TvxTools::CreateUDLFile(vx::utf8_to_utf16(folder + "/vxsyscfg.udl"), kEmbeddedConnectionString);
}

}  // namespace

bool CreateEmbeddedInstallation(const std::u16string& Root) {
  std::string root = vx::utf16_to_utf8(Root);
  if (root.empty() || root.back() != '/') root += '/';
  if (exists_no_follow(root + "cfg")) return false;
  try {
    make_root(root);
    vx::UniqueFd lock;
    check(vx::lock_file_exclusive(root + kLockFile, lock));
    // Another process may have made it while this one waited.
    if (exists_no_follow(root + "cfg")) return false;
    make_folder(root + "data", 0700);
    for (const char* folder : {"data/blobs", "sys", "sys/temp", "sys/pub", "log", "backup"})
      make_folder(root + folder, 0777);
    create_database(root + kDatabaseFile);
    write_loopback_binding(root + kDatabaseFile);
    fill_configuration_folder(root + kStagingFolder);
    check(vx::rename_no_replace(root + kStagingFolder, root + "cfg"));
    // Whatever read the ring before (and found none) reads the new one.
    vx::reload_key_ring();
  } catch (const std::exception& e) {
    throw Exception("embedded installation not created in " + root + " (" + e.what() + ")");
  }
  return true;
}
