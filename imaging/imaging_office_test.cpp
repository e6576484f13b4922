/*
 * Converts text, mail, HTML and office documents to PDF and TIFF and reads the results back with
 * independent means: pdftotext for the words, the PDF/A checker for the conformance, and the
 * imaging classes for properties, pages and resolution. The fixture gives each test a folder for
 * its files and a separate scratch folder that the conversions use, which many tests expect to be
 * empty at the end. Office formats need an external suite; a fake program linked under different
 * names plays its good and bad outcomes, and the last test uses the real one if it is installed. A
 * test must set the suite's path and its limits before it converts, as these settings are
 * process-wide.
 */
#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "imaging/testing/pdf_fixtures_test_util.h"
#include "imaging/vx_imaging.h"
#include "platform/files/file_io.h"
#include "platform/imaging_sdk/gd_picture_document_converter.h"
#include "platform/imaging_sdk/gd_picture_imaging.h"
#include "platform/imaging_sdk/gd_picture_pdf.h"
#include "platform/office/compound_file_test_util.h"
#include "platform/office/office_settings.h"
#include "platform/pdf/pdfa_check.h"
#include "platform/process/system_paths.h"
#include "platform/text/text_convert.h"
#include "testing/process_settings_test_util.h"
#include "testing/temp_dir_test_util.h"

namespace {

std::u16string office_u16(const std::string& text) { return vx::utf8_to_utf16(text); }

// The pages of pdftotext's output (pages end in a form feed).
std::vector<std::string> office_pdf_pages(const std::string& path) {
  // The "-" makes pdftotext write to standard output, which run_program collects here. On a failed
  // run the expectation reports that output, and the function carries on with it.
  std::string output;
  EXPECT_EQ(vx::test::run_program({"pdftotext", "-layout", "-enc", "UTF-8", path, "-"}, output), 0) << output;
  std::vector<std::string> pages;
  size_t from = 0;
  // Each form feed closes a page, so "a\fb\f" gives two pages. What follows the last one is
  // dropped and does not count as a page.
  for (size_t at; (at = output.find('\f', from)) != std::string::npos; from = at + 1)
    pages.push_back(output.substr(from, at - from));
  return pages;
}

std::string office_joined(const std::vector<std::string>& pages) {
  std::string all;
  // The added line break keeps the last word of a page from running into the first word of the
  // next.
  for (const std::string& page : pages) all += page + "\n";
  return all;
}

// Whether the text holds `wanted` when line breaks are taken out.
bool office_holds_unwrapped(std::string text, const std::string& wanted) {
  // The text is a copy, so the caller's page keeps its line breaks. Only line feeds go; blanks
  // stay and can still separate two halves.
  text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
  return text.find(wanted) != std::string::npos;
}

// Base of the conversion tests. The files a test writes and the temporary files of the conversions
// go to different folders, so whatever is left in the second one comes from a conversion.
class OfficeConversionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vx::office::OfficeProcessSettings settings;
    settings.temp_folder = scratch_.folder();
    // Two seconds keep the case of the sleeping suite short. The test with the real suite has to
    // raise the limit.
    settings.time_limit = std::chrono::seconds(2);
    vx::office::office_process_setting().set(settings);
  }
  // Returns the path in UTF-8; the tests pass it through office_u16 before they call the
  // converter.
  std::string write(const std::string& name, const std::string& bytes) {
    const std::string path = dir_ / name;
    vx::test::write_bytes_file(path, bytes);
    return path;
  }
  // Makes the fake program the office suite. The behaviour is passed on in the name of the link
  // alone, "soffice-pdf" for example. Creating a link that already exists throws, so a test can
  // ask for each behaviour once.
  void use_fake_office(const std::string& behaviour) {
    const std::string path = dir_ / ("soffice-" + behaviour);
    std::filesystem::create_symlink(VX_FAKE_OFFICE, path);
    // The current paths are copied and one is replaced, so the other programs keep theirs.
    vx::SystemPaths paths = vx::system_paths();
    paths.soffice = path;
    vx::set_system_paths(paths);
  }
  // Nothing of a conversion stays in the temp folder.
  void expect_scratch_empty() {
    EXPECT_TRUE(std::filesystem::is_empty(scratch_.path())) << "temporary files stay behind";
  }

  // Declared first, so it is constructed before SetUp changes the process-wide settings and
  // destroyed last, after both folders.
  vx::test::ProcessSettingsSaver saver_;
  vx::test::TempDir dir_{"vx-office-conv-"};
  vx::test::TempDir scratch_{"vx-office-scratch-"};
};

