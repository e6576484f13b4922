// The table-data XML: the table-shaped metadata of a queued document as an
// XML document with the root "vxMetaTableData" ("Header" with one "Field"
// per column, "Rows" with one "Row" per row and one "Column" per non-empty
// cell), written into the queue table's column METATABLEDATA and read back
// by the queue manager, the exchange formats, the TULM server and the
// pipeline; and the typed attribute reader they share.
// Stateless; each call makes its own document, safe on any thread.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/records_document.h"
#include "platform/variant/variant.h"

namespace vx {
class XmlNode;
}

// The most cells (rows times header columns) MetaTableDataFromXML makes: a
// small document of many empty rows and columns would otherwise ask for
// memory without bound.
inline constexpr int64_t kMaxMetaTableCells = int64_t{1} << 22;

// The UTF-8 document with the declaration <?xml version="1.0"
// encoding="UTF-8"?>, no indentation. Confidences as fixed-point text with
// "." (87.50); a cell confidence of 100 or more, an all-zero cell zone and
// a cell page of 0 are left out; empty and null cells are not written.
std::string MetaTableDataToXML(const TvxMetaTableData& MetaTableData);

// The table of the document: columns and rows by position, a cell by its
// "Id" (ids outside the header are skipped). An empty or blank buffer gives
// an empty table without parsing. Raises Exception with the parser's reason
// for text that is not XML (no DTD, no entities), "table data column
// without id" for a "Column" without "Id", and "table data of <n> cells
// exceeds the limit of <m>" beyond kMaxMetaTableCells.
TvxMetaTableData MetaTableDataFromXML(const std::string& Buffer);

// The attribute converted to the variant type of Default (a real default
// gives a real, an integer default a whole number, a text default the
// text); Default when the element has no such attribute.
Variant GetXMLAttributeVar(const vx::XmlNode& Node, const std::u16string& Name, const Variant& Default);
