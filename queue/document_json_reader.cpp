// TvxQueueTools::LoadDocumentJson and LoadDocumentJsonFromText: the
// document JSON reader.
#include <algorithm>
#include <string>

#include "foundation/case_copy.h"
#include "foundation/vx_base64.h"
#include "foundation/vx_date_time.h"
#include "foundation/vx_files.h"
#include "foundation/vx_types.h"
#include "platform/bson/bson_value.h"
#include "platform/files/path_parts.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "platform/text/trim.h"
#include "platform/variant/variant.h"
#include "queue/document_limits.h"
#include "queue/document_uri.h"
#include "queue/exchange_common.h"
#include "queue/queue_record_fill.h"
#include "queue/vx_queue_tools.h"

namespace {

// A type code no name gives: "Type" missing or unknown.
constexpr uint16_t kNoType = 0xFFFF;

std::u16string text(const TgoBsonDocument& doc, const char16_t* key, const std::u16string& fallback) {
  TgoBsonValue value;
  return doc.TryGetValue(key, value) ? value.ToString(fallback) : fallback;
}

// Where an integer is wanted: Int32 and Int64 as they are, every other
// value through ToDouble, rounded half to even.
int64_t integer(const TgoBsonValue& value, int64_t fallback) {
  if (value.IsInt32()) return value.AsInteger();
  if (value.IsInt64()) return value.AsInt64();
  const double number = value.ToDouble(static_cast<double>(fallback));
  return vx::round_half_even(number);
}

int64_t integer(const TgoBsonDocument& doc, const char16_t* key, int64_t fallback) {
  TgoBsonValue value;
  return doc.TryGetValue(key, value) ? integer(value, fallback) : fallback;
}

int32_t integer32(const TgoBsonValue& value, int32_t fallback) {
  const int64_t number = integer(value, fallback);
  return number < INT32_MIN || number > INT32_MAX ? fallback : static_cast<int32_t>(number);
}

int32_t integer32(const TgoBsonDocument& doc, const char16_t* key, int32_t fallback) {
  TgoBsonValue value;
  return doc.TryGetValue(key, value) ? integer32(value, fallback) : fallback;
}

TDateTime date(const TgoBsonDocument& doc, const char16_t* key) {
  return TvxDateTime::ISO8601ToDateTime(text(doc, key, u""), false);
}

double confidence(const TgoBsonDocument& doc) { return static_cast<double>(integer(doc, u"Confidence", 100)); }

// A five-number zone sets page, left, top, width and height; any other
// length is ignored.
template <typename Item>
void read_zone(const TgoBsonDocument& doc, Item& item) {
  TgoBsonValue value;
  if (!doc.TryGetValue(u"Zone", value)) return;
  const TgoBsonArray zone = value.AsBsonArray();
  if (zone.Count() != 5) return;
  item.Page = integer32(zone[0], 0);
  item.Zone = TRelRect();
  item.Zone.Left = integer32(zone[1], 0);
  item.Zone.Top = integer32(zone[2], 0);
  item.Zone.Width = integer32(zone[3], 0);
  item.Zone.Height = integer32(zone[4], 0);
}

// The elements of the array under key (none when the key is missing);
// EInvalidCast when it is no array.
TgoBsonArray array_of(const TgoBsonDocument& doc, const char16_t* key) {
  TgoBsonValue value;
  return doc.TryGetValue(key, value) ? value.AsBsonArray() : TgoBsonArray();
}

// "Value" with "Type": the converted value and its type code (the declared
// one, else the value's own).
Variant read_value(const TgoBsonDocument& doc, const TgoBsonValue& fallback, bool typed, uint16_t& var_type) {
  const uint16_t declared = typed ? TvxTypes::GetVarTypeFromStr(text(doc, u"Type", u""), kNoType) : kNoType;
  Variant value = TvxTypes::BsonValueToVariant(doc.Get(u"Value", fallback), declared == kNoType ? 0 : declared);
  var_type = declared == kNoType ? TvxTypes::GetVarType(value) : declared;
  return value;
}

TvxMetaField read_field(const TgoBsonDocument& doc) {
  TvxMetaField field;
  field.IntField = text(doc, u"Name", u"");
  field.ExtField = text(doc, u"ExternalId", field.IntField);
  field.VarValue = read_value(doc, TgoBsonValue(), true, field.VarType);
  field.Value = TvxTypes::VarToStrExt(field.VarValue);
  field.Confidence = confidence(doc);
  read_zone(doc, field);
  for (const TgoBsonValue& element : array_of(doc, u"Alternatives")) {
    const TgoBsonDocument a = element.AsBsonDocument();
    TvxAlternativeValue alternative;
    uint16_t ignored = 0;
    alternative.VarValue = read_value(a, TgoBsonValue(u""), false, ignored);
    alternative.Value = TvxTypes::VarToStrExt(alternative.VarValue);
    alternative.Confidence = confidence(a);
    read_zone(a, alternative);
    field.Alternatives.push_back(alternative);
  }
  return field;
}

TvxMetaTableDataColumnField empty_cell() {
  TvxMetaTableDataColumnField cell;
  cell.Value = Variant::Null();
  cell.Confidence = 100;
  return cell;
}

// The header is made of the cells' names in order of first appearance.
void read_rows(const TgoBsonArray& rows, TvxMetaTableData& table) {
  for (const TgoBsonValue& element : rows) {
    const TgoBsonDocument row_doc = element.AsBsonDocument();
    TvxMetaTableDataRow& row = table.Rows.emplace_back();
    row.Columns.resize(table.Header.size(), empty_cell());
    row.Confidence = confidence(row_doc);
    read_zone(row_doc, row);
    for (const TgoBsonValue& cell_element : array_of(row_doc, u"Fields")) {
      const TgoBsonDocument cell_doc = cell_element.AsBsonDocument();
      uint16_t type = 0;
      const Variant value = read_value(cell_doc, TgoBsonValue(u""), true, type);
      const std::u16string name = text(cell_doc, u"Name", u"");
      size_t column = 0;
      while (column < table.Header.size() && table.Header[column].Name != name) ++column;
      if (column == table.Header.size()) {
        table.Header.push_back({name, text(cell_doc, u"ExternalId", name), 0});
        for (TvxMetaTableDataRow& r : table.Rows) r.Columns.resize(table.Header.size(), empty_cell());
      }
      if (type != varEmpty && type != varNull) table.Header[column].VarType = type;
      TvxMetaTableDataColumnField& cell = row.Columns[column];
      cell.Value = value;
      cell.Confidence = confidence(cell_doc);
      read_zone(cell_doc, cell);
    }
  }
}

TvxBlob read_blob(const TgoBsonDocument& doc, const vx::BlobReferenceOptions& options) {
  TvxBlob blob;
  blob.Id = vx::utf16_to_ansi(text(doc, u"Id", u""));
  blob.BlobName = text(doc, u"Name", u"");
  blob.DocType = text(doc, u"DocType", u"");
  blob.MimeType = text(doc, u"MimeType", u"");
  blob.Extension = LowerCaseCopy(text(doc, u"Extension", u""));
  blob.BlobSize = integer(doc, u"Size", 0);
  blob.DataSize = integer(doc, u"DataSize", 0);
  blob.BlobDate = date(doc, u"Date");
  blob.PageCount = integer32(doc, u"Pages", 0);
  blob.Encryption = TvxTypes::GetEncryptionType(text(doc, u"Encryption", u""));
  blob.BlobRefId = vx::utf16_to_ansi(text(doc, u"Reference", u""));
  blob.BlobData = TvxBase64::Base64ToStr(vx::utf16_to_ansi(text(doc, u"Data", u"")));
  vx::complete_read_blob(blob, options);
  return blob;
}

void read_root(const TgoBsonDocument& root, TDocumentQueueRecord& r, bool new_id) {
  if (!new_id) {
    r.Id = TIdType(text(root, u"Id", u""));
    r.StackId = TIdType(text(root, u"StackId", u""));
    const std::u16string uri = text(root, u"URIDocId", u"");
    if (!uri.empty()) {
      int32_t version = 0;
      ParseDocumentUri(uri, r.Repository, r.Id, version);
      r.Version = static_cast<uint32_t>(version);
    }
  }
  r.State = StrToQueueState(text(root, u"State", u"IDLE"), vxQS_Unknown);
  r.Task = StrToQueueTask(text(root, u"Task", u"EXPORT"), vxQT_Unknown);
  r.Retries = integer32(root, u"Retries", 0);
  r.CreationDate = date(root, u"CreationDate");
  r.ChangeDate = date(root, u"ChangeDate");
  r.RetryDate = date(root, u"RetryDate");
  r.Language = vx::utf16_to_ansi(text(root, u"Language", u""));
  r.CheckSum = TIdType(text(root, u"CheckSum", u""));
  r.KeyHash = TIdType(text(root, u"KeyHash", u""));
  r.Priority = integer32(root, u"Priority", 0);
  for (const vx::ExchangeTextOption& option : vx::kExchangeTextOptions) r.*option.field = text(root, option.name, u"");
  r.Subject = text(root, u"Subject", u"");
  r.Messages = text(root, u"Messages", u"");
}

}  // namespace

