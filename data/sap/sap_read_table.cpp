/*
 * Asks a function module for rows of a table and cuts the text lines it returns into typed cells.
 * Query empties the result, fills a request with the table name, conditions and fields, executes
 * the module and hands the FIELDS and DATA tables of the response to cut_read_table_lines. That
 * function first reads the layout from FIELDS, then slices each DATA line by it and converts every
 * slice with cell_value. The type letter of a field decides both the column's type and the
 * conversion.
 */
#include "data/sap/sap_read_table.h"

#include "data/sap/nw_sap_client.h"
#include "data/sap/sap_function.h"
#include "foundation/vx_conversion.h"
#include "foundation/vx_date_time.h"
#include "platform/datetime/date_time.h"
#include "platform/rtl/exception.h"

namespace vx::sap {

namespace {

// Counted in UTF-16 units. Query raises on a longer line instead of cutting it, since a shortened
// condition could select other rows.
constexpr size_t kMaxQueryLength = 72;

// Cuts blanks and control characters at both ends. The result points into the caller's text, which
// must outlive it.
std::u16string_view trimmed(std::u16string_view text) {
  while (!text.empty() && text.front() < 33) text.remove_prefix(1);
  while (!text.empty() && text.back() < 33) text.remove_suffix(1);
  return text;
}

// Where one field lies in a line, in UTF-16 units from the line's start. The letter is upper case,
// or a blank when the type text is empty.
struct Field {
  std::u16string name;
  size_t offset;
  size_t length;
  char16_t letter;
};

// Works on the same upper-case letters as cell_value; a letter added to one switch needs its case
// in the other.
uint16_t column_type(char16_t letter) {
  switch (letter) {
    case u'B': case u'S': case u'I': return varInteger;
    case u'P': case u'F': return varDouble;
    case u'D': case u'T': return varDate;
    case u'C': case u'N': case u'X': return varString;
    // A type without a form of its own (such as ABAP's string "g") keeps its
    // place as text, so that column f stays field f.
    default: return varUString;
  }
}

// The number of the `count` digits at `text`; -1 when one is no digit.
int32_t digits(const char16_t* text, int count) {
  int32_t value = 0;
  for (int i = 0; i < count; ++i) {
    // The -1 is no valid part of a date or time, so the encoding fails and the caller falls back
    // to the general parser.
    if (text[i] < u'0' || text[i] > u'9') return -1;
    value = value * 10 + (text[i] - u'0');
  }
  return value;
}

// A date of eight digits ("yyyymmdd") or a time of six ("hhnnss") that is
// valid, read directly; anything else goes through the general parser, which
// gives the same value for these.
bool quick_date(const std::u16string& value, TDateTime& date) {
  // The size test comes first because digits reads without a bound of its own. "20240131" gives
  // 2024, 1 and 31; "00000000" has month 0 and is left to the general parser.
  return value.size() == 8 && TryEncodeDate(digits(value.data(), 4), digits(value.data() + 4, 2),
                                            digits(value.data() + 6, 2), date);
}
bool quick_time(const std::u16string& value, TDateTime& time) {
  return value.size() == 6 && TryEncodeTime(digits(value.data(), 2), digits(value.data() + 2, 2),
                                            digits(value.data() + 4, 2), 0, time);
}

Variant cell_value(const std::u16string& value, char16_t letter) {
  // Built once, on the first call, as this runs for every cell.
  static const std::vector<std::u16string> date_format{u"yyyymmdd"}, time_format{u"hhnnss"};
  TDateTime quick = 0;
  switch (letter) {
    case u'B': case u'S': case u'I':
      return Variant(static_cast<int64_t>(TvxConversion::StrToInt(value, -1)));
    case u'P': case u'F':
      return Variant(TvxConversion::StrToFloat(value, false, 0));
    case u'D':
      return Variant::FromDate(quick_date(value, quick) ? quick : TvxDateTime::StrToDateExt(value, date_format, 0));
    case u'T':
      return Variant::FromDate(quick_time(value, quick) ? quick : TvxDateTime::StrToTimeExt(value, time_format, 0));
    default:
      return Variant(value);
  }
}

// The text of a line's cell, without copying it when it is UTF-16 text.
std::u16string_view line_text(const Variant* cell, std::u16string& scratch) {
  if (!cell) return {};
  // The view points into the cell or into scratch, so it holds only until the cell changes or
  // scratch is used again.
  if (const std::u16string* text = cell->text(); text && cell->VarType() == varUString) return *text;
  scratch = cell->to_string();
  return scratch;
}

}  // namespace

void cut_read_table_lines(TvxSapTable& fields, TvxSapTable& data, TvxSapTable& result) {
  std::vector<Field> layout;
  for (uint32_t f = 0; f < fields.RowCount(); ++f) {
    std::u16string letter = fields.Cells(u"TYPE", int32_t(f)).to_string();
    // An offset or length that is negative or no number becomes 0: the field then starts at the
    // line's beginning, or is empty.
    layout.push_back(Field{
        fields.Cells(u"FIELDNAME", int32_t(f)).to_string(),
        size_t(std::max<int64_t>(0, TvxConversion::StrToInt(fields.Cells(u"OFFSET", int32_t(f)).to_string(), -1))),
        size_t(std::max<int64_t>(0, TvxConversion::StrToInt(fields.Cells(u"LENGTH", int32_t(f)).to_string(), -1))),
        letter.empty() ? u' ' : static_cast<char16_t>(letter[0] >= u'a' && letter[0] <= u'z' ? letter[0] - 32 : letter[0])});
  }
  const uint32_t rows = data.RowCount();
  // Without lines the result gets no columns either.
  if (rows == 0) return;
  for (const Field& field : layout) result.Columns()->Add(field.name, column_type(field.letter));
  // The rows are built here and handed to the table whole: every line has a
  // cell for each field, at the field's position.
  const int32_t line_column = data.Columns()->IndexOf(u"WA");
  if (line_column < 0) throw Exception("invalid column id");
  std::vector<std::vector<Variant>> cells(rows);
  std::u16string scratch, value;
  for (uint32_t r = 0; r < rows; ++r) {
    const std::u16string_view line = line_text(data.FindCell(size_t(line_column), r), scratch);
    std::vector<Variant>& row = cells[r];
    row.reserve(layout.size());
    // With offsets 0 and 5 and lengths 4 and 5, "0001|ABC" gives "0001" and "ABC"; the delimiter
    // at 4 belongs to no field. The offset is tested first because substr throws when it lies past
    // the line's end; a length past the end is just clipped.
    for (const Field& field : layout) {
      const std::u16string_view part =
          field.offset < line.size() ? trimmed(line.substr(field.offset, field.length)) : std::u16string_view();
      // Reuses the buffer of the previous cell instead of allocating a new text.
      value.assign(part);
      row.push_back(cell_value(value, field.letter));
    }
  }
  result.SetRows(std::move(cells));
}

}  // namespace vx::sap

