// TvxZUVTools::ParseGridField: a table text, an HTML table or a JSON array
// of objects, into Grid. The HTML form is read by plain text search, as the
// exports write it: lower-case tags, one "title" attribute per cell naming
// its column; one position moves through the text, and each mark's next
// place is kept until the position passes it, so the time grows with its
// length only.
#include <algorithm>
#include <exception>
#include <string>
#include <string_view>

#include "daemon/exception_text.h"
#include "daemon/zuv_tools.h"
#include "foundation/vx_types.h"
#include "platform/bson/bson_value.h"
#include "platform/text/case_fold.h"
#include "platform/text/trim.h"

namespace {

// The text without white space at its ends.
std::u16string trimmed(std::u16string_view text) { return std::u16string(vx::trim_view(text)); }

// Every from in text by to, left to right, in one pass (a replaced part is
// not searched again).
void replace_all(std::u16string& text, std::u16string_view from, std::u16string_view to) {
  size_t at = text.find(from);
  if (at == std::u16string::npos) return;
  std::u16string out;
  out.reserve(text.size());
  size_t done = 0;
  for (; at != std::u16string::npos; at = text.find(from, done)) {
    out.append(text, done, at - done).append(to);
    done = at + from.size();
  }
  out.append(text, done, std::u16string::npos);
  text = std::move(out);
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
// its column name and value. The reading drops the text through the first
// unit of "title", then through the next quotation mark: the name runs to
// the following one; the value is what follows the first ">" after the
// first quotation mark. A missing mark drops nothing (and a missing closing
// quotation mark gives no name).
TvxZUVField read_html_cell(std::u16string_view cell) {
  auto drop_through_start_of = [&cell](std::u16string_view mark) {
    const size_t at = cell.find(mark);
    if (at != std::u16string_view::npos) cell.remove_prefix(at + 1);
  };
  drop_through_start_of(u"title");
  drop_through_start_of(u"\"");
  TvxZUVField field;
  const size_t quote = cell.find(u'"');
  field.NodeName = trimmed(quote == std::u16string_view::npos ? std::u16string_view() : cell.substr(0, quote));
  drop_through_start_of(u">");
  field.Value = decode_cell_value(trimmed(cell));
  field.VarValue = Variant(field.Value);
  return field;
}

// The next place of one mark in a text, for searches from positions that
// only grow: a place found is kept until the search passes it, and a mark
// not found is not searched for again, so each mark is looked for through
// the text once.
class ForwardMark {
 public:
  ForwardMark(std::u16string_view text, std::u16string_view mark) : text_(text), mark_(mark) {}

  size_t find(size_t from) {
    if (!searched_ || (found_ != std::u16string_view::npos && found_ < from)) {
      found_ = text_.find(mark_, from);
      searched_ = true;
    }
    return found_;
  }

 private:
  std::u16string_view text_;
  std::u16string_view mark_;
  size_t found_ = std::u16string_view::npos;
  bool searched_ = false;
};

// The cells of one row's text: each ends at its "</td>" or, when that
// comes first, at a "/>" (which belongs to the cell).
TvxZUVGridRow read_html_row(std::u16string_view row_text) {
  TvxZUVGridRow row;
  ForwardMark end_tags(row_text, u"</td>");
  ForwardMark self_closings(row_text, u"/>");
  size_t at = 0;
  for (;;) {
    const size_t end_tag = end_tags.find(at);
    const size_t self_closing = self_closings.find(at);
    if (end_tag == std::u16string_view::npos && self_closing == std::u16string_view::npos) break;
    std::u16string_view cell;
    if (self_closing < end_tag) {
      cell = row_text.substr(at, self_closing + 2 - at);
      at = self_closing + 2;
    } else {
      cell = row_text.substr(at, end_tag - at);
      at = end_tag + 5;
    }
    row.Fields.push_back(read_html_cell(vx::trim_view(cell)));
  }
  return row;
}

// The rows of an HTML table, read with one moving position: behind
// "<table>" (without a lower-case one, behind the first six characters, so
// an upper-case table gives no rows), then each "<tr>" up to its "</tr>";
// a row without "</tr>" is empty and the search goes on four characters
// further.
TvxZUVGrid read_html_table(std::u16string_view text) {
  TvxZUVGrid grid;
  const size_t table = text.find(u"<table>");
  size_t at = std::min(table == std::u16string_view::npos ? 6 : table + 7, text.size());
  ForwardMark row_ends(text, u"</tr>");
  for (size_t row_start = text.find(u"<tr>", at); row_start != std::u16string_view::npos;
       row_start = text.find(u"<tr>", at)) {
    at = row_start + 4;
    const size_t row_end = row_ends.find(at);
    if (row_end == std::u16string_view::npos) {
      grid.push_back(TvxZUVGridRow());
      at = std::min(at + 4, text.size());
    } else {
      grid.push_back(read_html_row(vx::trim_view(text.substr(at, row_end - at))));
      at = row_end + 5;
    }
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