// Covers the text path from end to end without an office suite: umlauts, a tab, a line too long
// for the page, a page break, the document properties and the conformance.
TEST_F(OfficeConversionTest, TextBecomesPdfA3uWithItsLinesAndProperties) {
  std::string long_line;
  // Builds 300 digits, "0123456789" over and over, with no blank at which the line could be
  // broken.
  for (int i = 0; long_line.size() < 300; ++i) long_line += std::to_string(i % 10);
  // The literals are split after some of the hex escapes because an escape takes in every hex
  // digit that follows: without the split the "e" of "e aus" would become part of \x9F.
  const std::string source = write("Brief an K\xC3\xB6ln.txt",
                                   "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln\r\nName\tWert\n" + long_line +
                                       "\n\fZweite Seite \xC3\xA4\xC3\xB6\xC3\xBC\n");
  const std::string target = dir_ / "out/brief.pdf";
  // The folder is created before the conversion, so the test does not depend on the converter
  // making it.
  std::filesystem::create_directories(dir_ / "out");
  ASSERT_TRUE(TvxImaging::ConvertOfficeToPDF(office_u16(source), office_u16(target)));

  const std::vector<std::string> pages = office_pdf_pages(target);
  // The form feed in the source is the one page break expected. It must be an assertion, as
  // pages[1] is read below.
  ASSERT_EQ(pages.size(), 2u) << office_joined(pages);
  EXPECT_NE(pages[0].find("Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln"), std::string::npos) << pages[0];
  // "Name" is four characters long, so the tab has to add four blanks to reach column 8.
  EXPECT_NE(pages[0].find("Name    Wert"), std::string::npos) << "tab to column 8: " << pages[0];
  EXPECT_TRUE(office_holds_unwrapped(pages[0], long_line)) << pages[0];
  // Together with the line before this proves the wrapping: all digits are there once the breaks
  // are removed, but not in one piece.
  EXPECT_EQ(pages[0].find(long_line), std::string::npos) << "the long line is wrapped";
  EXPECT_NE(pages[1].find("Zweite Seite \xC3\xA4\xC3\xB6\xC3\xBC"), std::string::npos) << pages[1];

  vx::imaging_sdk::GdPicturePDF pdf;
  ASSERT_EQ(pdf.LoadFromFile(office_u16(target), false), 0);
  // 7 is the conformance code that ConvertOfficeToPDF passes to SaveAsPDF.
  EXPECT_EQ(pdf.GetPDFAConformance(), 7);
  // The title is the source's name without folder and extension, so this also checks that the
  // umlaut of a file name survives.
  EXPECT_EQ(pdf.GetTitle(), u"Brief an K\u00F6ln");
  EXPECT_EQ(pdf.GetAuthor(), u"DMS");
  EXPECT_EQ(pdf.GetProducer(), u"VELMO\u00AE MOSREL\u2122 (Imaging SDK Version 7.2.0)");
  pdf.CloseDocument();
  const auto failures = vx::pdf::check_pdfa_file(target);
  // The message takes the first failure only if there is one, as the expression is evaluated with
  // an empty list as well.
  EXPECT_TRUE(failures.empty()) << (failures.empty() ? "" : failures[0].text);
  expect_scratch_empty();
}

