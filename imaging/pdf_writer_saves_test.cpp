// The PDF writer's saves: incremental updates after a loaded revision (a
// classic cross-reference table and a cross-reference stream), and PDF/A
// documents assembled at the save and checked before they are written.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "imaging/sdk_hooks.h"
#include "imaging/testing/image_fixtures_test_util.h"
#include "imaging/testing/pdf_fixtures_test_util.h"
#include "imaging/testing/pdf_inspect_test_util.h"
#include "platform/datetime/clock.h"
#include "platform/datetime/scoped_time_zone.h"
#include "platform/image/image_io.h"
#include "platform/image/image_registry.h"
#include "platform/image/library_messages.h"
#include "platform/imaging_sdk/gd_picture_imaging.h"
#include "platform/imaging_sdk/gd_picture_pdf.h"
#include "platform/pdf/pdfa_check.h"
#include "platform/text/text_convert.h"
#include "testing/basic_test_util.h"
#include "testing/process_settings_test_util.h"

namespace {

using vx::image::Image;
using vx::image::ImageRegistry;
using vx::imaging_sdk::GdPictureImaging;
using vx::imaging_sdk::GdPicturePDF;

std::u16string save_test_path(const std::string& path) { return vx::utf8_to_utf16(path); }

// `qpdf --check` passes without warnings (empty), else its output.
std::string qpdf_check_problems(const std::string& path) {
  std::string output;
  const int32_t code = vx::test::run_program({"qpdf", "--check", path}, output);
  // Three signs are needed together: the exit code, no warning, and the sentence that says the
  // check ran to its end.
  if (code == 0 && output.find("WARNING") == std::string::npos &&
      output.find("No syntax or stream encoding errors found") != std::string::npos)
    return {};
  // Returning the output instead of a flag lets a comparison with an empty string print what qpdf
  // found.
  return "exit " + std::to_string(code) + ":\n" + output;
}

// 12:00 UTC on 1 June 2024, 14:00 in Berlin.
constexpr int64_t kSaveTestInstant = 1717243200000;

class PdfWriterSaves : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so the tests do not fail on a machine that
    // lacks the tools.
    for (const char* tool : {"qpdf", "pdftotext", "pdfinfo"})
      if (!vx::test::have_program(tool)) GTEST_SKIP() << tool << " is not installed";
  }
  // Members are destroyed in reverse order, so the process settings are put back last, after the
  // clock and the directory.
  vx::test::ProcessSettingsSaver settings_;
  // The fixed time makes the dates predictable and lets two separate saves of the same change
  // yield identical bytes.
  vx::ScopedClock clock_{std::make_shared<vx::FixedClock>(kSaveTestInstant)};
  vx::test::TempDir dir_;
};

// ---- incremental updates -----------------------------------------------------------------

// Draws a turned line on page 1 of the loaded document.
void add_turned_line(GdPicturePDF& pdf) {
  // A failed ASSERT leaves only this helper. The caller goes on, and its later comparison of the
  // text finds the line missing.
  ASSERT_EQ(pdf.SelectPage(1), 0u);
  const std::u16string font = pdf.AddTrueTypeFontU_2(u"Arial", false, false, true);
  ASSERT_FALSE(font.empty()) << pdf.GetStat();
  ASSERT_EQ(pdf.SetTextSize(20), 0u);
  ASSERT_EQ(pdf.DrawRotatedText(font, 200, 300, u"Nachtrag Größe", 30), 0u);
}

