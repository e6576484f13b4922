// The field, row and cell lines of engine calls (see engine_value_lines.h).
#include "engines/engine_value_lines.h"

#include <exception>
#include <iterator>

#include "foundation/vx_types.h"
#include "platform/rtl/last_error.h"
#include "platform/sysutils/date_time_format.h"
#include "platform/sysutils/format.h"
#include "platform/sysutils/number_convert.h"

namespace vx {

namespace {

// Writes the digits backwards from the end of the buffer, since the lowest digit comes out first.
// The longest int64_t takes 19 digits and a sign, which fits the 24 places.
void append_number(std::u16string& text, int64_t value) {
  char16_t digits[24];
  char16_t* first = std::end(digits);
  // Negated as unsigned, because the smallest int64_t has no positive counterpart and negating it
  // as signed would overflow.
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  // The body runs before the test so that 0 yields "0" and not an empty text.
  do {
    *--first = static_cast<char16_t>(u'0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) *--first = u'-';
  text.append(first, std::end(digits));
}

// Page, Left, Top, Width, Height, Confidence joined by ","; the zone and the
// confidence rounded to whole numbers, halves to the even neighbour.
void append_geometry(std::u16string& text, int32_t page, const TRelRect& zone, double confidence) {
  append_number(text, page);
  // Page 1 with zone 10.5, 20.5, 30, 40 and confidence 99.5 gives "1,10,20,30,40,100".
  for (double value : {zone.Left, zone.Top, zone.Width, zone.Height, confidence}) {
    text += u',';
    append_number(text, round_half_even(value));
  }
}

bool versions_2_to_4(int32_t version) { return version >= 2 && version <= 4; }

}  // namespace

std::u16string engine_display_value(const Variant& value, uint16_t var_type, const TFormatSettings& settings) {
  try {
    // The declared type code picks the form, not the type the variant holds, so the conversions
    // may throw.
    switch (var_type) {
      case 4:
      case 5:
        return FloatToStr(value.to_double(), settings);
      case 6:
        return FormatFloat(u"#,##0.00", value.to_double(), settings);
      case 7:
        return DateToStr(value.to_date(), settings);
      case 11:
        return value.to_bool() ? u"True" : u"False";
      default:
        return TvxTypes::VarToStr(value);
    }
  } catch (...) {
    // The error is recorded and ends here: one unconvertible value leaves its own text empty and
    // the remaining lines are still built.
    record_current_exception("engine display value");
    return {};
  }
}

std::vector<std::u16string> engine_field_lines(const TvxDocumentFields& fields, int32_t version, EngineLinesFor target,
                                               const TFormatSettings& settings) {
  std::vector<std::u16string> lines;
  const bool for_export = target == EngineLinesFor::export_engine;
  if (!for_export && !versions_2_to_4(version)) return lines;
  lines.reserve(fields.size());
  for (const TvxDocumentField& field : fields) {
    if (field.Name.empty()) continue;
    std::u16string line;
    line.reserve(field.Name.size() + 48);
    line += field.Name;
    // Only export engines get into this branch, as conversion engines outside versions 2 to 4 have
    // returned above. They receive plain "Name=value".
    if (!versions_2_to_4(version)) {
      line += u'=';
      line += engine_display_value(field.Value, field.VarType, settings);
    } else {
      line += u'[';
      line += TvxTypes::GetVarTypeStr(field.VarType);
      // Only export engines from version 3 on get the geometry between type and bracket; version 2
      // and conversion engines get "Name[type]=value".
      if (for_export && version >= 3) {
        line += u',';
        append_geometry(line, field.Page, field.Zone, field.Confidence);
      }
      line += u"]=";
      line += TvxTypes::VarToStrExt(field.Value);
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

std::vector<EngineRowLines> engine_table_lines(const TvxMetaTableData& table, int32_t version, EngineLinesFor target,
                                               const TFormatSettings& settings) {
  std::vector<EngineRowLines> rows;
  const bool for_export = target == EngineLinesFor::export_engine;
  if (!for_export && version != 3 && version != 4) return rows;
  const TvxMetaTableDataHeader& header = table.Header;
  for (size_t r = 0; r < table.Rows.size(); ++r) {
    const TvxMetaTableDataRow& row = table.Rows[r];
    // Cells are read by header index below, so a row of another length is left out. Numbering
    // still counts it: if the middle one of three rows is dropped, the lines carry 0 and 2.
    if (row.Columns.size() != header.size()) continue;
    EngineRowLines& lines = rows.emplace_back();
    // For the third row this gives, for example, "2=[1,10,20,30,40,100]".
    if (for_export && version == 4) {
      append_number(lines.row, static_cast<int64_t>(r));
      lines.row += u"=[";
      append_geometry(lines.row, row.Page, row.Zone, row.Confidence);
      lines.row += u']';
    }
    lines.cells.reserve(header.size());
    for (size_t c = 0; c < header.size(); ++c) {
      const TvxMetaTableDataHeaderField& column = header[c];
      if (column.ExtName.empty()) continue;
      const TvxMetaTableDataColumnField& cell = row.Columns[c];
      std::u16string line;
      line.reserve(column.ExtName.size() + 48);
      line += column.ExtName;
      // Export engines outside versions 2 to 4 get the row number after the column name, as in
      // "Amount,2=value".
      if (!versions_2_to_4(version)) {
        line += u',';
        append_number(line, static_cast<int64_t>(r));
        line += u'=';
        line += engine_display_value(cell.Value, column.VarType, settings);
      } else {
        line += u'[';
        const bool initial = cell.Value.is_empty() || cell.Value.is_null();
        // An export engine sees an empty or null cell under type code 1 instead of the column's
        // type; a conversion engine gets the column's type either way.
        line += TvxTypes::GetVarTypeStr(for_export && initial ? uint16_t{1} : column.VarType);
        if (for_export && version >= 3) {
          line += u',';
          append_geometry(line, cell.Page, cell.Zone, cell.Confidence);
        }
        line += u"],";
        append_number(line, static_cast<int64_t>(r));
        line += u'=';
        line += TvxTypes::VarToStrExt(cell.Value);
      }
      lines.cells.push_back(std::move(line));
    }
  }
  return rows;
}

}  // namespace vx
