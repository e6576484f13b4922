#include "einvoice/xml_path_steps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "einvoice/xml_child_lookup.h"
#include "einvoice/xml_document_helper.h"
#include "einvoice/xml_lookup_cache.h"
#include "einvoice/xml_section_lookup.h"
#include "einvoice/xml_test_util.h"

namespace {

using vx::XmlElement;
using vx::XmlPathSteps;
using vx::operator""_xml_path;
using vx::test::parse_einvoice;
using vx::test::u8;

// Every lookup along prepared steps finds what GetFirstNode finds for the
// path's text: prefixes and case, blanks and slashes at the ends, empty
// steps, a first candidate of a step that lacks the rest, names past the
// children held without a heap block, and names beyond ASCII (the Kelvin
// sign and the long s fold onto ASCII letters, so a longer UTF-8 name can
// equal an ASCII step).
TEST(XmlPathSteps, LookupsFindWhatGetFirstNodeFinds) {
  const std::vector<std::u16string> paths = {u"ram:A/ram:B",
                                             u"ram:A/ram:B/ram:C",
                                             u"ram:A",
                                             u"ram:A/ram:b/ram:D",
                                             u"ram:X",
                                             u"ram:E/ram:F",
                                             u"ram:A/ram:Miss",
                                             u"Z/Y/X",
                                             u"/ram:A/ram:B/",
                                             u" RAM:a /ram:b/ram:c",
                                             u"A//B",
                                             u"",
                                             u"/",
                                             u"Key",
                                             u"ram:KEY/Wert",
                                             u"Sum",
                                             u"sum/Wert",
                                             u"\u00C4rger",
                                             u"x:\u00E4rger/B"};
  const char* const documents[] = {
      "<r xmlns:ram='urn:r' xmlns:x='urn:x'><ram:A><ram:B>1</ram:B></ram:A><x:a><ram:B><ram:C>2</ram:C></ram:B>"
      "<B><D>3</D></B></x:a><ram:E/><E><F>4</F></E><ram:x>5</ram:x><Z><Y/></Z><Z><Y><X>6</X></Y></Z></r>",
      "<r xmlns:ram='urn:r'><ram:A/><ram:A><ram:B/><ram:B><ram:C>c</ram:C><ram:D>d</ram:D></ram:B></ram:A></r>",
      "<r><a/><b/><c/><d/><e/><f/><g/><h/><i/><j/><k/><l/><m/><A><B>past the first twelve</B></A></r>",
      "<r xmlns:ram='urn:r'><Keys/><ram:\xE2\x84\xAA"
      "ey><Wert>kelvin</Wert></ram:\xE2\x84\xAA"
      "ey><Sums/><\xC5\xBFum><Wert>long s</Wert></\xC5\xBFum><\xC3\xA4rger><B>umlaut</B></\xC3\xA4rger></r>",
      "<r/>",
  };
  for (const char* xml : documents) {
    SCOPED_TRACE(xml);
    vx::XmlDocument document;
    const XmlElement root = parse_einvoice(document, xml);
    vx::XmlLookupCache cache;
    const vx::XmlChildLookup children(root);
    for (const std::u16string& path : paths) {
      const XmlPathSteps steps(path);
      const XmlElement expected = TXMLDocumentHelper::GetFirstNode(path, root);
      EXPECT_EQ(vx::first_along(steps, root), expected) << u8(path);
      EXPECT_EQ(children.find(steps), expected) << u8(path);
      EXPECT_EQ(cache.find(steps, root), expected) << u8(path);
      EXPECT_EQ(cache.find(path, root), expected) << u8(path);  // the same text asked as a string
      EXPECT_EQ(cache.find(steps, root), expected) << u8(path);
      // Below the first child matching each section name, then its later
      // namesakes.
      for (const std::u16string section : {u"ram:A", u"Z", u"ram:Key"}) {
        const vx::XmlSectionLookup lookup(vx::local_part(section), root);
        EXPECT_EQ(lookup.find(steps), lookup.find(path)) << u8(section) << " " << u8(path);
      }
    }
  }
}

TEST(XmlPathSteps, LiteralsAreMadeOnceAndSplitAtEachSlash) {
  const XmlPathSteps& path = u"/a:B/C/"_xml_path;
  EXPECT_EQ(&path, &u"/a:B/C/"_xml_path);
  EXPECT_EQ(path.size(), 2u);
  EXPECT_EQ(u"a:B/Cd"_xml_path.last_step(), u"Cd");
}

}  // namespace
