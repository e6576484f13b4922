// The PDF/A and XMP writer: the PDF/A conversion with its numbered target,
// renaming, read-only mark, keywords, user block and ten tries; the two
// other ways of writing and their pauses; the embedding of files (PDF/A-3b
// with an attachment); the source transaction; a source that cannot be
// deleted (the changed file is the one named afterwards); names that would
// leave the copy's folder; the traces; the save configuration.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/vx_hash_lists.h"
#include "foundation/vx_registry.h"
#include "imaging/testing/pdf_fixtures_test_util.h"
#include "imaging/testing/pdf_inspect_test_util.h"
#include "imaging/vx_xmp.h"
#include "platform/datetime/clock.h"
#include "platform/files/file_io.h"
#include "platform/imaging_sdk/gd_picture_pdf.h"
#include "platform/pdf/pdfa_check.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "platform/xml/xml_document.h"
#include "runtime/vx_dev_log.h"
#include "testing/basic_test_util.h"
#include "testing/process_settings_test_util.h"
#include "testing/registry_test_util.h"

namespace {

using Writer = TvxXMPPartWriterPDF_GDP;
using vx::utf16_to_utf8;
using vx::utf8_to_utf16;

// The placeholder <%CONTENT%> sits directly inside rdf:RDF, so whatever replaces it has to be
// complete rdf:Description elements. The closing end="w" is what the read-only test expects to see
// turned into end="r".
const std::u16string kMainBlock =
    u"<?xpacket begin=\"\uFEFF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
    u"<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><%CONTENT%></rdf:RDF></x:xmpmeta>"
    u"<?xpacket end=\"w\"?>";
// It declares the vx prefix itself, so it stays well-formed in any rdf:RDF it is placed in. The ö
// and ß are there to expose a wrong encoding: plain ASCII text would look the same either way.
const std::u16string kUserBlock =
    u"<rdf:Description rdf:about=\"\" xmlns:vx=\"http://velmo.example/ns/archive/1.0/\">"
    u"<vx:DocType>Invoice</vx:DocType><vx:Size>Gr\u00f6\u00dfe</vx:Size></rdf:Description>";
// The marks around Invoice show which way of writing strips them: the conversion stores "Invoice
// 4711", while the two other ways store the text with its marks.
const std::u16string kKeywords = u"<%Invoice%> 4711";
// A packet without a PDF/A claim, which the saves leave as it is.
const std::string kPlainPacket =
    "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
    "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" "
    "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:format>application/pdf</dc:format></rdf:Description>"
    "</rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";

// The tests rely on this file having neither an XMP packet nor a title: getBlockType answers false
// for it, and the conversion falls back to the file name for the title.
std::string xw_one_page_pdf() {
  vx::test::TextPdfSpec spec;
  vx::test::TextPdfPage page;
  page.lines = {u"An archived page"};
  spec.pages.push_back(page);
  return vx::test::text_pdf_bytes(spec);
}

// A failed read is recorded with EXPECT and not ASSERT, because the ASSERT macros need a function
// returning void. The caller then goes on with whatever bytes holds.
std::string xw_read(const std::string& path) {
  std::string bytes;
  EXPECT_TRUE(vx::read_whole_file(path, bytes).ok()) << path;
  return bytes;
}

// The XMP packet of a file as bytes.
std::string xw_packet(const std::string& path) {
  // GetMetadata gives a wide string, which is narrowed here. Callers compare the result with UTF-8
  // bytes, so ö has to appear as C3 B6.
  vx::imaging_sdk::GdPicturePDF pdf;
  EXPECT_EQ(pdf.LoadFromFile(utf8_to_utf16(path), true), 0) << path;
  return vx::utf16_to_ansi(pdf.GetMetadata());
}

// The tests meet two codes here: 5 for a converted file whose packet says part 2, conformance B,
// and 8 once a file is embedded.
int32_t xw_conformance(const std::string& path) {
  vx::imaging_sdk::GdPicturePDF pdf;
  EXPECT_EQ(pdf.LoadFromFile(utf8_to_utf16(path), true), 0) << path;
  return pdf.GetPDFAConformance();
}

// The text of the first element of that name below the node.
bool xw_find_text(const vx::XmlNode& node, const std::u16string& name, std::u16string& text, int depth = 0) {
  // The search goes depth first in document order, and the start node itself is not compared.
  // Names are matched with their prefix, such as "vx:Size", without resolving namespaces. The
  // limit stops the recursion below level 50, so a very deep element counts as not found.
  if (depth > 50) return false;
  for (vx::XmlNode child = node.first_child(); child; child = child.next_sibling()) {
    if (child.kind() != vx::XmlNodeKind::element) continue;
    if (child.name() == name) {
      text = child.element_text();
      return true;
    }
    if (xw_find_text(child, name, text, depth + 1)) return true;
  }
  return false;
}

// Each test gets its own temporary folder, registry, clock, log and configuration, and one writer
// working on them. Most tests write a source file, pass its path by reference to the writer, and
// then check three things: the path that comes back, the files in the folder and the traces.
class XmpWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // DebugPath is pointed into the temporary folder before the log is created. If the registry
    // write fails, the ASSERT ends SetUp and the test body does not run.
    Variant debug(utf8_to_utf16(dir_ / "debug/"));
    ASSERT_TRUE(TvxRegistry::SetValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\velmo\\System\\", u"DebugPath", debug, true));
    log_ = std::make_unique<TvxDevLog>();
    log_->DevMode = true;
    log_->InstantLog = false;
    writer_ = std::make_unique<Writer>(log_.get());
    // The writer gets a pointer, not a finished set of values, so tests can still switch options
    // on config_ after SetUp. It also means config_ has to outlive the writer.
    writer_->configuration(&config_);
  }
  // The writer holds pointers to log_ and config_, so it goes first, while both still exist.
  void TearDown() override { writer_.reset(); }

