// Fuzz target: the texts a SAP system sends. The input is UTF-8 lines: up
// to the first empty line the fields of a table-reading module's answer
// ("FIELDNAME|OFFSET|LENGTH|TYPE"), then its DATA lines. They are cut into
// typed cells (every line a row with a cell per field, a text cell a piece
// of its line), and every line is read as a value of every variant type,
// which never raises.
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "data/sap/sap_helper.h"
#include "data/sap/sap_read_table.h"
#include "data/sap/sap_rfc_api.h"
#include "data/sap/sap_table.h"
#include "data/sap/sap_table_columns.h"
#include "foundation/vx_types.h"
#include "fuzz/fuzz_target.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"

namespace {

std::vector<std::u16string> split(const std::u16string& text, char16_t separator) {
  std::vector<std::u16string> parts;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start));
    if (end == std::u16string::npos) return parts;
    start = end + 1;
  }
}

void read_values(const std::u16string& line) {
  const uint16_t types[] = {varSmallint, varInteger, varShortInt, varWord,           varLongWord,
                            varInt64,    varSingle,  varDouble,   varCurrency,       varDate,
                            varBoolean,  varByte,    varUString,  GetFMTBcdVarType()};
  for (uint16_t type : types)
    for (int32_t rfc_type : {RFCTYPE_CHAR, RFCTYPE_DATE, RFCTYPE_TIME})
      (void)TvxSapHelper::VarToSapStr(TvxSapHelper::SapStrToVar(line, type, rfc_type));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::u16string text = vx::utf8_to_utf16(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::vector<std::u16string> lines = split(text, u'\n');
  TvxSapTable fields, rows;
  size_t at = 0;
  for (; at < lines.size() && !lines[at].empty(); ++at) {
    std::vector<std::u16string> parts = split(lines[at], u'|');
    parts.resize(4);
    const int32_t f = static_cast<int32_t>(at);
    fields.SetCells(u"FIELDNAME", f, Variant(parts[0]));
    fields.SetCells(u"OFFSET", f, Variant(parts[1]));
    fields.SetCells(u"LENGTH", f, Variant(parts[2]));
    fields.SetCells(u"TYPE", f, Variant(parts[3]));
  }
  std::vector<std::u16string> data_lines;
  for (++at; at < lines.size() && data_lines.size() < 200; ++at) {
    rows.SetCells(u"WA", static_cast<int32_t>(data_lines.size()), Variant(lines[at]));
    data_lines.push_back(lines[at]);
  }
  for (const std::u16string& line : lines) read_values(line);

  TvxSapTable result;
  try {
    vx::sap::cut_read_table_lines(fields, rows, result);
  } catch (const Exception&) {  // the query's failure: an integer cell beyond 64 bits
    return 0;
  }
  if (data_lines.empty()) return 0;
  const uint32_t columns = fields.RowCount();
  fuzz_check(result.RowCount() == data_lines.size(), "a row for every line");
  // Fields of the same name share one column while every row keeps a cell
  // per field, so the columns are counted for distinct names only.
  std::set<std::u16string> names;
  for (uint32_t f = 0; f < columns; ++f) names.insert(fields.Cells(u"FIELDNAME", int32_t(f)).to_string());
  if (names.size() == columns) fuzz_check(result.ColCount() == columns, "a column for every field");
  for (uint32_t r = 0; r < result.RowCount(); ++r) {
    for (uint32_t c = 0; c < columns; ++c) {
      const Variant* cell = result.FindCell(c, r);
      fuzz_check(cell != nullptr, "a cell for every field");
      if (cell->VarType() == varString || cell->VarType() == varUString)
        fuzz_check(data_lines[r].find(cell->to_string()) != std::u16string::npos, "a text cell is a piece of its line");
    }
  }
  return 0;
}
