// TvxZUVTools::GetDocumentQueueRecord: the lists as a queued document.
#include <string>

#include "daemon/zuv_tools.h"
#include "foundation/vx_conversion.h"
#include "foundation/vx_date_time.h"
#include "queue/queue_record_fill.h"

namespace {

constexpr uint16_t kIntegerType = 3;
constexpr uint16_t kRealType = 4;
constexpr uint16_t kDateType = 7;

// A value written "@" + text: a number without "." and shorter than eight
// characters is an integer, a longer one a time stamp yyyymmddhhnnss (a date
// yyyymmdd is that day at 00:00), one with "." a real. Raises EConvertError
// for a time stamp that is no date.
void add_typed_field(TDocumentQueueRecord& record, const std::u16string& name, const std::u16string& text) {
  if (text.find(u'.') != std::u16string::npos) {
    AddQueueRecordMetaValue(record, name, Variant(TvxConversion::StrToReal(text, false, 0)), kRealType, false, 100,
                            TRelRect{}, 0);
  } else if (text.size() < 8) {
    AddQueueRecordMetaValue(record, name, Variant(static_cast<int32_t>(TvxConversion::StrToInt(text, 0))), kIntegerType,
                            false, 100, TRelRect{}, 0);
  } else {
    AddQueueRecordMetaValue(record, name, Variant::FromDate(TvxDateTime::StrToDateTime_YYYYMMDDHHNNSS(text)), kDateType,
                            false, 100, TRelRect{}, 0);
  }
}

// The header takes its columns from row 0; every row gets that many cells,
// a shorter row leaves the rest empty.
TvxMetaTableData grid_as_table(const TvxZUVGrid& grid) {
  TvxMetaTableData table;
  if (grid.empty()) return table;
  for (const TvxZUVField& cell : grid.front().Fields)
    table.Header.push_back({cell.NodeName, cell.NodeName, cell.VarValue.VarType()});
  table.Rows.reserve(grid.size());
  for (const TvxZUVGridRow& row : grid) {
    TvxMetaTableDataRow& out = table.Rows.emplace_back();
    out.Columns.resize(table.Header.size());
    for (size_t j = 0; j < out.Columns.size() && j < row.Fields.size(); ++j)
      out.Columns[j].Value = row.Fields[j].VarValue;
  }
  return table;
}

}  // namespace

TDocumentQueueRecord TvxZUVTools::GetDocumentQueueRecord() {
  TDocumentQueueRecord record;
  InitQueueRecord(record);
  record.Task = vxQT_Export;
  record.State = vxQS_Idle;
  record.Application = u"velmo ZUV Documents Importer";
  for (const TvxZUVBlob& blob : Blobs)
    AddQueueRecordBlob(record, blob.FileName, blob.BlobName, "", u"", u"", false, u"", u"", "", -1, -1, vxCM_None);
  for (const TvxZUVField& field : Fields) {
    if (!field.Value.empty() && field.Value.front() == u'@')
      add_typed_field(record, field.NodeName, field.Value.substr(1));
    else
      AddQueueRecordMetaField(record, field.NodeName, field.Value, 100, false);
  }
  record.MetaTableData = grid_as_table(Grid);
  return record;
}
