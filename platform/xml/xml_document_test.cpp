#include "platform/xml/xml_document.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "testing/basic_test_util.h"
#include "testing/file_test_util.h"
#include "testing/temp_dir_test_util.h"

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

// A document too large for one piece arrives in several, together the
// bytes save_utf8 returns.
TEST(XmlDocument, WritesInPiecesWhatItWritesAtOnce) {
  struct Pieces : vx::XmlOutput {
    void write(std::string_view piece) override {
      joined.append(piece);
      ++count;
    }
    std::string joined;
    int count = 0;
  };
  vx::XmlDocument doc;
  doc.set_declaration(u"1.0", u"UTF-8");
  vx::XmlNode root = doc.node().append_element(u"r");
  for (int i = 0; i < 5000; ++i) root.append_element(u"e").append_text(u"\u00E4 & <" + std::u16string(i % 7, u'x'));
  Pieces pieces;
  doc.save_utf8(pieces);
  EXPECT_EQ(pieces.joined, doc.save_utf8());
  EXPECT_GT(pieces.count, 1);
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

TEST(XmlDocument, WritesAndReadsLatin1) {
  vx::XmlDocument doc;
  doc.set_declaration(u"1.0", u"ISO-8859-1");
  vx::XmlNode root = doc.node().append_element(u"file");
  root.set_attribute(u"comment", u"Größe € ok");
  root.append_element(u"field").append_text(u"ä€\U0001F600ÿ");
  root.append_element(u"c").append_cdata(u"<td>é€</td>");
  const std::string bytes = doc.save_latin1();
  EXPECT_EQ(bytes,
            "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><file comment=\"Gr\xF6\xDF" "e &#8364; ok\">"
            "<field>\xE4&#8364;&#128512;\xFF</field><c><![CDATA[<td>\xE9]]>&#8364;<![CDATA[</td>]]></c></file>");
  // Read back in the declared encoding, references resolved.
  vx::XmlDocument back;
  std::string error;
  ASSERT_TRUE(back.load(bytes, error)) << error;
  vx::XmlNode file = back.document_element();
  std::u16string comment;
  ASSERT_TRUE(file.attribute(u"comment", comment));
  EXPECT_EQ(comment, u"Größe € ok");
  EXPECT_EQ(file.first_element(u"field").element_text(), u"ä€\U0001F600ÿ");
  std::u16string cdata;
  for (vx::XmlNode n = file.first_element(u"c").first_child(); n; n = n.next_sibling()) cdata += n.value();
  EXPECT_EQ(cdata, u"<td>é€</td>");  // the reference between the sections is a text node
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

TEST(XmlDocument, ElementTextWantsASingleTextNode) {
  vx::XmlDocument doc;
  std::string error;
  ASSERT_TRUE(doc.load("<r><e/><t>a</t><c><![CDATA[<x>]]></c><m>a<![CDATA[b]]></m><k><e/></k></r>", error))
      << error;
  vx::XmlNode r = doc.document_element();
  EXPECT_EQ(r.first_element(u"e").element_text(), u"");
  EXPECT_EQ(r.first_element(u"t").element_text(), u"a");
  EXPECT_EQ(r.first_element(u"c").element_text(), u"<x>");
  EXPECT_EQ(vx::XmlNode().element_text(), u"");
  for (const char16_t* name : {u"m", u"k"}) {
    try {
      r.first_element(name).element_text();
      ADD_FAILURE() << vx::test::u8(name);
    } catch (const vx::EXmlError& e) {
      EXPECT_STREQ(e.what(), "element does not hold a single text node");
    }
  }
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

// What is not well-formed fails with the reason and its offset: more than
// one document element, text beside it, none at all, and bytes that are
// not valid in the document's encoding (the parser itself takes a broken
// UTF-8 byte as it stands and a lone UTF-16 surrogate with the next unit).
TEST(XmlDocument, RefusesWhatIsNotWellFormed) {
  const std::string utf16_lone_surrogate("\xFF\xFE<\0a\0>\0\x00\xD8<\0/\0a\0>\0", 18);
  struct Case {
    std::string bytes;
    std::string error;
  } cases[] = {
      {"<vxDocument/><vxDocument/>", "only one top level element is allowed in an XML document at offset 13"},
      {"<?xml version=\"1.0\"?>\n<a/>\n<b>x</b>",
       "only one top level element is allowed in an XML document at offset 27"},
      {"<a/>text", "text is not allowed outside the document element at offset 4"},
      {"x<a/>", "text is not allowed outside the document element at offset 0"},
      {"x<a/><b/>", "text is not allowed outside the document element at offset 0"},
      {"<a/>&amp;", "text is not allowed outside the document element at offset 4"},
      {"<a/><![CDATA[x]]>", "text is not allowed outside the document element at offset 4"},
      {"", "No document element found at offset 0"},
      {"no xml", "No document element found at offset 6"},
      {"<?xml version=\"1.0\"?><!-- c -->", "No document element found at offset 31"},
      {"<a>ok \xC3</a>", "invalid UTF-8 byte sequence at offset 6"},
      {"<a b=\"\xC0\xAF\"/>", "invalid UTF-8 byte sequence at offset 6"},      // overlong "/"
      {"<a>\xED\xA0\x80</a>", "invalid UTF-8 byte sequence at offset 3"},      // a surrogate
      {"<a>\xF4\x90\x80\x80</a>", "invalid UTF-8 byte sequence at offset 3"},  // beyond U+10FFFF
      {"<a>\xFF</a>", "invalid UTF-8 byte sequence at offset 3"},
      {utf16_lone_surrogate, "invalid UTF-16 byte sequence at offset 8"},
  };
  for (const Case& c : cases) {
    for (bool drop_blank_text : {true, false}) {
      vx::XmlDocument doc;
      vx::XmlLoadOptions options;
      options.drop_blank_text = drop_blank_text;
      std::string error;
      EXPECT_FALSE(doc.load(c.bytes, options, error)) << c.bytes;
      EXPECT_EQ(error, c.error) << c.bytes;
      EXPECT_FALSE(doc.node().has_children()) << c.bytes;
    }
  }
}

// The rules of XML 1.0 that the parser itself lets pass: unique attribute
// names, only the predefined entities (no document type may declare
// others), characters of the Char production in text, attribute values and
// character references, no "<" in an attribute value, no "--" in a comment,
// no "]]>" in text, the declaration only at the very start.
TEST(XmlDocument, RefusesWhatTheParserLetsPass) {
  std::string many_attributes = "<a";
  for (int i = 0; i < 20; ++i) many_attributes += " n" + std::to_string(i) + "=\"v\"";
  const std::string many_then_repeated = many_attributes + " n3=\"w\"/>";
  const auto utf16le = [](const std::string& ascii) {
    std::string bytes = "\xFF\xFE";
    for (char c : ascii) bytes += std::string{c, '\0'};
    return bytes;
  };
  struct Case {
    std::string bytes;
    std::string error;
  } cases[] = {
      {"<vxDocument Id=\"A\" Id=\"B\"/>", "duplicate attribute \"Id\" at offset 19"},
      {"<a b='1' c=\"2\" b=\"3\"></a>", "duplicate attribute \"b\" at offset 15"},
      {many_then_repeated, "duplicate attribute \"n3\" at offset " + std::to_string(many_attributes.size() + 1)},
      {"<a>&foo;</a>", "undeclared entity \"foo\" at offset 3"},
      {"<a b=\"&nbsp;\"/>", "undeclared entity \"nbsp\" at offset 6"},
      {"<a>fish & chips</a>", "\"&\" that begins no reference at offset 8"},
      {"<a>&amp</a>", "\"&\" that begins no reference at offset 3"},
      {"<a>&;</a>", "\"&\" that begins no reference at offset 3"},
      {"<a b=\"x<y\"/>", "\"<\" is not allowed in an attribute value at offset 7"},
      {"<a>\x01</a>", "character U+0001 is not allowed at offset 3"},
      {"<a b=\"\x1F\"/>", "character U+001F is not allowed at offset 6"},
      {"<a>\xEF\xBF\xBE \xEF\xBF\xBF</a>", "character U+FFFE is not allowed at offset 3"},
      {"<a>&#0;</a>", "character reference to a character that is not allowed (U+0000) at offset 3"},
      {"<a>&#1;</a>", "character reference to a character that is not allowed (U+0001) at offset 3"},
      {"<a b=\"&#x1B;\"/>", "character reference to a character that is not allowed (U+001B) at offset 6"},
      {"<a>&#xD800;</a>", "character reference to a character that is not allowed (U+D800) at offset 3"},
      {"<a>&#xFFFE;</a>", "character reference to a character that is not allowed (U+FFFE) at offset 3"},
      {"<a>&#x110000;</a>", "character reference to a character that is not allowed (beyond U+10FFFF) at offset 3"},
      {"<a>&#99999999999999999999;</a>",
       "character reference to a character that is not allowed (beyond U+10FFFF) at offset 3"},
      {"<a>&#;</a>", "malformed character reference at offset 3"},
      {"<a>&#x41</a>", "malformed character reference at offset 3"},
      {"<a>&#x;</a>", "malformed character reference at offset 3"},
      {"<a><!-- a -- b --></a>", "\"--\" is not allowed in a comment at offset 10"},
      {"<a><!-- a ---></a>", "\"--\" is not allowed in a comment at offset 10"},
      {"<!-- -- --><a/>", "\"--\" is not allowed in a comment at offset 5"},
      {"<a>x]]>y</a>", "\"]]>\" is not allowed in text at offset 4"},
      {" <?xml version=\"1.0\"?><a/>", "the XML declaration is allowed only at the start of the document at offset 1"},
      {"\r\n<?xml version=\"1.0\"?><a/>",
       "the XML declaration is allowed only at the start of the document at offset 2"},
      {"<a/><?xml version=\"1.0\"?>", "the XML declaration is allowed only at the start of the document at offset 4"},
      {"<?XML version=\"1.0\"?><a/>", "the XML declaration is allowed only at the start of the document at offset 0"},
      // Offsets in UTF-16 text are those of its UTF-8 form (after the
      // mark, three bytes there).
      {utf16le("<a>&#0;</a>"), "character reference to a character that is not allowed (U+0000) at offset 6"},
      {utf16le("<a b='1' b='2'/>"), "duplicate attribute \"b\" at offset 12"},
      {"<?xml version='1.0' encoding='ISO-8859-1'?><a>\xE4\x02</a>", "character U+0002 is not allowed at offset 47"},
  };
  for (const Case& c : cases) {
    for (bool drop_blank_text : {true, false}) {
      vx::XmlDocument doc;
      vx::XmlLoadOptions options;
      options.drop_blank_text = drop_blank_text;
      std::string error;
      EXPECT_FALSE(doc.load(c.bytes, options, error)) << c.bytes;
      EXPECT_EQ(error, c.error) << c.bytes;
      EXPECT_FALSE(doc.node().has_children()) << c.bytes;
    }
  }
}

// The XML declaration's own syntax, a declared encoding against the form
// the document is read in, references outside the document element, and
// names: each refused with its rule and offset, in every load (as bytes,
// taken by load_owned, from a file).
TEST(XmlDocument, RefusesBrokenDeclarationsNamesAndReferencesOutsideTheDocumentElement) {
  const auto utf16 = [](const std::string& ascii, bool little_endian, bool mark) {
    std::string bytes = mark ? (little_endian ? "\xFF\xFE" : "\xFE\xFF") : "";
    for (char c : ascii) bytes += little_endian ? std::string{c, '\0'} : std::string{'\0', c};
    return bytes;
  };
  struct Case {
    std::string bytes;
    std::string error;
  } cases[] = {
      {"<?xml VERSION=\"1.0\"?><a/>", "the XML declaration must begin with its version at offset 6"},
      {"<?xml?><a/>", "the XML declaration must begin with its version at offset 5"},
      {"<?xml encoding=\"UTF-8\"?><a/>", "the XML declaration must begin with its version at offset 6"},
      {"<?xml encoding=\"UTF-8\" version=\"1.0\"?><a/>", "the XML declaration must begin with its version at offset 6"},
      {"<?xml version=\"1.0\" standalone=\"yes\" encoding=\"UTF-8\"?><a/>",
       "pseudo-attribute \"encoding\" repeated or out of order in the XML declaration at offset 37"},
      {"<?xml version=\"1.0\" version=\"1.0\"?><a/>",
       "pseudo-attribute \"version\" repeated or out of order in the XML declaration at offset 20"},
      {"<?xml version='1.0' encoding='UTF-8' encoding='UTF-8'?><a/>",
       "pseudo-attribute \"encoding\" repeated or out of order in the XML declaration at offset 37"},
      {"<?xml version=\"1.0\" valid=\"no\"?><a/>", "unknown pseudo-attribute \"valid\" in the XML declaration at offset 20"},
      {"<?xml version=\"1.0\" standalone=\"YES\"?><a/>",
       "standalone in the XML declaration must be \"yes\" or \"no\" at offset 32"},
      {"<?xml version=\"2.0\"?><a/>", "version \"2.0\" in the XML declaration is not an XML 1.x version at offset 15"},
      {"<?xml version=\"1.0 \"?><a/>", "version \"1.0 \" in the XML declaration is not an XML 1.x version at offset 15"},
      {"<?xml version=\"1.\"?><a/>", "version \"1.\" in the XML declaration is not an XML 1.x version at offset 15"},
      {"<?xml version=\"1.0\" encoding=\" UTF-8\"?><a/>",
       "malformed encoding name \" UTF-8\" in the XML declaration at offset 30"},
      {"<?xml version=\"1.0\" encoding=\"utf:8\"?><a/>",
       "malformed encoding name \"utf:8\" in the XML declaration at offset 30"},
      // A byte-order mark and a declared encoding that contradicts it.
      {"\xEF\xBB\xBF<?xml version='1.0' encoding='iso-8859-1'?><x/>",
       "declared encoding \"iso-8859-1\" contradicts the document's UTF-8 at offset 33"},
      {utf16("<?xml version='1.0' encoding='utf-8'?><x/>", true, true),
       "declared encoding \"utf-8\" contradicts the document's UTF-16 at offset 33"},
      {utf16("<?xml version='1.0' encoding='UTF-16LE'?><x/>", false, true),
       "declared encoding \"UTF-16LE\" contradicts the document's UTF-16 at offset 33"},
      {utf16("<?xml version='1.0' encoding='ISO-8859-1'?><x/>", false, false),
       "declared encoding \"ISO-8859-1\" contradicts the document's UTF-16 at offset 30"},
      // References outside the document element, after and before it.
      {"<doc></doc>&#32;", "references are not allowed outside the document element at offset 11"},
      {"<!-- c -->\r\n&#32;\r\n<doc></doc>", "references are not allowed outside the document element at offset 12"},
      {"<?xml version=\"1.0\"?>\n&#x20;<doc/>", "references are not allowed outside the document element at offset 22"},
      {"<?pi data?>&#32;<doc/>", "references are not allowed outside the document element at offset 11"},
      // Names: a combining character or another character that may not
      // begin one, a character that may not be in one, a target run into
      // its data.
      {"<\xCC\x80" "A/>", "invalid character in an element name at offset 1"},
      {"<\xC2\xB7" "A/>", "invalid character in an element name at offset 1"},
      {"<a\xC3\x97" "b/>", "invalid character in an element name at offset 2"},
      {"<a \xCC\x80" "b=\"1\"/>", "invalid character in an attribute name at offset 3"},
      {"<a b\xE2\x80\x80" "c=\"1\"/>", "invalid character in an attribute name at offset 4"},
      {"<?pitarget+++?><doc/>", "invalid character in a processing instruction target at offset 10"},
      {"<doc><?\xCC\x80pi?></doc>", "invalid character in a processing instruction target at offset 7"},
      {"<?xml version='1.0' encoding='ISO-8859-1'?><a\xD7/>", "invalid character in an element name at offset 45"},
      // The same where names are tested many bytes at a time, with bytes
      // whose low seven bits are ASCII name characters.
      {"<?xml version='1.0' encoding='ISO-8859-1'?><a\xAD" "b long-enough-to-fill-a-block='1'/>",
       "invalid character in an element name at offset 45"},
      {"<?xml version='1.0' encoding='ISO-8859-1'?><a b\xD7" "c='1' long-enough-to-fill-a-block='1'/>",
       "invalid character in an attribute name at offset 47"},
      {"<a\xC3\x97" "b long-enough-to-fill-a-block=\"1\"/>", "invalid character in an element name at offset 2"},
  };
  vx::test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    vx::XmlDocument doc;
    std::string error;
    EXPECT_FALSE(doc.load(c.bytes, error));
    EXPECT_EQ(error, c.error);
    error.clear();
    EXPECT_FALSE(doc.load_owned(c.bytes, vx::XmlLoadOptions{}, error));
    EXPECT_EQ(error, c.error);
    const std::string path = dir / "d.xml";
    ASSERT_TRUE(vx::test::write_file(path, c.bytes));
    error.clear();
    EXPECT_FALSE(doc.load_file(path, vx::XmlLoadOptions{}, error));
    EXPECT_EQ(error, c.error);
    EXPECT_FALSE(doc.node().has_children());
  }
}

// What those rules allow still loads: any "1.n" version, encoding names of
// letters, digits, ".", "_" and "-", pseudo-attributes in single quotes
// with blanks around "=", a mark with the encoding it stands for, names
// beyond ASCII with a combining character after their start, references
// inside the document element.
TEST(XmlDocument, LoadsDeclarationsAndNamesNearThoseRules) {
  const std::string utf16le_mark = "\xFF\xFE";
  std::string utf16le;
  for (char c : std::string("<?xml version=\"1.0\" encoding=\"UTF-16\"?><x>&#32;</x>")) utf16le += std::string{c, '\0'};
  const std::string documents[] = {
      "<?xml version=\"1.1\"?><a/>",
      "<?xml version='1.10' encoding = 'ISO_8859-1.x' standalone = 'no' ?><a/>",
      "<?xml version=\"1.0\" standalone=\"yes\"?>\n<a/>",
      "<?xml version=\"1.0\"\tencoding=\"utf-8\"\r\n?><a/>",
      "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?><a/>",
      utf16le_mark + utf16le,
      "<?xml version=\"1.0\" encoding=\"UTF-16\"?><a/>",  // text handed over as a string keeps its declaration
      "<\xC3\xA9l\xCC\x80\xC2\xB7-.9 \xE6\x97\xA5:x_\xCC\x81=\"1\"/>",
      "<Az:_-.09azAZ:_-.09 _zA-.09:aZ_AZaz09-.:=\"1\" long-enough-to-fill-a-block=\"1\"/>",
      "<doc><?pi data?><?pi?></doc>",
      "<?xml-stylesheet href=\"s\"?><doc>&#32;&amp;</doc>",
      "<doc/>\r\n<!-- c -->\r\n",
  };
  for (const std::string& bytes : documents) {
    vx::XmlDocument doc;
    std::string error;
    EXPECT_TRUE(doc.load(bytes, error)) << bytes << ": " << error;
    EXPECT_TRUE(doc.load_owned(bytes, vx::XmlLoadOptions{}, error)) << bytes << ": " << error;
  }
}

// Plain text is passed over in blocks of bytes: what breaks a rule is found
// at any position inside and after such a stretch (documents whose size is
// and is not a multiple of a block), and a reference anywhere in it is
// still resolved.
TEST(XmlDocument, FindsWhatBreaksTheRulesAnywhereInLongText) {
  struct Case {
    std::string inserted;
    std::string error;   // before " at offset N"; empty when it loads
    std::u16string read;  // what is read of inserted when it loads
  } cases[] = {
      {"\x01", "character U+0001 is not allowed", u""},
      {"\x1F", "character U+001F is not allowed", u""},
      {"\xEF\xBF\xBF", "character U+FFFF is not allowed", u""},
      {"&foo;", "undeclared entity \"foo\"", u""},
      {"]]>", "\"]]>\" is not allowed in text", u""},
      {"&amp;", "", u"&"},
      {"\t]\xEF\xBB\xBF\n", "", u"\t]\uFEFF\n"},
  };
  for (const Case& c : cases) {
    for (size_t before = 0; before < 48; ++before) {
      const std::string bytes = "<a>" + std::string(before, 'Q') + c.inserted + std::string(21, 'Z') + "</a>";
      vx::XmlDocument doc;
      std::string error;
      const bool loaded = doc.load(bytes, error);
      if (c.error.empty()) {
        ASSERT_TRUE(loaded) << before << " " << c.inserted << ": " << error;
        EXPECT_EQ(doc.document_element().first_child().value(),
                  std::u16string(before, u'Q') + c.read + std::u16string(21, u'Z'));
      } else {
        EXPECT_FALSE(loaded) << before << " " << c.inserted;
        EXPECT_EQ(error, c.error + " at offset " + std::to_string(3 + before)) << c.inserted;
      }
    }
  }
}

// The same rules where the checks scan markup and long text many bytes at a
// time: in attribute values and in texts longer than the blocks scanned at
// once, at every position, beside names longer than a block.
TEST(XmlDocument, FindsWhatBreaksTheRulesAnywhereInLongMarkup) {
  struct Case {
    std::string inserted;
    std::string error;    // before " at offset N"; empty when it loads
    std::u16string read;  // what is read of inserted when it loads
    bool in_attribute;    // else in text
  } cases[] = {
      {"<", "\"<\" is not allowed in an attribute value", u"", true},
      {"&foo;", "undeclared entity \"foo\"", u"", true},
      {"&#1;", "character reference to a character that is not allowed (U+0001)", u"", true},
      {"'>&amp;/", "", u"'>&/", true},
      {"&foo;", "undeclared entity \"foo\"", u"", false},
      {"]]>", "\"]]>\" is not allowed in text", u"", false},
      {"]&amp;]", "", u"]&]", false},
  };
  const std::string name(40, 'n');
  for (const Case& c : cases) {
    for (size_t before = 0; before < 150; ++before) {
      const std::string value = std::string(before, 'Q') + c.inserted + std::string(21, 'Z');
      const std::string head = "<" + name + " " + name + "=\"";
      const std::string bytes = c.in_attribute ? head + value + "\" b='1'/>"
                                               : "<" + name + " b='1'>" + value + "</" + name + ">";
      vx::XmlDocument doc;
      std::string error;
      const bool loaded = doc.load(bytes, error);
      if (c.error.empty()) {
        ASSERT_TRUE(loaded) << before << " " << c.inserted << ": " << error;
        const vx::XmlNode element = doc.document_element();
        std::u16string read;
        if (c.in_attribute)
          ASSERT_TRUE(element.attribute(std::u16string(name.begin(), name.end()), read));
        else
          read = element.first_child().value();
        EXPECT_EQ(read, std::u16string(before, u'Q') + c.read + std::u16string(21, u'Z'));
      } else {
        EXPECT_FALSE(loaded) << before << " " << c.inserted;
        const size_t at = (c.in_attribute ? head.size() : name.size() + 8) + before;
        EXPECT_EQ(error, c.error + " at offset " + std::to_string(at)) << before << " " << c.inserted;
      }
    }
  }
  // Names of more than a block: a repeated attribute, and the end of a tag.
  vx::XmlDocument doc;
  std::string error;
  EXPECT_FALSE(doc.load("<a " + name + "='1' " + name + "='2'/>", error));
  EXPECT_EQ(error, "duplicate attribute \"" + name + "\" at offset " + std::to_string(name.size() + 8));
  EXPECT_FALSE(doc.load("<a><" + name + "></" + name, error));
}

// Repeated attribute names among names that look alike (same size, same
// first and last byte, or the same apart from case), in every load: each
// repeat is found where it stands, and names that only look alike load.
TEST(XmlDocument, FindsRepeatedAttributesAmongNamesThatLookAlike) {
  std::vector<std::string> names;
  for (char middle = 'a'; middle < 'a' + 12; ++middle) names.push_back(std::string("a") + middle + "b");
  for (const char* name : {"A", "a", "ab", "Ab", "a-b", "a.b"}) names.push_back(name);
  std::string tag = "<e";
  for (const std::string& name : names) tag += " " + name + "='1'";
  using Load = bool (*)(vx::XmlDocument& doc, const std::string& bytes, std::string& error);
  const Load loads[] = {
      [](vx::XmlDocument& doc, const std::string& bytes, std::string& error) { return doc.load(bytes, error); },
      [](vx::XmlDocument& doc, const std::string& bytes, std::string& error) {
        return doc.load_owned(bytes, vx::XmlLoadOptions{}, error);
      },
  };
  for (const Load load : loads) {
    vx::XmlDocument doc;
    std::string error;
    EXPECT_TRUE(load(doc, tag + "/>", error)) << error;
    EXPECT_EQ(doc.document_element().attributes().size(), names.size());
    // The repeat after some of the names (compared one by one while few,
    // through a set beyond).
    for (const std::string& name : names) {
      for (size_t kept : {size_t{2}, size_t{15}, names.size()}) {
        std::string head = "<e";
        bool among = false;
        for (size_t k = 0; k < kept; ++k) {
          head += " " + names[k] + "='1'";
          among = among || names[k] == name;
        }
        if (!among) head += " " + name + "='1'";
        const std::string bytes = head + " " + name + "='2'/>";
        EXPECT_FALSE(load(doc, bytes, error)) << bytes;
        EXPECT_EQ(error, "duplicate attribute \"" + name + "\" at offset " + std::to_string(head.size() + 1)) << bytes;
      }
    }
  }
}

// A start tag that repeats the element and attribute names of the tag
// before is checked as fully as the first: a name that only begins like
// one of those, or repeats one, is read as it stands.
TEST(XmlDocument, ChecksAttributeNamesLikeThoseOfTheTagBefore) {
  const std::string first = "<r><e ab='1' cd='2'/>";
  const std::string after = "<p/><p/><p/><p/><p/></r>";  // room for a block after every name
  struct Case {
    std::string second;
    std::string error;  // empty: loads
    size_t at = 0;      // of the error in second
  } cases[] = {
      {"<e ab='1' cd='2'/>", ""},
      {"<e abc='1' cd='2'/>", ""},
      {"<e a='1' cd='2'/>", ""},
      {"<e ab ='1' cd='2'/>", ""},
      {"<e cd='1' ab='2'/>", ""},
      {"<e ab\xC3\xA4='1' cd='2'/>", ""},
      {"<e ab='1' ab='2'/>", "duplicate attribute \"ab\"", 10},
      {"<e ab='1' cd='2' ab='3'/>", "duplicate attribute \"ab\"", 17},
      {"<e ab\xC3\x97='1' cd='2'/>", "invalid character in an attribute name", 5},
      {"<e ab='1' cd\xC3\x97='2'/>", "invalid character in an attribute name", 12},
      {"<ef ab='1' cd='2'/>", ""},
      {"<e\xC3\xA4 ab='1'/>", ""},
      {"<e/>", ""},
      {"<e\xC3\x97 ab='1'/>", "invalid character in an element name", 2},
  };
  for (const Case& c : cases) {
    const std::string bytes = first + c.second + after;
    vx::XmlDocument doc;
    std::string error;
    const bool loaded = doc.load_owned(bytes, vx::XmlLoadOptions{}, error);
    if (c.error.empty()) {
      EXPECT_TRUE(loaded) << bytes << ": " << error;
    } else {
      EXPECT_FALSE(loaded) << bytes;
      EXPECT_EQ(error, c.error + " at offset " + std::to_string(first.size() + c.at)) << bytes;
    }
  }
}

// What those rules allow still loads, with its references resolved.
TEST(XmlDocument, LoadsWhatIsWellFormedNearThoseRules) {
  struct Case {
    std::string bytes;
    std::u16string text;  // of the document element's first text, or of its attribute "b"
  } cases[] = {
      {"<a>&lt;&gt;&amp;&apos;&quot;</a>", u"<>&'\""},
      {"<a>&#9;&#xA;&#13;&#x20;&#xD7FF;&#xE000;&#xFFFD;&#x10000;&#1114111;</a>",
       u"\t\n\r \uD7FF\uE000\uFFFD\U00010000\U0010FFFF"},
      {"<a>]] > ]]&gt; -- -></a>", u"]] > ]]> -- ->"},
      {"<a><!-- - a-b - --><![CDATA[ ]] -- & < ]]></a>", u" ]] -- & < "},
      {"<a b='say \"x\" &amp; &#65; > ]]>'/>", u"say \"x\" & A > ]]>"},
      {"\xEF\xBB\xBF<?xml version=\"1.0\"?><?xml-stylesheet href=\"s\"?><a b=\"1\" B=\"2\" x:b=\"3\">t</a>", u"1"},
      {"<a>\xEF\xBF\xBD\xEF\xBB\xBF\xF4\x8F\xBF\xBF</a>", u"\uFFFD\uFEFF\U0010FFFF"},
  };
  for (const Case& c : cases) {
    vx::XmlDocument doc;
    std::string error;
    ASSERT_TRUE(doc.load(c.bytes, error)) << c.bytes << ": " << error;
    vx::XmlNode a = doc.document_element();
    std::u16string text;
    if (!a.attribute(u"b", text))
      for (vx::XmlNode n = a.first_child(); n; n = n.next_sibling()) text += n.value();
    EXPECT_EQ(text, c.text) << c.bytes;
  }
}

// What XML does not allow in a name, text, CDATA section or attribute
// value is written as a blank, so that every document written loads again.
TEST(XmlDocument, WritesCharactersXmlForbidsAsBlanks) {
  vx::XmlDocument doc;
  vx::XmlNode root = doc.node().append_element(u"r");
  root.set_attribute(u"a", u"x\u0001y\tz");
  root.append_element(u"t").append_text(u"a\u000Cb\uFFFEc\uFFFF\r\n");
  root.append_element(u"c").append_cdata(std::u16string(u"\u0000<\u001F>", 4));
  root.set_attribute(u"long", std::u16string(200, u'\u0002') + u"\u00E4");
  const std::string written = doc.save_utf8();
  EXPECT_EQ(written, "<r a=\"x y&#09;z\" long=\"" + std::string(200, ' ') +
                         "\xC3\xA4\"><t>a b c \r\n</t><c><![CDATA[ < >]]></c></r>");
  vx::XmlDocument back;
  std::string error;
  EXPECT_TRUE(back.load(written, error)) << error;
}

// Beside the document element may stand the declaration, comments,
// processing instructions (neither is kept) and white space, which is not
// kept as text even where blank text is.
TEST(XmlDocument, TopLevelKeepsNoBlankText) {
  const std::string xml =
      "\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n<!-- c -->\n<a> <b>\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF</b> </a>\n<?pi x?>\n";
  for (bool drop_blank_text : {true, false}) {
    vx::XmlDocument doc;
    vx::XmlLoadOptions options;
    options.drop_blank_text = drop_blank_text;
    std::string error;
    ASSERT_TRUE(doc.load(xml, options, error)) << error;
    std::vector<vx::XmlNodeKind> kinds;
    for (vx::XmlNode n = doc.node().first_child(); n; n = n.next_sibling()) kinds.push_back(n.kind());
    EXPECT_EQ(kinds, (std::vector<vx::XmlNodeKind>{vx::XmlNodeKind::other, vx::XmlNodeKind::element}));
    const std::string inner = "<b>\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF</b>";
    EXPECT_EQ(doc.save_utf8(), "<?xml version=\"1.0\"?><a>" + (drop_blank_text ? inner : " " + inner + " ") + "</a>");
  }
}

// The depth counts text nodes too, whether the tree is walked or the
// count of "<" already rules a deeper tree out, in UTF-16 as in UTF-8.
TEST(XmlDocument, DepthLimitCountsTextNodes) {
  vx::ProcessSetting<vx::XmlLimits>::Scoped limits(vx::xml_limits_setting(), {1000, 3});
  const auto utf16le = [](const std::string& ascii) {
    std::string bytes = "\xFF\xFE";
    for (char c : ascii) bytes += std::string{c, '\0'};
    return bytes;
  };
  const std::pair<std::string, bool> cases[] = {
      {"<a><b>t</b></a>", true},
      {"<a><b><c/><c/><c>t</c></b></a>", false},
      {"<a><b><c/><c/><c/></b></a>", true},
      {"<a><b><c>t</c></b></a>", false},
      {utf16le("<a><b><c>t</c></b></a>"), false},
      {utf16le("<a><b>t</b></a>"), true},
  };
  vx::XmlDocument doc;
  for (const auto& [bytes, loads] : cases) {
    std::string error;
    EXPECT_EQ(doc.load(bytes, error), loads) << bytes << ": " << error;
  }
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

TEST(XmlDocument, LoadOptionsConvertDeclaredEncodings) {
  vx::XmlLoadOptions options;
  options.single_byte_encodings = true;
  struct Case {
    std::string bytes;
    bool loads;
    const char* text;  // of the root's first text, or the error
  } cases[] = {
      {"<?xml version='1.0' encoding='windows-1252'?><a>\x80 \xFC</a>", true, "\u20AC \u00FC"},
      {"<?xml version=\"1.0\" encoding = \"ISO-8859-15\" ?><a>\xA4</a>", true, "\u20AC"},
      {"<?xml version='1.0' encoding='ISO-8859-1'?><a>\xA4\xFC</a>", true, "\u00A4\u00FC"},
      {"<?xml version='1.0' encoding='x-no-such-encoding'?><a/>", false, "unknown encoding \"x-no-such-encoding\""},
      {"<?xml version='1.0' encoding='US-ASCII'?><a>ab\xFF</a>", false,
       "bytes not valid in the encoding \"US-ASCII\" at offset 46"},
      {"\xEF\xBB\xBF<?xml version='1.0' encoding='UTF-8'?><a>\xC3\xBC</a>", true, "\u00FC"},
      {std::string("\xFF\xFE<\0a\0>\0\xFC\0<\0/\0a\0>\0", 18), true, "\u00FC"},
      {"<a>plain</a>", true, "plain"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    vx::XmlDocument doc;
    std::string error;
    EXPECT_EQ(doc.load(c.bytes, options, error), c.loads);
    EXPECT_EQ(c.loads ? vx::test::u8(doc.document_element().first_child().value()) : error, c.text);
  }
}

TEST(XmlDocument, LoadOptionsForBlankTextAndSize) {
  const std::string xml = "<r> <a/>\n</r>";
  vx::XmlDocument doc;
  std::string error;
  vx::XmlLoadOptions options;
  ASSERT_TRUE(doc.load(xml, options, error)) << error;
  EXPECT_EQ(doc.document_element().first_child().kind(), vx::XmlNodeKind::element);
  options.drop_blank_text = false;
  ASSERT_TRUE(doc.load(xml, options, error)) << error;
  EXPECT_EQ(doc.document_element().first_child().value(), u" ");

  // The option's cap holds whatever the process-wide one says, for bytes and
  // for files (refused before they are read).
  options.max_bytes = static_cast<int64_t>(xml.size()) - 1;
  EXPECT_FALSE(doc.load(xml, options, error));
  EXPECT_EQ(error, "document larger than " + std::to_string(xml.size() - 1) + " bytes");
  vx::test::TempDir dir;
  const std::string path = dir / "r.xml";
  ASSERT_TRUE(vx::test::write_file(path, xml));
  error.clear();
  EXPECT_FALSE(doc.load_file(path, options, error));
  EXPECT_EQ(error, "document larger than " + std::to_string(xml.size() - 1) + " bytes");
  options.max_bytes = -1;
  EXPECT_TRUE(doc.load_file(path, options, error)) << error;
  EXPECT_FALSE(doc.load_file(dir / "missing.xml", options, error));
  EXPECT_NE(error.find("missing.xml"), std::string::npos) << error;
  EXPECT_FALSE(doc.document_element());
}

TEST(XmlDocument, SavesIndentedUtf8WithItsOwnDeclaration) {
  vx::XmlDocument doc;
  std::string error;
  vx::XmlLoadOptions options;
  options.single_byte_encodings = true;
  ASSERT_TRUE(doc.load("<?xml version='1.0' encoding='ISO-8859-1'?><r><a>\xFC</a><b><c/></b></r>", options, error))
      << error;
  EXPECT_EQ(doc.save_utf8_indented(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r>\n  <a>\xC3\xBC</a>\n  <b>\n    <c />\n  </b>\n</r>\n");
}

}  // namespace
