#include "platform/xml/xml_document.h"

#include <gtest/gtest.h>

namespace {

TEST(XmlDocument, BuildsAndWritesWithoutIndentation) {
  vx::XmlDocument doc;
  doc.set_declaration(u"1.0", u"UTF-8");
  vx::XmlNode root = doc.node().append_element(u"Settings");
  root.set_attribute(u"b", u"2");
  root.set_attribute(u"a", u"1 & \"q\" <x>");
  root.set_attribute(u"b", u"3");  // replaced in place, order kept
  root.set_variant_attribute(u"n", Variant::Null());
  root.set_variant_attribute(u"t", Variant(true));
  vx::XmlNode child = root.append_element(u"Server");
  child.append_text(u"db01 & <ä>\r\n");
  root.append_element(u"Empty");
  root.append_element(u"C").append_cdata(u"<raw>");
  EXPECT_EQ(doc.save_utf8(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Settings b=\"3\" a=\"1 &amp; &quot;q&quot; &lt;x>\" "
            "t=\"true\"><Server>db01 &amp; &lt;\xC3\xA4&gt;\r\n</Server><Empty/><C><![CDATA[<raw>]]></C></Settings>");
  EXPECT_THROW(root.append_element(u""), vx::EXmlError);
  EXPECT_THROW(doc.node().append_element(u"Second"), vx::EXmlError);
}

TEST(XmlDocument, WritesUtf16LittleEndianWithMark) {
  vx::XmlDocument doc;
  doc.set_declaration(u"1.0", u"UTF-16");
  doc.node().append_element(u"r").append_text(u"ä");
  std::string bytes = doc.save_utf16le();
  ASSERT_GE(bytes.size(), 4u);
  EXPECT_EQ(bytes.substr(0, 4), std::string("\xFF\xFE<\0", 4));
  vx::XmlDocument back;
  std::string error;
  ASSERT_TRUE(back.load(bytes, error)) << error;
  EXPECT_EQ(back.document_element().first_child().value(), u"ä");
}

TEST(XmlDocument, ParsesAndNormalisesLineBreaks) {
  vx::XmlDocument doc;
  std::string error;
  ASSERT_TRUE(doc.load("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<r a=\"x\"><e>a\r\nb &amp; &#x41;</e>t</r>", error))
      << error;
  vx::XmlNode r = doc.document_element();
  EXPECT_EQ(r.name(), u"r");
  std::u16string a;
  EXPECT_TRUE(r.attribute(u"a", a));
  EXPECT_EQ(a, u"x");
  EXPECT_FALSE(r.attribute(u"b", a));
  EXPECT_EQ(r.first_element(u"e").first_child().value(), u"a\nb & A");
  EXPECT_EQ(r.first_child().next_sibling().kind(), vx::XmlNodeKind::text);
}

TEST(XmlDocument, RefusesDtdsBadTextAndOversizedInput) {
  vx::XmlDocument doc;
  std::string error;
  EXPECT_FALSE(doc.load("<!DOCTYPE r [<!ENTITY e \"boom\">]><r>&e;</r>", error));
  EXPECT_EQ(error, "document type definitions are not allowed");
  EXPECT_FALSE(doc.load("<r><a></r>", error));
  EXPECT_NE(error.find("offset"), std::string::npos) << error;
  EXPECT_FALSE(doc.document_element());

  vx::ProcessSetting<vx::XmlLimits>::Scoped limits(vx::xml_limits_setting(), {100, 3});
  EXPECT_FALSE(doc.load(std::string(101, ' '), error));
  EXPECT_NE(error.find("larger"), std::string::npos) << error;
  EXPECT_TRUE(doc.load("<a><b><c/></b></a>", error)) << error;
  EXPECT_FALSE(doc.load("<a><b><c><d/></c></b></a>", error));
  EXPECT_NE(error.find("deeper"), std::string::npos) << error;
}

TEST(XmlDocument, VariantTexts) {
  struct Case {
    Variant value;
    std::u16string text;
  };
  const Case cases[] = {
      {Variant(true), u"true"},          {Variant(false), u"false"},      {Variant(1.5), u"1.5"},
      {Variant(0.1f), u"0.100000001490116"},          {Variant(1e20), u"1E20"},        {Variant::FromCurrency(2.25), u"2.25"},
      {Variant(int32_t{-7}), u"-7"},     {Variant(u"text"), u"text"},     {Variant::Null(), u""},
  };
  for (const Case& c : cases) EXPECT_EQ(vx::xml_variant_text(c.value), c.text);
}

}  // namespace