  std::string path(const std::string& name) const { return dir_ / name; }
  std::u16string upath(const std::string& name) const { return utf8_to_utf16(dir_ / name); }
  // The returned path is meant to be kept in a variable: the writer's methods change it in place
  // to name the file that holds the result.
  std::u16string source(const std::string& name, const std::string& bytes) {
    vx::test::write_bytes_file(path(name), bytes);
    return upath(name);
  }
  // The traces without their time columns.
  std::vector<std::u16string> traces() const {
    // The log text is split at CR LF. A closing line break adds no empty last entry, because the
    // loop stops once at reaches the end of the text.
    std::vector<std::u16string> lines;
    const std::u16string text = log_->Text();
    for (size_t at = 0; at < text.size();) {
      const size_t end = text.find(u"\r\n", at);
      // On a last line without a break, end is npos. The length then is far too large, and substr
      // cuts it to the rest of the text.
      std::u16string line = text.substr(at, end - at);
      const size_t cut = line.find(u"ms] ");
      // The 4 is the length of "ms] ", so a line ending in "ms] Trycount : 10" becomes "Trycount :
      // 10". A line without that mark is kept whole.
      lines.push_back(cut == std::u16string::npos ? line : line.substr(cut + 4));
      at = end == std::u16string::npos ? text.size() : end + 2;
    }
    return lines;
  }
  int count_traces_starting(const std::u16string& prefix) const {
    // With a start position of 0, rfind can only match at the very beginning, which makes it a
    // starts-with test. Each true result adds 1.
    int n = 0;
    for (const auto& line : traces()) n += line.rfind(prefix, 0) == 0;
    return n;
  }
  bool traced(const std::u16string& line) const {
    for (const auto& l : traces())
      if (l == line) return true;
    return false;
  }
  // A deletion of the source that fails, as a file in use would.
  vx::ProcessSetting<vx::imaging::XmpSourceDeletion>::Scoped failing_deletion() {
    // The replacement reports failure without touching the file. The caller has to keep the
    // returned object in a variable for as long as deletions are to fail.
    return vx::ProcessSetting<vx::imaging::XmpSourceDeletion>::Scoped(
        vx::imaging::xmp_source_deletion_setting(), [](const std::u16string&) { return false; });
  }