// An incremental save must append to the file and leave the bytes before it alone. It must also
// write the same kind of cross-reference section as the file already has, so the test runs once
// with a classic table and once with a stream.
TEST_F(PdfWriterSaves, IncrementalUpdatesKeepTheEarlierRevision) {
  const std::string classic = dir_ / "classic.pdf";
  vx::test::write_bytes_file(classic, vx::test::default_text_pdf_bytes());
  const std::string streams = dir_ / "streams.pdf";
  std::string output;
  // When qpdf generates object streams it also has to write a cross-reference stream, since a
  // classic table cannot point into object streams.
  ASSERT_EQ(vx::test::run_program({"qpdf", "--object-streams=generate", classic, streams}, output), 0) << output;
  struct Case {
    std::string path;
    bool xref_stream;
    bool in_memory;
  };
  for (const Case& c : {Case{classic, false, false}, Case{streams, true, true}}) {
    const std::string before = vx::test::read_file(c.path);
    // The first save overwrites the loaded file, so an untouched copy is set aside for the second
    // half of the loop.
    const std::string pristine = c.path + ".copy";
    vx::test::write_bytes_file(pristine, before);
    {
      GdPicturePDF pdf;
      ASSERT_EQ(pdf.LoadFromFile(save_test_path(c.path), c.in_memory), 0u);
      add_turned_line(pdf);
      ASSERT_EQ(pdf.SaveToFileInc(save_test_path(c.path)), 0u) << c.path;
    }
    const std::string after = vx::test::read_file(c.path);
    // Fatal, since cutting off the old length below throws when the new file is shorter.
    ASSERT_GT(after.size(), before.size());
    EXPECT_EQ(after.compare(0, before.size(), before), 0) << c.path << ": the earlier revision changed";
    const std::string update = after.substr(before.size());
    // The last startxref of the old file gives the offset of its newest cross-reference section.
    // The number is read from the first digit after the word, and the end-of-file mark behind it
    // is dropped.
    const size_t startxref = before.rfind("startxref");
    const std::string previous = std::to_string(std::stoll(before.substr(before.find_first_of("0123456789", startxref))));
    // The new section must point back to exactly that offset. Readers follow this chain to find
    // the objects the update did not write again.
    EXPECT_NE(update.find("/Prev " + previous), std::string::npos) << update.substr(update.size() - 400);
    EXPECT_EQ(update.find("/Type /XRef") != std::string::npos, c.xref_stream) << c.path;
    EXPECT_EQ(update.find("\nxref\n") != std::string::npos, !c.xref_stream) << c.path;
    EXPECT_EQ(qpdf_check_problems(c.path), "");
    ASSERT_EQ(vx::test::run_program({"pdftotext", "-raw", "-f", "1", "-l", "1", c.path, "-"}, output), 0);
    EXPECT_NE(output.find("Nachtrag Größe"), std::string::npos) << output;

    // The same update onto another path: the same bytes there, the loaded
    // file unchanged.
    const std::string other = dir_ / "other.pdf";
    {
      GdPicturePDF pdf;
      ASSERT_EQ(pdf.LoadFromFile(save_test_path(pristine), c.in_memory), 0u);
      add_turned_line(pdf);
      ASSERT_EQ(pdf.SaveToFileInc(save_test_path(other)), 0u);
    }
    EXPECT_EQ(vx::test::read_file(pristine), before);
    // Equal bytes are possible because the clock stands still and the output does not depend on
    // the path it is written to.
    EXPECT_EQ(vx::test::read_file(other), after) << c.path;
  }
  GdPicturePDF made;
  ASSERT_EQ(made.NewPDF(), 0u);
  ASSERT_EQ(made.NewPage(100, 100), 0u);
  // A document made from nothing has no earlier revision to append to, so the call answers 8 and
  // must not create a file.
  EXPECT_EQ(made.SaveToFileInc(save_test_path(dir_ / "made.pdf")), 8u);
  EXPECT_FALSE(vx::test::exists(dir_ / "made.pdf"));
}

// The document was loaded without being held in memory, so its image data is still read from the
// old file while the new one is written. The old file may be replaced only once the new one is
// complete.
TEST_F(PdfWriterSaves, AFullSaveOntoTheLoadedFileReplacesIt) {
  const std::string path = dir_ / "scan.pdf";
  vx::test::write_bytes_file(path, vx::test::default_scan_pdf_bytes());
  GdPicturePDF pdf;
  ASSERT_EQ(pdf.LoadFromFile(save_test_path(path), false), 0u);
  ASSERT_EQ(pdf.DeletePage(2), 0u);
  ASSERT_EQ(pdf.SetTitle(u"Vier Seiten"), 0u);
  // Read as needed from the file it replaces.
  ASSERT_EQ(pdf.SaveToFile(save_test_path(path)), 0u);
  EXPECT_EQ(qpdf_check_problems(path), "");
  GdPicturePDF back;
  ASSERT_EQ(back.LoadFromFile(save_test_path(path), false), 0u);
  EXPECT_EQ(back.GetPageCount(), 4);
  EXPECT_EQ(back.GetTitle(), u"Vier Seiten");
  // The save went through a temporary file and a rename: nothing else is left.
  std::string listing;
  // The -A switch lists hidden files too, so a temporary file with a leading dot would also break
  // the exact comparison.
  vx::test::run_program({"ls", "-A", dir_.path()}, listing);
  EXPECT_EQ(listing, "scan.pdf\n");
  // The folder does not exist, so no file can be created there and the save answers 41.
  EXPECT_EQ(pdf.SaveToFile(save_test_path(dir_ / "missing/folder/x.pdf")), 41u);
}

