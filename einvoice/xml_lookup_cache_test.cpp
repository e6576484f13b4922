#include "einvoice/xml_lookup_cache.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "einvoice/xml_document_helper.h"
#include "einvoice/xml_test_util.h"

namespace {

using vx::XmlElement;
using vx::test::parse_einvoice;
using vx::test::u8;

// One cache answers every path as GetFirstNode does, whatever was asked
// before: other prefixes and case, blanks and slashes at the ends, a first
// candidate of a step that lacks the rest (a later one gives it), paths
// that end inside others, paths asked again (also from another element and
// as another text of the same path), and no start element.
TEST(XmlLookupCache, FindsWhatGetFirstNodeFinds) {
  const std::vector<std::u16string> paths = {
      u"ram:A/ram:B", u"ram:A/ram:B/ram:C", u"ram:A", u"ram:A/ram:b/ram:D", u"ram:X", u"ram:E/ram:F",
      u"ram:A/ram:Miss", u"Z/Y/X", u"/ram:A/ram:B/", u" RAM:a /ram:b/ram:c", u"ram:Other/ram:Thing", u"A//B", u"",
      u"ram:A/ram:B"};
  const char* const documents[] = {
      "<r xmlns:ram='urn:r' xmlns:x='urn:x'><ram:A><ram:B>1</ram:B></ram:A><x:a><ram:B><ram:C>2</ram:C></ram:B>"
      "<B><D>3</D></B></x:a><ram:E/><E><F>4</F></E><ram:x>5</ram:x><Z><Y/></Z><Z><Y><X>6</X></Y></Z></r>",
      "<r xmlns:ram='urn:r'><ram:A/><ram:A><ram:B/><ram:B><ram:C>c</ram:C><ram:D>d</ram:D></ram:B></ram:A></r>",
      "<r xmlns:ram='urn:r'><ram:Other><ram:Thing>t</ram:Thing></ram:Other><ram:A><ram:Miss/></ram:A></r>",
      "<r><a/><b/><c/><d/><e/><f/><g/><h/><i/><j/><k/><l/><m/><A><B>past the first twelve</B></A></r>",
      "<r/>",
  };
  for (const char* xml : documents) {
    SCOPED_TRACE(xml);
    vx::XmlDocument document;
    const XmlElement root = parse_einvoice(document, xml);
    vx::XmlLookupCache cache;
    for (int round = 0; round < 2; ++round)
      for (const std::u16string& path : paths) {
        EXPECT_EQ(cache.find(path, root), TXMLDocumentHelper::GetFirstNode(path, root)) << u8(path);
        const XmlElement first = root.first_child();
        EXPECT_EQ(cache.find(path, first), TXMLDocumentHelper::GetFirstNode(path, first)) << u8(path);
      }
    EXPECT_FALSE(cache.find(u"ram:A", XmlElement()));
  }
}

}  // namespace