  // The order of these members matters. registry_ is built from dir_, and scoped_clock_ from
  // clock_, so each has to come after what it uses. Destruction runs the other way round, so the
  // folder goes last.
  vx::test::TempDir dir_;
  vx::test::ProcessSettingsSaver saver_;
  vx::test::ScopedRegistryFolder registry_{dir_ / "registry"};
  // Time stands still here except for the pauses the writer makes, so a test can measure them
  // exactly and without really waiting.
  std::shared_ptr<vx::FixedClock> clock_ = std::make_shared<vx::FixedClock>(1'700'000'000'000);
  vx::ScopedClock scoped_clock_{clock_};
  std::unique_ptr<TvxDevLog> log_;
  TvxSaveConfiguration config_;
  std::unique_ptr<Writer> writer_;
};

// doc_1.pdf is occupied, so the conversion has to write to doc_2.pdf. That file then replaces
// doc.pdf, which is why the path comes back unchanged and doc_2.pdf is gone at the end.
TEST_F(XmpWriterTest, ConversionTakesTheNextNumberedNameAndMovesItOntoTheSource) {
  const std::string original = xw_one_page_pdf();
  std::u16string doc = source("doc.pdf", original);
  vx::test::write_bytes_file(path("doc_1.pdf"), "taken");
  ASSERT_TRUE(writer_->pdfToPdfA4(doc, kKeywords, u"", kUserBlock, false));
  EXPECT_EQ(doc, upath("doc.pdf"));
  EXPECT_FALSE(std::filesystem::exists(path("doc_2.pdf")));
  EXPECT_EQ(xw_read(path("doc_1.pdf")), "taken");
  const std::string bytes = xw_read(path("doc.pdf"));
  // check_pdfa returns a list of failures, so an empty list means that the file conforms. On
  // failure the list is printed as text.
  EXPECT_TRUE(vx::pdf::check_pdfa(bytes).empty()) << vx::test::pdfa_failures_text(vx::pdf::check_pdfa(bytes));
  EXPECT_EQ(xw_conformance(path("doc.pdf")), 5);
  EXPECT_EQ(vx::test::info_entry(bytes, "/ConversionEngine"), "velmo XMP conversion engine");
  // No title: the upper-cased file name, which the subject takes too.
  EXPECT_EQ(vx::test::info_entry(bytes, "/Title"), "DOC");
  EXPECT_EQ(vx::test::info_entry(bytes, "/Subject"), "DOC");
  // The traces are compared as whole lines, spelling included, so rewording one in the writer
  // breaks this test. Their order is not checked.
  for (const std::u16string& line :
       {u"Ground pdf file loaded (source from queue):" + upath("doc.pdf"),
        u"destination pdf converted from ground pdf on path: " + upath("doc_2.pdf"),
        u"metainformation from sourcefile loaded: " + upath("doc_2.pdf"),
        u"Generated file loaded successfuly: " + upath("doc_2.pdf"),
        u"Pdfa second save with metadata successfull: " + upath("doc_2.pdf"), u"Force delete " + upath("doc.pdf"),
        u"Move file from " + upath("doc_2.pdf") + u" to " + upath("doc.pdf") + u" so old file name was set"})
    EXPECT_TRUE(traced(line)) << utf16_to_utf8(line) << "\n" << utf16_to_utf8(log_->Text());
  // The external tools are a second opinion on the file. Where they are not installed, these
  // checks are skipped and the test can still pass.
  if (vx::test::have_program("qpdf")) {
    std::string output;
    EXPECT_EQ(vx::test::run_program({"qpdf", "--check", path("doc.pdf")}, output), 0) << output;
  }
  if (vx::test::have_program("pdfinfo")) {
    std::string output;
    ASSERT_EQ(vx::test::run_program({"pdfinfo", "-meta", path("doc.pdf")}, output), 0) << output;
    EXPECT_NE(output.find("<pdfaid:part>2</pdfaid:part>"), std::string::npos) << output;
    EXPECT_NE(output.find("<pdfaid:conformance>B</pdfaid:conformance>"), std::string::npos) << output;
  }

  // With useNewFileName the source stays and the name moves on.
  std::u16string again = source("again.pdf", original);
  ASSERT_TRUE(writer_->pdfToPdfA4(again, u"", u"", u"", true));
  // again_1.pdf is free, so the first number is taken. The result stays under that name, and the
  // path passed in is changed to it.
  EXPECT_EQ(again, upath("again_1.pdf"));
  EXPECT_EQ(xw_read(path("again.pdf")), original);
  EXPECT_TRUE(traced(u"Use new file " + upath("again_1.pdf")));
}

