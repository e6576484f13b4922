// TvxZUVTools::ParseGridField: a table text, an HTML table or a JSON array
// of objects, into Grid. The HTML form is read by plain text search, as the
// exports write it: lower-case tags, one "title" attribute per cell naming
// its column.
#include <exception>
#include <string>

#include "daemon/exception_text.h"
#include "daemon/zuv_tools.h"
#include "foundation/vx_types.h"
#include "platform/bson/bson_value.h"
#include "platform/text/case_fold.h"
#include "platform/text/trim.h"

namespace {

// Text search and removal with 1-based positions, 0 for "not found", so
// that a missing mark removes or takes what the reading rules say.
size_t pos(const std::u16string& text, std::u16string_view mark) {
  const size_t at = text.find(mark);
  return at == std::u16string::npos ? 0 : at + 1;
}

// Removes count units from the 1-based index on (nothing for count 0).
void remove_front(std::u16string& text, size_t count) { text.erase(0, std::min(count, text.size())); }

// The first count units; empty for a count at or below 0.
std::u16string front(const std::u16string& text, long count) {
  return count <= 0 ? std::u16string() : text.substr(0, static_cast<size_t>(count));
}

void replace_all(std::u16string& text, std::u16string_view from, std::u16string_view to) {
  for (size_t at = text.find(from); at != std::u16string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

std::u16string decode_cell_value(std::u16string value) {
  replace_all(value, u"&nbsp;", u" ");
  replace_all(value, u"&lt;", u"<");
  replace_all(value, u"&gt;", u">");
  replace_all(value, u"&quot;", u"\"");
  replace_all(value, u"&amp;", u"&");
  replace_all(value, u"<br>", u"\r\n");
  if (value.find(u"\r\n") == std::u16string::npos) replace_all(value, u"\n", u"\r\n");
  return value;
}

// One cell's text ("<td title="name">value" or "<td title="name"/>") into
// its column name and value.
TvxZUVField read_html_cell(std::u16string cell) {
  remove_front(cell, pos(cell, u"title"));
  remove_front(cell, pos(cell, u"\""));
  TvxZUVField field;
  field.NodeName = vx::trim_copy(front(cell, static_cast<long>(pos(cell, u"\"")) - 1));
  remove_front(cell, pos(cell, u">"));
  field.Value = decode_cell_value(vx::trim_copy(cell));
  field.VarValue = Variant(field.Value);
  return field;
}

TvxZUVGridRow read_html_row(std::u16string row_text) {
  TvxZUVGridRow row;
  for (;;) {
    const size_t end_tag = pos(row_text, u"</td>");
    const size_t self_closing = pos(row_text, u"/>");
    if (end_tag == 0 && self_closing == 0) break;
    std::u16string cell;
    if (self_closing > 0 && (end_tag == 0 || self_closing < end_tag)) {
      cell = vx::trim_copy(front(row_text, static_cast<long>(self_closing) + 1));
      remove_front(row_text, self_closing + 1);
    } else {
      cell = vx::trim_copy(front(row_text, static_cast<long>(end_tag) - 1));
      remove_front(row_text, end_tag + 4);
    }
    row.Fields.push_back(read_html_cell(std::move(cell)));
  }
  return row;
}

TvxZUVGrid read_html_table(std::u16string text) {
  TvxZUVGrid grid;
  // Without a lower-case "<table>" the six characters of an upper-case one
  // go, and an upper-case table gives no rows.
  const size_t table = pos(text, u"<table>");
  remove_front(text, table == 0 ? 6 : table + 6);
  while (const size_t row_start = pos(text, u"<tr>")) {
    remove_front(text, row_start + 3);
    grid.push_back(read_html_row(vx::trim_copy(front(text, static_cast<long>(pos(text, u"</tr>")) - 1))));
    remove_front(text, pos(text, u"</tr>") + 4);
  }
  return grid;
}

// Raises the JSON parser's EgoJsonParserError, and EInvalidCast for an
// element that is no object.
TvxZUVGrid read_json_table(const std::u16string& text) {
  const TgoBsonArray rows = TgoBsonArray::Parse(text);
  // The rows and their cells' room first, one allocation after the other:
  // allocations of that size between the many small ones of the cells make
  // the C library sort its free lists again and again.
  TvxZUVGrid grid(static_cast<size_t>(rows.Count()));
  for (size_t i = 0; i < grid.size(); ++i)
    grid[i].Fields.reserve(static_cast<size_t>(rows[static_cast<int32_t>(i)].AsBsonDocument().Count()));
  for (size_t i = 0; i < grid.size(); ++i) {
    TvxZUVFields& cells = grid[i].Fields;
    for (const TgoBsonElement& member : rows[static_cast<int32_t>(i)].AsBsonDocument()) {
      TvxZUVField& cell = cells.emplace_back();
      cell.NodeName = member.Name;
      cell.VarValue = TvxTypes::BsonValueToVariant(member.Value, 13);
      // A text is its own text form; other kinds take the stored one.
      if (const std::u16string* value = cell.VarValue.text())
        cell.Value = *value;
      else
        cell.Value = TvxTypes::VarToStrExt(cell.VarValue);
    }
  }
  return grid;
}

}  // namespace

bool TvxZUVTools::ParseGridField(const std::u16string& FieldName, const std::u16string& TableData) {
  try {
    Message.clear();
    Grid.clear();
    std::u16string field_text;
    if (TableData.empty()) field_text = GetFieldValue(FieldName, u"");
    const std::u16string& text = TableData.empty() ? field_text : TableData;
    if (text.size() >= 7 && vx::upper_copy(std::u16string_view(text).substr(0, 7)) == u"<TABLE>")
      Grid = read_html_table(text);
    else
      Grid = read_json_table(text);
    return true;
  } catch (const std::exception& error) {
    Message = u"grid parser exception (" + ExceptionMessage(error) + u"," + ExceptionClassName(error) + u")";
    return false;
  }
}
