// The text lines in which the engine manager hands a document's fields and
// table to an engine (codes 400, 450 and 460), per interface version, and
// the display form of a value for engines outside versions 2 to 4. Used by
// the conversion and the export of TvxEngineManager. Stateless; safe on any
// thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/records_document.h"
#include "platform/sysutils/format_settings.h"
#include "platform/variant/variant.h"

namespace vx {

// Whom the lines are for: the conversion sends fewer and shorter lines.
enum class EngineLinesFor { conversion, export_engine };

// The display form: codes 4 and 5 as a general real, 6 with "#,##0.00",
// 7 as the short date, 11 "True" / "False", any other code the plain text,
// all under `settings`; "" when the value cannot be converted.
std::u16string engine_display_value(const Variant& value, uint16_t var_type, const TFormatSettings& settings);

// The code-400 lines of the named fields, in field order (none for a
// conversion engine of version 1 or above 4).
std::vector<std::u16string> engine_field_lines(const TvxDocumentFields& fields, int32_t version, EngineLinesFor target,
                                               const TFormatSettings& settings);

// The lines of one table row that is sent: its code-460 line (export to
// version 4 only, else empty) and its code-450 cell lines.
struct EngineRowLines {
  std::u16string row;
  std::vector<std::u16string> cells;
};

// The lines of every row whose number of cells equals the number of header
// columns, in row order, with a cell line for each column with an ExtName.
// Empty for a conversion engine of a version other than 3 or 4.
std::vector<EngineRowLines> engine_table_lines(const TvxMetaTableData& table, int32_t version, EngineLinesFor target,
                                               const TFormatSettings& settings);

}  // namespace vx
