/*
 * Runs short scripts against a fresh TvxFastXML and compares the text they build with the expected
 * text. Most scripts join several results into one string, so an expected value is read from left
 * to right, piece by piece. The tests go from a new document through adding, slots, attributes and
 * child names to XML text and files. The last one expects a script error and compares its message
 * instead of a result.
 */
#include "scripting/bind_fast_xml.h"

#include <gtest/gtest.h>

#include <string>

#include "scripting/library_script_test_util.h"
#include "testing/basic_test_util.h"

namespace {

// Runs `body` with a new TvxFastXML X that the script frees at the end.
Variant run_xml(const std::string& body) { return vx::test::run_library_script(body, "TvxFastXML", "X"); }
std::string xml_error(const std::string& body) { return vx::test::library_script_error(body, "TvxFastXML", "X"); }
using vx::test::utf8_text;

TEST(FastXMLLibrary, NewDocument) {
  // The brackets make empty texts visible: no nodes, an empty RootNode, several nodes per path
  // allowed, the other two flags off and an empty Message.
  EXPECT_EQ(utf8_text(run_xml("Result := IntToStr(X.NodeCount) + '[' + X.RootNode + ']' + "
                              "TF(X.AllowMultiNodes) + TF(X.Enhanced) + "
                              "TF(X.ChangeProtection) + '[' + X.Message + ']';")),
            "0[]TrueFalseFalse[]");
}

TEST(FastXMLLibrary, AddNodeReplacesUnlessToldNot) {
  struct Case {
    const char* script;
    const char* expected;
  };
  // The same digits mean different things here. In the first case "12" is one node with value 2;
  // in the second it is slot 1 and two nodes. "014" is slot 0, one node, value 4: the upper-case
  // path found the existing node. In the last case "11" is variant type 1, which is Null, and one
  // node.
  const Case cases[] = {
      // Replace is true unless a third argument says otherwise.
      {"X.AddNode('a/b', 1); X.AddNode('a/b', 2); Result := IntToStr(X.NodeCount) + VarToStr(X.GetNodeValue('a/b', "
       "0));",
       "12"},
      {"X.AddNode('a/b', 1); R := X.AddNode('a/b', 3, False); Result := IntToStr(R) + IntToStr(X.NodeCount);", "12"},
      // Paths compare in upper case.
      {"X.AddNode('a/b', 1); R := X.AddNode('A/B', 4); Result := IntToStr(R) + IntToStr(X.NodeCount) + "
       "VarToStr(X.GetNodeValue('a/b', 0));",
       "014"},
      // Without several nodes per path the third argument does not add one.
      {"X.AllowMultiNodes := False; X.AddNode('a', 1); X.AddNode('a', 2, False); "
       "Result := IntToStr(X.NodeCount) + VarToStr(X.GetNodeValue('a', 0));",
       "12"},
      {"Result := X.AddNode('', 1);", "-1"},
      // An array of parts is a path.
      {"X.AddNode(['a', 'c'], 5); Result := X.GetNodeName(0) + VarToStr(X.GetNodeValue('a/c', 0)) + "
       "TF(X.NodeExists(['A', 'C'])) + TF(X.NodeExists('a/c')) + "
       "VarToStr(X.GetNodeValue(['a', 'c'], 0));",
       "a/c5TrueTrue5"},
      // A left-out value is Null.
      {"X.AddNode('p'); Result := IntToStr(VarType(X.GetNodeValue(0, 'd'))) + IntToStr(X.NodeCount);", "11"},
  };
  // The script is printed on failure, as several cases expect the same text.
  for (const Case& c : cases) EXPECT_EQ(utf8_text(run_xml(c.script)), c.expected) << c.script;
}

TEST(FastXMLLibrary, IndexesAreSlots) {
  // The name at slot 0 is followed by three empty names, for slots 1, -1 and 500, which gives
  // "a/b||||". After the deletion, "d0" is the fallback and a count of 0. "07" shows the new node
  // taking slot 0 again with value 7, and "ef" are the fallbacks for -1 and 200.
  EXPECT_EQ(utf8_text(run_xml("X.AddNode('a/b', 1);"
                              "R := X.GetNodeName(0) + '|' + X.GetNodeName(1) + '|' + X.GetNodeName(-1) + '|' + "
                              "X.GetNodeName(500) + '|';"
                              "X.DeleteNode('a/b'); R := R + VarToStr(X.GetNodeValue(0, 'd')) + IntToStr(X.NodeCount);"
                              "R := R + IntToStr(X.AddNode('n', 7)) + VarToStr(X.GetNodeValue(0, 'd'));"
                              "Result := R + VarToStr(X.GetNodeValue(-1, 'e')) + VarToStr(X.GetNodeValue(200, 'f'));")),
            "a/b||||d007ef");
  // The integer 0 is slot 0, the text '0' the path "0".
  EXPECT_EQ(utf8_text(run_xml("X.AddNode('x', 'slot'); X.AddNode('0', 'path');"
                              "Result := X.GetNodeValue(0, '') + X.GetNodeValue('0', '') + "
                              "X.GetAttributeValue(0, 'k', 'no');")),
            "slotpathno");
}

TEST(FastXMLLibrary, AttributesBySlotOrPath) {
  // The first attribute is stored; the name 'Type' and the unused slot 500 are refused. The value
  // is then read by slot and by an upper-case path, hence "vv", and the unknown attribute z gives
  // the fallback "-".
  EXPECT_EQ(utf8_text(run_xml("I := X.AddNode('a/b', 1);"
                              "R := TF(X.AddAttribute(I, 'k', 'v')) + TF(X.AddAttribute(I, 'Type', 'v')) + "
                              "TF(X.AddAttribute(500, 'k', 'v'));"
                              "Result := R + X.GetAttributeValue(I, 'k', '-') + X.GetAttributeValue('A/B', 'k', '-') + "
                              "X.GetAttributeValue('a/b', 'z', '-');")),
            "TrueFalseFalsevv-");
}

TEST(FastXMLLibrary, NodeElementsAddToTheScriptsList) {
  // Only direct children of r are listed: b appears once although two nodes lie below it, and x
  // and y do not appear. The 'm' already in the list is not doubled. The script clears the list
  // before the second call because the call itself keeps old entries.
  EXPECT_EQ(utf8_text(run_xml("X.AddNode('r/m', 1); X.AddNode('r/b/x', 2); X.AddNode('r/b/y', 3); X.AddNode('r/a', 4);"
                              "L := TStringList.Create; try L.Add('m');"
                              "R := TF(X.GetNodeElements('r', L)); R := R + L.CommaText;"
                              "L.Clear; X.GetNodeElements(['R', 'B'], L); Result := R + '|' + L.CommaText;"
                              "finally L.Free; end;")),
            "Truea,b,m|x,y");
}

TEST(FastXMLLibrary, XmlTextRoundTrip) {
  // "vxConfig21" is the root name, two nodes and the value 1. Paths leave out the root element:
  // the node is 'a', not 'vxConfig/a'. A second document then reads the text produced by the first
  // and must give the same root and the value of c.
  EXPECT_EQ(utf8_text(run_xml("X.XML := '<?xml version=\"1.0\"?><vxConfig><a>1</a><c>x</c></vxConfig>';"
                              "R := X.RootNode + IntToStr(X.NodeCount) + VarToStr(X.GetNodeValue('a', ''));"
                              "S := X.XML; R := R + '|' + TF(Pos('<vxConfig', S) > 0) + TF(Pos('</vxConfig>', S) > 0);"
                              "Y := TvxFastXML.Create; try Y.XML := S; Result := R + '|' + Y.RootNode + "
                              "Y.GetNodeValue('c', ''); finally Y.Free; end;")),
            "vxConfig21|TrueTrue|vxConfigx");
  // The enhanced form names each value's type.
  const std::string enhanced =
      utf8_text(run_xml("X.RootNode := 'doc'; X.AddNode('n', 5); X.Enhanced := True; Result := X.XML;"));
  // Only fragments are looked for, so the layout of the XML may change without breaking the test.
  EXPECT_NE(enhanced.find("Type="), std::string::npos) << enhanced;
  EXPECT_NE(enhanced.find("<doc"), std::string::npos) << enhanced;
  // The counterpart: the same document without Enhanced must have no Type=, which ties the
  // attribute to the flag.
  const std::string plain = utf8_text(run_xml("X.RootNode := 'doc'; X.AddNode('n', 5); Result := X.XML;"));
  EXPECT_EQ(plain.find("Type="), std::string::npos) << plain;
  // A text that is no config string leaves the message.
  EXPECT_NE(utf8_text(run_xml("X.XML := 'no xml'; Result := X.Message;")), "");
}

TEST(FastXMLLibrary, FilesAndClear) {
  vx::test::TempDir dir;
  // The file name is appended directly, so folder() has to end in a separator.
  const std::string file = dir.folder() + "doc.xml";
  // RootNode is emptied after Clear, so the "vxDoc" in the result can only come from the loaded
  // file. The final False is the missing file: loading it returns False and raises no error.
  EXPECT_EQ(utf8_text(run_xml("X.RootNode := 'vxDoc'; X.AddNode('a', 'v');"
                              "R := TF(X.SaveToFile('" +
                              file +
                              "')); X.Clear; R := R + IntToStr(X.NodeCount);"
                              "X.RootNode := ''; R := R + TF(X.LoadFromFile('" +
                              file +
                              "'));"
                              "Result := R + X.RootNode + X.GetNodeValue('a', '') + "
                              "TF(X.LoadFromFile('" +
                              dir.folder() + "missing.xml'));")),
            "True0TruevxDocvFalse");
  // Looks at the file itself, since a save and load that agreed with each other could both be
  // wrong.
  EXPECT_NE(vx::test::read_file(file).find("<vxDoc"), std::string::npos);
}

TEST(FastXMLLibrary, PathArraysOfSeveralDimensionsAreRefused) {
  // The bounds come in pairs, so this is a two-dimensional array, 0 to 1 in each. It counts as an
  // array of parts, and converting it to strings raises the error before any node is added.
  EXPECT_EQ(xml_error("A := VarArrayCreate([0, 1, 0, 1], 12); X.AddNode(A, 1);"), "invalid array dimension");
}

}  // namespace