TEST_F(OfficeConversionTest, MailAndHtmlBecomePdfsWithSubjectAndBody) {
  // The subject is an encoded word, in which "_" stands for a blank and "=C3=BC" for the two UTF-8
  // bytes of "ü"; the body is quoted-printable. Both have to be decoded before the words below can
  // be found.
  const std::string eml =
      "From: a@example.org\r\nTo: b@example.org\r\nSubject: =?UTF-8?Q?Pr=C3=BCfbericht_M=C3=A4rz?=\r\n"
      "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
      "Die Messung erg=C3=A4b gute Werte.\r\n";
  struct Case {
    std::string name;
    std::string bytes;
    // Each entry has to stand on one line of the extracted text, as the search below does not
    // remove line breaks.
    std::vector<std::string> words;
  } cases[] = {
      {"mail.eml", eml, {"Subject: Pr\xC3\xBC" "fbericht M\xC3\xA4rz", "Die Messung erg\xC3\xA4" "b gute Werte."}},
      {"mail.msg", vx::office::test::message_file(u"Angebot Nummer 17", u"Der Preis steht im Anhang."),
       {"Subject: Angebot Nummer 17", "Der Preis steht im Anhang.", "From: Erika Mustermann"}},
      {"seite.html", "<html><head><title>T</title></head><body><h1>\xC3\x9C" "berschrift</h1><p>Absatz mit <b>Text</b></p></body></html>",
       {"\xC3\x9C" "berschrift", "Absatz mit Text"}},
  };
  for (const Case& c : cases) {
    const std::string source = write(c.name, c.bytes);
    // The whole source name is kept, as in "mail.eml.pdf", so that the two mails do not share a
    // target.
    const std::string target = dir_ / (c.name + ".pdf");
    ASSERT_TRUE(TvxImaging::ConvertOfficeToPDF(office_u16(source), office_u16(target))) << c.name;
    const std::string text = office_joined(office_pdf_pages(target));
    // The search runs over all pages together, so it does not matter on which page a phrase lands.
    for (const std::string& word : c.words) EXPECT_NE(text.find(word), std::string::npos) << c.name << ": " << text;
    EXPECT_TRUE(vx::pdf::check_pdfa_file(target).empty()) << c.name;
  }
}

// HTML with hundreds of unclosed elements, as generated mail has it, keeps
// its text to the last line, as a page and as the HTML body of a mail (the
// HTML reader used to stop below 256 open elements).
TEST_F(OfficeConversionTest, HtmlWithHundredsOfOpenElementsKeepsItsLastLine) {
  std::string html = "<html><body>";
  // No font element is ever closed, so each line lies one level deeper than the one before and the
  // last has 400 of them open around it.
  for (int line = 1; line <= 400; ++line) html += "<font>line " + std::to_string(line) + "<br>\n";
  html += "</body></html>";
  // The mail carries the same HTML as its only body, which takes it through the mail reader first.
  const std::string eml =
      "From: a@example.org\r\nTo: b@example.org\r\nSubject: deep\r\n"
      "Content-Type: text/html; charset=utf-8\r\n\r\n" +
      html + "\r\n";
  // The first pair names its type so that the list's element type can be deduced; the second is
  // then converted to it.
  for (const auto& [name, bytes] : {std::pair<std::string, std::string>{"deep.html", html}, {"deep.eml", eml}}) {
    const std::string source = write(name, bytes);
    const std::string target = dir_ / (name + ".pdf");
    ASSERT_TRUE(TvxImaging::ConvertOfficeToPDF(office_u16(source), office_u16(target))) << name;
    const std::string text = office_joined(office_pdf_pages(target));
    for (const char* line : {"line 1\n", "line 255\n", "line 256\n", "line 399\n", "line 400\n"})
      EXPECT_NE(text.find(line), std::string::npos) << name << ": no " << line;
  }
}

