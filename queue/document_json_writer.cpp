// TvxQueueTools::CreateDocumentJson and SaveDocumentJson: the document JSON
// writer.
#include <string>

#include "foundation/vx_base64.h"
#include "foundation/vx_date_time.h"
#include "foundation/vx_files.h"
#include "foundation/vx_types.h"
#include "platform/bson/bson_value.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "platform/text/trim.h"
#include "platform/variant/variant.h"
#include "queue/document_uri.h"
#include "queue/exchange_common.h"
#include "queue/metadata_buffer.h"
#include "queue/queue_record_fill.h"
#include "queue/table_data_xml.h"
#include "queue/vx_queue_tools.h"

namespace {

// Turns a queue record into the document JSON and saves it to a file. CreateDocumentJson first
// completes the record from its XML buffers, then builds one root object in a fixed key order,
// with helpers for options, fields, table rows and blobs. It changes the record it is given, and
// on failure it sets Message and raises. SaveDocumentJson calls it with blob data included, hands
// the text to the exchange file writer and turns an exception into false.
TgoBsonValue text(const std::string& ansi) { return TgoBsonValue(vx::ansi_to_utf16(ansi)); }
TgoBsonValue date(TDateTime value) { return TgoBsonValue(TvxDateTime::DateTimeToISO8601Str(value)); }
TgoBsonValue value_of(const Variant& value) { return TvxTypes::VarToBsonValue(value, true); }

// The characters the writer trims from field names: controls (also 127 to
// 159) and the white space of the Unicode tables.
bool trimmed_away(char16_t c) {
  // Looks at one UTF-16 unit at a time. Surrogates lie outside all these ranges, so trimming
  // cannot split a pair.
  return c < 32 || (c >= 127 && c <= 159) || c == 32 || c == 160 || c == 5760 || (c >= 8192 && c <= 8202) ||
         c == 8232 || c == 8233 || c == 8239 || c == 12288;
}

std::u16string trim_name(const std::u16string& name) {
  size_t begin = 0;
  size_t end = name.size();
  while (begin < end && trimmed_away(name[begin])) ++begin;
  while (end > begin && trimmed_away(name[end - 1])) --end;
  // If everything was trimmed, begin equals the length, which substr accepts and answers with an
  // empty string. White space inside the name stays: " a b " gives "a b".
  return name.substr(begin, end - begin);
}

// "Confidence" below 100, rounded; "Zone" [page, left, top, width, height]
// when the page is above 0 or the zone has a width.
template <typename Item>
void add_position(TgoBsonDocument& doc, const Item& item) {
  // The unrounded value is compared, so 99.6 is written, as 100. Halves go to the even neighbour:
  // 42.5 gives 42.
  if (item.Confidence < 100)
    doc.Add(u"Confidence", TgoBsonValue(static_cast<int32_t>(vx::round_half_even(item.Confidence))));
  // On page 0 a zone with a position or height but no width is left out.
  if (item.Page > 0 || item.Zone.Width > 0)
    doc.Add(u"Zone", TgoBsonArray{TgoBsonValue(item.Page), TgoBsonValue(vx::round_half_even(item.Zone.Left)),
                                  TgoBsonValue(vx::round_half_even(item.Zone.Top)),
                                  TgoBsonValue(vx::round_half_even(item.Zone.Width)),
                                  TgoBsonValue(vx::round_half_even(item.Zone.Height))});
}

void add_options(TgoBsonDocument& root, const TDocumentQueueRecord& r) {
  root.Add(u"State", text(QueueStateToStr(r.State)));
  root.Add(u"Task", text(QueueTaskToStr(r.Task)));
  root.Add(u"RetryDate", date(r.RetryDate));
  root.Add(u"CheckSum", text(r.CheckSum.str()));
  // This is the hash CreateDocumentJson has just recalculated, not one the caller left in the
  // record.
  root.Add(u"KeyHash", text(r.KeyHash.str()));
  root.Add(u"Priority", TgoBsonValue(r.Priority));
  // The table pairs a key with a pointer to a text member of the record, so a new entry there adds
  // a key here, in table order.
  for (const vx::ExchangeTextOption& option : vx::kExchangeTextOptions)
    root.Add(option.name, TgoBsonValue(r.*option.field));
}

TgoBsonDocument field_object(const TvxMetaField& field) {
  TgoBsonDocument doc;
  doc.Add(u"Name", TgoBsonValue(field.IntField));
  doc.Add(u"Value", value_of(field.VarValue));
  // The type comes from the field's own VarType, which may differ from that of the value; table
  // cells below have theirs derived from the value.
  doc.Add(u"Type", TgoBsonValue(TvxTypes::GetVarTypeStr(field.VarType)));
  // The caller has trimmed both names by now, so names that differ only in outer white space count
  // as equal.
  if (field.ExtField != field.IntField) doc.Add(u"ExternalId", TgoBsonValue(field.ExtField));
  add_position(doc, field);
  if (!field.Alternatives.empty()) {
    TgoBsonArray alternatives;
    for (const TvxAlternativeValue& alternative : field.Alternatives) {
      TgoBsonDocument a;
      a.Add(u"Value", value_of(alternative.VarValue));
      add_position(a, alternative);
      alternatives.Add(a);
    }
    doc.Add(u"Alternatives", alternatives);
  }
  return doc;
}

TgoBsonArray rows_array(const TvxMetaTableData& table) {
  TgoBsonArray rows;
  // Column names live in the header, so without one the rows are dropped as a whole.
  if (table.Header.empty()) return rows;
  for (const TvxMetaTableDataRow& row : table.Rows) {
    TgoBsonDocument row_doc;
    add_position(row_doc, row);
    TgoBsonArray cells;
    // Runs over the cells present, not over the header, so a short row yields fewer objects.
    for (size_t k = 0; k < row.Columns.size(); ++k) {
      const TvxMetaTableDataColumnField& cell = row.Columns[k];
      TgoBsonDocument cell_doc;
      // A cell beyond the header's columns has no name.
      cell_doc.Add(u"Name", TgoBsonValue(k < table.Header.size() ? table.Header[k].Name : std::u16string()));
      cell_doc.Add(u"Value", value_of(cell.Value));
      cell_doc.Add(u"Type", TgoBsonValue(TvxTypes::GetVarTypeStr(TvxTypes::GetVarType(cell.Value))));
      add_position(cell_doc, cell);
      cells.Add(cell_doc);
    }
    row_doc.Add(u"Fields", cells);
    rows.Add(row_doc);
  }
  return rows;
}

// Ends the object in one of three ways: a reference, the data, or neither when data is not wanted
// and no reference applies.
TgoBsonDocument blob_object(const TvxBlob& blob, bool include_data) {
  TgoBsonDocument doc;
  doc.Add(u"Id", text(blob.Id));
  doc.Add(u"Name", TgoBsonValue(blob.BlobName));
  doc.Add(u"DocType", TgoBsonValue(blob.DocType));
  doc.Add(u"MimeType", TgoBsonValue(blob.MimeType));
  doc.Add(u"Extension", TgoBsonValue(blob.Extension));
  // Taken from the record, not measured, so it can differ from the bytes in Data.
  doc.Add(u"Size", TgoBsonValue(blob.BlobSize));
  doc.Add(u"Date", date(blob.BlobDate));
  doc.Add(u"Pages", TgoBsonValue(blob.PageCount));
  if (blob.Encryption != vxCM_None) {
    doc.Add(u"DataSize", TgoBsonValue(blob.DataSize));
    doc.Add(u"Encryption", TgoBsonValue(TvxTypes::GetEncryptionTypeStr(blob.Encryption)));
  }
  // A blob with a reference but no bytes in memory stays a reference even when data is wanted.
  // Once bytes are held, the reference is not written.
  if (!blob.BlobRefId.empty() && blob.BlobData.empty()) {
    doc.Add(u"Reference", text(blob.BlobRefId));
  } else if (include_data) {
    std::string bytes;
    if (!blob.BlobData.empty()) {
      // Gives the unpacked bytes and leaves the blob as it is, so the record can still be used
      // afterwards.
      bytes = vx::exchange_blob_bytes(blob);
    } else if (!TvxFiles::LoadFileToString(blob.BlobLink, bytes)) {
      // One unreadable file fails the whole document rather than producing a blob without content.
      throw Exception(u"blob stream exception of file " + blob.BlobLink);
    }
    // Base64 is pure ASCII, so the ANSI conversion in text() cannot change it.
    doc.Add(u"Data", text(TvxBase64::StrToBase64(bytes, false)));
  }
  return doc;
}

}  // namespace