// Both conversions run with xmpReadOnly switched on. Only pdfToPdfA4 ends the packet with "r";
// pdfToPdfA5 inside a transaction leaves it at "w".
TEST_F(XmpWriterTest, OnlyTheStandAloneConversionMarksThePacketReadOnly) {
  config_.xmpReadOnly(true);
  std::u16string a4 = source("a4.pdf", xw_one_page_pdf());
  ASSERT_TRUE(writer_->pdfToPdfA4(a4, u"", u"", u"", false));
  EXPECT_NE(xw_packet(path("a4.pdf")).find("<?xpacket end=\"r\"?>"), std::string::npos) << xw_packet(path("a4.pdf"));
  std::u16string a5 = source("a5.pdf", xw_one_page_pdf());
  // pdfToPdfA5 needs an open transaction on the source. Without this call it returns false, as the
  // test of the failing tries shows.
  ASSERT_TRUE(writer_->BeginSourceTransaction(a5, true));
  ASSERT_TRUE(writer_->pdfToPdfA5(a5, u"", u"", u"", false));
  EXPECT_EQ(a5, upath("a5.pdf"));
  EXPECT_TRUE(writer_->EndSourceTransaction(a5));
  EXPECT_NE(xw_packet(path("a5.pdf")).find("<?xpacket end=\"w\"?>"), std::string::npos) << xw_packet(path("a5.pdf"));
}

TEST_F(XmpWriterTest, KeywordsByWayOfWriting) {
  struct Case {
    const char* way;
    bool set_metadata;
    std::string expected;  // the /Keywords written, "" none
  };
  // Each way of writing runs with setMetaData on and off. With it off none of them writes
  // /Keywords, even though keywords are passed in every case.
  const Case cases[] = {{"pdfa", true, "Invoice 4711"},   {"add", true, "<%Invoice%> 4711"},
                        {"replace", true, "<%Invoice%> 4711"}, {"pdfa", false, ""},
                        {"add", false, ""},               {"replace", false, ""}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.way) + (c.set_metadata ? " with" : " without") + " metadata");
    // All cases share one writer and one configuration, so the flag has to be set again in each
    // round.
    config_.setMetaData(c.set_metadata);
    // A new name per case, k0.pdf to k5.pdf, keeps the files of one round out of the numbering and
    // the checks of the next.
    const std::string name = "k" + std::to_string(n++) + ".pdf";
    vx::test::AttachmentPdfSpec spec;
    spec.xmp = kPlainPacket;
    // The adding way puts the user block into an existing packet, so its source is a file that has
    // one. The other two start from the plain page.
    std::u16string doc = source(name, std::string(c.way) == "add" ? vx::test::attachment_pdf_bytes(spec)
                                                                   : xw_one_page_pdf());
    bool ok = false;
    if (std::string(c.way) == "pdfa") ok = writer_->pdfToPdfA4(doc, kKeywords, u"", kUserBlock, false);
    if (std::string(c.way) == "add") ok = writer_->addUserDefinedXMPToMainInformation(doc, kKeywords, kUserBlock, false);
    if (std::string(c.way) == "replace")
      ok = writer_->replaceCompleteXMPData(doc, kKeywords, kMainBlock, kUserBlock, false);
    // ok starts as false, so a way that matches none of the three branches fails here instead of
    // passing unnoticed.
    ASSERT_TRUE(ok);
    EXPECT_EQ(doc, upath(name));
    EXPECT_EQ(vx::test::info_entry(xw_read(path(name)), "/Keywords"), c.expected);
  }
}

