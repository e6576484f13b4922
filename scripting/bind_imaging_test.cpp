// The page-file and multi-page file methods of TvxImaging as scripts call
// them: both forms of ConvertPDFtoImages told apart by their arguments,
// string lists passed as the script's objects or nil, the enumerations as
// ordinals, and the toolkit's messages reaching the script.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "scripting/library_script_test_util.h"
#include "testing/temp_dir_test_util.h"

namespace {

std::string imaging_script(const std::string& body) {
  return vx::test::utf8_text(vx::test::run_library_script(body));
}

TEST(ImagingScript, FileMethodsTakeListsNilAndOrdinals) {
  vx::test::TempDir dir;
  const std::string d = "'" + dir.path() + "/";
  // A missing source: false, and the caller's list stays as it was.
  EXPECT_EQ(imaging_script("L := TStringList.Create; try L.Add('kept');"
                           " Result := TF(TvxImaging.ConvertPDFtoImages(" + d + "no.pdf', " + d + "a', 150, 90, L))"
                           " + TF(TvxImaging.ConvertPDFtoImages(" + d + "no.pdf', " + d + "b/p.png', L, 150, 90,"
                           " True, False, 0, 2, 'X_'))"
                           " + TF(TvxImaging.SplitTIFF(" + d + "no.tif', " + d + "c', nil, 0, False, '', 0))"
                           " + L.Text; finally L.Free; end;"),
            "FalseFalseFalsekept\r\n");
  EXPECT_EQ(imaging_script("Result := TF(TvxImaging.ConvertPDFtoTIFF(" + d + "no.pdf', " + d +
                           "d/x.tif', 150, True, False, 0, 0, 90))"
                           " + TF(TvxImaging.SplitMultiStreamTIFF(" + d + "no.tif', " + d + "e/c.jpg', " + d +
                           "e/m.tif', 1, 1, 300, 10, 90, False, 0));"),
            "FalseFalse");
  // An empty list: CreateTIFF makes the target's folder, CreateTIFF2 does not.
  EXPECT_EQ(imaging_script("L := TStringList.Create; try Result := TF(TvxImaging.CreateTIFF(L, " + d +
                           "made/x.tif')) + TF(TvxImaging.CreateTIFF2(L, " + d +
                           "none/x.tif', True, 0)); finally L.Free; end;"),
            "FalseFalse");
  struct stat st {};
  EXPECT_EQ(::stat((dir.path() + "/made").c_str(), &st), 0);
  EXPECT_NE(::stat((dir.path() + "/none").c_str(), &st), 0);
  EXPECT_EQ(vx::test::library_script_error("L := TStringList.Create; try L.Add('x.pdf');"
                                           " TvxImaging.CreateJBIG2(L, " + d + "x.jb2'); finally L.Free; end;"),
            "invalid file type (x.pdf)");
}

}  // namespace
