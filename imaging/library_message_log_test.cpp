#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "foundation/registry_test_util.h"
#include "foundation/vx_registry.h"
#include "imaging/library_message_log.h"
#include "platform/image/image_io.h"
#include "platform/image/image_registry.h"
#include "platform/imaging_sdk/gd_picture_imaging.h"
#include "testing/basic_test_util.h"
#include "testing/process_settings_test_util.h"

namespace {

// The messages of the image libraries reach the developer trace log in
// developer mode, through the forwarder the imaging layer installs.
class LibraryMessageLogTest : public RegistryFolderTest {
 protected:
  void set_system(const std::u16string& name, Variant value) {
    ASSERT_TRUE(TvxRegistry::SetValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\velmo\\System\\", name, value, true));
  }
  // The text of every file in the debug folder.
  std::string debug_text() const {
    std::string text;
    if (!std::filesystem::exists(base_ + "/debug/")) return text;
    for (const auto& entry : std::filesystem::directory_iterator(base_ + "/debug/"))
      text += vx::test::read_file(entry.path());
    return text;
  }
  // Reads a cut PNG on a thread of its own, whose trace log is written when
  // the thread ends.
  void read_damaged_png() {
    std::thread([] {
      vx::imaging_sdk::GdPictureImaging imaging;
      const int32_t id = imaging.CreateNewGdPictureImage(30, 20, 24, 0xFF336699);
      std::string png;
      const auto image = vx::image::ImageRegistry::instance().find(id);
      vx::image::encode_image(*image, vx::image::FileKind::png, {}, png);
      imaging.ReleaseGdPictureImage(id);
      EXPECT_EQ(imaging.CreateGdPictureImageFromIStream(png.substr(0, png.size() / 2)), 0);
    }).join();
  }
  vx::test::ProcessSettingsSaver saver_;
};

TEST_F(LibraryMessageLogTest, MessagesGoToTheTraceLogInDeveloperModeOnly) {
  vx::imaging::install_library_message_log();
  set_system(u"DebugPath", Variant(vx::utf8_to_utf16(base_ + "/debug/")));
  set_system(u"Development", Variant(false));
  read_damaged_png();
  EXPECT_EQ(debug_text(), "");
  set_system(u"Development", Variant(true));
  read_damaged_png();
  EXPECT_NE(debug_text().find("libpng: "), std::string::npos) << debug_text();
}

}  // namespace