TEST_F(OfficeConversionTest, TextToTiffRendersEveryPage) {
  // One form feed between two texts makes two pages; nothing is needed after the last one.
  const std::string text = write("zwei.txt", "Seite eins\fSeite zwei\n");
  // ".csv" is no office extension, so this file can be converted only by the method that takes any
  // file as text.
  const std::string csv = write("liste.csv", "Nummer;Name\n1;Erika\n2;Max\n");
  struct Case {
    const char* what;
    std::string target;
    // Chooses the method: true for ConvertAnyFileAsTextToTIFF, false for ConvertOfficeToTIFF.
    bool any_file;
    std::string source;
    int32_t pages;
  } cases[] = {
      {"office text", dir_ / "zwei.tif", false, text, 2},
      {"any file as text", dir_ / "liste.tif", true, csv, 1},
  };
  for (const Case& c : cases) {
    const bool done = c.any_file ? TvxImaging::ConvertAnyFileAsTextToTIFF(office_u16(c.source), office_u16(c.target))
                                 : TvxImaging::ConvertOfficeToTIFF(office_u16(c.source), office_u16(c.target));
    ASSERT_TRUE(done) << c.what;
    vx::imaging_sdk::GdPictureImaging imaging;
    // The result is read back through an image id, where 0 means that the file could not be
    // opened; the calls below need a valid one.
    const int32_t id = imaging.TiffCreateMultiPageFromFile(office_u16(c.target));
    ASSERT_NE(id, 0) << c.what;
    EXPECT_EQ(imaging.TiffGetPageCount(id), c.pages) << c.what;
    for (int32_t page = 1; page <= c.pages; ++page) {
      // Pages count from 1. The page has to be selected before its resolution, width and
      // compression are asked for, or the values of another page would be compared.
      imaging.TiffSelectPage(id, page);
      EXPECT_EQ(imaging.GetHorizontalResolution(id), 200.0f) << c.what;
      // 210 mm / 25.4 x 200 is 1653.5, rounded up to 1654.
      EXPECT_EQ(imaging.GetWidth(id), 1654) << "A4 at 200 dpi";
      EXPECT_EQ(imaging.GetTiffCompression(id), 5) << "LZW for the colour pages";
    }
    // The id is released in every round, before the next target is opened.
    imaging.ReleaseGdPictureImage(id);
  }
  // A second opinion from another program, asked for only where it is installed; the checks above
  // do not depend on it.
  if (vx::test::have_program("tiffinfo")) {
    std::string info;
    vx::test::run_program({"tiffinfo", dir_ / "zwei.tif"}, info);
    EXPECT_NE(info.find("Compression Scheme: LZW"), std::string::npos) << info;
  }
  expect_scratch_empty();
}

