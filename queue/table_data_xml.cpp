/*
 * Turns table metadata into XML text and back. The writer puts the columns under Header and the
 * rows under Rows, and leaves out empty cells and cell attributes that equal the reader's
 * defaults. The reader takes the header first, because the number of columns sizes the rows and
 * the column types decide how cell texts are converted. Columns and rows are matched by their
 * order in the document, cells by their Id attribute.
 */
#include "queue/table_data_xml.h"

#include <string>

#include "foundation/vx_conversion.h"
#include "foundation/vx_tools.h"
#include "foundation/vx_types.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "platform/text/trim.h"
#include "platform/xml/xml_document.h"
#include "queue/queue_xml_util.h"
#include "queue/zone_text.h"
#include "runtime/xml_document_tools.h"

namespace {

std::u16string number_text(int64_t value) { return vx::ansi_to_utf16(std::to_string(value)); }

// 100.00, 87.50: "." and two to seven decimals.
std::u16string table_confidence_text(double confidence) {
  return vx::ansi_to_utf16(TvxConversion::FloatToStr(confidence, 7, 2));
}

std::u16string text_of(const vx::XmlNode& node) { return TvxTypes::VarToStr(TvxIXMLDocumentTools::GetNodeValue(node)); }

// A number beyond 32 bits becomes 0 instead of being cut or clamped: 3000000000 gives 0.
int32_t whole_number(const Variant& value) {
  const int64_t number = TvxTypes::VarToInt64(value);
  return number < INT32_MIN || number > INT32_MAX ? 0 : static_cast<int32_t>(number);
}

// Confidence (100 when missing, and at most 100), page and zone of a row or
// a cell.
template <typename Target>
void read_position(const vx::XmlNode& node, Target& target) {
  // The type of the default decides how the attribute is read, so 100.0 has to stay a
  // floating-point value for "87.50" to keep its decimals.
  target.Confidence = TvxTypes::VarToFloat(GetXMLAttributeVar(node, u"Confidence", Variant(100.0)));
  if (target.Confidence >= 100) target.Confidence = 100;
  target.Page = whole_number(GetXMLAttributeVar(node, u"Page", Variant(int32_t{0})));
  target.Zone = StrToRelRect(vx::utf16_to_ansi(TvxTypes::VarToStr(GetXMLAttributeVar(node, u"Zone", u"0,0,0,0"))));
}

using vx::queue_internal::child_count;

}  // namespace

// An attribute that is present is converted to the type of Default, so the default sets the result
// type even when its value is not used.
Variant GetXMLAttributeVar(const vx::XmlNode& Node, const std::u16string& Name, const Variant& Default) {
  std::u16string text;
  if (!Node.attribute(Name, text)) return Default;
  return TvxTypes::StrToVarExt(text, Default.VarType());
}

std::string MetaTableDataToXML(const TvxMetaTableData& MetaTableData) {
  vx::XmlDocument doc;
  doc.set_declaration(u"1.0", u"UTF-8");
  vx::XmlNode root = doc.node().append_element(u"vxMetaTableData");
  vx::XmlNode header = root.append_element(u"Header");
  for (size_t i = 0; i < MetaTableData.Header.size(); ++i) {
    const TvxMetaTableDataHeaderField& column = MetaTableData.Header[i];
    vx::XmlNode field = header.append_element(u"Field");
    // Written for fields and rows too, but the reader goes by their order and ignores it.
    field.set_attribute(u"Id", number_text(static_cast<int64_t>(i)));
    field.set_attribute(u"ExternalId", column.ExtName);
    field.set_attribute(u"DataType", TvxTypes::GetVarTypeStr(column.VarType));
    // The element text is the internal name; the external one travels as an attribute.
    field.set_text(column.Name);
  }
  vx::XmlNode rows = root.append_element(u"Rows");
  for (size_t r = 0; r < MetaTableData.Rows.size(); ++r) {
    const TvxMetaTableDataRow& row = MetaTableData.Rows[r];
    vx::XmlNode row_node = rows.append_element(u"Row");
    row_node.set_attribute(u"Id", number_text(static_cast<int64_t>(r)));
    row_node.set_attribute(u"Confidence", table_confidence_text(row.Confidence));
    row_node.set_attribute(u"Zone", vx::ansi_to_utf16(RelRectToStr(row.Zone)));
    row_node.set_attribute(u"Page", number_text(row.Page));
    for (size_t c = 0; c < row.Columns.size(); ++c) {
      const TvxMetaTableDataColumnField& cell = row.Columns[c];
      // Leaving out an empty cell does not shift the others, because the Id is the column index:
      // with columns 0 and 2 filled, the Ids written are 0 and 2.
      if (TvxTypes::VarIsInitial(cell.Value)) continue;
      vx::XmlNode cell_node = row_node.append_element(u"Column");
      cell_node.set_attribute(u"Id", number_text(static_cast<int64_t>(c)));
      // Confidence, zone and page of a cell are written when they differ from what the reader
      // assumes: 100, an empty zone and page 0. Rows carry all three regardless.
      if (cell.Confidence < 100) cell_node.set_attribute(u"Confidence", table_confidence_text(cell.Confidence));
      if (!TvxTypes::IsRectEmpty(cell.Zone))
        cell_node.set_attribute(u"Zone", vx::ansi_to_utf16(RelRectToStr(cell.Zone)));
      if (cell.Page > 0) cell_node.set_attribute(u"Page", number_text(cell.Page));
      cell_node.set_text(TvxTools::PrepareXMLStringW(TvxTypes::VarToStrExt(cell.Value), false));
    }
  }
  return doc.save_utf8();
}

