// The charstring widths of a bare CFF program rewritten for the PDF/A width
// repair: the program of NimbusRoman (name-keyed, subroutinised; a quarter
// of its widths pushed by subroutines) and the same glyphs made CID-keyed,
// read back with FreeType as the checker and the renderers read them.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "imaging/testing/pdf_width_fixtures_test_util.h"
#include "platform/pdf/pdf_type2_advances.h"

namespace {

using vx::pdf::detail::cff_with_advances;

const std::string& type2_nimbus_cff() {
  static const std::string cff =
      vx::test::opentype_cff_program("/usr/share/fonts/opentype/urw-base35/NimbusRoman-Regular.otf");
  return cff;
}

constexpr uint32_t kType2CidShift = 100;

TEST(CffAdvances, TheGlyphsAskedTakeTheirAdvancesAndEveryOutlineStays) {
  const std::string& cff = type2_nimbus_cff();
  ASSERT_FALSE(cff.empty()) << "NimbusRoman is not installed";
  // The Private DICT's defaultWidthX is 722 (a width operand dropped) and
  // nominalWidthX 507 (an operand of 0); the others take each number form.
  const std::vector<int32_t> widths = {722, 507, 500, 1000, 2000, 0, 278, 4000};
  struct Case {
    const char* what;
    std::string program;
    uint32_t shift;  // the glyph index FreeType gives glyph g > 0 is g + shift
  };
  const Case cases[] = {{"name-keyed", cff, 0},
                        {"CID-keyed", vx::test::cid_keyed_cff_program(cff, kType2CidShift), kType2CidShift}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint32_t glyphs = vx::test::width_font_glyph_count(cff);
    ASSERT_GT(glyphs, 800u);
    ASSERT_FALSE(c.program.empty());
    // Two glyphs of three are asked for, the third keeps its advance.
    std::map<uint32_t, int32_t> asked;
    for (uint32_t g = 1; g < glyphs; ++g)
      if (g % 3 != 0) asked[g + c.shift] = widths[g % widths.size()];
    std::string out;
    ASSERT_TRUE(cff_with_advances(c.program, asked, out));
    int wrong_advances = 0, wrong_outlines = 0;
    for (uint32_t g = 1; g < glyphs; ++g) {
      const uint32_t key = g + c.shift;
      const auto wanted = asked.find(key);
      const double before = vx::test::width_font_advance(c.program, key);
      const double after = vx::test::width_font_advance(out, key);
      if (after != (wanted != asked.end() ? wanted->second : before) && ++wrong_advances <= 5)
        ADD_FAILURE() << "glyph " << g << ": advance " << after << ", was " << before;
      if (vx::test::width_font_outline(out, key) != vx::test::width_font_outline(c.program, key) &&
          ++wrong_outlines <= 5)
        ADD_FAILURE() << "glyph " << g << ": its outline changed";
    }
    EXPECT_EQ(wrong_advances, 0);
    EXPECT_EQ(wrong_outlines, 0);
    // Asked again for what it has, the program comes back as it is.
    std::string again;
    ASSERT_TRUE(cff_with_advances(out, asked, again));
    EXPECT_TRUE(again == out);
  }
}

TEST(CffAdvances, ProgramsThatDoNotReadOrGlyphsMissingAreRefused) {
  const std::string& cff = type2_nimbus_cff();
  ASSERT_FALSE(cff.empty()) << "NimbusRoman is not installed";
  const std::string cid = vx::test::cid_keyed_cff_program(cff, kType2CidShift);
  const uint32_t glyphs = vx::test::width_font_glyph_count(cff);
  std::string cff2 = cff;
  cff2[0] = 2;
  struct Case {
    const char* what;
    std::string program;
    std::map<uint32_t, int32_t> asked;
  };
  const Case cases[] = {
      {"a CFF2 header", cff2, {{5, 600}}},
      {"an OpenType program",
       vx::test::width_font_file("/usr/share/fonts/opentype/urw-base35/NimbusRoman-Regular.otf"),
       {{5, 600}}},
      {"a glyph beyond the last", cff, {{glyphs, 600}}},
      {"an advance beyond what a charstring number holds", cff, {{5, 40000}}},
      {"a CID below the first of the charset", cid, {{5, 600}}},
      {"CID 0", cid, {{0, 600}}},
  };
  for (const Case& c : cases) {
    std::string out = "untouched";
    EXPECT_FALSE(cff_with_advances(c.program, c.asked, out)) << c.what;
    EXPECT_EQ(out, "untouched") << c.what;
  }
  // Cut anywhere (the last bytes are its subroutines), the program is
  // refused; with bytes changed it is refused or read again as written.
  const std::map<uint32_t, int32_t> asked = {{5, 600}, {70, 480}};
  for (const std::string& program : {cff, cid}) {
    for (size_t size = 0; size < program.size(); size += 1 + size / 8) {
      std::string out;
      EXPECT_FALSE(cff_with_advances(program.substr(0, size), asked, out)) << size;
    }
    uint32_t seed = 12345;
    for (int round = 0; round < 400; ++round) {
      std::string changed = program;
      for (int k = 0; k < 4; ++k) {
        seed = seed * 1103515245u + 12345u;
        changed[(seed >> 8) % std::min<size_t>(changed.size(), round % 2 ? changed.size() : 600)] =
            static_cast<char>(seed >> 24);
      }
      std::string out, again;
      if (cff_with_advances(changed, asked, out)) {
        EXPECT_TRUE(cff_with_advances(out, asked, again)) << round;
        EXPECT_TRUE(again == out) << round;
      }
    }
  }
}

TEST(CffAdvances, SubroutinesRunOverAndOverForEveryGlyphAreRefused) {
  // One glyph of the program is within what a glyph may run and takes its
  // width; a few hundred of them would run far more bytes than the program
  // holds, and the program is refused in place of taking seconds (a
  // megabyte of such glyphs took a minute).
  const std::string one = vx::test::subroutine_heavy_cff_program(1);
  std::string out;
  ASSERT_TRUE(cff_with_advances(one, {{0, 600}}, out));
  std::map<uint32_t, int32_t> asked;
  for (uint32_t g = 0; g < 400; ++g) asked[g] = 600;
  out = "untouched";
  EXPECT_FALSE(cff_with_advances(vx::test::subroutine_heavy_cff_program(400), asked, out));
  EXPECT_EQ(out, "untouched");
}

}  // namespace