TEST_F(XmpWriterTest, TheUserBlockReachesTheConvertedFileAsUtf8) {
  std::u16string doc = source("doc.pdf", xw_one_page_pdf());
  ASSERT_TRUE(writer_->pdfToPdfA4(doc, u"", u"", kUserBlock, false));
  const std::string packet = xw_packet(path("doc.pdf"));
  vx::XmlDocument xml;
  std::string error;
  // Loading the packet as XML proves that it is still well-formed with the user block in it, and
  // gives the text as a reader would decode it.
  ASSERT_TRUE(xml.load(packet, vx::XmlLoadOptions(), error)) << error << "\n" << packet;
  std::u16string size;
  ASSERT_TRUE(xw_find_text(xml.document_element(), u"vx:Size", size)) << packet;
  EXPECT_EQ(size, u"Gr\u00f6\u00dfe");
  // This looks at the raw bytes: ö is C3 B6 and ß is C3 9F. The literal is split before the "e"
  // because a hex escape takes every hex digit that follows, and "e" is one.
  EXPECT_NE(packet.find("Gr\xC3\xB6\xC3\x9F" "e"), std::string::npos);
}

TEST_F(XmpWriterTest, ASourceThatDoesNotLoadFailsTenTriesWithoutPause) {
  const std::string junk = "this is no pdf";
  std::u16string doc = source("doc.pdf", junk);
  const int64_t start = clock_->unix_msecs();
  EXPECT_FALSE(writer_->pdfToPdfA4(doc, u"", u"", u"", false));
  // The clock moves only when the writer pauses, so an unchanged time proves that the ten tries
  // ran without waiting.
  EXPECT_EQ(clock_->unix_msecs(), start);
  // One such trace is written per try, so the count gives the number of tries.
  EXPECT_EQ(count_traces_starting(u"Delete File "), 10);
  EXPECT_EQ(traces().back(), u"Trycount : 10");
  EXPECT_EQ(doc, upath("doc.pdf"));
  EXPECT_EQ(xw_read(path("doc.pdf")), junk);
  std::vector<std::string> left;
  // Only regular files are listed, which leaves out the registry and debug folders. The source has
  // to be the only one left: no numbered target of a failed try may remain.
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
    if (entry.is_regular_file()) left.push_back(entry.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"doc.pdf"});

  // The transaction form without a transaction fails the same way.
  std::u16string good = source("good.pdf", xw_one_page_pdf());
  const std::string before = xw_read(path("good.pdf"));
  // The file itself is good, so the failure comes from the missing BeginSourceTransaction alone.
  // Path and bytes have to stay as they were.
  EXPECT_FALSE(writer_->pdfToPdfA5(good, u"", u"", u"", false));
  EXPECT_EQ(good, upath("good.pdf"));
  EXPECT_EQ(xw_read(path("good.pdf")), before);
  EXPECT_FALSE(std::filesystem::exists(path("good_1.pdf")));

  // The other ways pause 500 ms after each failed try but the last.
  std::u16string missing = upath("missing.pdf");
  EXPECT_FALSE(writer_->addUserDefinedXMPToMainInformation(missing, u"", kUserBlock, false));
  // Ten tries leave nine pauses, 4500 ms in all. Since start was taken before the two failed
  // conversions, this also shows that they added nothing.
  EXPECT_EQ(clock_->unix_msecs(), start + 9 * 500);
}