// Failed conversions are false and leave no target (they were true before,
// whatever happened).
TEST_F(OfficeConversionTest, FailedConversionsAreFalseWithoutTarget) {
  // Refused for its name alone: IsOffice is false for ".jpg", so the content is never loaded.
  const std::string jpg = write("bild.jpg", "\xFF\xD8\xFF\xE0 not much of an image");
  const std::string docx = write("brief.docx", "PK not much of a document");
  const std::string bad_msg = write("kaputt.msg", "no compound file");
  const std::string missing = dir_ / "fehlt.txt";
  vx::office::OfficeLimits limits;
  // The cap is lowered so that a tiny text can exceed it.
  limits.max_pages = 2;
  vx::office::office_limits_setting().set(limits);
  // 200 form feeds put the "x" on page 201, far above the cap of 2.
  const std::string long_text = write("lang.txt", std::string(200, '\f') + "x");

  // In the cases marked "pdf" the fake suite is set to the behaviour that succeeds in a later
  // test, so their failure comes from the source and not from the suite.
  struct Case {
    const char* what;
    const char* office;  // the fake suite's behaviour, or null for none at all
    std::string source;
    int kind;  // 0 PDF, 1 TIFF, 2 any file as text
  } cases[] = {
      {"not an office document", "pdf", jpg, 0},
      {"not an office document (TIFF)", "pdf", jpg, 1},
      {"missing source", "pdf", missing, 0},
      {"missing source (TIFF)", "pdf", missing, 1},
      {"missing source as text", "pdf", missing, 2},
      {"unreadable message", "pdf", bad_msg, 0},
      {"above the page cap", "pdf", long_text, 0},
      {"above the page cap (TIFF)", "pdf", long_text, 2},
      {"suite exits with 1", "fail", docx, 0},
      {"suite writes nothing", "nothing", docx, 0},
      {"suite writes nothing (TIFF)", "nothing", docx, 1},
      {"suite sleeps past its limit", "sleep", docx, 0},
      {"no suite", nullptr, docx, 0},
      {"no suite (TIFF)", nullptr, docx, 1},
  };
  {
    // The converter's own status for a text above the page cap.
    vx::imaging_sdk::GdPictureDocumentConverter converter;
    // The cap does not show on loading: the load succeeds and the save returns the error. In
    // office_convert it is therefore the second status that makes the result false.
    ASSERT_EQ(converter.LoadFromFile(office_u16(long_text), vx::imaging_sdk::kDocumentFormatText), 0);
    EXPECT_EQ(converter.SaveAsPDF(office_u16(dir_ / "cap.pdf"), 7), 64);
    // The status stays readable after the call and equals the returned one.
    EXPECT_EQ(converter.GetStat(), 64);
  }
  // Numbers the links and the targets. Several cases share a behaviour, and creating the same link
  // twice would throw.
  int n = 0;
  for (const Case& c : cases) {
    vx::SystemPaths paths = vx::system_paths();
    if (c.office) {
      const std::string link = dir_ / ("soffice" + std::to_string(n) + "-" + c.office);
      std::filesystem::create_symlink(VX_FAKE_OFFICE, link);
      paths.soffice = link;
    } else {
      // Points to a file that does not exist, which stands for a machine without an office suite.
      paths.soffice = dir_ / "no-such-soffice";
    }
    vx::set_system_paths(paths);
    // The number is raised here, after the link of the same round has used it. A fresh target name
    // for each case means that a file found below cannot come from an earlier one.
    const std::string target = dir_ / ("target" + std::to_string(n++) + (c.kind == 0 ? ".pdf" : ".tif"));
    const std::u16string s = office_u16(c.source), t = office_u16(target);
    const bool done = c.kind == 0   ? TvxImaging::ConvertOfficeToPDF(s, t)
                      : c.kind == 1 ? TvxImaging::ConvertOfficeToTIFF(s, t)
                                    : TvxImaging::ConvertAnyFileAsTextToTIFF(s, t);
    EXPECT_FALSE(done) << c.what;
    // False alone is not enough: a half-written target would look like a result to whoever finds
    // it.
    EXPECT_FALSE(std::filesystem::exists(target)) << c.what;
  }
  // Checked once after all cases, so it also covers the suite that failed and the one that was
  // stopped at its time limit.
  expect_scratch_empty();
}

// The suite writes the PDF here, yet title, author, producer and conformance have to be those that
// ConvertOfficeToPDF sets.
TEST_F(OfficeConversionTest, OfficeSuiteOutputGetsThePropertiesAndTheClaim) {
  use_fake_office("pdf");
  const std::string source = write("Angebot 2024.docx", "PK stand-in");
  const std::string target = dir_ / "angebot.pdf";
  ASSERT_TRUE(TvxImaging::ConvertOfficeToPDF(office_u16(source), office_u16(target)));
  vx::imaging_sdk::GdPicturePDF pdf;
  ASSERT_EQ(pdf.LoadFromFile(office_u16(target), false), 0);
  // The digits and the blank of the file name stay; only ".docx" is cut off.
  EXPECT_EQ(pdf.GetTitle(), u"Angebot 2024");
  EXPECT_EQ(pdf.GetAuthor(), u"DMS");
  EXPECT_EQ(pdf.GetProducer(), u"VELMO\u00AE MOSREL\u2122 (Imaging SDK Version 7.2.0)");
  EXPECT_EQ(pdf.GetPDFAConformance(), 7) << "no font without a ToUnicode map: level u";
  pdf.CloseDocument();
  EXPECT_TRUE(vx::pdf::check_pdfa_file(target).empty());

  // The same source now goes to TIFF, which shows that the suite's output can also be rendered to
  // pages.
  const std::string tiff = dir_ / "angebot.tif";
  ASSERT_TRUE(TvxImaging::ConvertOfficeToTIFF(office_u16(source), office_u16(tiff)));
  vx::imaging_sdk::GdPictureImaging imaging;
  const int32_t id = imaging.TiffCreateMultiPageFromFile(office_u16(tiff));
  ASSERT_NE(id, 0);
  EXPECT_EQ(imaging.TiffGetPageCount(id), 1);
  imaging.ReleaseGdPictureImage(id);
  expect_scratch_empty();
}

