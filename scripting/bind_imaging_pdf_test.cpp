// The document text, page facts and PDF creation of TvxImaging called from
// a script: var parameters written back, the two forms of GetFullText told
// apart by their arguments, the recognised pages built as records with an
// array of zone records, the conformance as its ordinal, and the members
// that a script cannot call.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "imaging/vx_imaging.h"
#include "platform/script/engine.h"
#include "platform/text/text_convert.h"
#include "scripting/class_bindings.h"
#include "testing/file_test_util.h"
#include "testing/temp_dir_test_util.h"

namespace {

std::string run_pdf_script(const std::string& source) {
  vx::script::Engine engine;
  RegisterTvxImagingClass(engine);
  engine.SetSourceCode(vx::utf8_to_utf16(source));
  return vx::utf16_to_utf8(engine.Execute().to_string());
}

TEST(ImagingPdfBinding, ScriptsReadFactsAndTextAndCreatePdfs) {
  vx::test::TempDir dir;
  // A light grey image of 400 x 200 pixels, PGM bytes under a ".png" name
  // (readers go by the content, the kind tests by the name).
  ASSERT_TRUE(vx::test::write_file(dir / "scan.png", "P5 400 200 255\n" + std::string(400 * 200, '\xF0')));
  ASSERT_TRUE(vx::test::write_file(dir / "note.txt", "Turbine report\n"));
  const std::string d = dir.folder();
  const std::string script =
      "var X, Y, W, H: Integer; T: String; L: TStringList; R: String;\n"
      "  Z: TvxTextObjectW; P: TvxTextObjectsPage;\n"
      "if TvxImaging.GetResolution2('" +
      d +
      "scan.png', X, Y, W, H) then\n"
      "  R := IntToStr(X) + ',' + IntToStr(Y) + ',' + IntToStr(W) + ',' + IntToStr(H);\n"
      "T := '';\n"
      "if TvxImaging.GetFullText('" +
      d +
      "note.txt', T) and (Pos('Turbine report', T) > 0) then R := R + '|text';\n"
      "L := TStringList.Create;\n"
      "if TvxImaging.GetFullText('" +
      d +
      "note.txt', L) then R := R + '|' + L[0] + '+' + L[1];\n"
      "L.Clear; L.Add('" +
      d +
      "scan.png');\n"
      "if TvxImaging.CreatePDF(L, '" +
      d +
      "a.pdf', TvxImaging.GetFileMetaDataRecord('T', 'A', 'S', 'K', 'C'), 6,"
      " False, 80, 10) then R := R + '|pdf';\n"
      "Z.Left := 10; Z.Bottom := 100; Z.Text := 'Invoice'; Z.FontSize := 10;\n"
      "P.Width := 400; P.Height := 200; P.Zones := VarArrayOf([Z]);\n"
      "R := R + '|' + IntToStr(VarArrayHighBound(P.Zones, 1) + 1) + P.Zones[0].Text;\n"
      "if TvxImaging.CreateReadablePDF(L, '" +
      d +
      "r.pdf', VarArrayOf([P]), 'T', 'A', 'S', 'K', 'C', False, 20, 'Scan', False, 80,"
      " -1) then R := R + '|readable';\n"
      "L.Free;\n"
      "Result := R;";
  int32_t x = 0, y = 0, w = 0, h = 0;
  ASSERT_TRUE(TvxImaging::GetResolution2(vx::utf8_to_utf16(dir / "scan.png"), x, y, w, h));
  EXPECT_EQ(run_pdf_script(script),
            std::to_string(x) + "," + std::to_string(y) + ",400,200|text|Turbine+report|pdf|1Invoice|readable");
  // The zone record reached the text layer.
  std::u16string text;
  ASSERT_TRUE(TvxImaging::GetFullText(vx::utf8_to_utf16(dir / "r.pdf"), text));
  EXPECT_NE(text.find(u"Invoice"), std::u16string::npos) << vx::utf16_to_utf8(text);
}

TEST(ImagingPdfBinding, MembersAScriptCannotCallRaise) {
  const struct {
    const char* script;
    const char* message;
  } cases[] = {
      {"TvxImaging.hDIBToTBitmap('BM');", "TvxImaging.hDIBToTBitmap is not supported on this platform"},
      {"TvxImaging.SetPDFMetaData(nil, TvxImaging.GetFileMetaDataRecord('', '', '', '', ''));",
       "object expected, not nil"},
  };
  for (const auto& c : cases) {
    try {
      run_pdf_script(c.script);
      ADD_FAILURE() << c.script << " did not raise";
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.script << ": " << e.what();
    }
  }
}

}  // namespace
