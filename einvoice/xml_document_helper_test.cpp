/*
 * Exercises the element-path helper on small parsed documents: lookups by local name, lookups by
 * whole name, creation of missing steps and the mapping of namespace prefixes. Elements are
 * compared as handles, so equality means the same node and not merely equal content. The creation
 * tests change one document step by step, so their later expectations depend on the calls made
 * before them. GetFirstNode also serves as the reference that the child lookup has to agree with.
 */
#include "einvoice/xml_document_helper.h"

#include <gtest/gtest.h>

#include <string>

#include "einvoice/xml_child_lookup.h"
#include "einvoice/xml_test_util.h"

namespace {

using vx::XmlElement;
using vx::test::child_names;
using vx::test::parse_einvoice;
using vx::test::u8;

// The two IncludedNote siblings hold different children, so a path to ram:Content has to get past
// the first one. Lines has an ns2:ID but no ram:ID, which tells matching by local name from
// matching by whole name.
constexpr char kInvoice[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<rsm:CrossIndustryInvoice xmlns:rsm="urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100"
    xmlns:ram="urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100">
  <!-- a comment between elements -->
  <rsm:ExchangedDocument>
    <ram:ID>INV-1</ram:ID>
    <ram:IncludedNote><ram:SubjectCode>AAI</ram:SubjectCode></ram:IncludedNote>
    <ram:IncludedNote><ram:Content>second</ram:Content></ram:IncludedNote>
  </rsm:ExchangedDocument>
  <rsm:Lines>
    <ram:LineID>1</ram:LineID>
    <LineID>2</LineID>
    <x:LineID xmlns:x="urn:x">3</x:LineID>
    <ns2:ID xmlns:ns2="urn:y">ns2</ns2:ID>
  </rsm:Lines>
</rsm:CrossIndustryInvoice>)";

TEST(XmlDocumentHelper, GetFirstNodeMatchesLocalNamesWithBacktracking) {
  vx::XmlDocument document;
  XmlElement root = parse_einvoice(document, kInvoice);
  XmlElement id = TXMLDocumentHelper::GetFirstNode(u"rsm:ExchangedDocument/ram:ID", root);
  ASSERT_TRUE(id);
  EXPECT_EQ(u8(id.text()), "INV-1");
  EXPECT_EQ(TXMLDocumentHelper::GetFirstNode(u"/rsm:ExchangedDocument/ram:ID/", root), id);
  EXPECT_EQ(TXMLDocumentHelper::GetFirstNode(u" RSM:exchangeddocument /ram:id", root), id);
  // Only one leading slash is dropped. The second one leaves an empty first step, which no element
  // name matches.
  EXPECT_FALSE(TXMLDocumentHelper::GetFirstNode(u"//ram:ID", root));
  EXPECT_FALSE(TXMLDocumentHelper::GetFirstNode(u"rsm:ExchangedDocument/ram:Missing", root));
  EXPECT_FALSE(TXMLDocumentHelper::GetFirstNode(u"rsm:ExchangedDocument", XmlElement()));

  // The first ram:IncludedNote holds only ram:SubjectCode, so the search gives it up and goes on
  // to the second note, whose ram:Content reads "second".
  XmlElement content = TXMLDocumentHelper::GetFirstNode(u"rsm:ExchangedDocument/ram:IncludedNote/ram:Content", root);
  ASSERT_TRUE(content);
  EXPECT_EQ(u8(content.text()), "second");
}

// A child lookup finds what GetFirstNode finds below its element, also
// among children beyond those it holds without a heap block, and where the
// first candidate lacks the rest of the path.
TEST(XmlDocumentHelper, ChildLookupFindsWhatGetFirstNodeFinds) {
  // C0 to C14, the three S elements and the additional ram:c14 give the root nineteen children.
  std::string children;
  for (int i = 0; i < 15; ++i) children += "<ram:C" + std::to_string(i) + ">" + std::to_string(i) + "</ram:C" +
                                           std::to_string(i) + ">";
  vx::XmlDocument document;
  XmlElement root = parse_einvoice(document, "<r xmlns:ram='urn:r' xmlns:x='urn:x'><ram:S><ram:A/></ram:S>" + children +
                                                 "<x:S><ram:B>b</ram:B></x:S><S><ram:A>a</ram:A></S><ram:c14>x</ram:c14></r>");
  const vx::XmlChildLookup lookup(root);
  // For S/B the first S holds only A, so the answer comes from x:S. C14 fits both ram:C14 and the
  // later ram:c14, and document order decides. For the empty path and the paths without a match
  // the test asks only that both lookups agree.
  for (const char16_t* path : {u"ram:C0", u"C3", u"c11", u"ram:C14", u"C15", u"S", u"S/B", u"ram:S/ram:A", u"/S/B/",
                               u"x:s/b", u"S/Missing", u"", u"C1/X"}) {
    EXPECT_EQ(lookup.find(path), TXMLDocumentHelper::GetFirstNode(path, root)) << u8(path);
  }
  EXPECT_EQ(u8(lookup.find(u"C13").text()), "13");
  EXPECT_EQ(u8(lookup.find(u"S/B").text()), "b");
  EXPECT_FALSE(vx::XmlChildLookup(XmlElement()).find(u"C1"));
}

TEST(XmlDocumentHelper, StepMatchesAnyPrefixOfTheLocalName) {
  for (const char* written : {"ram:LineID", "LineID", "x:LineID"}) {
    SCOPED_TRACE(written);
    vx::XmlDocument document;
    XmlElement root = parse_einvoice(document, std::string("<r xmlns:x='urn:x' xmlns:ram='urn:r'><") + written +
                                                   ">v</" + written + "></r>");
    // The step differs from the written names in case, and for two of them in the prefix as well.
    // name() then returns the name as written, which shows which spelling was hit.
    XmlElement hit = TXMLDocumentHelper::GetFirstNode(u"ram:LineId", root);
    ASSERT_TRUE(hit);
    EXPECT_EQ(u8(hit.name()), written);
  }
}

TEST(XmlDocumentHelper, LastExistingParentComparesWholeNames) {
  vx::XmlDocument document;
  XmlElement root = parse_einvoice(document, kInvoice);
  std::u16string found;
  // Lines has an ns2:ID but no ram:ID, so the whole-name walk ends at rsm:Lines. GetFirstNode
  // accepts ns2:ID for the same path, as the last check of this block shows.
  XmlElement lines = TXMLDocumentHelper::GetLastParentNodeWhichExists(u"rsm:Lines/ram:ID", root, found, false);
  EXPECT_EQ(u8(found), "rsm:Lines");
  EXPECT_EQ(u8(lines.name()), "rsm:Lines");
  EXPECT_TRUE(TXMLDocumentHelper::GetFirstNode(u"rsm:Lines/ram:ID", root));

  found.clear();
  // x does not exist below ram:ID, so two of the three steps are found, and the found path comes
  // back without the outer slashes.
  XmlElement id = TXMLDocumentHelper::GetLastParentNodeWhichExists(u"/rsm:ExchangedDocument/ram:ID/x/", root,
                                                                     found, false);
  EXPECT_EQ(u8(found), "rsm:ExchangedDocument/ram:ID");
  EXPECT_EQ(u8(id.text()), "INV-1");

  found.clear();
  // ram:ID exists only below rsm:ExchangedDocument. A step is looked for among the direct
  // children, so the first step already fails here and the found path stays empty.
  EXPECT_FALSE(TXMLDocumentHelper::GetLastParentNodeWhichExists(u"ram:ID", root, found, false));
  EXPECT_EQ(found, u"");
}

TEST(XmlDocumentHelper, LastExistingParentTakesTheLastCandidateWhenAsked) {
  vx::XmlDocument document;
  XmlElement root = parse_einvoice(document, "<r><a><b>1</b></a><a><c/></a></r>");
  std::u16string found;
  XmlElement first = TXMLDocumentHelper::GetLastParentNodeWhichExists(u"a/b", root, found, false);
  EXPECT_EQ(u8(first.text()), "1");
  EXPECT_EQ(u8(found), "a/b");
  found.clear();
  // No backtracking: the last a has no b, so it is the deepest element found.
  XmlElement last = TXMLDocumentHelper::GetLastParentNodeWhichExists(u"a/b", root, found, true);
  EXPECT_EQ(u8(found), "a");
  // The child c identifies the result as the second a, since the first one holds b.
  EXPECT_EQ(child_names(last), "c");
}

TEST(XmlDocumentHelper, AddNodeCreatesWhatIsMissing) {
  vx::XmlDocument document;
  XmlElement root = parse_einvoice(document, "<rsm:r xmlns:rsm='urn:r'><rsm:a><rsm:b/></rsm:a></rsm:r>");
  XmlElement a = root.first_child();
  XmlElement b = a.first_child();
  EXPECT_EQ(TXMLDocumentHelper::AddNode(u"rsm:a/rsm:b", root, true, true), b);
  XmlElement second = TXMLDocumentHelper::AddNode(u"rsm:a/rsm:b", root, true, false);
  // Both b elements are empty and bear the same name, so only the handles can tell the new sibling
  // from the old one.
  EXPECT_NE(second, b);
  EXPECT_EQ(second.parent(), a);
  EXPECT_EQ(child_names(a), "rsm:b,rsm:b");

  // Missing intermediate steps are skipped without ParrentIfNotExists;
  // unprefixed names take the parent's prefix.
  XmlElement c = TXMLDocumentHelper::AddNode(u"rsm:a/x/c", root, false, true);
  EXPECT_EQ(c.parent(), a);
  EXPECT_EQ(u8(c.name()), "rsm:c");
  // ram:x brings its own prefix and keeps it, although its parent uses rsm. y has none and takes
  // ram from the x just created, not rsm from a.
  XmlElement deep = TXMLDocumentHelper::AddNode(u"rsm:a/ram:x/y", root, true, true);
  EXPECT_EQ(u8(deep.name()), "ram:y");
  EXPECT_EQ(u8(deep.parent().name()), "ram:x");
  EXPECT_EQ(deep.parent().parent(), a);

  // Without an existing first step AddNode gives up even when it may create parents. AddNodes
  // builds the whole path in that case, as its test below shows.
  EXPECT_FALSE(TXMLDocumentHelper::AddNode(u"rsm:z/rsm:b", root, true, true));
}

TEST(XmlDocumentHelper, AddNodeWithoutParentsPutsTheLastStepBelowTheDeepest) {
  vx::XmlDocument document;
  XmlElement root = parse_einvoice(document, "<r><a/></r>");
  XmlElement c = TXMLDocumentHelper::AddNode(u"a/b/c", root, false, true);
  EXPECT_EQ(u8(c.name()), "c");
  EXPECT_EQ(c.parent(), root.first_child());
  EXPECT_EQ(child_names(root.first_child()), "c");
  // With the parents, b is made first; a step that already exists is reused.
  XmlElement deep = TXMLDocumentHelper::AddNode(u"a/b/d", root, true, true);
  EXPECT_EQ(u8(deep.parent().name()), "b");
  // The names show that the existing a was used again and that the new b came after the c made
  // above.
  EXPECT_EQ(child_names(root.first_child()), "c,b");
  // A slash around the path is ignored by the lookup but not by the creation.
  EXPECT_THROW(TXMLDocumentHelper::AddNode(u"/a/x", root, true, true), vx::EXmlError);
}

TEST(XmlDocumentHelper, AddNodesForcesTheLastSteps) {
  vx::XmlDocument document;
  XmlElement root = parse_einvoice(document, "<r><a><b><c>old</c></b></a></r>");
  XmlElement b = root.first_child().first_child();
  XmlElement old_c = b.first_child();
  // With k = 0 nothing is forced, so a path that exists in full returns its present element.
  EXPECT_EQ(TXMLDocumentHelper::AddNodes(u"a/b/c", root, 0, false), old_c);
  // With k = 1 only the last step is made anew: a and b are reused, and the new c is appended
  // after the old one.
  XmlElement new_c = TXMLDocumentHelper::AddNodes(u"a/b/c", root, 1, false);
  EXPECT_NE(new_c, old_c);
  EXPECT_EQ(new_c.parent(), b);
  EXPECT_EQ(b.last_child(), new_c);

  // k = 2 makes a new b with its c; UseAlwaysLastNode then follows the new b.
  XmlElement newer = TXMLDocumentHelper::AddNodes(u"a/b/c", root, 2, false);
  EXPECT_EQ(child_names(root.first_child()), "b,b");
  // The new c lies below the second b, while a was reused: two steps counted from the leaf are c
  // and b.
  EXPECT_EQ(newer.parent(), root.first_child().last_child());
  // a now has two b elements. The walk enters the last one, finds no d there and creates it in
  // that b, leaving the first b alone.
  XmlElement d = TXMLDocumentHelper::AddNodes(u"a/b/d", root, 0, true);
  EXPECT_EQ(d.parent(), root.first_child().last_child());
  EXPECT_EQ(u8(d.name()), "d");

  // Nothing of the path exists: every step is created below the start.
  XmlElement fresh = TXMLDocumentHelper::AddNodes(u"ram:x/ram:y", root, 0, false);
  // The prefix is kept as given, although this document declares no namespace for ram.
  EXPECT_EQ(u8(fresh.name()), "ram:y");
  EXPECT_EQ(fresh.parent().parent(), root);
}

TEST(XmlDocumentHelper, SchemeAdapterNames) {
  vx::XmlDocument document;
  // The root declares only ns5, and ns3 is declared on the inner element. This lets the test ask
  // for the same adapter from two scopes with different results.
  XmlElement root = parse_einvoice(
      document,
      "<ns5:CrossIndustryInvoice xmlns:ns5='urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100'>"
      "<inner xmlns:ns3='urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100'/>"
      "</ns5:CrossIndustryInvoice>");
  TSchemeAdapter adapter = TSchemeNameAdapterHandler::GenerateCEFACT2Adapter();
  ASSERT_EQ(adapter.size(), 6u);
  EXPECT_EQ(u8(adapter[0].elementShortName), "ram:");
  EXPECT_EQ(u8(adapter[5].path), "urn:un:unece:uncefact:data:standard:QualifiedDataType:100");
  // Declarations of inner elements are not in scope at the root.
  EXPECT_TRUE(TXMLDocumentHelper::SchemeNameChanged(root, adapter));
  // Entry 4 carries the namespace that the root binds to ns5. The adapted prefix is stored without
  // a colon, whereas elementShortName includes one, as in "ram:".
  EXPECT_EQ(u8(adapter[4].adaptedShortName), "ns5");
  EXPECT_TRUE(adapter[4].changed);
  EXPECT_FALSE(adapter[0].changed);
  // With inner as the start, ns3 is in scope, so entry 0 now learns its prefix; the
  // GetTypicalNodeName checks below rely on this.
  EXPECT_TRUE(TXMLDocumentHelper::SchemeNameChanged(root.first_child(), adapter));
  EXPECT_EQ(u8(adapter[0].adaptedShortName), "ns3");

  EXPECT_EQ(u8(TXMLDocumentHelper::GetTypicalNodeName(u"ns3:ID", adapter)), "ram:ID");
  EXPECT_EQ(u8(TXMLDocumentHelper::GetTypicalNodeName(u"ID", adapter)), "ID");
  // An adapter of one entry is below the minimum of two, so the name comes back unchanged even
  // though that entry knows ns3.
  EXPECT_EQ(u8(TXMLDocumentHelper::GetTypicalNodeName(u"ns3:ID", {adapter[0]})), "ns3:ID");
  EXPECT_EQ(u8(TXMLDocumentHelper::GetLocalName(u"a:b:c")), "c");
  // Nothing follows the last colon, so the local name is empty and does not fall back to the whole
  // name.
  EXPECT_EQ(u8(TXMLDocumentHelper::GetLocalName(u"a:")), "");
}

}  // namespace
