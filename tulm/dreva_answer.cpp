/*
 * Walks a parsed answer from the document element to the first child of "Results" and writes what
 * it finds straight into the caller's record. Form and accuracy come first, then the result's
 * children in document order, each handed to the field or the table reader by its name. Both
 * readers share the small attribute helpers, which decide whether a missing attribute gives a
 * default or raises. Nothing is rolled back, so the order of the steps decides what the caller
 * still finds after an exception.
 */
#include "tulm/dreva_answer.h"

#include <string>
#include <vector>

#include "foundation/case_copy.h"
#include "foundation/vx_conversion.h"
#include "foundation/vx_types.h"
#include "platform/rtl/exception.h"
#include "platform/text/trim.h"
#include "platform/variant/variant.h"
#include "platform/xml/xml_document.h"
#include "queue/queue_record_fill.h"

namespace {

// A missing attribute and an empty one both come back as an empty text. Where the difference
// matters, as in dreva_page, the node has to be asked directly.
std::u16string dreva_attribute(const vx::XmlNode& node, std::u16string_view name) {
  std::u16string value;
  node.attribute(name, value);
  return value;
}

// The child elements of node, in document order.
std::vector<vx::XmlNode> dreva_child_elements(const vx::XmlNode& node) {
  std::vector<vx::XmlNode> elements;
  for (vx::XmlNode child = node.first_child(); child; child = child.next_sibling())
    if (child.kind() == vx::XmlNodeKind::element) elements.push_back(child);
  return elements;
}

// "Page" as the run-time library converts a variant to an integer: a
// missing attribute (Null) or a text that is no integer raises.
int32_t dreva_page(const vx::XmlNode& node) {
  std::u16string text;
  if (!node.attribute(u"Page", text)) return Variant::Null().to_int32();
  return Variant(text).to_int32();
}

double dreva_confidence(const vx::XmlNode& node) {
  return TvxConversion::StrToReal(dreva_attribute(node, u"Confidence"), false, 0);
}

uint16_t dreva_type(const vx::XmlNode& node) {
  return TvxTypes::GetVarTypeFromStr(dreva_attribute(node, u"DataType"), varOleStr);
}

// Trimmed; a text without a CR LF pair gets every LF made CR LF.
std::u16string dreva_value_text(const std::u16string& raw) {
  std::u16string text = vx::trim_copy(raw);
  // One CR LF anywhere leaves the whole text alone: "a\r\nb\nc" keeps its single LF, while "a\nb"
  // becomes "a\r\nb".
  if (text.find(u"\r\n") != std::u16string::npos) return text;
  std::u16string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    if (c == u'\n') out += u'\r';
    out += c;
  }
  return out;
}

void read_dreva_field(const vx::XmlNode& node, TDocumentQueueRecord& record, const TvxDrevaZoneReader& read_zone,
                      const TvxDrevaAnswerRules& rules) {
  const vx::XmlNode value_node = node.first_element(u"Value");
  // A field without a "Value" child is read like one whose value is empty.
  const std::u16string text = dreva_value_text(value_node ? value_node.element_text() : std::u16string());
  const Variant value = TvxTypes::StrToVarExt(text, dreva_type(node));
  // For DataType "INT" and the text "42" the converted value gives varInt64, the named type
  // varInteger.
  const uint16_t stored_type = rules.FieldTypeFromValue ? TvxTypes::GetVarType(value) : dreva_type(node);
  const double confidence = dreva_confidence(node);
  const TRelRect zone = read_zone(dreva_attribute(node, u"Zone"));
  // The page is read before the record is touched, so a field with a bad page adds or overwrites
  // nothing.
  const int32_t page = dreva_page(node);
  const std::u16string name = dreva_attribute(node, u"Name");
  AddQueueRecordExtMetaValue(record, name, name, value, stored_type, true, confidence, zone, page);
}

void read_dreva_table(const vx::XmlNode& node, TvxMetaTableData& table, const TvxDrevaZoneReader& read_zone) {
  const std::vector<vx::XmlNode> rows = dreva_child_elements(node);
  // Resizing, not clearing, keeps the cells of the rows that stay; a table without rows empties
  // the list. A later raise leaves the new row count in place.
  table.Rows.resize(rows.size());
  for (size_t j = 0; j < rows.size(); ++j) {
    TvxMetaTableDataRow& row = table.Rows[j];
    row.Confidence = dreva_confidence(rows[j]);
    row.Page = dreva_page(rows[j]);
    row.Zone = read_zone(dreva_attribute(rows[j], u"Zone"));
    const std::vector<vx::XmlNode> cells = dreva_child_elements(rows[j]);
    // Resized only on the first row, so columns that stay keep what is not set here, such as
    // ExtName.
    if (j == 0) table.Header.resize(cells.size());
    // A row with more cells than the header has columns: the rest has no
    // column and is skipped.
    for (size_t k = 0; k < cells.size() && k < table.Header.size(); ++k) {
      TvxMetaTableDataHeaderField& column = table.Header[k];
      if (j == 0) {
        column.Name = dreva_attribute(cells[k], u"Name");
        column.VarType = dreva_type(cells[k]);
      }
      const std::u16string text = dreva_value_text(cells[k].element_text());
      // Stands inside the cell loop, so a row element without cells leaves the old cells of its
      // row as they were. A shorter row is still widened to the full header.
      row.Columns.resize(table.Header.size());
      TvxMetaTableDataColumnField& cell = row.Columns[k];
      // The type comes from the header, which the first row filled; a "DataType" on a cell of a
      // later row has no effect.
      cell.Value = TvxTypes::StrToVarExt(text, column.VarType);
      cell.Confidence = dreva_confidence(cells[k]);
      cell.Zone = read_zone(dreva_attribute(cells[k], u"Zone"));
    }
  }
}

}  // namespace

TvxDrevaAnswerResult ReadDrevaAnswer(std::string_view AnswerXML, TDocumentQueueRecord& Record, TvxDrevaAnswer& Answer,
                                     const TvxDrevaZoneReader& ReadZone, const TvxDrevaAnswerRules& Rules) {
  vx::XmlDocument doc;
  std::string error;
  if (!doc.load(AnswerXML, error)) throw Exception(error);
  const vx::XmlNode results = doc.document_element().first_element(u"Results");
  if (!results) return TvxDrevaAnswerResult::NoResults;
  const std::vector<vx::XmlNode> children = dreva_child_elements(results);
  if (children.empty()) return TvxDrevaAnswerResult::EmptyResults;

  const vx::XmlNode& result = children.front();
  // Set ahead of the accuracy, so the form survives when the accuracy raises.
  Answer.Form = dreva_attribute(result, u"Form");
  const std::u16string accuracy = dreva_attribute(result, u"Accuracy");
  // The tolerant reader gives its default for an empty text even when asked
  // to raise; a required accuracy that is missing or empty raises as a text
  // that is no number does.
  if (Rules.AccuracyRequired && accuracy.empty())
    throw EConvertError(u"float string conversion exception for value \"\"");
  Answer.Accuracy = TvxConversion::StrToReal(accuracy, Rules.AccuracyRequired, 0);
  for (const vx::XmlNode& child : dreva_child_elements(result)) {
    // Children of other names match neither test and are passed over without a reading of their
    // attributes. Several tables write to the same table data, one after the other.
    const std::u16string kind = UpperCaseCopy(child.name());
    if (kind == u"FIELD") read_dreva_field(child, Record, ReadZone, Rules);
    if (kind == u"TABLE") read_dreva_table(child, Record.MetaTableData, ReadZone);
  }
  return TvxDrevaAnswerResult::ResultRead;
}
