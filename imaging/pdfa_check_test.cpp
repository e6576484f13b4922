// The PDF/A structural checker on the PDF/A-2b fixture and on one variant
// per rule, each breaking that rule alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "imaging/testing/pdf_fixtures_test_util.h"
#include "imaging/testing/pdf_inspect_test_util.h"
#include "imaging/testing/pdf_width_fixtures_test_util.h"
#include "platform/pdf/pdfa_check.h"
#include "testing/basic_test_util.h"
#include "testing/pdf_preflight_test_util.h"

namespace {

using vx::test::pdfa_failures_text;

// Variant 0 of the fixture breaks no rule, so it is the control for the variants below, which are
// numbered from 1. The checker's verdict is taken before the skip and so still counts on a machine
// without qpdf.
TEST(PdfaCheck, TheFixturePassesTheCheckerAndQpdf) {
  const std::string bytes = vx::test::pdfa_fixture_bytes(0);
  EXPECT_TRUE(vx::pdf::check_pdfa(bytes).empty()) << pdfa_failures_text(vx::pdf::check_pdfa(bytes));
  if (!vx::test::have_program("qpdf")) GTEST_SKIP() << "qpdf (the program) is not installed";
  vx::test::TempDir dir;
  vx::test::write_bytes_file(dir / "pdfa.pdf", bytes);
  std::string output;
  // qpdf exits with 0 only when it has neither errors nor warnings, so a file that merely draws a
  // warning fails here as well.
  EXPECT_EQ(vx::test::run_program({"qpdf", "--check", dir / "pdfa.pdf"}, output), 0) << output;
  EXPECT_NE(output.find("No syntax or stream encoding errors found"), std::string::npos) << output;
}

TEST(PdfaCheck, EachVariantFailsItsOwnRuleAlone) {
  // The rules that a page breaks name the page.
  const int32_t page_rules[] = {vx::pdf::kRuleDeviceColour,    vx::pdf::kRuleFontsEmbedded,
                                vx::pdf::kRuleFontWidths,      vx::pdf::kRuleFontProgram,
                                vx::pdf::kRuleAnnotationFlags, vx::pdf::kRuleAnnotationAppearance,
                                vx::pdf::kRuleGraphics,        vx::pdf::kRuleTransparency};
  // The loop relies on variant n breaking rule n, so raising kPdfaRuleCount calls for a fixture
  // variant with the new number.
  for (int32_t rule = 1; rule <= vx::pdf::kPdfaRuleCount; ++rule) {
    const std::vector<vx::pdf::PdfaFailure> failures = vx::pdf::check_pdfa(vx::test::pdfa_fixture_bytes(rule));
    // This has to be an ASSERT: the lines below read failures[0], which does not exist when a
    // variant passes the checker unnoticed.
    ASSERT_EQ(failures.size(), 1u) << "variant " << rule << ": " << pdfa_failures_text(failures);
    EXPECT_EQ(failures[0].rule, rule) << pdfa_failures_text(failures);
    EXPECT_EQ(failures[0].text, vx::pdf::pdfa_rule_text(rule));
    // A rule in page_rules must report page 1, and a rule outside it must report an empty page
    // list. A new rule that names pages has to be added to the array, or the comparison below
    // fails for it.
    const bool page_rule = std::find(std::begin(page_rules), std::end(page_rules), rule) != std::end(page_rules);
    EXPECT_EQ(failures[0].pages, page_rule ? std::vector<int32_t>{1} : std::vector<int32_t>{}) << "rule " << rule;
  }
}

TEST(PdfaCheck, CairoFontsPassTheFontRules) {
  // An outside writer's embedded subsets: the file claims nothing (no XMP,
  // no output intent, no end-of-line before endstream), but every font is
  // embedded, readable and has the widths of its program.
  const std::vector<vx::pdf::PdfaFailure> failures = vx::pdf::check_pdfa(vx::test::default_text_pdf_bytes());
  // The loop tolerates the listed rules but does not demand them, so an empty result passes too.
  // What it rules out is any failure of another rule, above all kRuleFontsEmbedded,
  // kRuleFontWidths and kRuleFontProgram.
  for (const auto& f : failures)
    EXPECT_TRUE(f.rule == vx::pdf::kRuleMetadataStream || f.rule == vx::pdf::kRuleXmpClaim ||
                f.rule == vx::pdf::kRuleInfoMatchesXmp || f.rule == vx::pdf::kRuleDeviceColour ||
                f.rule == vx::pdf::kRuleStreamKeywords)
        << pdfa_failures_text(failures);
}

// ---- Type 1 fonts with their own encoding ----------------------------------------------------

// The eexec and charstring encryption of Type 1 fonts.
std::string type1_encrypted(const std::string& plain, uint16_t key) {
  // Each byte is XORed with the high byte of a 16-bit key, and the key then moves on from the
  // cipher byte, so every output byte depends on those before it. With key 4330 (0x10EA) a first
  // zero byte becomes 0x10, the next key is 48945 (0xBF31), and a second zero byte becomes 0xBF.
  std::string out;
  for (unsigned char p : plain) {
    const unsigned char c = static_cast<unsigned char>(p ^ (key >> 8));
    // The unsigned factor matters: c + key can reach about 65790, and that times 52845 would
    // overflow a signed int. The cast keeps the low 16 bits, which is the modulo 65536 that the
    // cipher is defined with.
    key = static_cast<uint16_t>((c + key) * 52845u + 22719u);
    out.push_back(static_cast<char>(c));
  }
  return out;
}

// A charstring without outline: "0 width hsbw endchar" (width 108 to 1131).
std::string type1_charstring(int width) {
  // Readers decrypt these four bytes and drop them. That is the default count, and it applies
  // because the private dictionary in type1_program sets no /lenIV.
  std::string plain(4, '\0');  // the four bytes that lead every charstring
  // 139 encodes the number 0, the next two bytes the width, 13 is hsbw and 14 endchar. Width 666
  // gives 558 / 256 + 247 = 249 and 558 % 256 = 46, which reads back as 2 * 256 + 46 + 108. Below
  // 108 the remainder turns negative, and from 1132 on the first byte reaches 251, which starts
  // the negative numbers.
  for (int byte : {139, (width - 108) / 256 + 247, (width - 108) % 256, 13, 14})
    plain.push_back(static_cast<char>(byte));
  return type1_encrypted(plain, 4330);
}

// The name is written into the font program as it stands, so it must be a valid PostScript name.
// The width is in thousandths of the text size, as the /FontMatrix of type1_program sets it, and
// must lie in the range that type1_charstring can encode.
struct Type1Glyph {
  std::string name;
  int width;
};

// The program of a Type 1 font with these glyphs (and .notdef, 250 wide)
// and a built-in encoding: "StandardEncoding", or the PostScript lines that
// put names into the encoding array. The cleartext and the encrypted part,
// as /Length1 and /Length2 count them.
void type1_program(const std::string& encoding, const std::vector<Type1Glyph>& glyphs, std::string& clear,
                   std::string& encrypted) {
  // A custom encoding first fills all 256 codes with .notdef, and the caller's lines then
  // overwrite single codes, so a code left out shows no glyph. Those lines must end with a
  // newline, because "readonly def" follows them directly. The cleartext has to stop right after
  // "eexec" and its newline, where the encrypted bytes begin.
  clear =
      "%!PS-AdobeFont-1.0: VxSymbols 001.000\n"
      "11 dict begin\n/FontName /VxSymbols def\n/PaintType 0 def\n/FontType 1 def\n"
      "/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n/FontBBox {0 0 1000 1000} readonly def\n" +
      (encoding == "StandardEncoding"
           ? std::string("/Encoding StandardEncoding def\n")
           : "/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for\n" + encoding + "readonly def\n") +
      "currentdict end\ncurrentfile eexec\n";
  // RD reads as many raw bytes as the number before it says, which lets the binary charstrings
  // stand in the PostScript text. The size of /CharStrings is one more than the glyphs given, to
  // hold .notdef.
  std::string privates =
      "dup /Private 8 dict dup begin\n/RD {string currentfile exch readstring pop} executeonly def\n"
      "/ND {noaccess def} executeonly def\n/NP {noaccess put} executeonly def\n"
      "/BlueValues [] def\n/MinFeature {16 16} def\n/password 5839 def\n"
      "2 index /CharStrings " + std::to_string(glyphs.size() + 1) + " dict dup begin\n";
  std::vector<Type1Glyph> all = {{".notdef", 250}};
  all.insert(all.end(), glyphs.begin(), glyphs.end());
  // The length written before RD counts the encrypted charstring, here 4 lead bytes and 5 of code,
  // so 9. Exactly one space may separate RD from the data, since a second one would be read as its
  // first byte. The charstrings end up encrypted twice, here on their own and below with the whole
  // private part.
  for (const Type1Glyph& glyph : all) {
    const std::string charstring = type1_charstring(glyph.width);
    privates += "/" + glyph.name + " " + std::to_string(charstring.size()) + " RD " + charstring + " ND\n";
  }
  privates +=
      "end\nend\nreadonly put\nnoaccess put\ndup /FontName get exch definefont pop\n"
      "mark currentfile closefile\n";
  // The four spaces are the lead bytes that eexec discards. They also mark the data as binary: the
  // first one encrypts to 0x20 ^ 0xD9 = 0xF9, which is no hexadecimal digit, so a reader does not
  // take the part for its hexadecimal form.
  encrypted = type1_encrypted("    " + privates, 55665);
}

// One page showing `shown` (a literal string) in a font of that program,
// embedded, with the flags, the /Encoding entry (none when empty), and
// /Widths from /FirstChar.
std::string type1_font_pdf_bytes(const std::string& program_encoding, const std::vector<Type1Glyph>& glyphs,
                                 int32_t flags, const std::string& encoding, int32_t first_char,
                                 const std::vector<int32_t>& widths, const std::string& shown) {
  std::string clear, encrypted;
  type1_program(program_encoding, glyphs, clear, encrypted);
  std::string width_list;
  for (int32_t w : widths) width_list += (width_list.empty() ? "" : " ") + std::to_string(w);
  // The references go by position in this list: catalog 1, page tree 2, page 3, content 4, font 5,
  // descriptor 6, font program 7. Inserting or moving an entry means renumbering them. /LastChar
  // follows from the number of widths, so 19 widths from code 92 end at 110, and an empty list
  // would put it below /FirstChar.
  return vx::test::raw_pdf_bytes({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> "
      ">> >>",
      vx::test::raw_pdf_stream("", "BT /F1 12 Tf 72 720 Td " + shown + " Tj ET"),
      "<< /Type /Font /Subtype /Type1 /BaseFont /VxSymbols /FirstChar " + std::to_string(first_char) +
          " /LastChar " + std::to_string(first_char + static_cast<int32_t>(widths.size()) - 1) + " /Widths [" +
          width_list + "] /FontDescriptor 6 0 R" + (encoding.empty() ? "" : " /Encoding " + encoding) + " >>",
      "<< /Type /FontDescriptor /FontName /VxSymbols /Flags " + std::to_string(flags) +
          " /FontBBox [0 0 1000 1000] /ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 "
          "/FontFile 7 0 R >>",
      vx::test::raw_pdf_stream(
          "/Length1 " + std::to_string(clear.size()) + " /Length2 " + std::to_string(encrypted.size()) + " /Length3 0",
          clear + encrypted),
  });
}

// The program's encoding puts its glyph "angle" (666 wide) at code 92,
// where Unicode (and StandardEncoding) have the backslash; its glyph
// "backslash" (500 wide) sits at code 110. One page shows code 92 with the
// width given.
std::string type1_pdf_bytes(int32_t flags, const std::string& encoding, int32_t width) {
  // The C++ literal yields two backslashes in the PDF string, where the first escapes the second,
  // so the page shows the single code 92.
  return type1_font_pdf_bytes("dup 92 /angle put\ndup 110 /backslash put\n", {{"angle", 666}, {"backslash", 500}},
                              flags, encoding, 92, {width}, "(\\\\)");
}

TEST(PdfaCheck, Type1WidthsFollowTheFontsOwnEncoding) {
  // Code 92 is "angle" (666) in the program's encoding, the backslash (500)
  // by Unicode and StandardEncoding.
  struct Case {
    const char* what;
    int32_t flags;
    // An empty string leaves /Encoding out of the font, and the encoding built into the program
    // then applies.
    const char* encoding;
    int32_t width;
    bool widths_fail;
  };
  // The third row shows that the non-symbolic flag alone does not replace the built-in encoding:
  // code 92 is still the angle, 666 wide. Once WinAnsiEncoding is named, the same code means the
  // backslash, so 500 passes and 666 fails.
  const Case cases[] = {
      {"symbolic, built-in encoding, its width", 4, "", 666, false},
      {"symbolic, built-in encoding, the backslash's width", 4, "", 500, true},
      {"non-symbolic, built-in encoding, its width", 32, "", 666, false},
      {"non-symbolic, WinAnsiEncoding: the backslash", 32, "/WinAnsiEncoding", 500, false},
      {"non-symbolic, WinAnsiEncoding, the angle's width", 32, "/WinAnsiEncoding", 666, true},
  };
  for (const Case& c : cases) {
    const auto failures = vx::pdf::check_pdfa(type1_pdf_bytes(c.flags, c.encoding, c.width));
    // These bare pages carry no metadata or output intent, so failures of other rules are ignored.
    // The program flag makes sure that a widths verdict comes from a font the checker could find
    // and read, and not from one it gave up on.
    bool widths = false, program = false;
    for (const auto& f : failures) {
      widths = widths || f.rule == vx::pdf::kRuleFontWidths;
      program = program || f.rule == vx::pdf::kRuleFontProgram || f.rule == vx::pdf::kRuleFontsEmbedded;
    }
    EXPECT_FALSE(program) << c.what << ": " << pdfa_failures_text(failures);
    EXPECT_EQ(widths, c.widths_fail) << c.what << ": " << pdfa_failures_text(failures);
  }
}

TEST(PdfaCheck, WidthsAreCheckedForTheCodesShownAndNoneMayShowNotdef) {
  // /Widths lists codes that the applicable encoding does not name (and
  // that Unicode would give a glyph of another width); they are checked
  // only when the page shows them, and a code shown that names no glyph of
  // the program shows .notdef, which fails.
  const std::vector<Type1Glyph> custom_glyphs = {{"angle", 666}, {"backslash", 500}};
  const std::string custom = "dup 110 /backslash put\n";  // nothing at 92, where Unicode has the backslash
  // A TeX font of StandardEncoding: 223 is no code of it ("germandbls" by
  // Unicode), 174 is "fi".
  const std::vector<Type1Glyph> standard_glyphs = {{"germandbls", 497}, {"fi", 553}, {"a", 444}};
  // The list covers the codes 97 to 255, so a code's width sits at index code - 97: "fi" at 77 and
  // code 223 at 126. Both are wrong on purpose, and a checker that went through the whole list
  // would fail the row that shows only "a".
  const std::vector<int32_t> standard_widths = [] {
    std::vector<int32_t> w(256 - 97, 0);
    w[0] = 444;           // a (97)
    w[174 - 97] = 497;    // fi, not its width
    w[223 - 97] = 1104;   // no glyph of the encoding
    return w;
  }();
  // Nineteen entries reach from 92 to 110, the two codes that the rows show.
  std::vector<int32_t> custom_widths(19, 0);
  custom_widths[0] = 777;   // 92: no glyph of the encoding
  custom_widths[18] = 500;  // 110: backslash
  struct Case {
    const char* what;
    std::string pdf;
    bool widths_fail;
  };
  // The escapes in the shown strings are octal: \337 is 3 * 64 + 3 * 8 + 7 = 223 and \256 is 2 *
  // 64 + 5 * 8 + 6 = 174, while "n" is code 110. In the last row a lookup by Unicode would find
  // quotesingle, 222 wide, and wrongly reject the 333.
  const Case cases[] = {
      {"own encoding, a listed code without a glyph not shown",
       type1_font_pdf_bytes(custom, custom_glyphs, 4, "", 92, custom_widths, "(n)"), false},
      {"own encoding, that code shown", type1_font_pdf_bytes(custom, custom_glyphs, 4, "", 92, custom_widths, "(\\\\)"),
       true},
      {"own StandardEncoding, 223 and 174 listed, not shown",
       type1_font_pdf_bytes("StandardEncoding", standard_glyphs, 32, "", 97, standard_widths, "(a)"), false},
      {"own StandardEncoding, 223 shown",
       type1_font_pdf_bytes("StandardEncoding", standard_glyphs, 32, "", 97, standard_widths, "(a\\337)"), true},
      {"own StandardEncoding, 174 shown with another width",
       type1_font_pdf_bytes("StandardEncoding", standard_glyphs, 32, "", 97, standard_widths, "(\\256)"), true},
      {"/Differences naming a glyph the program lacks, shown",
       type1_font_pdf_bytes(custom, custom_glyphs, 4, "<< /Differences [92 /missing] >>", 92, custom_widths,
                            "(\\\\)"),
       true},
      {"/Differences naming a glyph the program has",
       type1_font_pdf_bytes(custom, custom_glyphs, 4, "<< /Differences [92 /angle] >>", 92, {666}, "(\\\\)"), false},
      {"/StandardEncoding named: 39 is quoteright, not the quote of Unicode",
       type1_font_pdf_bytes(custom, {{"quoteright", 333}, {"quotesingle", 222}}, 32, "/StandardEncoding", 39, {333},
                            "(')"),
       false},
  };
  for (const Case& c : cases) {
    const auto failures = vx::pdf::check_pdfa(c.pdf);
    bool widths = false, program = false;
    for (const auto& f : failures) {
      widths = widths || f.rule == vx::pdf::kRuleFontWidths;
      program = program || f.rule == vx::pdf::kRuleFontProgram || f.rule == vx::pdf::kRuleFontsEmbedded;
    }
    // A shown code without a glyph must be reported under the widths rule. Reporting it as a fault
    // of the font program would fail here.
    EXPECT_FALSE(program) << c.what << ": " << pdfa_failures_text(failures);
    EXPECT_EQ(widths, c.widths_fail) << c.what << ": " << pdfa_failures_text(failures);
  }
}

// ---- the width of each code shown ------------------------------------------------------------

struct WidthCase {
  std::string what;
  std::string bytes;
  // True stands for a failure of kRuleFontWidths, which covers a wrong width as well as showing
  // .notdef, CID 0 or a CID that the program lacks.
  bool widths_fail;
  bool outside_judges = true;  // preflight checks text of this kind
};

bool fails_widths(const std::vector<vx::pdf::PdfaFailure>& failures) {
  for (const auto& f : failures)
    if (f.rule == vx::pdf::kRuleFontWidths) return true;
  return false;
}

// Each wrong row beside its correct control: the encoding that applies, the
// codes outside /FirstChar../LastChar, text in a soft mask's group, and the
// CIDs of TrueType and CFF CIDFonts (through /W, then /DW; CID 0).
std::vector<WidthCase> width_cases() {
  // The rows for Liberation Sans and DejaVu Sans are added only where those files can be read. The
  // caller notices their absence by the number of cases. The octal \212 in the first rows is code
  // 138.
  std::vector<WidthCase> cases;
  // MacRomanEncoding: code 138 is adieresis (556 wide), where WinAnsi has
  // Scaron (667).
  for (const auto& [width, fails] : {std::pair{556, false}, std::pair{667, true}})
    cases.push_back({"Type 1, MacRomanEncoding, code 138 with width " + std::to_string(width),
                     type1_font_pdf_bytes("StandardEncoding", {{"adieresis", 556}, {"Scaron", 667}}, 32,
                                          "/MacRomanEncoding", 138, {width}, "(\\212)"),
                     fails});
  const std::string sans = vx::test::width_font_file("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf");
  if (!sans.empty()) {
    // Widths are read from the installed font itself, so the correct rows hold for whichever
    // release of it is present.
    const double a = vx::test::width_font_advance(sans, vx::test::width_font_glyph(sans, U'a'));
    const double b = vx::test::width_font_advance(sans, vx::test::width_font_glyph(sans, U'b'));
    vx::test::SimpleFontPdf spec;
    spec.program = sans;
    spec.first_char = 97;
    spec.widths = {a};
    // With one width from code 97, /LastChar is 97 too and b (98) falls outside. Its width is then
    // /MissingWidth, which is 0 when absent and so cannot match the glyph.
    spec.shown = "(ab)";  // b is outside /FirstChar../LastChar
    cases.push_back({"TrueType, b beyond /LastChar, no /MissingWidth", vx::test::simple_font_pdf_bytes(spec), true});
    spec.descriptor_entries = "/MissingWidth " + std::to_string(b);
    cases.push_back({"TrueType, b beyond /LastChar, its /MissingWidth", vx::test::simple_font_pdf_bytes(spec), false});
    // The same spec serves the following rows, so the descriptor entry is taken out again. From
    // here on both letters have listed widths, and only the soft mask and the width of b are under
    // test.
    spec.descriptor_entries.clear();
    spec.in_soft_mask = true;
    spec.widths = {a, b};
    spec.shown = "(ab)";
    // Preflight does not look into soft masks.
    cases.push_back(
        {"TrueType in a soft mask's group, its widths", vx::test::simple_font_pdf_bytes(spec), false, false});
    spec.widths = {a, b + 40};
    cases.push_back(
        {"TrueType in a soft mask's group, b 40 wider", vx::test::simple_font_pdf_bytes(spec), true, false});
  }
  const std::string dejavu = vx::test::width_font_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  if (!dejavu.empty()) {
    // Glyph numbers of the font serve directly as CIDs here, both in /W and in the codes shown.
    const uint32_t x = vx::test::width_font_glyph(dejavu, U'x'), m = vx::test::width_font_glyph(dejavu, U'm');
    const double wx = vx::test::width_font_advance(dejavu, x), wm = vx::test::width_font_advance(dejavu, m);
    // Builds one /W entry of the form "cid [width]", which sets the width of that single CID.
    auto w = [](uint32_t cid, double width) { return std::to_string(cid) + " [" + std::to_string(width) + "]"; };
    struct Row {
      std::string what, w, dw;
      std::vector<uint16_t> shown;
      bool fails;
    };
    // An empty dw leaves the default width at 1000. The third row proves that a wrong /W entry
    // does no harm while its CID is not shown. The last one gives CID 0 its true width and must
    // fail all the same, because showing .notdef is the fault.
    const std::vector<Row> rows = {
        {"x and m with their /W", "[" + w(x, wx) + " " + w(m, wm) + "]", "", {uint16_t(x), uint16_t(m)}, false},
        {"x with its /W, m 30 wider", "[" + w(x, wx) + " " + w(m, wm + 30) + "]", "", {uint16_t(x), uint16_t(m)},
         true},
        {"x shown, only m (not shown) wrong", "[" + w(x, wx) + " " + w(m, wm + 30) + "]", "", {uint16_t(x)}, false},
        {"m not in /W, /DW 1000", "[" + w(x, wx) + "]", "", {uint16_t(x), uint16_t(m)}, true},
        {"m not in /W, /DW its width", "[" + w(x, wx) + "]", std::to_string(wm), {uint16_t(x), uint16_t(m)}, false},
        {"CID 0 shown", "[0 [" + std::to_string(vx::test::width_font_advance(dejavu, 0)) + "]]", "", {0}, true},
    };
    for (const Row& row : rows) {
      vx::test::CidFontPdf spec;
      spec.program = dejavu;
      spec.w = row.w;
      spec.dw = row.dw;
      spec.shown = row.shown;
      cases.push_back({"CIDFontType2: " + row.what, vx::test::cid_font_pdf_bytes(spec), row.fails});
    }
  }
  // A CID-keyed CFF: CID 1 600 wide, 2 700, 3 250.
  struct Row {
    std::string what, w, dw, cmap;
    std::vector<uint16_t> shown;
    bool fails;
  };
  // The code space makes the custom CMaps read two bytes per code, which fits the 16-bit values in
  // shown.
  const std::string two_byte = "1 begincodespacerange <0000> <FFFF> endcodespacerange\n";
  // "[1 [600 700]]" gives widths to consecutive CIDs, 600 to 1 and 700 to 2. The range from <0100>
  // starts at CID 0, so code 0102 maps to 0 + 2 = 2. In the last row a later single mapping
  // overrides that with CID 3, and the expected width becomes 250.
  const std::vector<Row> rows = {
      {"CIDs 1 and 2 with their /W", "[1 [600 700]]", "", "", {1, 2}, false},
      {"CID 2 50 narrower", "[1 [600 650]]", "", "", {1, 2}, true},
      {"CID 1 shown, only 2 (not shown) wrong", "[1 [600 650]]", "", "", {1}, false},
      {"CID 3 not in /W, /DW 1000", "[1 [600 700]]", "", "", {3}, true},
      {"CID 3 not in /W, /DW its width", "[1 [600 700]]", "250", "", {3}, false},
      {"CID 0 shown", "[0 [500]]", "", "", {0}, true},
      {"CID 4 shown, not in the program", "[4 [500]]", "", "", {4}, true},
      {"a CMap maps code 0102 to CID 2, its /W", "[2 [700]]", "", two_byte + "1 begincidrange <0100> <01FF> 0 endcidrange",
       {0x0102}, false},
      {"a CMap maps code 0102 to CID 2, 50 narrower", "[2 [650]]", "", two_byte + "1 begincidrange <0100> <01FF> 0 endcidrange",
       {0x0102}, true},
      {"a later mapping of the CMap gives code 0102 CID 3, its /W", "[3 [250]]", "",
       two_byte + "1 begincidrange <0100> <01FF> 0 endcidrange\n1 begincidchar <0102> 3 endcidchar", {0x0102}, false},
  };
  for (const Row& row : rows) {
    vx::test::CidFontPdf spec;
    spec.cid_subtype = "/CIDFontType0";
    // The position in the list is the CID, so .notdef is 500 wide and the highest CID is 3. The
    // row showing CID 4 therefore has no glyph, whatever /W says.
    spec.program = vx::test::cid_cff_program({500, 600, 700, 250});
    spec.file_key = "/FontFile3";
    spec.file_entries = "/Subtype /CIDFontType0C";
    spec.w = row.w;
    spec.dw = row.dw;
    if (!row.cmap.empty()) {
      // /Encoding refers to the CMap by object number, so this 9 must agree with the place where
      // cid_font_pdf_bytes writes the CMap stream.
      spec.encoding = "9 0 R";
      spec.cmap = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n/CMapName /VxCodes def\n" +
                  row.cmap + "\nendcmap\n";
    }
    spec.shown = row.shown;
    cases.push_back({"CIDFontType0: " + row.what, vx::test::cid_font_pdf_bytes(spec), row.fails});
  }
  return cases;
}

TEST(PdfaCheck, WidthsAreThoseThatApplyToEachCodeOrCidShown) {
  const std::vector<WidthCase> cases = width_cases();
  // With both fonts there are 22 cases: 2 for MacRomanEncoding, 4 for Liberation Sans, 6 for
  // DejaVu Sans and 10 for the CFF font. Without Liberation Sans 18 remain and without DejaVu Sans
  // 16, so the limit of 20 catches either. The cases that were built are still checked.
  EXPECT_GE(cases.size(), 20u) << "an installed font is missing";
  for (const WidthCase& c : cases) {
    const auto failures = vx::pdf::check_pdfa(c.bytes);
    EXPECT_EQ(fails_widths(failures), c.widths_fail) << c.what << ": " << pdfa_failures_text(failures);
    for (const auto& f : failures)
      EXPECT_TRUE(f.rule != vx::pdf::kRuleFontProgram && f.rule != vx::pdf::kRuleFontsEmbedded && f.rule != vx::pdf::kRuleSyntax)
          << c.what << ": " << pdfa_failures_text(failures);
  }
  // The outside validator agrees on the width and glyph findings.
  const std::string missing = vx::test::preflight_missing();
  // The checker's own verdicts are complete by now, so a machine without preflight skips only the
  // comparison.
  if (!missing.empty()) GTEST_SKIP() << "preflight cannot run: " << missing;
  vx::test::TempDir dir;
  std::vector<std::string> paths;
  for (size_t i = 0; i < cases.size(); ++i) {
    // The files are named and listed in the order of the cases, because results[i] is later
    // matched with cases[i] by index alone. The ASSERT on the sizes guards that indexing.
    paths.push_back(dir / ("case" + std::to_string(i) + ".pdf"));
    vx::test::write_bytes_file(paths.back(), cases[i].bytes);
  }
  const std::vector<vx::test::PreflightResult> results = vx::test::preflight_files(paths);
  ASSERT_EQ(results.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    const auto findings = vx::test::preflight_findings_of(results[i], {"3.1.6", "3.3.1"});
    // The soft mask rows go through preflight like the others, but its verdict on them is not
    // compared.
    if (cases[i].outside_judges) {
      EXPECT_EQ(!findings.empty(), cases[i].widths_fail) << cases[i].what << ":\n" << vx::test::preflight_text(findings);
    }
  }
}

// ---- the page tree --------------------------------------------------------------------------

TEST(PdfaCheck, ACatalogWithoutPagesFailsTheSyntaxRule) {
  struct Case {
    const char* what;
    std::vector<std::string> objects;
    bool fails;
  };
  // The objects are numbered by position from 1, so "2 0 R" is the second string of a row. The
  // third row has a well-formed page tree and must fail for having no page at all. The last one is
  // the smallest document that passes this rule.
  const Case cases[] = {
      {"/Pages null", {"<< /Type /Catalog /Pages null >>"}, true},
      {"no /Pages", {"<< /Type /Catalog >>"}, true},
      {"a tree without kids", {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"}, true},
      {"one page",
       {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>"},
       false},
  };
  for (const Case& c : cases) {
    const auto failures = vx::pdf::check_pdfa(vx::test::raw_pdf_bytes(c.objects));
    bool syntax = false;
    // Only the syntax rule is looked at, since these bare documents may fail others, having no
    // metadata.
    for (const auto& f : failures) syntax = syntax || f.rule == vx::pdf::kRuleSyntax;
    EXPECT_EQ(syntax, c.fails) << c.what << ": " << pdfa_failures_text(failures);
  }
}

TEST(PdfaCheck, UnreadableInputFailsTheSyntaxRule) {
  // Input that cannot be read must give exactly one failure, without a string of further rules
  // that were not really examined.
  for (const std::string& bytes : {std::string(), std::string("%PDF-1.7\nnot a document")}) {
    const auto failures = vx::pdf::check_pdfa(bytes);
    ASSERT_EQ(failures.size(), 1u) << pdfa_failures_text(failures);
    EXPECT_EQ(failures[0].rule, vx::pdf::kRuleSyntax);
  }
  // A file that cannot be opened has to come back as a failure. An empty list means that a
  // document passed, so returning one here would hide a wrong path from callers that test for
  // empty().
  const auto missing = vx::pdf::check_pdfa_file("/nonexistent/file.pdf");
  ASSERT_EQ(missing.size(), 1u);
  EXPECT_EQ(missing[0].rule, vx::pdf::kRuleSyntax);
  // Rule numbers run from 1 to kPdfaRuleCount, and the numbers just outside both ends give an
  // empty text.
  EXPECT_EQ(std::string(vx::pdf::pdfa_rule_text(0)), "");
  EXPECT_EQ(std::string(vx::pdf::pdfa_rule_text(vx::pdf::kPdfaRuleCount + 1)), "");
}

}  // namespace