TEST_F(XmpWriterTest, WriteDataWithoutPdfaWritesTheMainBlockOrAddsTheUserBlock) {
  // No packet: the main block with the user block in place of <%CONTENT%>.
  std::u16string plain = source("plain.pdf", xw_one_page_pdf());
  // The answer of getBlockType foretells the way writeData takes: without a packet it replaces the
  // whole XMP, with one it adds to it. saveAlwaysAsPDFA is off here, so no conversion takes place.
  ASSERT_FALSE(writer_->getBlockType(plain));
  ASSERT_TRUE(writer_->writeData(plain, u"", kKeywords, kMainBlock, kUserBlock, false));
  EXPECT_EQ(plain, upath("plain.pdf"));
  std::u16string expected = kMainBlock;
  // 11 is the length of <%CONTENT%>, so the placeholder is removed completely and nothing after it
  // is lost.
  expected.replace(expected.find(u"<%CONTENT%>"), 11, kUserBlock);
  EXPECT_EQ(xw_packet(path("plain.pdf")), utf16_to_utf8(expected));
  EXPECT_TRUE(traced(u"replaceCompleteXMPData will be called..."));
  // A new file name: the XMP ways still replace the source.
  std::u16string renamed = source("renamed.pdf", xw_one_page_pdf());
  ASSERT_TRUE(writer_->replaceCompleteXMPData(renamed, u"", kMainBlock, kUserBlock, true));
  // This way names its new file with "-2", unlike the "_1" of the conversion. The source is gone
  // as well, although a new file name was asked for.
  EXPECT_EQ(renamed, upath("renamed-2.pdf"));
  EXPECT_FALSE(std::filesystem::exists(path("renamed.pdf")));
  // A packet: the user block goes in before its </rdf:RDF>.
  vx::test::AttachmentPdfSpec spec;
  spec.xmp = kPlainPacket;
  std::u16string with = source("with.pdf", vx::test::attachment_pdf_bytes(spec));
  ASSERT_TRUE(writer_->getBlockType(with));
  ASSERT_TRUE(writer_->writeData(with, u"", kKeywords, kMainBlock, u"<rdf:Description rdf:about=\"\"/>", false));
  // The expected packet is built by hand from the original, so the comparison also proves that
  // everything around the inserted block is unchanged to the byte.
  std::string packet = kPlainPacket;
  packet.insert(packet.find("</rdf:RDF>"), "<rdf:Description rdf:about=\"\"/>");
  EXPECT_EQ(xw_packet(path("with.pdf")), packet);
  EXPECT_TRUE(traced(u"addUserDefinedXMPToMain will be called..."));
}

TEST_F(XmpWriterTest, AnEmbeddedXmlMakesTheConvertedFilePdfA3b) {
  config_.saveAlwaysAsPDFA(true);
  config_.fileInclude(true);
  config_.defaultFileDescription(u"the invoice");
  vx::test::write_bytes_file(path("factur-x.xml"), "<invoice/>");
  std::u16string doc = source("doc.pdf", xw_one_page_pdf());
  // The second argument is the path of the file to embed. With saveAlwaysAsPDFA on, writeData
  // converts the source as well, and the result moves back onto doc.pdf.
  ASSERT_TRUE(writer_->writeData(doc, upath("factur-x.xml"), kKeywords, u"", kMainBlock, kUserBlock, false));
  EXPECT_EQ(doc, upath("doc.pdf"));
  const std::string bytes = xw_read(path("doc.pdf"));
  EXPECT_TRUE(vx::pdf::check_pdfa(bytes).empty()) << vx::test::pdfa_failures_text(vx::pdf::check_pdfa(bytes));
  EXPECT_EQ(xw_conformance(path("doc.pdf")), 8);
  const auto files = vx::test::stored_attachments(bytes);
  ASSERT_EQ(files.size(), 1u);
  // PDF/A-3 asks for a stated relationship and a MIME type on an embedded file, which are these
  // two entries.
  EXPECT_NE(files[0].filespec.find("/AFRelationship"), std::string::npos) << files[0].filespec;
  EXPECT_NE(files[0].stream_dictionary.find("/Subtype"), std::string::npos) << files[0].stream_dictionary;
  EXPECT_EQ(files[0].bytes, "<invoice/>");
  EXPECT_TRUE(traced(u"embed file wir name (" + upath("factur-x.xml") + u") successfully!!!"));
}

