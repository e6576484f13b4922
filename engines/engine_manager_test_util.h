// Test fixture of the engine manager (tests only): an installed layout with
// its SQLite store, the user's data folder (and so the engine folder) in the
// test's temp folder, a store object of the test's own, a routine that puts a
// built library into a store node, and the log of the fake plug-in
// (engines/fake).
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "config/vx_config_manager.h"
#include "engines/vx_engine_manager.h"
#include "foundation/vx_base64.h"
#include "foundation/vx_md5.h"
#include "platform/text/text_convert.h"
#include "runtime/installed_layout_test_util.h"
#include "testing/file_test_util.h"

namespace vx::test {

// Puts library bytes into a store node: "LibraryName", "LibraryHash"
// (upper-case MD5) and "LibraryData" (Base64) with the suffix, then
// "LibraryConfig" and "UnicodeSupport".
inline void store_engine_library(TvxConfigManager& store, const std::u16string& node, const std::string& bytes,
                                 const std::u16string& config, const std::u16string& suffix = u" Linux64",
                                 bool unicode = true, const std::u16string& library_name = u"fake_engine.so") {
  ASSERT_TRUE(store.SetConfigValue(node, u"LibraryName" + suffix, Variant(library_name)));
  ASSERT_TRUE(store.SetConfigValue(node, u"LibraryHash" + suffix, Variant(TvxMD5::GetMD5FromString(bytes))));
  ASSERT_TRUE(store.SetConfigValue(node, u"LibraryData" + suffix, Variant(TvxBase64::StrToBase64(bytes, false))));
  ASSERT_TRUE(store.SetConfigValue(node, u"LibraryConfig", Variant(config)));
  ASSERT_TRUE(store.SetConfigValue(node, u"UnicodeSupport", Variant(unicode)));
}

// The lines of the file (a fake engine's log) that begin with `prefix`,
// without it.
inline std::vector<std::string> file_lines_with_prefix(const std::string& path, const std::string& prefix) {
  std::vector<std::string> lines;
  std::istringstream in(read_file(path));
  for (std::string line; std::getline(in, line);)
    if (line.rfind(prefix, 0) == 0) lines.push_back(line.substr(prefix.size()));
  return lines;
}

// Sets an environment variable for the life of the object.
class ScopedEnvValue {
 public:
  ScopedEnvValue(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnvValue() {
    if (old_) setenv(name_.c_str(), old_->c_str(), 1);
    else unsetenv(name_.c_str());
  }
  ScopedEnvValue(const ScopedEnvValue&) = delete;
  ScopedEnvValue& operator=(const ScopedEnvValue&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

inline const std::u16string kConversionFolder = u"/velmo/Engines/Conversion/";
inline std::u16string conv1_node() { return kConversionFolder + u"Conv1/"; }

class EngineManagerTest : public InstalledLayoutTest {
 protected:
  void SetUp() override {
    InstalledLayoutTest::SetUp();
    data_home_ = std::make_unique<ScopedEnvValue>("XDG_DATA_HOME", base_ + "/data-home");
    log_ = base_ + "/fake.log";
    install();
    store_ = std::make_unique<TvxConfigManager>(false, u"", u"vx_configuration");
  }
  void TearDown() override {
    manager_.reset();
    store_.reset();
    data_home_.reset();
    InstalledLayoutTest::TearDown();
  }

  TvxEngineManager& manager() {
    if (!manager_) manager_ = std::make_unique<TvxEngineManager>();
    return *manager_;
  }

  // Puts the built file `library` into the store node (store_bytes).
  void store_library(const std::u16string& node, const std::string& library,
                     const std::u16string& suffix = u" Linux64", std::optional<std::u16string> config = {},
                     bool unicode = true, const std::u16string& library_name = u"fake_engine.so") {
    const std::string bytes = read_file(library);
    ASSERT_FALSE(bytes.empty()) << library;
    store_bytes(node, bytes, suffix, config, unicode, library_name);
  }
  // Puts library bytes into the store node: "LibraryName", "LibraryHash"
  // (upper-case MD5) and "LibraryData" (Base64) with the suffix,
  // "LibraryConfig" (by default naming the fake's log) and "UnicodeSupport".
  void store_bytes(const std::u16string& node, const std::string& bytes, const std::u16string& suffix,
                   std::optional<std::u16string> config = {}, bool unicode = true,
                   const std::u16string& library_name = u"fake_engine.so") {
    store_engine_library(store(), node, bytes, config ? *config : log_config(), suffix, unicode, library_name);
  }

  // The manager's own store once it exists (its node-id cache then sees
  // every change at once), else the test's.
  TvxConfigManager& store() { return manager_ ? *manager_->ConfigManager : *store_; }

  // The configuration text that makes the fake write its log.
  std::u16string log_config() const { return u"log=" + vx::utf8_to_utf16(log_); }

  std::vector<std::string> log_lines() const {
    std::vector<std::string> lines;
    std::istringstream in(read_file(log_));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // The lines that begin with `prefix` ("100|").
  int count_log(const std::string& prefix) const {
    int count = 0;
    for (const std::string& line : log_lines()) count += line.rfind(prefix, 0) == 0;
    return count;
  }

  // The library is mapped into this process.
  static bool is_mapped(const std::u16string& path) {
    void* handle = dlopen(vx::utf16_to_utf8(path).c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle) dlclose(handle);
    return handle != nullptr;
  }

  // Stores the fake (or `library`) as a conversion engine whose
  // configuration names the log and adds `config`, downloads it with
  // `init_string` and gives its id (-1 when the download failed).
  int32_t add_engine(const std::u16string& name, const std::u16string& config, const std::u16string& init_string = u"",
                     bool unicode = true, const std::string& library = VX_FAKE_ENGINE_PATH,
                     TEngineType type = vxET_ConversionEngine) {
    TvxEngineManager& m = manager();
    const std::u16string node = TvxEngineManager::GetEngineConfigPathFromType(type) + name + u"/";
    store_library(node, library, u" Linux64", config.empty() ? log_config() : log_config() + u";" + config, unicode);
    if (!m.DownloadEngine(name, type, u"", true, init_string)) return -1;
    return m.GetEngineIntId(type, name);
  }

  std::unique_ptr<ScopedEnvValue> data_home_;
  std::string log_;
  std::unique_ptr<TvxConfigManager> store_;
  std::unique_ptr<TvxEngineManager> manager_;
};

}  // namespace vx::test
