// Test fixture for the configuration export, import and deletion (tests
// only): the store fixture of config_store_test_util.h plus an install root
// in the test's folder (HKLM "Path", so backups go to its "sys/backup/"), a
// temp folder of its own (TMPDIR) and a key ring for script locking; and a
// plain export call with the usual arguments.
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "config/config_store_test_util.h"
#include "foundation/vx_registry.h"
#include "foundation/vx_types.h"
#include "runtime/key_ring.h"
#include "runtime/key_ring_test_util.h"
#include "testing/basic_test_util.h"

namespace vx::test {

class ConfigExportTest : public ConfigStoreTest {
 protected:
  void SetUp() override {
    ConfigStoreTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    std::filesystem::create_directories(root_);
    std::filesystem::create_directories(temp_);
    Variant root(utf8_to_utf16(root_));
    ASSERT_TRUE(TvxRegistry::SetValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\velmo\\System\\", u"Path", root, true));
    if (const char* tmp = getenv("TMPDIR")) saved_tmpdir_ = tmp;
    setenv("TMPDIR", temp_.c_str(), 1);
    const std::string ring = folder_ / "vxkeyring.json";
    write_file(ring, test_key_ring_json(3));
    chmod(ring.c_str(), 0600);
    setenv("VX_KEYRING", ring.c_str(), 1);
    reload_key_ring();
  }
  void TearDown() override {
    unsetenv("VX_KEYRING");
    reload_key_ring();
    if (saved_tmpdir_)
      setenv("TMPDIR", saved_tmpdir_->c_str(), 1);
    else
      unsetenv("TMPDIR");
    ConfigStoreTest::TearDown();
  }

  // A plain (or package) export in UTF-8, format 1.5 unless given.
  static bool export_plain(TvxConfigManager& s, const std::u16string& root, const std::string& file,
                           TvxExportFormatVersion version = vxEFV_V1_5, TCharEncodeType encoding = vxCE_UTF8) {
    return s.Export(root, utf8_to_utf16(file), true, false, u"", u"", u"", false, encoding, nullptr, nullptr,
                    vxPDT_PlainText, false, "", false, u"", version);
  }
  static bool export_package(TvxConfigManager& s, const std::u16string& root, const std::string& file,
                             bool overwrite, const std::u16string& release = u"") {
    return s.Export(root, utf8_to_utf16(file), true, true, u"Demo", u"1.2.3.4", u"line one\nline two", overwrite,
                    vxCE_UTF8, nullptr, nullptr, vxPDT_MarkDown, false, "", false, release, vxEFV_V1_5);
  }
  static bool import(TvxConfigManager& s, const std::u16string& root, const std::string& file, bool overwrite = true,
                     bool ignore_release = false) {
    std::u16string info;
    return s.Import(root, utf8_to_utf16(file), info, nullptr, overwrite, false, false, false, ignore_release);
  }
  // Every value below key: relative path, name, (with types) data type and
  // value text.
  static std::string tree(TvxConfigManager& s, const std::u16string& key, bool types = true) {
    TProperties list;
    s.GetRecursiveNodeProperties(key, list, true, true);
    std::u16string out;
    for (const TProperty& p : list)
      out += p.Path + u":" + p.Name + (types ? u"(" + p.DataType + u")" : u"") + u"=" + TvxTypes::VarToStrExt(p.Value) +
             u";";
    return utf16_to_utf8(out);
  }
  // The files of a folder (names), sorted.
  static std::vector<std::string> files_in(const std::string& folder) {
    std::vector<std::string> names;
    if (!std::filesystem::exists(folder)) return names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string root_ = folder_ / "root/";
  std::string temp_ = folder_ / "tmp/";
  std::string backups_ = root_ + "sys/backup/";

 private:
  std::optional<std::string> saved_tmpdir_;
};

}  // namespace vx::test
