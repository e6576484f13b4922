/*
 * Checks the XML helpers on small documents and texts: missing against empty attributes, path
 * creation, line breaks in element values and the replacement of characters XML forbids. The
 * reading tests get their document from parse, while the path test starts with an empty one and
 * builds it up, so its expectations depend on their order. The last test runs a table of inputs
 * through PrepareString.
 */
#include <gtest/gtest.h>

#include "runtime/xml_document_tools.h"
#include "runtime/xml_tools.h"

namespace {

vx::XmlDocument parse(const std::string& xml) {
  vx::XmlDocument doc;
  std::string error;
  // A fatal ASSERT_TRUE needs a function returning void, so a failed load is recorded here and the
  // test runs on.
  EXPECT_TRUE(doc.load(xml, error)) << error;
  return doc;
}

TEST(XmlDocumentTools, GetAttributeDistinguishesMissingFromEmpty) {
  vx::XmlDocument doc = parse("<r a=\"\" b=\"x\"/>");
  vx::XmlNode r = doc.document_element();
  EXPECT_EQ(TvxIXMLDocumentTools::GetAttribute(r, u"c", u"def"), u"def");
  EXPECT_EQ(TvxIXMLDocumentTools::GetAttribute(r, u"a", u"def"), u"");
  EXPECT_EQ(TvxIXMLDocumentTools::GetAttribute(r, u"b", u"def"), u"x");
}

TEST(XmlDocumentTools, GetNodeCreatesThePathOnce) {
  vx::XmlDocument doc;
  vx::XmlNode b = TvxIXMLDocumentTools::GetNode(doc, std::u16string(u"root/a/b"));
  ASSERT_TRUE(b);
  EXPECT_EQ(b.name(), u"b");
  EXPECT_EQ(doc.save_utf8(), "<root><a><b/></a></root>");
  // Node equality proves that the existing elements are found again and not appended a second
  // time, by the text form and the vector form alike.
  EXPECT_TRUE(TvxIXMLDocumentTools::GetNode(doc, std::u16string(u"root/a/b")) == b);
  EXPECT_TRUE(TvxIXMLDocumentTools::GetNode(doc, std::vector<std::u16string>{u"root", u"a", u"b"}) == b);
  TStringList path;
  path.Add(u"root");
  path.Add(u"c");
  EXPECT_EQ(TvxIXMLDocumentTools::GetNode(doc, path).name(), u"c");
  // The existing root is reused, so c lands beside a and after it.
  EXPECT_EQ(doc.save_utf8(), "<root><a><b/></a><c/></root>");
  EXPECT_FALSE(TvxIXMLDocumentTools::GetNode(doc, std::vector<std::u16string>{}));
  // The split keeps the empty name between the two slashes, and that name raises; "other" below
  // clashes with the document element root.
  EXPECT_THROW(TvxIXMLDocumentTools::GetNode(doc, std::u16string(u"root//x")), vx::EXmlError);
  EXPECT_THROW(TvxIXMLDocumentTools::GetNode(doc, std::u16string(u"other")), vx::EXmlError);
}

TEST(XmlDocumentTools, GetNodeValueAndLineBreaks) {
  vx::XmlDocument doc = parse("<r><elems><x/></elems><empty/><mixed>x<y/></mixed><lf>a\nb\nc</lf>"
                              "<crlf>a\r\nb&#13;&#10;c\nd</crlf><cd><![CDATA[1\n2]]></cd></r>");
  vx::XmlNode r = doc.document_element();
  EXPECT_TRUE(TvxIXMLDocumentTools::GetNodeValue(r.first_element(u"elems")).is_null());
  EXPECT_TRUE(TvxIXMLDocumentTools::GetNodeValue(r.first_element(u"empty")).is_null());
  EXPECT_EQ(TvxIXMLDocumentTools::GetNodeValue(r.first_element(u"mixed")), Variant(u"x"));
  EXPECT_EQ(TvxIXMLDocumentTools::GetNodeValue(r.first_element(u"lf")), Variant(u"a\r\nb\r\nc"));
  // The parser turns CR LF into LF; a character reference keeps its CR LF,
  // and then the other line feeds stay bare.
  EXPECT_EQ(TvxIXMLDocumentTools::GetNodeValue(r.first_element(u"crlf")), Variant(u"a\nb\r\nc\nd"));
  EXPECT_EQ(TvxIXMLDocumentTools::GetNodeValue(r.first_element(u"cd")), Variant(u"1\r\n2"));
}

TEST(XmlTools, PrepareString) {
  struct Case {
    std::u16string in;
    bool notation, encode;
    std::u16string out;
  };
  const std::u16string lone_high(1, char16_t(0xD83D));
  const Case cases[] = {
      {u"a\u0001b\u001Fc", false, true, u"a&#x0001;b&#x001F;c"},
      {u"a\u0001b\u001Fc", false, false, u"a b c"},
      {u"\t\r\n\uFFFE", false, false, u"\t\r\n "},
      {u"<a & 'b'>\"", true, false, u"&lt;a &amp; &apos;b&apos;&gt;&quot;"},
      {u"\u0001&", true, true, u"&amp;#x0001;&amp;"},
      // Beyond the basic plane: each half of the pair is replaced.
      {u"x\U0001F600y", false, false, u"x  y"},
      {u"x\U0001F600y", false, true, u"x&#xD83D;&#xDE00;y"},
      {lone_high + u"x", false, false, u" x"},
      {lone_high + u"x", false, true, u"&#xD83D;x"},
      {std::u16string{char16_t(0xDE00), char16_t(0xD83D)}, false, false, u"  "},
  };
  // The row with both flags fixes the order of the steps: U+0001 and "&" first become "&#x0001;&",
  // then both ampersands are escaped, giving "&amp;#x0001;&amp;".
  for (const Case& c : cases) EXPECT_EQ(TvxXMLTools::PrepareString(c.in, c.notation, c.encode), c.out);
}

}  // namespace
