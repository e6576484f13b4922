#include "einvoice/xml_path_set.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "einvoice/xml_document_helper.h"
#include "einvoice/xml_test_util.h"

namespace {

using vx::XmlElement;
using vx::test::parse_einvoice;
using vx::test::u8;

// The set finds, for every path, what GetFirstNode finds: with other
// prefixes and other case, where the first candidate of a step lacks the
// rest of the path (so a later one gives it), for paths that end inside
// others and for steps of the same name in other spelling.
TEST(XmlPathSet, FindsWhatGetFirstNodeFinds) {
  const vx::XmlPathSet set{u"ram:A/ram:B",        u"ram:A/ram:B/ram:C", u"ram:A",         u"ram:A/ram:b/ram:D",
                           u"ram:X",              u"ram:E/ram:F",       u"ram:A/ram:Miss", u"Z/Y/X",
                           u"ram:Other/ram:Thing"};
  const std::vector<std::u16string> paths = {u"ram:A/ram:B",       u"ram:A/ram:B/ram:C", u"ram:A",
                                             u"ram:A/ram:b/ram:D", u"ram:X",             u"ram:E/ram:F",
                                             u"ram:A/ram:Miss",    u"Z/Y/X",             u"ram:Other/ram:Thing"};
  ASSERT_EQ(set.size(), paths.size());
  const char* const documents[] = {
      "<r xmlns:ram='urn:r' xmlns:x='urn:x'><ram:A><ram:B>1</ram:B></ram:A><x:a><ram:B><ram:C>2</ram:C></ram:B>"
      "<B><D>3</D></B></x:a><ram:E/><E><F>4</F></E><ram:x>5</ram:x><Z><Y/></Z><Z><Y><X>6</X></Y></Z></r>",
      "<r xmlns:ram='urn:r'><ram:A/><ram:A><ram:B/><ram:B><ram:C>c</ram:C><ram:D>d</ram:D></ram:B></ram:A></r>",
      "<r xmlns:ram='urn:r'><ram:Other><ram:Thing>t</ram:Thing></ram:Other><ram:A><ram:Miss/></ram:A></r>",
      "<r/>",
  };
  for (const char* xml : documents) {
    SCOPED_TRACE(xml);
    vx::XmlDocument document;
    XmlElement root = parse_einvoice(document, xml);
    std::vector<XmlElement> found;
    set.resolve(root, found);
    ASSERT_EQ(found.size(), paths.size());
    for (size_t i = 0; i < paths.size(); ++i)
      EXPECT_EQ(found[i], TXMLDocumentHelper::GetFirstNode(paths[i], root)) << u8(paths[i]);
  }
  std::vector<XmlElement> found;
  set.resolve(XmlElement(), found);
  EXPECT_EQ(found, std::vector<XmlElement>(paths.size()));
}

}  // namespace