// Returns true or raises; false does not occur. Changes made to QueueItem before a failure remain.
bool TvxQueueTools::CreateDocumentJson(TDocumentQueueRecord& QueueItem, std::string& DocumentJson, bool IncludeOptions,
                                       bool IncludeBlobData) {
  try {
    // The buffer is read only when no parsed fields exist, so fields set by the caller win over
    // it.
    if (QueueItem.MetaData.empty()) QueueItem.MetaData = MetaDataFromXML(QueueItem.MetaDataBuffer);
    if (QueueItem.MetaTableData.Rows.empty() && !vx::trim_view(QueueItem.MetaTableDataBuffer).empty())
      QueueItem.MetaTableData = MetaTableDataFromXML(QueueItem.MetaTableDataBuffer);
    if (QueueItem.Subject.empty()) QueueItem.Subject = BuildQueueSubject(QueueItem);
    // Must follow the filling of MetaData, or the hash would cover no fields, and must precede
    // add_options, which writes it.
    QueueItem.KeyHash = CalcQueueRecordKeyHash(QueueItem.MetaData);

    TgoBsonDocument root;
    root.Add(u"Id", text(QueueItem.Id.str()));
    root.Add(u"StackId", text(QueueItem.StackId.str()));
    if (!QueueItem.Repository.empty())
      root.Add(u"URIDocId", TgoBsonValue(BuildDocumentUri(QueueItem.Repository, QueueItem.Id,
                                                          static_cast<int32_t>(QueueItem.Version))));
    root.Add(u"CreationDate", date(QueueItem.CreationDate));
    root.Add(u"ChangeDate", date(QueueItem.ChangeDate));
    root.Add(u"Language", text(QueueItem.Language));
    root.Add(u"Subject", TgoBsonValue(QueueItem.Subject));
    root.Add(u"Messages", TgoBsonValue(QueueItem.Messages));
    if (IncludeOptions) add_options(root, QueueItem);

    TgoBsonArray fields;
    // Not const, because the trimmed names are stored back. A field without an internal name is
    // skipped here but stays in the record.
    for (TvxMetaField& field : QueueItem.MetaData) {
      field.IntField = trim_name(field.IntField);
      field.ExtField = trim_name(field.ExtField);
      if (!field.IntField.empty()) fields.Add(field_object(field));
    }
    root.Add(u"Fields", fields);
    root.Add(u"Rows", rows_array(QueueItem.MetaTableData));
    TgoBsonArray blobs;
    for (const TvxBlob& blob : QueueItem.Blobs) blobs.Add(blob_object(blob, IncludeBlobData));
    root.Add(u"Blobs", blobs);
    // Assigned after everything has been built, so the caller does not see a partial text.
    DocumentJson = root.ToJsonUtf8();
    return true;
  } catch (const std::exception& e) {
    DocumentJson.clear();
    Message = u"error creating document json (" + vx::utf8_to_utf16(e.what()) + u")";
    // Rethrows the original exception, so the caller gets the bare reason and Message the wrapped
    // one.
    throw;
  }
}

bool TvxQueueTools::SaveDocumentJson(std::u16string& FileName, bool CreateZip, TDocumentQueueRecord& QueueItem,
                                     bool IncludeOptions) {
  try {
    std::string json;
    // The result needs no check, since failure arrives as an exception. The last argument embeds
    // blob data, which makes the file self-contained except for blobs held as references.
    CreateDocumentJson(QueueItem, json, IncludeOptions, true);
    vx::write_exchange_file(FileName, json, CreateZip);
    Message.clear();
    return true;
  } catch (const std::exception& e) {
    // Replaces the Message set by CreateDocumentJson. It is built from the bare exception text, so
    // the two prefixes do not pile up.
    Message = u"error creating document json file (" + vx::utf8_to_utf16(e.what()) + u")";
    return false;
  }
}