// pdfinfo's page count of a file; -1 when it cannot read it.
int32_t pdfinfo_pages(const std::string& path) {
  std::string output;
  if (vx::test::run_program({"pdfinfo", path}, output) != 0) return -1;
  std::smatch m;
  // The line break in front ties the match to the start of a line, so the word inside a title does
  // not count. Output without such a line gives -1, just as a failed run does.
  return std::regex_search(output, m, std::regex("\nPages: +([0-9]+)")) ? std::stoi(m[1].str()) : -1;
}

TEST_F(PdfWriterSaves, SavesWriteATrailerSizeAndPageCountsThatReadersTake) {
  // A one-page document of version 1.7 (object streams and a
  // cross-reference stream when saved whole) as a repair leaves it: no
  // /Size in its trailer; another whose page tree counts 0 pages over its
  // one kid.
  const std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>"};
  std::string no_size = vx::test::raw_pdf_bytes(objects);
  // Both replacements keep the length, eight bytes here and six below, so the offsets in the
  // cross-reference table stay right. Renaming the key hides the size from readers without moving
  // anything.
  no_size.replace(0, 8, "%PDF-1.7");
  no_size.replace(no_size.rfind("/Size "), 6, "/Sizx ");
  std::vector<std::string> zero_objects = objects;
  // This file is built anew from the changed list, so its offsets fit by themselves and the wrong
  // count is the only thing amiss.
  zero_objects[1] = "<< /Type /Pages /Kids [3 0 R] /Count 0 >>";
  const std::string zero_count = vx::test::raw_pdf_bytes(zero_objects);
  struct Case {
    const char* what;
    std::string bytes;
    bool incremental;
  };
  const Case cases[] = {{"no /Size, whole", no_size, false},
                        {"no /Size, incremental", no_size, true},
                        {"/Count 0, whole", zero_count, false},
                        {"/Count 0, incremental", zero_count, true}};
  // Both kinds of save run on both files, because an incremental one leaves the old trailer and
  // page tree in place and must set them right in what it appends.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir_ / "source.pdf";
    vx::test::write_bytes_file(path, c.bytes);
    GdPicturePDF pdf;
    ASSERT_EQ(pdf.LoadFromFile(save_test_path(path), false), 0u);
    // The count comes from the page that is there, not from the 0 in the page tree.
    EXPECT_EQ(pdf.GetPageCount(), 1);
    ASSERT_EQ(pdf.SetTitle(u"Eine Seite"), 0u);
    // Onto the file it was loaded from, as the callers that replace a source do.
    ASSERT_EQ(c.incremental ? pdf.SaveToFileInc(save_test_path(path)) : pdf.SaveToFile(save_test_path(path)), 0u);
    pdf.CloseDocument();
    EXPECT_EQ(qpdf_check_problems(path), "");
    // An independent reader has to find the page as well, since the writer's own class already
    // coped with the source as it was.
    EXPECT_EQ(pdfinfo_pages(path), 1);
    GdPicturePDF back;
    ASSERT_EQ(back.LoadFromFile(save_test_path(path), false), 0u);
    EXPECT_EQ(back.GetTitle(), u"Eine Seite");
  }
}

// ---- PDF/A -------------------------------------------------------------------------------

