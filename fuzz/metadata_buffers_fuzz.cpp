// Fuzz target: the two metadata buffers of a queued document. The same bytes
// go to the metadata buffer reader and to the table-data XML reader; both
// may refuse them with an Exception only. A table that was read is written
// and must read back with the same shape.
#include <string>

#include "fuzz/fuzz_target.h"
#include "platform/rtl/exception.h"
#include "queue/metadata_buffer.h"
#include "queue/table_data_xml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  try {
    const TvxMetaData fields = MetaDataFromXML(bytes);
    MetaDataFromXML(MetaDataToXML(fields));
  } catch (const Exception&) {
  }
  TvxMetaTableData table;
  try {
    table = MetaTableDataFromXML(bytes);
  } catch (const Exception&) {
    return 0;
  }
  const TvxMetaTableData again = MetaTableDataFromXML(MetaTableDataToXML(table));
  fuzz_check(again.Header.size() == table.Header.size() && again.Rows.size() == table.Rows.size(),
             "table data round trip keeps columns and rows");
  for (size_t r = 0; r < table.Rows.size(); ++r)
    fuzz_check(again.Rows[r].Columns.size() == table.Rows[r].Columns.size(), "table data row keeps its cells");
  return 0;
}