TvxSapReadTable::TvxSapReadTable(TvxSapConnection* AConnection)
    : FSapConnection(AConnection), FSapClient(std::make_unique<TvxNWSapClient>()) {}

TvxSapReadTable::~TvxSapReadTable() {
  // An exception that leaves a destructor ends the program.
  try {
    FSapClient->CloseConnection();
  } catch (const Exception&) {
    // The connection is gone with the client either way.
  }
}

bool TvxSapReadTable::Query(const std::u16string& ATableName, const std::u16string& AQueryString,
                            const std::vector<std::u16string>& AFields, TvxSapTable*& AResultTable,
                            int32_t AMaxResults, const std::u16string& AReadTableModule) {
  // An empty query string still sends one OPTIONS line, with an empty text.
  return Query(ATableName, std::vector<std::u16string>{AQueryString}, AFields, AResultTable,
               AMaxResults, AReadTableModule);
}

bool TvxSapReadTable::Query(const std::u16string& ATableName,
                            const std::vector<std::u16string>& AQueryStrings,
                            const std::vector<std::u16string>& AFields, TvxSapTable*& AResultTable,
                            int32_t AMaxResults, const std::u16string& AReadTableModule) {
  if (!AResultTable) throw Exception("no result table");
  // Cleared before anything that can fail, so a call that raises later leaves no rows of an
  // earlier query behind.
  AResultTable->Clear();
  if (!FSapClient->Connected()) {
    FSapClient->SetSAPConnectionParameter(FSapConnection->ConnectionParameter());
    FSapClient->OpenConnection();
  }
  TvxSapFunctionData request, response;
  TvxSapFunction function(FSapConnection);
  request.SetParameter(u"QUERY_TABLE", Variant(ATableName));
  request.SetParameter(u"DELIMITER", Variant(u"|"));
  request.SetParameter(u"ROWCOUNT", Variant(AMaxResults));
  for (size_t k = 0; k < AQueryStrings.size(); ++k) {
    // Raised before Execute, so the module is not run with only part of the conditions.
    if (AQueryStrings[k].size() > vx::sap::kMaxQueryLength)
      throw Exception("length of query (OPTIONS) exceeds max size");
    request.SetParameter(u"OPTIONS", u"TEXT", int32_t(k), Variant(AQueryStrings[k]));
  }
  for (size_t k = 0; k < AFields.size(); ++k)
    request.SetParameter(u"FIELDS", u"FIELDNAME", int32_t(k), Variant(AFields[k]));
  function.Execute(AReadTableModule, &request, &response);
  vx::sap::cut_read_table_lines(*response.Tables(u"FIELDS"), *response.Tables(u"DATA"), *AResultTable);
  return true;
}
