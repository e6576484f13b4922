/*
 * Checks that the file-type tests go by the last extension of the name, and that the multi-page
 * TIFF test also reads the file. The name-only tests sit in a table of function pointers;
 * true_tests runs a name through the table and joins the names of those that hold, so one expected
 * string states both which tests accept a name and that the others refuse it. The multi-page test
 * writes small files to a temporary folder first. A last test checks the order of the fields in
 * the document information record.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/testing/tiff_bytes_test_util.h"
#include "imaging/testing/tiff_fixtures_test_util.h"
#include "imaging/vx_imaging.h"
#include "platform/classes/classes_errors.h"
#include "testing/basic_test_util.h"

namespace {

using vx::test::u8;

// Each test of the table by name, for the table below.
using Test = bool (*)(const std::u16string&);
// Pairs a function with the name it is reported under, as a function pointer cannot print its own.
struct Named {
  const char* name;
  Test test;
};
// The order of the entries is the order of the names in the expected strings below: IsOffice
// stands last, hence "IsText IsOffice". IsMultiPageTIFF is not in the table because it opens the
// file.
const Named kTests[] = {
    {"IsImage", TvxImaging::IsImage},   {"IsTIFF", TvxImaging::IsTIFF},         {"IsJBIG", TvxImaging::IsJBIG},
    {"IsJPEG", TvxImaging::IsJPEG},     {"IsJPEG2000", TvxImaging::IsJPEG2000}, {"IsPNG", TvxImaging::IsPNG},
    {"IsBMP", TvxImaging::IsBMP},       {"IsTGA", TvxImaging::IsTGA},           {"IsGIF", TvxImaging::IsGIF},
    {"IsWebp", TvxImaging::IsWebp},     {"IsPDF", TvxImaging::IsPDF},           {"IsXPS", TvxImaging::IsXPS},
    {"IsDOCX", TvxImaging::IsDOCX},     {"IsDOC", TvxImaging::IsDOC},           {"IsXLSX", TvxImaging::IsXLSX},
    {"IsXLS", TvxImaging::IsXLS},       {"IsPPTX", TvxImaging::IsPPTX},         {"IsPPT", TvxImaging::IsPPT},
    {"IsODT", TvxImaging::IsODT},       {"IsRTF", TvxImaging::IsRTF},           {"IsMSG", TvxImaging::IsMSG},
    {"IsEML", TvxImaging::IsEML},       {"IsHTML", TvxImaging::IsHTML},         {"IsText", TvxImaging::IsText},
    {"IsOffice", TvxImaging::IsOffice},
};

// The names of the tests that are true for a file name, space-separated.
std::string true_tests(const std::u16string& name) {
  std::string out;
  // The blank goes before each name but the first, so a name that no test accepts gives an empty
  // string.
  for (const Named& t : kTests)
    if (t.test(name)) out += (out.empty() ? "" : " ") + std::string(t.name);
  return out;
}

TEST(TvxImagingFileTypes, ByTheLastExtensionAlone) {
  struct Case {
    const char16_t* name;
    const char* tests;
  };
  // Besides plain extensions the cases cover upper case, a trailing blank, two extensions, dots
  // before each of the three separators, a name that is all extension and a dot with nothing
  // behind it.
  const Case cases[] = {
      {u"SCAN.TIF", "IsImage IsTIFF"},
      {u"SCAN.TIF ", ""},
      {u"a.jpg2", "IsJPEG2000"},
      {u"a.jpeg2000", "IsJPEG2000"},
      {u"a.JP2", "IsImage IsJPEG2000"},
      {u"a.webp", "IsWebp"},
      {u"a.txt", "IsText IsOffice"},
      {u"a.eml", "IsEML IsOffice"},
      {u"a.pdf.txt", "IsText IsOffice"},
      {u"in.box/scan", ""},
      {u"in.box\\scan", ""},
      {u"a.b:scan", ""},
      {u"x/Report.Html", "IsHTML IsOffice"},
      {u"a.JBIG2", "IsImage IsJBIG"},
      {u".pdf", "IsPDF"},
      {u"a.", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(true_tests(c.name), c.tests) << u8(c.name);
}

TEST(TvxImagingFileTypes, MultiPageTiffReadsTheFile) {
  vx::test::TempDir dir;
  const vx::test::TestImageSpec spec{.width = 40, .height = 30, .bit_depth = 1};
  vx::test::write_test_tiff(dir / "one.tif", vx::test::tiff_of_pages(1, spec, 4));
  vx::test::write_test_tiff(dir / "two.TIFF", vx::test::tiff_of_pages(2, spec, 4));
  // The name says TIFF but the content starts as a PDF, so the name test passes and the reading
  // has to refuse it.
  vx::test::write_file(dir / "pdf.tif", "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
  // Copies the bytes of the two-page TIFF, so the name is all that differs from the file that
  // passes.
  vx::test::write_file(dir / "two.pdf", vx::test::read_file(dir / "two.TIFF"));
  EXPECT_FALSE(TvxImaging::IsMultiPageTIFF(vx::utf8_to_utf16(dir / "one.tif")));
  EXPECT_TRUE(TvxImaging::IsMultiPageTIFF(vx::utf8_to_utf16(dir / "two.TIFF")));
  EXPECT_FALSE(TvxImaging::IsMultiPageTIFF(vx::utf8_to_utf16(dir / "pdf.tif")));
  // The name decides first: the same bytes under ".pdf" are not read.
  EXPECT_FALSE(TvxImaging::IsMultiPageTIFF(vx::utf8_to_utf16(dir / "two.pdf")));
  // The file was never written; its TIFF name leads to an attempt to open it, which throws.
  EXPECT_THROW(TvxImaging::IsMultiPageTIFF(vx::utf8_to_utf16(dir / "x.tif")), EFOpenError);
}

TEST(TvxImagingFileTypes, MetaDataRecord) {
  const TvxFileMetaData data = TvxImaging::GetFileMetaDataRecord(u"T", u"A", u"S", u"K", u"C");
  // Five different letters joined in field order show a swap of any two fields as a changed word.
  EXPECT_EQ(u8(data.Title + data.Author + data.Subject + data.KeyWords + data.Creator), "TASKC");
}

}  // namespace
