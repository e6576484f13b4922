/*
 * Checks that the converter picks up prefixes from the namespace declarations on one element and
 * uses them to rewrite canonical names before a child lookup. The tests build small documents from
 * declare() strings, let ReadNamespace fill the prefix table and then look at Convert,
 * GetChildNotes and Active. Since GetChildNotes can append to the tree, child_names is compared
 * after lookups to tell a found child from an added one. The last test takes the route through a
 * file instead of a parsed element.
 */
#include "einvoice/xml_namespace_converter.h"

#include <gtest/gtest.h>

#include <string>

#include "einvoice/xml_test_util.h"
#include "testing/basic_test_util.h"

namespace {

using vx::XmlElement;
using vx::test::child_names;
using vx::test::parse_einvoice;
using vx::test::u8;

constexpr char kRsm[] = "urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100";
constexpr char kRam[] = "urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100";
constexpr char kUdt[] = "urn:un:unece:uncefact:data:standard:UnqualifiedDataType:100";
constexpr char kQdt[] = "urn:un:unece:uncefact:data:standard:QualifiedDataType:10";
// Differs from kQdt only in the ending, 100 against 10, yet belongs to the canonical prefix "a"
// and not "qdt".
constexpr char kA[] = "urn:un:unece:uncefact:data:standard:QualifiedDataType:100";

// The leading blank lets results be chained straight after an element name. An empty prefix leaves
// out the colon and so gives a default declaration, xmlns="uri".
std::string declare(const char* prefix, const char* uri) {
  return std::string(" xmlns") + (*prefix ? ":" : "") + prefix + "=\"" + uri + "\"";
}

TEST(EInvoiceNameSpaceConverter, ConvertsToTheDocumentsPrefix) {
  vx::XmlDocument document;
  XmlElement root = parse_einvoice(document, "<rsm:Invoice" + declare("rsm", kRsm) + declare("ns3", kRam) +
                                                 "><ns3:Content>note</ns3:Content></rsm:Invoice>");
  // The path matters only to ReadNamespace() without an argument, so it can stay empty here.
  TvxEInvoiceNameSpaceConverter inactive(u"");
  EXPECT_EQ(u8(inactive.Convert(u"ram:Content")), "ram:Content");
  // Inactive: the lookup is exact, so an empty ram:Content is appended.
  XmlElement appended = inactive.GetChildNotes(u"ram:Content", root);
  EXPECT_EQ(u8(appended.name()), "ram:Content");
  EXPECT_EQ(appended.text(), u"");
  EXPECT_EQ(child_names(root), "ns3:Content,ram:Content");

  TvxEInvoiceNameSpaceConverter converter(u"");
  // Active because ram is now ns3; the undeclared a, qdt and udt, still empty in the table, would
  // be enough too.
  EXPECT_TRUE(converter.ReadNamespace(root));
  EXPECT_EQ(u8(converter.Convert(u"ram:Content")), "ns3:Content");
  EXPECT_EQ(u8(converter.Convert(u"rsm:Invoice")), "rsm:Invoice");
  EXPECT_EQ(u8(converter.Convert(u"udt:DateTimeString")), "udt:DateTimeString");  // not declared
  EXPECT_EQ(u8(converter.Convert(u"Content")), "Content");
  XmlElement found = converter.GetChildNotes(u"ram:Content", root);
  EXPECT_EQ(u8(found.text()), "note");
  // The same two children as before: the lookup found ns3:Content and appended nothing.
  EXPECT_EQ(child_names(root), "ns3:Content,ram:Content");

  // Only local parts are compared, so ram:content and ns3:Content agree whatever their prefixes.
  EXPECT_TRUE(converter.Equals(u"ram:content", found));
  EXPECT_TRUE(converter.Equals(u"Content", found));
  EXPECT_FALSE(converter.Equals(u"ram:ID", found));
}

// The table starts with five empty entries, and an empty one differs from its canonical prefix:
// leaving out just "a" makes the converter active. RSM for rsm does not, as case is ignored.
TEST(EInvoiceNameSpaceConverter, ActiveUnlessAllFivePrefixesAreCanonical) {
  struct Case {
    std::string declarations;
    bool active;
  } cases[] = {
      {declare("rsm", kRsm) + declare("ram", kRam) + declare("udt", kUdt) + declare("qdt", kQdt), true},
      {declare("rsm", kRsm) + declare("ram", kRam) + declare("udt", kUdt) + declare("qdt", kQdt) + declare("a", kA),
       false},
      {declare("RSM", kRsm) + declare("ram", kRam) + declare("udt", kUdt) + declare("qdt", kQdt) + declare("a", kA),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.declarations);
    vx::XmlDocument document;
    XmlElement root = parse_einvoice(document, "<rsm:Invoice" + c.declarations + "/>");
    // A new converter for each case, since prefixes learned from the previous one would stay in
    // its table.
    TvxEInvoiceNameSpaceConverter converter(u"");
    EXPECT_EQ(converter.ReadNamespace(root), c.active);
    EXPECT_EQ(converter.Active(), c.active);
  }
}

// A default namespace declaration: the children carry no prefix, and the
// canonical name finds them instead of appending a prefixed twin.
TEST(EInvoiceNameSpaceConverter, DefaultNamespaceDropsThePrefix) {
  vx::XmlDocument document;
  XmlElement root = parse_einvoice(document, "<CrossIndustryInvoice" + declare("", kRsm) + declare("ram", kRam) +
                                                 "><ExchangedDocument><ram:ID>7</ram:ID></ExchangedDocument>"
                                                 "</CrossIndustryInvoice>");
  TvxEInvoiceNameSpaceConverter converter(u"");
  EXPECT_TRUE(converter.ReadNamespace(root));
  EXPECT_EQ(u8(converter.Convert(u"rsm:ExchangedDocument")), "ExchangedDocument");
  XmlElement exchanged = converter.GetChildNotes(u"rsm:ExchangedDocument", root);
  EXPECT_EQ(child_names(root), "ExchangedDocument");
  EXPECT_EQ(u8(converter.GetChildNotes(u"ram:ID", exchanged).text()), "7");
}

// ReadNamespace overwrites only the entries whose namespace it meets. The second root does not
// declare kRam, so ns3 from the first remains beside ns9.
TEST(EInvoiceNameSpaceConverter, PrefixesLearnedEarlierStay) {
  TvxEInvoiceNameSpaceConverter converter(u"");
  vx::XmlDocument first, second;
  converter.ReadNamespace(parse_einvoice(first, "<r" + declare("ns3", kRam) + "/>"));
  converter.ReadNamespace(parse_einvoice(second, "<r" + declare("ns9", kRsm) + "/>"));
  EXPECT_EQ(u8(converter.Convert(u"ram:ID")), "ns3:ID");
  EXPECT_EQ(u8(converter.Convert(u"rsm:X")), "ns9:X");
}

TEST(EInvoiceNameSpaceConverter, ReadsTheNamespacesOfItsFile) {
  vx::test::TempDir dir;
  std::string path = dir / "invoice.xml";
  ASSERT_TRUE(vx::test::write_file(path, "<r" + declare("ns3", kRam) + "/>"));
  TvxEInvoiceNameSpaceConverter converter(vx::utf8_to_utf16(path));
  EXPECT_TRUE(converter.ReadNamespace());
  EXPECT_EQ(u8(converter.Convert(u"ram:ID")), "ns3:ID");

  // A missing file is no error: the current activity comes back, false for a new converter.
  TvxEInvoiceNameSpaceConverter missing(vx::utf8_to_utf16(dir / "missing.xml"));
  EXPECT_FALSE(missing.ReadNamespace());

  // The a element is closed by the wrong tag, so loading fails and the error is raised as
  // EXmlError.
  ASSERT_TRUE(vx::test::write_file(dir / "broken.xml", "<r><a></r>"));
  TvxEInvoiceNameSpaceConverter broken(vx::utf8_to_utf16(dir / "broken.xml"));
  EXPECT_THROW(broken.ReadNamespace(), vx::EXmlError);
}

}  // namespace