TEST_F(XmpWriterTest, ASourceThatCannotBeDeletedLeavesTheResultNamedByPath) {
  // Kept in a variable so that it covers both halves of the test.
  auto deletion = failing_deletion();
  // The XMP way: the incremental update under name-2.pdf.
  vx::test::AttachmentPdfSpec spec;
  spec.xmp = kPlainPacket;
  const std::string original = vx::test::attachment_pdf_bytes(spec);
  std::u16string doc = source("doc.pdf", original);
  // A source that cannot be deleted does not make the call fail. The result stays under its own
  // name, and doc is changed to point to it.
  ASSERT_TRUE(writer_->addUserDefinedXMPToMainInformation(doc, u"", kUserBlock, false));
  EXPECT_EQ(doc, upath("doc-2.pdf"));
  EXPECT_EQ(xw_read(path("doc.pdf")), original);
  EXPECT_NE(xw_packet(path("doc-2.pdf")).find("vx:DocType"), std::string::npos);

  // The transaction: the XML goes into the converted file, which path names.
  config_.fileInclude(true);
  vx::test::write_bytes_file(path("data.xml"), "<data/>");
  const std::string text = xw_one_page_pdf();
  std::u16string queued = source("queued.pdf", text);
  ASSERT_TRUE(writer_->BeginSourceTransaction(queued, true));
  // The conversion and the embedding both happen in this call. The final name is checked only
  // after EndSourceTransaction, which takes the path by reference too.
  ASSERT_TRUE(writer_->ExecuteXMLTransfer(queued, upath("data.xml"), u"", u"", kMainBlock, kUserBlock, false));
  EXPECT_TRUE(writer_->EndSourceTransaction(queued));
  EXPECT_EQ(queued, upath("queued_1.pdf"));
  EXPECT_EQ(xw_conformance(path("queued_1.pdf")), 8);
  const auto files = vx::test::stored_attachments(xw_read(path("queued_1.pdf")));
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].bytes, "<data/>");
  // The source keeps its bytes, so the embedded file went into queued_1.pdf only.
  EXPECT_EQ(xw_read(path("queued.pdf")), text);
}

TEST_F(XmpWriterTest, IncludeFileCopiesUnderTheGivenNameAndLeavesNoFolder) {
  config_.fileInclude(true);
  vx::test::write_bytes_file(path("data.xml"), "<data/>");
  std::u16string doc = source("doc.pdf", xw_one_page_pdf());
  ASSERT_TRUE(writer_->BeginSourceTransaction(doc, true));
  // The name is given without an extension. The stored name is invoice.xml, so the extension comes
  // from data.xml.
  EXPECT_TRUE(writer_->ExecuteIncludeFile(doc, upath("data.xml"), u"invoice", u"the invoice"));
  // Names that would leave the copy's folder embed nothing and raise.
  for (const char16_t* name : {u"../evil", u"sub/evil", u".", u".."}) {
    // ADD_FAILURE is reached only if the call returns normally. Each refused name has to raise,
    // and the text is the same as when embedding is switched off.
    try {
      writer_->ExecuteIncludeFile(doc, upath("data.xml"), name, u"");
      ADD_FAILURE() << "no exception for " << utf16_to_utf8(name);
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), "it is not allowed to include files, please check configuration");
    }
  }
  // The transaction is still usable after the four refused names: the conversion works, and only
  // the one accepted file is in the result.
  ASSERT_TRUE(writer_->pdfToPdfA5(doc, u"", u"", u"", false));
  EXPECT_TRUE(writer_->EndSourceTransaction(doc));
  const auto files = vx::test::stored_attachments(xw_read(path("doc.pdf")));
  ASSERT_EQ(files.size(), 1u);
  EXPECT_NE(files[0].filespec.find("invoice.xml"), std::string::npos) << files[0].filespec;
  EXPECT_EQ(files[0].bytes, "<data/>");
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
    EXPECT_TRUE(entry.is_regular_file() || entry.path().filename() == "registry" || entry.path().filename() == "debug")
        << entry.path();
  EXPECT_FALSE(std::filesystem::exists(path("evil.xml")));
  EXPECT_TRUE(traced(u"Start includeFile"));
  // Five is one accepted name plus four refused ones, so the folder is removed on the way out
  // through an exception too.
  EXPECT_EQ(count_traces_starting(u"End deleteUUIDPathWithFile for path "), 5);
}

