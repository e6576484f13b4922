// The format conversions of TvxImaging called from a script: the zone
// record, the caller's string list and the binarisation mode's ordinal
// reach the methods.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/script/engine.h"
#include "platform/text/text_convert.h"
#include "scripting/class_bindings.h"
#include "testing/file_test_util.h"
#include "testing/temp_dir_test_util.h"

namespace {

Variant run_conversion_script(const std::string& source) {
  vx::script::Engine engine;
  RegisterTvxImagingClass(engine);
  engine.SetSourceCode(vx::utf8_to_utf16(source));
  return engine.Execute();
}

TEST(ImagingConversionBinding, ScriptsConvertCropResampleAndResize) {
  vx::test::TempDir dir;
  // A grey image of 4 x 2 pixels, PGM bytes under a ".png" name (readers go
  // by the content, the kind tests by the name).
  ASSERT_TRUE(vx::test::write_file(dir / "in.png", std::string("P5 4 2 255\n") + "\x10\x40\x80\xC0\x20\x50\x90\xD0"));
  const std::string d = dir.folder();
  const std::string script =
      "var Z: TRect; L: TStringList; R: String;\n"
      "R := '';\n"
      "if TvxImaging.Convert('" + d + "in.png', '" + d + "one.png', False, -1, 90, 72, False, False, -1, False, 6, 0,"
      " -1, 1) then R := R + 'c';\n"
      "L := TStringList.Create;\n"
      "if TvxImaging.ConvertAllPages('" + d + "in.png', '" + d + "all.bmp', L, False, -1, 90, 72, False, False, -1,"
      " -1, False, 6, 0, -1, 0) then R := R + IntToStr(L.Count);\n"
      "L.Free;\n"
      "Z.Left := 1; Z.Top := 0; Z.Right := 3; Z.Bottom := 2;\n"
      "if TvxImaging.ConvertAndCrop('" + d + "in.png', '" + d + "zone.tif', Z, False, -1, 90, 72, True, False, 6,"
      " 2) then R := R + 'z';\n"
      "if TvxImaging.ResampleImage('" + d + "in.png', '" + d + "wide.jpg', False, 0, 8, True, False, True, 90,"
      " True) then R := R + 'r';\n"
      "if not TvxImaging.ResizeImage(0, 100) then R := R + '0';\n"
      "Result := R;";
  EXPECT_EQ(vx::utf16_to_utf8(run_conversion_script(script).to_string()), "c1zr0");
  for (const char* name : {"one.png", "all-00001.bmp", "zone.tif", "wide.jpg"})
    EXPECT_TRUE(std::filesystem::exists(dir / name)) << name;
}

}  // namespace