bool TvxQueueTools::LoadDocumentJson(TDocumentQueueRecord& QueueItem, std::string& DocumentJson, bool NewId,
                                     bool LoadBlobRefs, bool LoadBlobRefData) {
  return LoadDocumentJsonFrom(QueueItem, DocumentJson, true, NewId, LoadBlobRefs, LoadBlobRefData);
}

bool TvxQueueTools::LoadDocumentJsonFromText(TDocumentQueueRecord& QueueItem, std::string& DocumentJson, bool NewId,
                                             bool LoadBlobRefs, bool LoadBlobRefData) {
  return LoadDocumentJsonFrom(QueueItem, DocumentJson, false, NewId, LoadBlobRefs, LoadBlobRefData);
}

bool TvxQueueTools::LoadDocumentJsonFrom(TDocumentQueueRecord& QueueItem, const std::string& DocumentJson,
                                         bool MayBeFile, bool NewId, bool LoadBlobRefs, bool LoadBlobRefData) {
  try {
    if (vx::trim_view(DocumentJson).empty()) throw Exception("empty json buffer - processing aborted");
    InitQueueRecord(QueueItem);
    vx::BlobReferenceOptions blob_options{u"", BlobTempPath, LoadBlobRefs, LoadBlobRefData};
    std::u16string path;
    TgoBsonDocument root;
    if (MayBeFile && vx::exchange_source_is_file(DocumentJson, u".json", path)) {
      std::string bytes;
      if (!TvxFiles::LoadFileToString(path, bytes)) throw Exception(u"unable to read file " + path);
      root = TgoBsonDocument::Parse(vx::decode_text_file(bytes));
      blob_options.base_folder = vx::extract_file_path(path);
    } else {
      root = TgoBsonDocument::Parse(vx::decode_text_file(DocumentJson));
    }
    read_root(root, QueueItem, NewId);

    QueueItem.MetaData.clear();
    for (const TgoBsonValue& element : array_of(root, u"Fields"))
      QueueItem.MetaData.push_back(read_field(element.AsBsonDocument()));
    if (vx::trim_view(QueueItem.KeyHash.view()).empty()) QueueItem.KeyHash = CalcQueueRecordKeyHash(QueueItem.MetaData);

    QueueItem.MetaTableData = TvxMetaTableData();
    read_rows(array_of(root, u"Rows"), QueueItem.MetaTableData);

    QueueItem.Blobs.clear();
    const TgoBsonArray blobs = array_of(root, u"Blobs");
    vx::check_document_blob_count(static_cast<uint64_t>(std::max(blobs.Count(), 0)));  // before a record is made
    for (const TgoBsonValue& element : blobs)
      QueueItem.Blobs.push_back(read_blob(element.AsBsonDocument(), blob_options));
    return true;
  } catch (const std::exception& e) {
    Message = u"error loading document json (" + vx::utf8_to_utf16(e.what()) + u")";
    throw;
  }
}