TEST_F(OfficeConversionTest, OfficeSuiteOutputThatFailsTheCheckerIsRefused) {
  // The suite wrote a page in the standard Helvetica, not embedded: no
  // PDF/A, so no target.
  use_fake_office("helvetica");
  // The source has the same content as in the test above, where the conversion succeeds, so the
  // refusal is due to what the suite writes.
  const std::string source = write("Angebot.docx", "PK stand-in");
  const std::string target = dir_ / "angebot.pdf";
  EXPECT_FALSE(TvxImaging::ConvertOfficeToPDF(office_u16(source), office_u16(target)));
  EXPECT_FALSE(std::filesystem::exists(target));
  expect_scratch_empty();
}

TEST_F(OfficeConversionTest, CharactersOutsideTheFontKeepTheirText) {
  // Liberation Mono has no CJK glyphs: they come from a fallback font, and
  // a character no installed font has keeps its code point behind the
  // font's "?".
  if (!vx::test::have_program("pdffonts")) GTEST_SKIP() << "pdffonts is not installed";
  // The bytes are two CJK characters and U+10FFFD, a private-use code point for which a glyph is
  // hardly to be expected.
  const std::string source = write("tokio.txt", "Tokio \xE6\x9D\xB1\xE4\xBA\xAC \xF4\x8F\xBF\xBD Ende\n");
  const std::string target = dir_ / "tokio.pdf";
  ASSERT_TRUE(TvxImaging::ConvertOfficeToPDF(office_u16(source), office_u16(target)));
  const std::string text = office_joined(office_pdf_pages(target));
  // Looks for the code points in the extracted text, not for what is drawn: the last character may
  // show as "?" and must still be copied out unchanged.
  EXPECT_NE(text.find("Tokio \xE6\x9D\xB1\xE4\xBA\xAC \xF4\x8F\xBF\xBD Ende"), std::string::npos) << text;
  EXPECT_TRUE(vx::pdf::check_pdfa_file(target).empty());
  vx::imaging_sdk::GdPicturePDF pdf;
  ASSERT_EQ(pdf.LoadFromFile(office_u16(target), false), 0);
  EXPECT_EQ(pdf.GetPDFAConformance(), 7) << "every font maps to Unicode: level u";
  std::string fonts;
  ASSERT_EQ(vx::test::run_program({"pdffonts", target}, fonts), 0);
  // Two fonts, both embedded.
  EXPECT_NE(fonts.find("LiberationMono"), std::string::npos) << fonts;
  // Counts the rows of the pdffonts table whose encoding is Identity-H and whose next column,
  // embedded, says yes. The blanks are the padding between the two columns and have to match
  // exactly.
  int32_t lines = 0;
  for (size_t at = fonts.find("Identity-H       yes"); at != std::string::npos;
         at = fonts.find("Identity-H       yes", at + 1))
    ++lines;
  EXPECT_EQ(lines, 2) << fonts;
  expect_scratch_empty();
}

// ---- with the real office suite (label libreoffice) --------------------------------------

bool office_zip_entry(zip_t* archive, const char* name, const std::string& data, bool stored) {
  // The last argument 0 leaves the buffer with the caller: libzip neither copies nor frees it and
  // reads it when the archive is closed.
  zip_source_t* source = zip_source_buffer(archive, data.data(), data.size(), 0);
  if (!source) return false;
  const zip_int64_t index = zip_file_add(archive, name, source, ZIP_FL_OVERWRITE);
  if (index < 0) {
    // The archive takes over the source only if the entry was added; after a failure it still
    // belongs to this function.
    zip_source_free(source);
    return false;
  }
  // Entries are compressed by default, and the method can be changed only once the entry has its
  // index.
  if (stored) zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
  return true;
}