// A document of one image page with an invisible text layer and all six
// document information values.
void fill_archive_document(GdPicturePDF& pdf, int32_t seed) {
  GdPictureImaging imaging;
  auto image = vx::test::make_test_image({400, 300, 24, 150, 150, static_cast<uint32_t>(seed), 0});
  int32_t id = 0;
  // The registry shares ownership of the image and hands out an id, which is what the PDF calls
  // work with.
  ASSERT_EQ(ImageRegistry::instance().add(std::shared_ptr<Image>(std::move(image)), id), 0u);
  // The last argument makes a page for the image, so no NewPage call is needed before. With false
  // the image becomes only a named resource that has to be drawn.
  ASSERT_FALSE(pdf.AddImageFromGdPictureImage(id, false, true).empty()) << pdf.GetStat();
  // The image can be released at once, since the document has taken what it needs from it.
  imaging.ReleaseGdPictureImage(id);
  const std::u16string font = pdf.AddTrueTypeFontU_2(u"Arial", false, false, true);
  ASSERT_FALSE(font.empty());
  // Text mode 3 is PDF's invisible text: nothing is painted, but the words can be searched and
  // extracted.
  ASSERT_EQ(pdf.SetTextMode(3), 0u);
  // The text is drawn as two runs that both end in a blank, so the tagged documents can show how
  // the runs are joined.
  ASSERT_EQ(pdf.DrawText(font, 20, 100, u"Rechnung "), 0u);
  ASSERT_EQ(pdf.DrawText(font, 80, 100, u"Nr. 4711 "), 0u);
  // All six values are set because PDF/A wants the document information and the XMP packet to
  // agree, and each of them has a counterpart there.
  ASSERT_EQ(pdf.SetTitle(u"Archiv Größe"), 0u);
  ASSERT_EQ(pdf.SetAuthor(u"Ada"), 0u);
  ASSERT_EQ(pdf.SetSubject(u"Prüfung"), 0u);
  ASSERT_EQ(pdf.SetKeywords(u"pdf, archiv"), 0u);
  ASSERT_EQ(pdf.SetCreator(u"vx tests"), 0u);
  ASSERT_EQ(pdf.SetProducer(u"vx writer"), 0u);
}

// The text of an XMP property (element form) of the packet.
std::string xmp_property(const std::string& packet, const std::string& name) {
  // The value reaches up to the next tag. A property that is absent gives an empty string, which
  // the tests use to check that something was not written.
  const std::regex property("<" + name + ">([^<]*)</" + name + ">");
  std::smatch m;
  return std::regex_search(packet, m, property) ? m[1].str() : std::string();
}

