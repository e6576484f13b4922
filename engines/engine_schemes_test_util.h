// Test fixture of the engine manager's schemes (tests only): the fixture of
// engine_manager_test_util.h with scheme and step nodes written into its
// store, fake engines that each log into a file of their own, and blobs
// made of small files in the test's temp folder.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engines/engine_manager_test_util.h"
#include "platform/datetime/clock.h"
#include "platform/text/text_convert.h"
#include "testing/file_test_util.h"
#include "testing/utf16_test_util.h"

namespace vx::test {

inline const std::u16string kConversionSchemes = u"/velmo/Schemes/Conversion/";
inline const std::u16string kExportSchemes = u"/velmo/Schemes/Export/";
inline const std::u16string kMappingSchemes = u"/velmo/Schemes/Mappings/";

using NodeValues = std::initializer_list<std::pair<std::u16string, std::u16string>>;

class SchemeTest : public EngineManagerTest {
 protected:
  // A clock that stands still, so elapsed times read "(0ms)".
  void SetUp() override {
    EngineManagerTest::SetUp();
    clock_ = std::make_unique<vx::ScopedClock>(std::make_shared<vx::FixedClock>(0));
  }
  void TearDown() override {
    EngineManagerTest::TearDown();
    clock_.reset();
  }

  // Writes text values into a node of the store.
  void put_values(const std::u16string& node, NodeValues values) {
    for (const auto& [name, value] : values)
      ASSERT_TRUE(store().SetConfigValue(node, name, Variant(value))) << u8(node);
  }

  // Stores the fake as an engine of the kind that logs into `engine_log(name)`
  // and adds `config`; the schemes download it themselves.
  void store_engine(TEngineType type, const std::u16string& name, const std::u16string& config = u"") {
    const std::u16string node = TvxEngineManager::GetEngineConfigPathFromType(type) + name + u"/";
    std::u16string text = u"log=" + vx::utf8_to_utf16(engine_log(name));
    if (!config.empty()) text += u";" + config;
    store_library(node, VX_FAKE_ENGINE_PATH, u" Linux64", text);
  }

  std::string engine_log(const std::u16string& name) const { return base_ + "/" + u8(name) + ".log"; }

  // The lines of an engine's log that begin with `prefix`, without it.
  std::vector<std::string> engine_lines(const std::u16string& name, const std::string& prefix) const {
    return file_lines_with_prefix(engine_log(name), prefix);
  }

  // A file of the test's temp folder (folders created) with `content`.
  std::u16string put_blob_file(const std::string& relative, const std::string& content) {
    const std::string path = base_ + "/" + relative;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    EXPECT_TRUE(write_file(path, content)) << path;
    return vx::utf8_to_utf16(path);
  }

  // An active blob record as the lists hold it (no file needed).
  static TvxDocumentBlob blob_record(const std::u16string& file_name, const std::u16string& extension,
                                     const std::u16string& mime_type, uint32_t size = 0) {
    TvxDocumentBlob blob;
    blob.Active = true;
    blob.FileName = file_name;
    const size_t slash = file_name.rfind(u'/');
    const std::u16string name = slash == std::u16string::npos ? file_name : file_name.substr(slash + 1);
    blob.Name = name.substr(0, name.rfind(u'.'));
    blob.Extension = extension;
    blob.MimeType = mime_type;
    blob.Size = size;
    return blob;
  }

  // The file-name parts of the blobs' files, in list order.
  static std::vector<std::string> file_names(const TvxDocumentBlobs& blobs) {
    std::vector<std::string> names;
    for (const TvxDocumentBlob& blob : blobs) {
      const size_t slash = blob.FileName.rfind(u'/');
      names.push_back(u8(slash == std::u16string::npos ? blob.FileName : blob.FileName.substr(slash + 1)));
    }
    return names;
  }

  std::unique_ptr<vx::ScopedClock> clock_;
};

}  // namespace vx::test