// A zip package of (name, content) entries; the data must live until the close.
void office_write_package(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(archive, nullptr) << error;
  // The entries are added in the order given. OpenDocument wants "mimetype" first and
  // uncompressed, so the caller lists it first and this comparison has it stored.
  for (const auto& [name, data] : entries) ASSERT_TRUE(office_zip_entry(archive, name.c_str(), data, name == "mimetype"));
  // The file is written only now, so errors in the content also show here. The strings behind the
  // entries must still be alive.
  ASSERT_EQ(zip_close(archive), 0);
}

// Runs the whole path with the installed suite and two minimal packages built here, so no binary
// documents are needed as fixtures.
TEST_F(OfficeConversionTest, RealOfficeSuiteConvertsOdtAndDocx) {
  if (!vx::test::have_program("soffice")) GTEST_SKIP() << "the office suite (soffice) is not installed";
  // Starts from the settings of SetUp and changes the time limit alone, so the scratch folder
  // stays the one checked at the end. Two seconds would be too short for a real start of the
  // suite.
  vx::office::OfficeProcessSettings settings = vx::office::office_process_setting().get();
  settings.time_limit = std::chrono::seconds(180);
  vx::office::office_process_setting().set(settings);

  const std::string odt = dir_ / "vermerk.odt";
  // The smallest package that serves: the type, a manifest that lists the content, and the content
  // with one paragraph.
  office_write_package(odt, {
      {"mimetype", "application/vnd.oasis.opendocument.text"},
      {"META-INF/manifest.xml",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><manifest:manifest "
       "xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" manifest:version=\"1.2\">"
       "<manifest:file-entry manifest:full-path=\"/\" manifest:media-type=\"application/vnd.oasis.opendocument.text\"/>"
       "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>"
       "</manifest:manifest>"},
      {"content.xml",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content "
       "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
       "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" office:version=\"1.2\">"
       "<office:body><office:text><text:p>Vermerk zur Pr\xC3\xBC" "fung der Lieferung</text:p></office:text></office:body>"
       "</office:document-content>"},
  });
  const std::string docx = dir_ / "antwort.docx";
  // Three parts lead to the text: the content types name the kind of the main part, the
  // relationship points to "word/document.xml", and that part holds the one paragraph.
  office_write_package(docx, {
      {"[Content_Types].xml",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
       "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
       "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
       "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
       "<Override PartName=\"/word/document.xml\" "
       "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>"},
      {"_rels/.rels",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
       "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
       "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
       "Target=\"word/document.xml\"/></Relationships>"},
      {"word/document.xml",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document "
       "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body><w:p><w:r>"
       "<w:t>Antwort auf die Anfrage vom Montag</w:t></w:r></w:p></w:body></w:document>"},
  });
  struct Case {
    std::string source;
    std::string words;
  } cases[] = {
      {odt, "Vermerk zur Pr\xC3\xBC" "fung der Lieferung"},
      {docx, "Antwort auf die Anfrage vom Montag"},
  };
  for (const Case& c : cases) {
    // The target keeps the source's extension, as in "vermerk.odt.pdf", so the two results do not
    // collide.
    const std::string target = c.source + ".pdf";
    ASSERT_TRUE(TvxImaging::ConvertOfficeToPDF(office_u16(c.source), office_u16(target))) << c.source;
    EXPECT_NE(office_joined(office_pdf_pages(target)).find(c.words), std::string::npos) << c.source;
    const auto failures = vx::pdf::check_pdfa_file(target);
    EXPECT_TRUE(failures.empty()) << c.source << ": " << (failures.empty() ? "" : failures[0].text);
    vx::imaging_sdk::GdPicturePDF pdf;
    ASSERT_EQ(pdf.LoadFromFile(office_u16(target), false), 0);
    const int32_t conformance = pdf.GetPDFAConformance();
    // 7 is the code that was asked for; 8 passes as well, unlike in the test with the fake suite,
    // which insists on 7.
    EXPECT_TRUE(conformance == 7 || conformance == 8) << conformance;
    EXPECT_EQ(pdf.GetAuthor(), u"DMS");
  }
  // The real suite, too, must leave nothing of its work in the scratch folder.
  expect_scratch_empty();
}

}  // namespace
