/*
 * Checks the XmlElement handle against small documents written as literals: reading names, moving
 * between elements, collecting text and attributes, and editing. Each test owns a local
 * XmlDocument, fills it through parse and works on handles that point into it, so the document has
 * to outlive them. Edits are checked through the handle and, for text and attributes, also in the
 * saved bytes, which shows escaping and order. A default-constructed XmlElement stands for "no
 * element": reads on it give empty results, while writes throw EXmlError.
 */
#include "platform/xml/xml_element.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/xml/xml_element_test_util.h"

namespace {

using vx::XmlElement;
using vx::test::child_names;
using vx::test::u8;

// The caller passes the document in because the returned handle only points into it. A failed load
// is recorded with the parser's message but does not end the test, as EXPECT_TRUE lets the
// function go on to its return.
XmlElement parse(vx::XmlDocument& doc, const std::string& xml) {
  std::string error;
  EXPECT_TRUE(doc.load(xml, vx::XmlLoadOptions{}, error)) << error;
  return XmlElement(doc.document_element());
}

TEST(XmlElement, NamesAsWritten) {
  vx::XmlDocument doc;
  XmlElement root = parse(doc, "<rsm:Invoice xmlns:rsm='urn:r'><ID/></rsm:Invoice>");
  EXPECT_EQ(u8(root.name()), "rsm:Invoice");
  EXPECT_EQ(u8(root.local_name()), "Invoice");
  EXPECT_EQ(u8(root.prefix()), "rsm");
  XmlElement id = root.first_child();
  EXPECT_EQ(u8(id.local_name()), "ID");
  EXPECT_EQ(u8(id.prefix()), "");
  // Equality compares the node pointers, so this proves that the way up leads back to the same
  // node, not just to one of the same name.
  EXPECT_EQ(id.parent(), root);
  EXPECT_FALSE(root.parent());
  EXPECT_FALSE(XmlElement(doc.node()));  // the document node is no element
}

TEST(XmlElement, NavigationPassesOverEverythingButElements) {
  vx::XmlDocument doc;
  XmlElement root = parse(doc, "<r><!-- c --><?pi x?>lead<a>1<b>2</b></a>mid<![CDATA[<3>]]><c/> </r>");
  EXPECT_EQ(child_names(root), "a,c");
  EXPECT_EQ(root.child_count(), 2);
  EXPECT_EQ(u8(root.text()), "lead12mid<3>");  // the blank after c is dropped
  EXPECT_EQ(root.text_utf8(), "lead12mid<3>");
  EXPECT_EQ(root.first_child().text_utf8(), "12");
  XmlElement a = root.first_child();
  EXPECT_EQ(a.next_sibling(), root.last_child());
  EXPECT_EQ(root.last_child().previous_sibling(), a);
  EXPECT_EQ(root.child(1), root.last_child());
  // The walk takes one sibling step per index: from a (0) to c (1), and the step to 2 finds
  // nothing.
  EXPECT_FALSE(root.child(2));
  EXPECT_FALSE(root.child(-1));
  EXPECT_FALSE(root.last_child().next_sibling());
  EXPECT_FALSE(XmlElement().first_child());
  EXPECT_EQ(XmlElement().text(), u"");
  EXPECT_EQ(XmlElement().text_utf8(), "");
}

// The text without a copy where the element holds one text node, joined
// into the storage given otherwise; the same text as text_utf8 either way.
TEST(XmlElement, TextViewShowsOneTextInPlaceAndJoinsTheRest) {
  vx::XmlDocument doc;
  XmlElement root = parse(doc, "<r><a>QUJD</a><b><![CDATA[<x>]]></b><c>1<d>2</d></c><e/><f>t<![CDATA[u]]></f></r>");
  struct Case {
    const char16_t* name;
    std::string text;
    // True when the view must point into storage. One text or CDATA child is shown in place; c
    // mixes text with an element and f holds two text nodes, so both are joined. The childless e
    // also goes through storage, with an empty result.
    bool joined;
  } cases[] = {
      {u"a", "QUJD", false}, {u"b", "<x>", false}, {u"c", "12", true}, {u"e", "", true}, {u"f", "tu", true},
  };
  XmlElement element = root.first_child();
  for (const Case& c : cases) {
    ASSERT_EQ(u8(element.name()), u8(c.name));
    std::string storage;
    const std::string_view text = element.text_utf8_view(storage);
    EXPECT_EQ(text, c.text) << u8(c.name);
    EXPECT_EQ(text, element.text_utf8()) << u8(c.name);
    EXPECT_EQ(text.data() == storage.data(), c.joined) << u8(c.name);
    element = element.next_sibling();
  }
  // The old content must not show through: without a text node to view, storage is overwritten
  // with the empty joined text.
  std::string storage = "old";
  EXPECT_EQ(XmlElement().text_utf8_view(storage), "");
}

TEST(XmlElement, AttributesTakenByNameAsTheDocumentHoldsThem) {
  vx::XmlDocument doc;
  XmlElement root = parse(doc, "<r a='1' p:b='x &amp; &#252;' c='' ab='3'><e/></r>");
  // Names compare exactly, so "a" does not take "ab" and "b" does not take
  // "p:b".
  constexpr std::string_view names[] = {"ab", "p:b", "c", "b", "a"};
  // The fourth value starts with a marker because names that are not found must leave their slot
  // alone; an empty start value could not show that.
  std::string_view values[5] = {"", "", "", "untouched", ""};
  // Bit i belongs to names[i], so ab, p:b, c and a set bits 0, 1, 2 and 4, and the absent b leaves
  // bit 3 clear. The names are asked in another order than the document lists them, which makes
  // the search wrap around past the end of names.
  EXPECT_EQ(root.attributes_utf8(names, values), 0b10111u);
  EXPECT_EQ(values[0], "3");
  EXPECT_EQ(values[1], "x & \xC3\xBC");
  EXPECT_EQ(values[2], "");
  EXPECT_EQ(values[3], "untouched");
  EXPECT_EQ(values[4], "1");
  EXPECT_EQ(root.first_child().attributes_utf8(names, values), 0u);
  EXPECT_EQ(XmlElement().attributes_utf8(names, values), 0u);
  // One name more than the 32 bits of the result can report; the call throws before it looks at an
  // attribute.
  const std::vector<std::string_view> too_many(33, "a");
  std::vector<std::string_view> sink(33);
  EXPECT_THROW(root.attributes_utf8(too_many, sink.data()), vx::EXmlError);
}

TEST(XmlElement, AddedAttributesAreAppendedAsGiven) {
  vx::XmlDocument doc;
  XmlElement root = parse(doc, "<r a='1'/>");
  root.add_attribute(u"b", u"x < \u00FC");
  root.set_attribute(u"a", u"2");
  root.add_attribute(u"c", u"");
  // The new value of a stays in first place, while b and c follow in the order they were added.
  EXPECT_EQ(doc.save_utf8(), "<r a=\"2\" b=\"x &lt; \xC3\xBC\" c=\"\"/>");
  EXPECT_THROW(root.add_attribute(u"", u"v"), vx::EXmlError);
  EXPECT_THROW(XmlElement().add_attribute(u"n", u"v"), vx::EXmlError);
}

TEST(XmlElement, SettingTextReplacesTheChildren) {
  vx::XmlDocument doc;
  XmlElement root = parse(doc, "<r><a>1<b>2</b><![CDATA[3]]></a></r>");
  XmlElement a = root.first_child();
  a.set_text(u"new & <ü>");
  EXPECT_EQ(a.child_count(), 0);
  EXPECT_EQ(u8(a.text()), "new & <ü>");
  EXPECT_EQ(doc.save_utf8(), "<r><a>new &amp; &lt;\xC3\xBC&gt;</a></r>");
  a.set_text(u"");
  // Asks the node itself, because the element view passes over text and would not notice an empty
  // text node left behind.
  EXPECT_FALSE(a.node().has_children());
  EXPECT_THROW(XmlElement().set_text(u"x"), vx::EXmlError);
}

TEST(XmlElement, CreatesChildrenAtTheEndOrAtAPosition) {
  vx::XmlDocument doc;
  XmlElement root = parse(doc, "<r><a/><!-- c --><b/><c/></r>");
  EXPECT_EQ(u8(root.append_child(u"ram:z").name()), "ram:z");
  // Positions count elements only: the comment is skipped, so position 1 is b and the new element
  // lands directly before it.
  EXPECT_EQ(u8(root.insert_child(1, u"ram:x").name()), "ram:x");
  // Position 9 is past the last child, so the call falls back to appending.
  EXPECT_EQ(u8(root.insert_child(9, u"y").name()), "y");
  EXPECT_EQ(child_names(root), "a,ram:x,b,c,ram:z,y");
  EXPECT_THROW(XmlElement().append_child(u"z"), vx::EXmlError);
  for (const char16_t* invalid : {u"", u"a b", u"a/b", u"<a>", u"1a", u"-a", u"a&b", u"a\tb"}) {
    SCOPED_TRACE(u8(invalid));
    EXPECT_THROW(root.append_child(invalid), vx::EXmlError);
    // Position 0 exists, so this reaches the name check in insert_child itself and not the one in
    // append_child.
    EXPECT_THROW(root.insert_child(0, invalid), vx::EXmlError);
  }
  // Names are checked before a node is created, so the refused calls must leave no nameless
  // element behind.
  EXPECT_EQ(child_names(root), "a,ram:x,b,c,ram:z,y");
  // A digit, "-" and "." are refused only as the first character, and characters outside ASCII are
  // accepted.
  EXPECT_EQ(u8(root.append_child(u"_a-1.\u00E9").name()), "_a-1.\u00E9");
}

// The child lookup by name: exact qualified name or local name, case
// sensitive, first in document order; child_named appends what is missing.
TEST(XmlElement, ChildByNameAppendsWhatIsMissing) {
  vx::XmlDocument doc;
  XmlElement root = parse(doc, "<r><ns3:Content>1</ns3:Content><ram:ID>2</ram:ID><ID>3</ID></r>");
  struct Case {
    const char16_t* name;
    const char* found_text;  // nullptr: not found
  } cases[] = {
      {u"ns3:Content", "1"}, {u"Content", "1"}, {u"ram:Content", nullptr}, {u"content", nullptr},
      {u"ID", "2"},          {u"ram:ID", "2"},  {u"x:ID", nullptr},
  };
  // A prefix in the wanted name has to match as written: ram:Content does not find ns3:Content. A
  // bare ID takes ram:ID, text "2", because it stands before the plain ID.
  for (const Case& c : cases) {
    SCOPED_TRACE(u8(c.name));
    XmlElement found = root.find_child(c.name);
    EXPECT_EQ(found ? u8(found.text()) : "-", c.found_text ? c.found_text : "-");
  }
  EXPECT_EQ(root.child_named(u"Content"), root.first_child());
  // Only the local name exists under another prefix, so the lookup fails and an empty element is
  // appended.
  XmlElement added = root.child_named(u"ram:Content");
  EXPECT_EQ(added, root.last_child());
  EXPECT_EQ(added.text(), u"");
  EXPECT_EQ(child_names(root), "ns3:Content,ram:ID,ID,ram:Content");
}

TEST(XmlElement, NamespaceDeclarationInScope) {
  vx::XmlDocument doc;
  XmlElement root = parse(doc,
                          "<r xmlns='urn:d' xmlns:a='urn:a'><x xmlns:b='urn:a'><y xmlns:c='urn:c'/></x></r>");
  XmlElement y = root.first_child().first_child();
  struct Case {
    XmlElement at;
    const char16_t* uri;
    const char* prefix;  // nullptr: not declared
  } cases[] = {
      {y, u"urn:a", "b"},        // the nearest declaration wins
      {root, u"urn:a", "a"},     {y, u"urn:c", "c"}, {root, u"urn:c", nullptr},
      {y, u"urn:d", "xmlns"},    // a default declaration
      {y, u"URN:A", nullptr},    // URIs compare exactly
  };
  // The search climbs from the element to the root. From y, urn:a is met first on x as b; from
  // root, only its own declaration a is in reach.
  for (const Case& c : cases) {
    SCOPED_TRACE(u8(c.uri));
    std::u16string prefix;
    bool found = c.at.find_namespace_declaration(c.uri, prefix);
    EXPECT_EQ(found ? u8(prefix) : "-", c.prefix ? c.prefix : "-");
  }
}

}  // namespace
