/*
 * Checks the table-data XML in both directions: a sample table is compared with the exact text
 * written for it, then sent through writer and reader to show what survives the trip. Hand-written
 * documents cover what the writer does not produce, such as indentation, other element names,
 * foreign cell ids and broken input. The last test takes the attribute reader by itself.
 */
#include "queue/table_data_xml.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/vx_types.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "platform/xml/xml_document.h"

namespace {

// Two tests depend on these exact values, so a change here also means changing the expected text
// and the values read back.
TvxMetaTableData sample_table() {
  TvxMetaTableData table;
  table.Header = {{u"Pos", u"POSITION", varInteger}, {u"Text", u"Text", varOleStr}};
  TvxMetaTableDataRow row;
  row.Confidence = 87.5;
  // The document carries the first two and the last two numbers without their fractions, here
  // 10,20,30,40. The reader derives the middle pair from them, 10 + 30 = 40 and 20 + 40 = 60.
  row.Zone = {10.5, 20.4, 40, 60, 30, 40};
  row.Page = 1;
  row.Columns.resize(2);
  row.Columns[0].Value = Variant(int32_t{7});
  row.Columns[0].Confidence = 100;
  // XML 1.0 does not allow the control character \x01, so a space is written in its place; with
  // the space that follows, the expected text has two in a row.
  row.Columns[1].Value = Variant(u"a<b\x01 & é");
  row.Columns[1].Confidence = 12.3456789;
  row.Columns[1].Zone = {1, 2, 4, 6, 3, 4};
  row.Columns[1].Page = 2;
  TvxMetaTableDataRow second;
  second.Confidence = 100;
  second.Columns.resize(2);  // both cells empty
  // One cell stays unset and the other is null, so both kinds of empty value are covered.
  second.Columns[1].Value = Variant::Null();
  table.Rows = {row, second};
  return table;
}

TEST(MetaTableDataXml, WritesTheDocumentOfTheTable) {
  // Compared as one string, which fixes attribute order and number format too. Confidences get at
  // least two decimals (87.50) but keep further digits (12.3456789). A row writes its zone and
  // page even when they are zero, unlike a cell.
  EXPECT_EQ(MetaTableDataToXML(sample_table()),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><vxMetaTableData><Header>"
            "<Field Id=\"0\" ExternalId=\"POSITION\" DataType=\"INT\">Pos</Field>"
            "<Field Id=\"1\" ExternalId=\"Text\" DataType=\"UCS2STR\">Text</Field></Header><Rows>"
            "<Row Id=\"0\" Confidence=\"87.50\" Zone=\"10,20,30,40\" Page=\"1\"><Column Id=\"0\">7</Column>"
            "<Column Id=\"1\" Confidence=\"12.3456789\" Zone=\"1,2,3,4\" Page=\"2\">a&lt;b  &amp; \xC3\xA9</Column>"
            "</Row><Row Id=\"1\" Confidence=\"100.00\" Zone=\"0,0,0,0\" Page=\"0\"/></Rows></vxMetaTableData>");
}

TEST(MetaTableDataXml, ReadsBackWhatItWrote) {
  const TvxMetaTableData table = MetaTableDataFromXML(MetaTableDataToXML(sample_table()));
  ASSERT_EQ(table.Header.size(), 2u);
  EXPECT_EQ(table.Header[0].Name, u"Pos");
  EXPECT_EQ(table.Header[0].ExtName, u"POSITION");
  EXPECT_EQ(table.Header[0].VarType, varInteger);
  EXPECT_EQ(table.Header[1].VarType, varOleStr);
  ASSERT_EQ(table.Rows.size(), 2u);
  const TvxMetaTableDataRow& row = table.Rows[0];
  EXPECT_DOUBLE_EQ(row.Confidence, 87.5);
  EXPECT_EQ(row.Zone, (TRelRect{10, 20, 40, 60, 30, 40}));
  EXPECT_EQ(row.Page, 1);
  ASSERT_EQ(row.Columns.size(), 2u);
  // Compared as a number, so the test does not fix which integer type the reader chooses.
  EXPECT_EQ(TvxTypes::VarToInt64(row.Columns[0].Value), 7);
  EXPECT_DOUBLE_EQ(row.Columns[0].Confidence, 100);  // not written, read as 100
  EXPECT_EQ(row.Columns[1].Value, Variant(u"a<b  & é"));
  EXPECT_DOUBLE_EQ(row.Columns[1].Confidence, 12.3456789);
  EXPECT_EQ(row.Columns[1].Zone, (TRelRect{1, 2, 4, 6, 3, 4}));
  EXPECT_EQ(row.Columns[1].Page, 2);
  // Empty cells: not written, read back empty with confidence 0.
  ASSERT_EQ(table.Rows[1].Columns.size(), 2u);
  for (const TvxMetaTableDataColumnField& cell : table.Rows[1].Columns) {
    EXPECT_TRUE(cell.Value.is_empty());
    EXPECT_DOUBLE_EQ(cell.Confidence, 0);
  }
}

TEST(MetaTableDataXml, ReadsByPositionAndSkipsForeignCells) {
  // Indented, other element names, no "Id" on fields and rows, missing
  // attributes, a cell id equal to the column count, a text line break.
  const std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<vxMetaTableData>\n <Header>\n"
      "  <F>A</F>\n  <F ExternalId=\"\" DataType=\"WHATEVER\">B</F>\n </Header>\n <Rows>\n"
      "  <R Confidence=\"150\" Page=\"3\">\n   <C Id=\"1\">x\ny</C>\n   <C Id=\"2\">lost</C>\n"
      "   <C Id=\"-1\">lost</C>\n   <C Id=\"0\" Confidence=\"5,5\">z</C>\n  </R>\n </Rows>\n</vxMetaTableData>\n";
  const TvxMetaTableData table = MetaTableDataFromXML(xml);
  ASSERT_EQ(table.Header.size(), 2u);
  // Without "ExternalId" the column name stands in for it, whereas a present but empty one stays
  // empty, as the second column shows.
  EXPECT_EQ(table.Header[0].ExtName, u"A");
  // A missing "DataType" and the unknown WHATEVER both end as text.
  EXPECT_EQ(table.Header[0].VarType, varOleStr);
  EXPECT_EQ(table.Header[1].ExtName, u"");
  EXPECT_EQ(table.Header[1].VarType, varOleStr);
  ASSERT_EQ(table.Rows.size(), 1u);
  // The 150 in the document is capped at 100.
  EXPECT_DOUBLE_EQ(table.Rows[0].Confidence, 100);
  EXPECT_EQ(table.Rows[0].Page, 3);
  // Ids 2 and -1 lie outside 0 to 1 and are dropped without an error or an extra cell. The other
  // two stand in the document as 1, then 0, yet land by id.
  ASSERT_EQ(table.Rows[0].Columns.size(), 2u);
  EXPECT_EQ(table.Rows[0].Columns[0].Value, Variant(u"z"));
  EXPECT_DOUBLE_EQ(table.Rows[0].Columns[0].Confidence, 5.5);
  // The single line feed of the document comes back as carriage return plus line feed.
  EXPECT_EQ(table.Rows[0].Columns[1].Value, Variant(u"x\r\ny"));

  // Missing "Header": rows without cells; missing "Rows": no rows.
  const TvxMetaTableData rows_only = MetaTableDataFromXML("<vxMetaTableData><Rows><Row/></Rows></vxMetaTableData>");
  EXPECT_TRUE(rows_only.Header.empty());
  ASSERT_EQ(rows_only.Rows.size(), 1u);
  EXPECT_TRUE(rows_only.Rows[0].Columns.empty());
  for (const std::string empty :
       {"", "  \r\n", "<vxMetaTableData/>", "<?xml version=\"1.0\"?><vxMetaTableData></vxMetaTableData>"}) {
    const TvxMetaTableData t = MetaTableDataFromXML(empty);
    EXPECT_TRUE(t.Header.empty() && t.Rows.empty()) << empty;
  }
}

TEST(MetaTableDataXml, RefusesBrokenDocuments) {
  struct Case {
    std::string xml;
    std::string message;  // the start of the message
  };
  // 3000 columns and 3000 rows make 9,000,000 cells, above the limit of 4,194,304, although the
  // document holds no cell element. The limit thus has to be tested on the product, not on the
  // cells present.
  std::string many_columns = "<vxMetaTableData><Header>";
  for (int i = 0; i < 3000; ++i) many_columns += "<F/>";
  many_columns += "</Header><Rows>";
  for (int i = 0; i < 3000; ++i) many_columns += "<R/>";
  many_columns += "</Rows></vxMetaTableData>";
  const Case cases[] = {
      {"<vxMetaTableData><Header></Rows>", "Start-end tags mismatch"},
      {"no xml", "No document element found"},
      {"<vxMetaTableData/><vxMetaTableData/>", "only one top level element is allowed in an XML document"},
      {"<!DOCTYPE t [<!ENTITY e \"x\">]><vxMetaTableData/>", "document type definitions are not allowed"},
      {"<vxMetaTableData><Header><F>A</F></Header><Rows><Row><Column>v</Column></Row></Rows></vxMetaTableData>",
       "table data column without id"},
      {many_columns, "table data of 9000000 cells exceeds the limit of 4194304"},
  };
  for (const Case& c : cases) {
    try {
      MetaTableDataFromXML(c.xml);
      // Reached when nothing was raised; the cut to 80 characters keeps the long generated
      // document out of the log.
      ADD_FAILURE() << c.xml.substr(0, 80);
    } catch (const Exception& e) {
      const std::string message = vx::utf16_to_utf8(e.Message());
      // Searched for anywhere in the message, so text around the parser's reason does not matter.
      EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
  }
}

TEST(MetaTableDataXml, AttributeTakesTheTypeOfTheDefault) {
  vx::XmlDocument doc;
  std::string error;
  ASSERT_TRUE(doc.load("<e real=\"2,5\" whole=\"12\" text=\"007\" empty=\"\"/>", error)) << error;
  const vx::XmlNode e = doc.document_element();
  // A decimal comma is accepted: "2,5" reads as 2.5.
  EXPECT_EQ(GetXMLAttributeVar(e, u"real", Variant(100.0)), Variant(2.5));
  const Variant whole = GetXMLAttributeVar(e, u"whole", Variant(int32_t{0}));
  EXPECT_TRUE(TvxTypes::IsNumericVariant(whole));
  EXPECT_EQ(TvxTypes::VarToInt64(whole), 12);
  // The text default keeps the leading zeros, which a conversion to a number would lose.
  EXPECT_EQ(GetXMLAttributeVar(e, u"text", Variant(u"d")), Variant(u"007"));
  // An attribute that is present but empty counts as present, so the default is not used.
  EXPECT_EQ(GetXMLAttributeVar(e, u"empty", Variant(u"d")), Variant(u""));
  EXPECT_EQ(GetXMLAttributeVar(e, u"missing", Variant(int32_t{9})), Variant(int32_t{9}));
}

}  // namespace
