/*
 * Checks the e-invoice loader on sample files and generated text: hostile input, the size cap,
 * dropped blank text, single-byte encodings and the load scope. Whole documents are compared as
 * flat lists of names and texts, so two parses can be matched without regard to the encoding they
 * came from. The scope test rewrites its file between calls, and the order of writes and reads is
 * what shows which parse gave an answer.
 */
#include "einvoice/xml_load.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <string>
#include <vector>

#include "einvoice/xml_test_util.h"
#include "testing/basic_test_util.h"
#include "testing/process_settings_test_util.h"

namespace {

using vx::XmlElement;
using vx::test::u8;

// Both paths are relative, so the tests must run from the directory that holds testdata.
const std::string kMalicious = "testdata/einvoice/malicious/";
const std::string kCiiExample = "testdata/einvoice/cii/CII_example1.xml";

// Reads the peak resident size of the process, which Linux reports in KiB. The peak does not fall,
// so the difference of two readings shows only growth beyond the highest use so far.
long max_rss_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// "name=text" of every element in document order.
void collect_texts(const XmlElement& element, std::vector<std::string>& out) {
  out.push_back(u8(element.name()) + "=" + u8(element.text()));
  for (XmlElement c = element.first_child(); c; c = c.next_sibling()) collect_texts(c, out);
}

std::vector<std::string> element_texts(const vx::XmlDocument& document) {
  std::vector<std::string> texts;
  collect_texts(XmlElement(document.document_element()), texts);
  return texts;
}

// text() of an element includes the text of its descendants, so one search at the top covers the
// subtree.
bool subtree_contains(const XmlElement& element, const std::u16string& needle) {
  return element.text().find(needle) != std::u16string::npos;
}

// Outside XML with a DTD, entities (internal, recursive, external, by the
// million) or huge content: refused or read as written, never expanded,
// quickly and in bounded memory.
TEST(EInvoiceXmlLoad, MaliciousSamplesAreRefusedOrReadWithoutExpansion) {
  struct Sample {
    const char* file;
    bool loads;
  } samples[] = {
      {"billion_laughs.xml", false},  {"embedded_schema.xml", false}, {"entity_expansion.xml", false},
      {"quadratic_blowup.xml", false}, {"recursive_entity.xml", false}, {"small_jumbo.xml", false},
      {"jumbo_Causale.xml", true},     {"jumbo_FatturaElettronicaHeader.xml", true},
  };
  for (const Sample& s : samples) {
    SCOPED_TRACE(s.file);
    std::string path = kMalicious + s.file;
    std::string bytes = vx::test::read_file(path);
    // An empty sample would fail to load as well and let the refusal cases pass for the wrong
    // reason.
    ASSERT_FALSE(bytes.empty());
    long rss_before = max_rss_kib();
    auto started = std::chrono::steady_clock::now();
    vx::XmlDocument document;
    std::string error;
    bool loaded = vx::load_einvoice_xml_file(document, vx::utf8_to_utf16(path), error);
    auto elapsed = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(loaded, s.loads) << error;
    EXPECT_LT(elapsed, std::chrono::seconds(10));
    // The bound grows with the file: for 2 MiB it is 64 * (2048 + 1024) = 196608 KiB, or 192 MiB.
    // The added 1024 gives tiny files an allowance of at least 64 MiB, so ordinary allocations do
    // not fail the test.
    EXPECT_LT(max_rss_kib() - rss_before, 64L * static_cast<long>(bytes.size() / 1024 + 1024));
    if (loaded) {
      XmlElement root(document.document_element());
      ASSERT_TRUE(root);
      // Each UTF-16 unit of the text takes at least one byte in the file, so a longer text could
      // come only from expansion.
      EXPECT_LE(root.text().size(), bytes.size());
    } else {
      EXPECT_NE(error, "");
      EXPECT_FALSE(document.document_element());
    }
  }
}

TEST(EInvoiceXmlLoad, SizeCapIsASetting) {
  // The cap set below holds for the whole process, so it must not outlast this test: later ones
  // load under the default.
  vx::test::ProcessSettingsSaver saver;
  EXPECT_EQ(vx::einvoice_xml_limits_setting().get().max_bytes, 50 << 20);
  vx::einvoice_xml_limits_setting().set({1 << 20});
  vx::XmlDocument document;
  std::string error;
  // This sample loads under the default cap in the test above, so the lowered cap is the only
  // reason for the refusal. File and byte loads must give the same message.
  EXPECT_FALSE(vx::load_einvoice_xml_file(document, vx::utf8_to_utf16(kMalicious + "jumbo_Causale.xml"), error));
  EXPECT_EQ(error, "document larger than 1048576 bytes");
  std::string bytes = vx::test::read_file(kMalicious + "jumbo_Causale.xml");
  EXPECT_FALSE(vx::load_einvoice_xml(document, bytes, error));
  EXPECT_EQ(error, "document larger than 1048576 bytes");
  EXPECT_TRUE(vx::load_einvoice_xml_file(document, vx::utf8_to_utf16(kCiiExample), error)) << error;
}

TEST(EInvoiceXmlLoad, CommentsAndBlankTextAreNotElements) {
  vx::XmlDocument document;
  std::string error;
  ASSERT_TRUE(vx::load_einvoice_xml_file(document, vx::utf8_to_utf16(kCiiExample), error)) << error;
  XmlElement root(document.document_element());
  EXPECT_EQ(u8(root.name()), "rsm:CrossIndustryInvoice");
  EXPECT_EQ(u8(root.local_name()), "CrossIndustryInvoice");
  EXPECT_EQ(u8(root.prefix()), "rsm");
  // The file begins with comments; blank text between elements is gone.
  int children = 0;
  // Walks the raw nodes instead of the elements, because a text or comment node left between the
  // elements would show up only here.
  for (vx::XmlNode n = root.node().first_child(); n; n = n.next_sibling(), ++children)
    EXPECT_EQ(n.kind(), vx::XmlNodeKind::element);
  EXPECT_EQ(children, root.child_count());
  EXPECT_EQ(vx::test::child_names(root),
            "rsm:ExchangedDocumentContext,rsm:ExchangedDocument,rsm:SupplyChainTradeTransaction");
  EXPECT_EQ(root.child(2), root.last_child());
  // An index past the last child gives a null element, and so does the parent of the document
  // element.
  EXPECT_FALSE(root.child(3));
  EXPECT_FALSE(root.parent());
}

TEST(EInvoiceXmlLoad, SingleByteEncodingsReadLikeUtf8) {
  std::string utf8 = vx::test::read_file(kCiiExample);
  const std::string content = "<ram:Content>";
  size_t at = utf8.find(content);
  ASSERT_NE(at, std::string::npos);
  utf8.insert(at + content.size(), "\xC3\xBC");  // "ü"
  // In windows-1252 the two bytes C3 BC become the single byte FC, which is ü in ISO-8859-1 too,
  // so the encoding declared below fits this character.
  std::string latin1 = vx::utf16_to_bytes(vx::utf8_to_utf16(utf8), vx::CodePage::windows_1252);
  const std::string declared = "encoding=\"utf-8\"";
  ASSERT_NE(latin1.find(declared), std::string::npos);
  // The byte FC cannot occur in UTF-8, so the converted bytes need a declaration that names a
  // single-byte encoding.
  latin1.replace(latin1.find(declared), declared.size(), "encoding=\"ISO-8859-1\"");

  vx::XmlDocument from_utf8, from_latin1;
  std::string error;
  ASSERT_TRUE(vx::load_einvoice_xml(from_utf8, utf8, error)) << error;
  ASSERT_TRUE(vx::load_einvoice_xml(from_latin1, latin1, error)) << error;
  std::vector<std::string> texts = element_texts(from_utf8);
  EXPECT_EQ(element_texts(from_latin1), texts);
  EXPECT_TRUE(subtree_contains(XmlElement(from_latin1.document_element()), u"\u00FCAlle leveringen"));

  // Saved again it is UTF-8, says so, and reads back to the same texts.
  std::string saved = from_latin1.save_utf8_indented();
  // rfind with position 0 tests the beginning of the string only, without searching the rest.
  EXPECT_EQ(saved.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rsm:CrossIndustryInvoice", 0), 0u);
  EXPECT_NE(saved.find("\n  <rsm:ExchangedDocumentContext>\n    <ram:Guideline"), std::string::npos);
  vx::XmlDocument reread;
  ASSERT_TRUE(vx::load_einvoice_xml(reread, saved, error)) << error;
  // Saving added line breaks and indentation between the elements. The load drops such blank text,
  // so the lists still match.
  EXPECT_EQ(element_texts(reread), texts);
}

// Inside a scope a path is parsed once: later root questions and the next
// load see that parse (even when the file changed meanwhile), the load after
// it reads the file again; an inner scope keeps what the outer one holds.
TEST(EInvoiceXmlLoadScope, APathIsParsedOnceWhileAScopeLives) {
  vx::test::TempDir dir;
  const std::string path = dir / "invoice.xml";
  const std::u16string upath = vx::utf8_to_utf16(path);
  // Both helpers return either the root name or "fails: " with the message, so a single comparison
  // covers success and failure.
  const auto root_of = [&] {
    std::u16string root;
    std::string error;
    return vx::einvoice_xml_file_root(upath, root, error) ? u8(root) : "fails: " + error;
  };
  const auto loaded_root = [&] {
    vx::XmlDocument document;
    std::string error;
    if (!vx::load_einvoice_xml_file(document, upath, error)) return "fails: " + error;
    return u8(XmlElement(document.document_element()).local_name());
  };
  vx::test::write_file(path, "<p:A xmlns:p=\"urn:a\"/>");
  {
    const vx::EInvoiceXmlLoadScope outer;
    EXPECT_EQ(root_of(), "A");
    // From here on the file says B, so an answer of A can come only from the kept parse.
    vx::test::write_file(path, "<B/>");
    {
      const vx::EInvoiceXmlLoadScope inner;
      EXPECT_EQ(root_of(), "A");
    }
    EXPECT_EQ(root_of(), "A");
    // This load takes the kept document out of the record. The next one finds nothing kept and
    // reads B from the file, although the scope is still alive.
    EXPECT_EQ(loaded_root(), "A");
    EXPECT_EQ(loaded_root(), "B");
  }
  EXPECT_EQ(root_of(), "B");

  // A failure is kept too.
  vx::test::write_file(path, "<broken>");
  {
    const vx::EInvoiceXmlLoadScope scope;
    const std::string failed = root_of();
    EXPECT_EQ(failed.rfind("fails: ", 0), 0u);
    vx::test::write_file(path, "<C/>");
    EXPECT_EQ(root_of(), failed);
    // The kept failure is used up by one load just as a document is, so the load after it reads
    // the file and gets C.
    EXPECT_EQ(loaded_root(), failed);
    EXPECT_EQ(loaded_root(), "C");
  }
}

}  // namespace