TEST_F(XmpWriterTest, WithoutFileIncludeTheTransactionRefusesAndIncludeFileExRaises) {
  vx::test::write_bytes_file(path("data.xml"), "<data/>");
  std::u16string doc = source("doc.pdf", xw_one_page_pdf());
  ASSERT_TRUE(writer_->BeginSourceTransaction(doc, true));
  // With fileInclude off the transaction form reports false, whereas includeFileEx raises. Callers
  // have to handle both.
  EXPECT_FALSE(writer_->ExecuteIncludeFile(doc, upath("data.xml"), u"invoice", u""));
  try {
    writer_->includeFileEx(doc, upath("data.xml"), u"", u"");
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "it is not allowed to include files, please check configuration");
  }
  // The trace begins with a capital "It" and the exception text with a small one, so the two
  // strings cannot stand in for each other.
  EXPECT_TRUE(traced(u"It is not allowed to include files, please check configuration"));
}

TEST_F(XmpWriterTest, WithoutATraceLogNothingElseChanges) {
  // A second writer without a log shares config_ with the one from SetUp, which stays idle in this
  // test.
  Writer silent(nullptr);
  silent.configuration(&config_);
  std::u16string doc = source("doc.pdf", xw_one_page_pdf());
  vx::test::write_bytes_file(path("doc_1.pdf"), "taken");
  ASSERT_TRUE(silent.pdfToPdfA4(doc, u"", u"", u"", true));
  EXPECT_EQ(doc, upath("doc_2.pdf"));
  EXPECT_EQ(xw_conformance(path("doc_2.pdf")), 5);
  // The writer with a log traced only its own creation.
  EXPECT_EQ(traces(), std::vector<std::u16string>{u"After TGdPnetPDF.Create"});
}

TEST(SaveConfiguration, ConstructorsAndOwnership) {
  TvxSaveConfiguration plain;
  // An ASSERT, because the loop below indexes five entries and must not run on a shorter list.
  ASSERT_EQ(plain.defaultPDFReaderFonts().Count(), 5);
  const char16_t* fonts[] = {u"Courier", u"Times New Roman", u"Helvetica", u"Symbol", u"Zapf Dingbats"};
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(plain.defaultPDFReaderFonts()[i], fonts[i]);
  ASSERT_NE(plain.fontReplaceTable(), nullptr);
  EXPECT_FALSE(plain.saveAlwaysAsPDFA() || plain.xmpReadOnly() || plain.fileInclude() || plain.setAuthor() ||
               plain.setCreator() || plain.setMetaData() || plain.errorReplFontNotAviable());

  auto table = std::make_unique<TvxSimpleHashMap>();
  table->Put(u"Arial", u"Liberation Sans");
  // The plain pointer is taken before the move, as table is null afterwards. Comparing it later
  // shows that the configuration keeps the very object it was given and not a copy.
  TvxSimpleHashMap* given = table.get();
  {
    TvxSaveConfiguration owner(std::move(table), u"Liberation Serif", true, true, true);
    EXPECT_EQ(owner.fontReplaceTable(), given);
    EXPECT_EQ(owner.fontReplaceTable()->Get(u"Arial"), u"Liberation Sans");
    EXPECT_EQ(owner.userDefaultFont(), u"Liberation Serif");
    EXPECT_TRUE(owner.saveAlwaysAsPDFA());
    EXPECT_TRUE(owner.errorReplFontNotAviable());
    EXPECT_FALSE(owner.fileInclude() || owner.setMetaData());
    EXPECT_EQ(owner.defaultPDFReaderFonts().Count(), 5);
  }  // the table goes with it (the leak checker sees a table left behind)

  // Mixed values, so that a constructor that sets everything alike would be noticed.
  TvxSaveConfiguration five(true, false, true, false, true);
  EXPECT_TRUE(five.setAuthor() && five.fileInclude());
  EXPECT_FALSE(five.setCreator() || five.setMetaData() || five.saveAlwaysAsPDFA());
  // Four flags come out true although only two of the arguments are, so the arguments do not match
  // the flags one to one. saveAlwaysAsPDFA is on here, unlike with the five-argument form above.
  TvxSaveConfiguration three(true, true, false);
  EXPECT_TRUE(three.setAuthor() && three.setCreator() && three.setMetaData() && three.saveAlwaysAsPDFA());
  EXPECT_FALSE(three.fileInclude());
}

}  // namespace