TvxMetaTableData MetaTableDataFromXML(const std::string& Buffer) {
  TvxMetaTableData table;
  // Blank input is an empty table, not an error; text that is no well-formed XML raises the
  // parser's message.
  if (vx::trim_view(Buffer).empty()) return table;
  vx::XmlDocument doc;
  std::string error;
  if (!doc.load(Buffer, error)) throw Exception(error);
  const vx::XmlNode root = doc.document_element();
  if (!root) return table;
  const vx::XmlNode header = root.first_element(u"Header");
  const vx::XmlNode rows = root.first_element(u"Rows");
  // Counts nodes of any kind, just as the loops below visit them, so `columns` equals the final
  // size of table.Header. A missing Header or Rows element counts as 0.
  const size_t columns = child_count(header);
  const size_t row_count = child_count(rows);
  // Checked before memory is reserved. Dividing the limit avoids a product that could overflow,
  // and the first test keeps the divisor from being 0. With a limit of 1000 and 3 columns, 333
  // rows pass and 334 are refused.
  if (columns > 0 && row_count > static_cast<size_t>(kMaxMetaTableCells) / columns)
    throw Exception("table data of " + std::to_string(columns * row_count) + " cells exceeds the limit of " +
                    std::to_string(kMaxMetaTableCells));

  table.Header.reserve(columns);
  for (vx::XmlNode node = header ? header.first_child() : vx::XmlNode(); node; node = node.next_sibling()) {
    TvxMetaTableDataHeaderField& column = table.Header.emplace_back();
    column.Name = text_of(node);
    // Falls back to the name, which therefore has to be read first.
    column.ExtName = TvxIXMLDocumentTools::GetAttribute(node, u"ExternalId", column.Name);
    column.VarType = TvxTypes::GetVarTypeFromStr(TvxIXMLDocumentTools::GetAttribute(node, u"DataType", u""), varOleStr);
  }
  table.Rows.reserve(row_count);
  for (vx::XmlNode node = rows ? rows.first_child() : vx::XmlNode(); node; node = node.next_sibling()) {
    TvxMetaTableDataRow& row = table.Rows.emplace_back();
    // Gives the row its full width up front, so cells missing from the XML keep their default
    // value and the rest can be placed by index.
    row.Columns.resize(columns);
    read_position(node, row);
    for (vx::XmlNode cell_node = node.first_child(); cell_node; cell_node = cell_node.next_sibling()) {
      // A cell without an Id cannot be placed and fails the whole read, whereas one whose Id lies
      // outside the header is skipped.
      if (!cell_node.has_attribute(u"Id")) throw Exception("table data column without id");
      const int64_t index = TvxTypes::VarToInt64(GetXMLAttributeVar(cell_node, u"Id", Variant(int32_t{-1})));
      if (index < 0 || index >= static_cast<int64_t>(columns)) continue;
      TvxMetaTableDataColumnField& cell = row.Columns[static_cast<size_t>(index)];
      // The column's type from the header guides the conversion; the range check above also covers
      // this access to table.Header.
      cell.Value = TvxTypes::StrToVarExt(text_of(cell_node), table.Header[static_cast<size_t>(index)].VarType);
      read_position(cell_node, cell);
    }
  }
  return table;
}
