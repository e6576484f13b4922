// Mark reading and the optimisation calls of TvxImaging from a script: the
// zone records with their TRect read and assigned whole, the zone list as
// an array of records, the result records, the ordinals of TvxOMRType and
// TvxBinarizationMode, and both forms of OptimizeImage.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/script/engine.h"
#include "platform/text/text_convert.h"
#include "scripting/class_bindings.h"
#include "testing/file_test_util.h"
#include "testing/temp_dir_test_util.h"

namespace {

Variant run_omr_script(const std::string& source) {
  vx::script::Engine engine;
  RegisterTvxImagingClass(engine);
  engine.SetSourceCode(vx::utf8_to_utf16(source));
  return engine.Execute();
}

TEST(ImagingMarkBinding, ScriptsReadMarksAndOptimise) {
  vx::test::TempDir dir;
  // A white grey image of 8 x 4 pixels, PGM bytes under a ".png" name.
  ASSERT_TRUE(vx::test::write_file(dir / "in.png", std::string("P5 8 4 255\n") + std::string(32, '\xFF')));
  const std::string d = dir.folder();
  const std::string script =
      "var Z: TvxOMRZone; R: TRect; Res: TvxOMRResults; S: String;\n"
      "R.Left := 0; R.Top := 0; R.Right := 1440; R.Bottom := 720;\n"
      "Z.Id := 7; Z.Zone := R; Z.Page := 1; Z.Default := True; Z.OMRType := 1; Z.Sensitivity := 50;\n"
      "Res := TvxImaging.ReadOMR('" + d + "in.png', VarArrayOf([Z]));\n"
      "S := IntToStr(Length(Res)) + ':' + IntToStr(Res[0].Id) + ':' + IntToStr(Res[0].Zone.Right) + ':'"
      " + IntToStr(Res[0].Page) + ':' + IntToStr(Ord(Res[0].Value)) + ':' + IntToStr(Res[0].Confidence);\n"
      "R.Bottom := 0; S := S + ':' + IntToStr(Z.Zone.Bottom);\n"
      "if TvxImaging.OptimizeImage('" + d + "in.png', '" + d + "a.png', R, False, False, False, False, False,"
      " False, False, False, False, False, False, 0, 0, 0) then S := S + ':a';\n"
      "if TvxImaging.OptimizeImage('" + d + "in.png', '" + d + "b.png', False, False, False, False, False,"
      " False, False, False, True, False, False, 0, 4) then S := S + ':b';\n"
      "if not TvxImaging.RemoveColor('" + d + "none.png', '" + d + "c.png', False, 255, 0, 0, 10) then"
      " S := S + ':c';\n"
      "Result := S;";
  EXPECT_EQ(vx::utf16_to_utf8(run_omr_script(script).to_string()), "1:7:1440:1:0:100:720:a:b:c");
  for (const char* name : {"a.png", "b.png"}) EXPECT_TRUE(std::filesystem::exists(dir / name)) << name;
}

}  // namespace