TEST_F(PdfWriterSaves, ArchiveDocumentsPassTheCheckerAndNameTheirLevel) {
  // The fixed instant is 12:00 UTC. With this zone the dates must read 14:00 with an offset of two
  // hours, which proves that the local time and its offset are written together.
  vx::ScopedTimeZone berlin("Europe/Berlin");
  struct Case {
    int32_t conformance;
    const char* subtype;  // the part and level
    bool tagged;
  };
  // The codes do not follow the order of the levels: 1 is 1a and 2 is 1b, while 4 is 2u, 5 is 2b,
  // 8 is 3b and 21 is 2a. Only the a levels are tagged.
  const Case cases[] = {{2, "PDF/A-1b", false}, {1, "PDF/A-1a", true}, {5, "PDF/A-2b", false},
                        {4, "PDF/A-2u", false}, {8, "PDF/A-3b", false}, {21, "PDF/A-2a", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE("conformance " + std::to_string(c.conformance));
    GdPicturePDF pdf;
    ASSERT_EQ(pdf.NewPDF_3(c.conformance), 0u);
    fill_archive_document(pdf, c.conformance);
    ASSERT_EQ(pdf.NewPage(200, 200), 0u);  // a second page without a text layer
    GdPictureImaging imaging;
    int32_t id = 0;
    ASSERT_EQ(ImageRegistry::instance().add(vx::test::make_test_image({50, 50, 8, 72, 72, 3, 0}), id), 0u);
    // The image is added as a resource alone and drawn by its name afterwards; releasing the id in
    // between must not harm it.
    const std::u16string resource = pdf.AddImageFromGdPictureImage(id, false, false);
    imaging.ReleaseGdPictureImage(id);
    ASSERT_EQ(pdf.DrawImage(resource, 10, 10, 100, 100), 0u);
    const std::string out = dir_ / ("archive-" + std::to_string(c.conformance) + ".pdf");
    ASSERT_EQ(pdf.SaveToFile(save_test_path(out)), 0u);
    const std::string bytes = vx::test::read_file(out);
    // Codes 1 and 2 are the levels of part 1, which is based on PDF 1.4; the others carry the 1.7
    // header.
    EXPECT_EQ(bytes.substr(0, 8), c.conformance <= 2 ? "%PDF-1.4" : "%PDF-1.7");
    EXPECT_TRUE(vx::pdf::check_pdfa(bytes).empty()) << vx::test::pdfa_failures_text(vx::pdf::check_pdfa(bytes));
    EXPECT_EQ(qpdf_check_problems(out), "");
    std::string info;
    ASSERT_EQ(vx::test::run_program({"pdfinfo", "-meta", out}, info), 0) << info;
    // Characters 6 and 7 of the name are the part and the level: in PDF/A-1b they are 1 and b.
    // Subtracting 32 turns the ASCII letter into its capital B, the form the XMP uses.
    EXPECT_EQ(xmp_property(info, "pdfaid:part"), std::string(1, c.subtype[6])) << info;
    EXPECT_EQ(xmp_property(info, "pdfaid:conformance"), std::string(1, static_cast<char>(c.subtype[7] - 32)));
    // The XMP holds the dates of the document information.
    GdPicturePDF back;
    ASSERT_EQ(back.LoadFromFile(save_test_path(out), false), 0u);
    const std::string packet = vx::utf16_to_ansi(back.GetMetadata());
    EXPECT_EQ(vx::test::info_entry(bytes, "/ModDate"), "D:20240601140000+02'00'");
    EXPECT_EQ(vx::test::info_entry(bytes, "/CreationDate"), "D:20240601140000+02'00'");
    EXPECT_EQ(xmp_property(packet, "xmp:ModifyDate"), "2024-06-01T14:00:00+02:00") << packet;
    EXPECT_EQ(xmp_property(packet, "xmp:CreateDate"), "2024-06-01T14:00:00+02:00");
    // Only code 21 also claims PDF/UA. For the others the property must be missing, even for the
    // tagged level 1a.
    EXPECT_EQ(xmp_property(packet, "pdfuaid:part"), c.conformance == 21 ? "1" : "");
    EXPECT_EQ(back.GetTitle(), u"Archiv Größe");
    // A tagged document: one figure per page, named by the page's text layer.
    std::vector<vx::test::StructureElement> figures;
    for (const auto& element : vx::test::structure_elements(bytes))
      if (element.type == "/Figure") figures.push_back(element);
    if (!c.tagged) {
      EXPECT_TRUE(figures.empty());
      continue;
    }
    ASSERT_EQ(figures.size(), 2u);
    EXPECT_EQ(figures[0].page, 1);
    // The two runs are joined into one text and the blank at the end is dropped. The second page
    // has no text, so its figure falls back to the page number.
    EXPECT_EQ(figures[0].alt, "Rechnung Nr. 4711");
    EXPECT_EQ(figures[1].page, 2);
    EXPECT_EQ(figures[1].alt, "Page 2");
    // A tagged document has to declare itself as marked and name a language, which is why both
    // catalog entries are checked here only.
    EXPECT_EQ(vx::test::catalog_entry(bytes, "/MarkInfo"), "<< /Marked true >>");
    EXPECT_FALSE(vx::test::catalog_entry(bytes, "/Lang").empty());
  }
}

TEST_F(PdfWriterSaves, TheCallersPacketKeepsItsOwnParts) {
  // The packet mixes parts the writer must replace (title, producer, the byte count in its header)
  // with parts it does not know (rights and a namespace of its own). The producer stands as an
  // attribute, so the writer has to recognise that form too.
  const std::string packet =
      "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\" bytes=\"1234\"?>\n"
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
      "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
      "xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\" pdf:Producer=\"old producer\">"
      "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Alter Titel</rdf:li></rdf:Alt></dc:title>"
      "<dc:rights>frei</dc:rights></rdf:Description>\n"
      "<rdf:Description rdf:about=\"\" xmlns:vx=\"urn:vx:invoice\"><vx:Number>4711</vx:Number></rdf:Description>\n"
      "</rdf:RDF></x:xmpmeta>\n<?xpacket end=\"r\"?>";
  GdPicturePDF pdf;
  ASSERT_EQ(pdf.NewPDF_3(5), 0u);
  // The document information is filled with a title and a producer that differ from those in the
  // packet, so the test can tell which side wins.
  fill_archive_document(pdf, 2);
  // The packet travels through the ANSI conversion in both directions, so its UTF-8 bytes come
  // back as they were.
  ASSERT_EQ(pdf.SetMetadata(vx::ansi_to_utf16(packet)), 0u);
  const std::string out = dir_ / "packet.pdf";
  ASSERT_EQ(pdf.SaveToFile(save_test_path(out)), 0u);
  const std::string bytes = vx::test::read_file(out);
  EXPECT_TRUE(vx::pdf::check_pdfa(bytes).empty()) << vx::test::pdfa_failures_text(vx::pdf::check_pdfa(bytes));
  GdPicturePDF back;
  ASSERT_EQ(back.LoadFromFile(save_test_path(out), false), 0u);
  const std::string written = vx::utf16_to_ansi(back.GetMetadata());
  // What belongs to the caller stays, while title and producer now follow the document information
  // and the level is added. The id must be followed directly by the closing mark, so the byte
  // count after it is gone.
  for (const char* kept : {"<vx:Number>4711</vx:Number>", "<dc:rights>frei</dc:rights>", "<?xpacket end=\"r\"?>",
                           "id=\"W5M0MpCehiHzreSzNTczkc9d\"?>", "<rdf:li xml:lang=\"x-default\">Archiv Größe</rdf:li>",
                           "<pdf:Producer>vx writer</pdf:Producer>", "<pdfaid:part>2</pdfaid:part>"})
    EXPECT_NE(written.find(kept), std::string::npos) << kept << " missing in\n" << written;
  for (const char* gone : {"bytes=", "Alter Titel", "old producer"})
    EXPECT_EQ(written.find(gone), std::string::npos) << gone << " still in\n" << written;

  // A packet that is not well-formed is refused at the save.
  ASSERT_EQ(pdf.SetMetadata(u"<x:xmpmeta><rdf:RDF></x:xmpmeta>"), 0u);
  const std::string refused = dir_ / "refused.pdf";
  EXPECT_EQ(pdf.SaveToFile(save_test_path(refused)), 511u);
  EXPECT_FALSE(vx::test::exists(refused));
}

TEST_F(PdfWriterSaves, AttachmentsTurnPart2IntoPart3AndAreRefusedInPart1) {
  vx::imaging::install_sdk_hooks();
  const std::string xml = dir_ / "factur-x.xml";
  vx::test::write_bytes_file(xml, "<?xml version=\"1.0\"?><invoice/>");
  const std::string notes = dir_ / "notes.txt";
  vx::test::write_bytes_file(notes, "remarks");
  GdPicturePDF pdf;
  ASSERT_EQ(pdf.NewPDF_3(5), 0u);
  fill_archive_document(pdf, 1);
  // The two files differ in kind and description: an XML invoice with a text, and a plain note
  // with an empty one. Both are accepted.
  ASSERT_EQ(pdf.EmbedFile(save_test_path(xml), u"Die Rechnung"), 0u);
  ASSERT_EQ(pdf.EmbedFile(save_test_path(notes), u""), 0u);
  // A missing file is refused with 10 and adds nothing, so exactly two attachments are expected
  // below.
  EXPECT_EQ(pdf.EmbedFile(save_test_path(dir_ / "missing.xml"), u"x"), 10u);
  const std::string out = dir_ / "with-invoice.pdf";
  ASSERT_EQ(pdf.SaveToFile(save_test_path(out)), 0u);
  const std::string bytes = vx::test::read_file(out);
  EXPECT_TRUE(vx::pdf::check_pdfa(bytes).empty()) << vx::test::pdfa_failures_text(vx::pdf::check_pdfa(bytes));
  GdPicturePDF back;
  ASSERT_EQ(back.LoadFromFile(save_test_path(out), false), 0u);
  // Part 2 allows only PDF/A files as attachments and part 3 allows files of other kinds, so the
  // document asked for as 2b has to be saved as 3b.
  EXPECT_EQ(back.GetPDFAConformance(), 8);  // PDF/A-3b
  const std::vector<vx::test::StoredAttachment> files = vx::test::stored_attachments(bytes);
  ASSERT_EQ(files.size(), 2u);
  // The invoice is marked as another form of the document's content, the note as having no stated
  // relation.
  EXPECT_NE(files[0].filespec.find("/AFRelationship /Alternative"), std::string::npos) << files[0].filespec;
  // A slash would start a new name in PDF, so the one inside the media type is written as #2f, its
  // hexadecimal code.
  EXPECT_NE(files[0].stream_dictionary.find("/Subtype /text#2fxml"), std::string::npos) << files[0].stream_dictionary;
  EXPECT_EQ(files[0].bytes, "<?xml version=\"1.0\"?><invoice/>");
  EXPECT_NE(files[1].filespec.find("/AFRelationship /Unspecified"), std::string::npos);
  EXPECT_NE(files[1].stream_dictionary.find("/Subtype /text#2fplain"), std::string::npos);
  // The catalog must refer to both files, not just hold them: part 3 wants each attachment
  // associated with the document or a part of it.
  EXPECT_TRUE(std::regex_match(vx::test::catalog_entry(bytes, "/AF"), std::regex("\\[ [0-9]+ 0 R [0-9]+ 0 R \\]")))
      << vx::test::catalog_entry(bytes, "/AF");
  std::string listing;
  ASSERT_EQ(vx::test::run_program({"qpdf", "--list-attachments", "--verbose", out}, listing), 0);
  EXPECT_NE(listing.find("factur-x.xml"), std::string::npos) << listing;
  EXPECT_NE(listing.find("Die Rechnung"), std::string::npos) << listing;

  GdPicturePDF part1;
  ASSERT_EQ(part1.NewPDF_3(2), 0u);
  // Part 1 permits no embedded files at all, so the refusal comes at the call itself and not only
  // at the save.
  EXPECT_EQ(part1.EmbedFile(save_test_path(xml), u"x"), 511u);
}

TEST_F(PdfWriterSaves, PartOneTakesJpeg2000AsJpeg) {
  const std::string source = dir_ / "page.jp2";
  vx::test::write_test_image(source, {300, 200, 24, 100, 100, 4, 0}, vx::image::FileKind::jpeg2000);
  GdPictureImaging imaging;
  const int32_t id = imaging.CreateGdPictureImageFromFile(save_test_path(source));
  ASSERT_NE(id, 0);
  GdPicturePDF pdf;
  ASSERT_EQ(pdf.NewPDF_3(2), 0u);
  ASSERT_EQ(pdf.SetCompressionForColorImage(5), 0u);
  EXPECT_FALSE(pdf.AddImageFromGdPictureImage(id, false, true).empty());
  imaging.ReleaseGdPictureImage(id);
  const std::string out = dir_ / "part1.pdf";
  ASSERT_EQ(pdf.SaveToFile(save_test_path(out)), 0u);
  const std::string bytes = vx::test::read_file(out);
  const auto images = vx::test::stored_images(bytes);
  ASSERT_EQ(images.size(), 1u);
  // PDF/A-1 rests on PDF 1.4, which has no JPEG 2000 filter, so the picture must be stored as JPEG
  // although its source file is JPEG 2000.
  EXPECT_EQ(images[0].filter, "/DCTDecode");
  EXPECT_TRUE(vx::pdf::check_pdfa(bytes).empty()) << vx::test::pdfa_failures_text(vx::pdf::check_pdfa(bytes));
}

// A document made with a PDF/A level is checked before it is written. One that breaks a rule is
// refused as a whole, rather than saved without its claim or with a wrong one.
TEST_F(PdfWriterSaves, AClaimWeMakeIsWrittenOnlyWhenItHolds) {
  // A page of another document whose font is not embedded breaks PDF/A.
  const std::string source = dir_ / "helvetica.pdf";
  vx::test::write_bytes_file(source, vx::test::simple_pdf_bytes({{0, 0, 0, 0, 0, "Not embedded"}}));
  GdPicturePDF other;
  ASSERT_EQ(other.LoadFromFile(save_test_path(source), false), 0u);
  std::vector<std::string> messages;
  // The save returns just a number; which rule failed is found only in the library's messages, so
  // they are collected here.
  vx::image::library_message_hook_setting().set(
      [&](const std::string& library, const std::string& text) { messages.push_back(library + ": " + text); });
  GdPicturePDF pdf;
  ASSERT_EQ(pdf.NewPDF_3(5), 0u);
  ASSERT_EQ(pdf.NewPage(595, 842), 0u);
  // Drawing the page succeeds. The font matters only when the finished document is checked at the
  // save.
  ASSERT_EQ(pdf.DrawPage(other, 1, 0, 0, 595, 842), 0u);
  const std::string out = dir_ / "refused.pdf";
  EXPECT_EQ(pdf.SaveToFile(save_test_path(out)), 511u);
  EXPECT_FALSE(vx::test::exists(out));
  bool named = false;
  // A result of 0 from find means that the message starts with this text, so the rule's number is
  // checked and not just some mention of it.
  for (const std::string& m : messages) named = named || m.find("pdfa: rule 11 fails") == 0;
  EXPECT_TRUE(named) << testing::PrintToString(messages);
  // The same page in a plain PDF is written.
  GdPicturePDF plain;
  ASSERT_EQ(plain.NewPDF(), 0u);
  ASSERT_EQ(plain.NewPage(595, 842), 0u);
  ASSERT_EQ(plain.DrawPage(other, 1, 0, 0, 595, 842), 0u);
  // The refused path is used again: without a PDF/A claim the same content is no obstacle.
  EXPECT_EQ(plain.SaveToFile(save_test_path(out)), 0u);
}

// Here the claim came with the file and was not made by the writer, so a failing check is reported
// but does not stop the save. Otherwise such files could not be edited at all.
TEST_F(PdfWriterSaves, ALoadedClaimIsKeptEvenWhenItFails) {
  // A PDF/A-2b file whose font is not embedded.
  const std::string path = dir_ / "claimed.pdf";
  vx::test::write_bytes_file(path, vx::test::pdfa_fixture_bytes(vx::pdf::kRuleFontsEmbedded));
  std::vector<std::string> messages;
  vx::image::library_message_hook_setting().set(
      [&](const std::string& library, const std::string& text) { messages.push_back(library + ": " + text); });
  for (bool incremental : {false, true}) {
    const std::string out = dir_ / (incremental ? "turned-inc.pdf" : "turned.pdf");
    GdPicturePDF pdf;
    ASSERT_EQ(pdf.LoadFromFile(save_test_path(path), true), 0u);
    // The turn and the new author give both kinds of save something to write. The author also has
    // to reach the XMP, or a second rule would fail.
    ASSERT_EQ(pdf.RotatePage(90), 0u);
    ASSERT_EQ(pdf.SetAuthor(u"Grace"), 0u);
    ASSERT_EQ(incremental ? pdf.SaveToFileInc(save_test_path(out)) : pdf.SaveToFile(save_test_path(out)), 0u);
    GdPicturePDF back;
    ASSERT_EQ(back.LoadFromFile(save_test_path(out), false), 0u);
    EXPECT_EQ(back.GetPDFAConformance(), 5);
    EXPECT_EQ(back.GetPageRotation(), 90);
    // Information and XMP were kept equal; only the font still fails.
    const auto failures = vx::pdf::check_pdfa_file(out);
    // Exactly one failure may remain, the one the file already had. A second would mean that the
    // edit itself broke a rule, for instance by letting the information and the XMP drift apart.
    ASSERT_EQ(failures.size(), 1u) << vx::test::pdfa_failures_text(failures);
    EXPECT_EQ(failures[0].rule, vx::pdf::kRuleFontsEmbedded);
    EXPECT_NE(vx::utf16_to_ansi(back.GetMetadata()).find("<rdf:li>Grace</rdf:li>"), std::string::npos);
  }
  bool traced = false;
  // The messages of both saves are collected in one list, and one that starts with the failed rule
  // is enough: the failure must leave a trace even though both saves answered 0.
  for (const std::string& m : messages) traced = traced || m.find("pdfa: rule 11 fails") == 0;
  EXPECT_TRUE(traced) << testing::PrintToString(messages);
}

}  // namespace
