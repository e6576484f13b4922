// TvxQueueTools::CreateDocumentXML: the "vxDocument" writer.
#include <string>

#include "foundation/vx_base64.h"
#include "foundation/vx_conversion.h"
#include "foundation/vx_date_time.h"
#include "foundation/vx_files.h"
#include "foundation/vx_tools.h"
#include "foundation/vx_types.h"
#include "platform/rtl/exception.h"
#include "platform/sysutils/format_settings.h"
#include "platform/sysutils/number_convert.h"
#include "platform/text/text_convert.h"
#include "platform/text/trim.h"
#include "platform/xml/xml_document.h"
#include "queue/document_uri.h"
#include "queue/document_xml_texts.h"
#include "queue/exchange_common.h"
#include "queue/metadata_buffer.h"
#include "queue/queue_record_fill.h"
#include "queue/table_data_xml.h"
#include "queue/vx_queue_tools.h"
#include "queue/zone_text.h"

namespace {

using vx::xml_cleaned;
using vx::xml_date_text;
using vx::xml_number_text;

// Field and alternative confidences: general format, "." (87.5).
std::u16string field_confidence(double value) { return FloatToStr(value, TFormatSettings::Invariant()); }
// Row and cell confidences: two to seven decimals (87.50).
std::u16string table_confidence(double value) { return vx::ansi_to_utf16(TvxConversion::FloatToStr(value, 7, 2)); }

// Cleaning happens here, so callers pass record texts as they are. An empty text still gets its
// element, which is then empty rather than missing.
void add_option(vx::XmlNode& options, const char16_t* name, const std::u16string& text) {
  options.append_element(name).set_text(xml_cleaned(text));
}

// With all set to false only CreationDate, ChangeDate, Language, Subject and Messages are written;
// true puts the other entries around them without changing their order. Subject and KeyHash are
// taken as they stand in the record, so the caller has to fill them first.
void add_options(vx::XmlNode& options, const TDocumentQueueRecord& r, bool all) {
  if (all) {
    add_option(options, u"State", vx::ansi_to_utf16(QueueStateToStr(r.State)));
    add_option(options, u"Task", vx::ansi_to_utf16(QueueTaskToStr(r.Task)));
  }
  add_option(options, u"CreationDate", xml_date_text(r.CreationDate));
  add_option(options, u"ChangeDate", xml_date_text(r.ChangeDate));
  if (all) add_option(options, u"RetryDate", xml_date_text(r.RetryDate));
  add_option(options, u"Language", vx::ansi_to_utf16(r.Language));
  if (all) {
    add_option(options, u"CheckSum", r.CheckSum.text());
    add_option(options, u"KeyHash", r.KeyHash.text());
    add_option(options, u"Priority", xml_number_text(r.Priority));
  }
  add_option(options, u"Subject", r.Subject);
  if (all) {
    for (const vx::ExchangeTextOption& option : vx::kExchangeTextOptions)
      add_option(options, option.name, r.*option.field);
  }
  add_option(options, u"Messages", r.Messages);
}

// Confidence below 100, page above 0, zone with a width, in that order
// (fields, alternatives and rows).
template <typename Item>
void add_position(vx::XmlNode& node, const Item& item, std::u16string (*confidence)(double)) {
  if (item.Confidence < 100) node.set_attribute(u"Confidence", confidence(item.Confidence));
  if (item.Page > 0) node.set_attribute(u"Page", xml_number_text(item.Page));
  if (item.Zone.Width > 0) node.set_attribute(u"Zone", vx::ansi_to_utf16(RelRectToStr(item.Zone)));
}

// Expects trimmed names and a non-empty IntField, which CreateDocumentXML sees to. The value is
// the element's own text; alternatives follow it as child elements.
void add_field(vx::XmlNode& index, const TvxMetaField& field) {
  vx::XmlNode node = index.append_element(u"Field");
  node.set_attribute(u"Name", field.IntField);
  if (field.ExtField != field.IntField) node.set_attribute(u"ExternalId", field.ExtField);
  node.set_attribute(u"DataType", TvxTypes::GetVarTypeStr(field.VarType));
  add_position(node, field, field_confidence);
  node.set_text(TvxTypes::VarToStrExt(field.VarValue));
  if (field.Alternatives.empty()) return;
  vx::XmlNode alternatives = node.append_element(u"Alternatives");
  for (const TvxAlternativeValue& alternative : field.Alternatives) {
    vx::XmlNode a = alternatives.append_element(u"Alternative");
    // Written only where it differs, so an alternative without DataType has the type of its field.
    if (alternative.VarType != field.VarType)
      a.set_attribute(u"DataType", TvxTypes::GetVarTypeStr(alternative.VarType));
    add_position(a, alternative, field_confidence);
    a.set_text(TvxTypes::VarToStrExt(alternative.VarValue));
  }
}

// Header and cells are tied by the zero-based column number: the Id of a Col is the Id of the
// header Field it belongs to. The caller passes only tables that have both a header and at least
// one row.
void add_table(vx::XmlNode& index, const TvxMetaTableData& table) {
  vx::XmlNode node = index.append_element(u"Table");
  vx::XmlNode fields = node.append_element(u"Header").append_element(u"Fields");
  for (size_t i = 0; i < table.Header.size(); ++i) {
    const TvxMetaTableDataHeaderField& column = table.Header[i];
    vx::XmlNode field = fields.append_element(u"Field");
    field.set_attribute(u"Id", xml_number_text(static_cast<int64_t>(i)));
    field.set_attribute(u"ExternalId", column.ExtName);
    field.set_attribute(u"DataType", TvxTypes::GetVarTypeStr(column.VarType));
    field.set_text(column.Name);
  }
  vx::XmlNode rows = node.append_element(u"Rows");
  for (const TvxMetaTableDataRow& row : table.Rows) {
    vx::XmlNode row_node = rows.append_element(u"Row");
    add_position(row_node, row, table_confidence);
    for (size_t c = 0; c < row.Columns.size(); ++c) {
      const TvxMetaTableDataColumnField& cell = row.Columns[c];
      // A skipped cell leaves a gap in the Ids: with three columns and an initial value in column
      // 1, the row holds Col 0 and Col 2. Readers must therefore go by Id, not by position.
      if (TvxTypes::VarIsInitial(cell.Value)) continue;
      vx::XmlNode col = row_node.append_element(u"Col");
      col.set_attribute(u"Id", xml_number_text(static_cast<int64_t>(c)));
      // Same limits as in add_position, but Zone comes before Page here, so calling that helper
      // instead would change the attribute order.
      if (cell.Confidence < 100) col.set_attribute(u"Confidence", table_confidence(cell.Confidence));
      if (cell.Zone.Width > 0) col.set_attribute(u"Zone", vx::ansi_to_utf16(RelRectToStr(cell.Zone)));
      if (cell.Page > 0) col.set_attribute(u"Page", xml_number_text(cell.Page));
      col.set_text(xml_cleaned(TvxTypes::VarToStrExt(cell.Value)));
    }
  }
}

void add_blob(vx::XmlNode& blobs, const TvxBlob& blob) {
  vx::XmlNode node = blobs.append_element(u"Blob");
  if (!blob.Id.empty()) node.append_element(u"Id").set_text(vx::ansi_to_utf16(blob.Id));
  node.append_element(u"Name").set_text(xml_cleaned(blob.BlobName));
  if (!blob.DocType.empty()) node.append_element(u"DocType").set_text(blob.DocType);
  node.append_element(u"MimeType").set_text(blob.MimeType);
  node.append_element(u"Extension").set_text(blob.Extension);
  node.append_element(u"Size").set_text(xml_number_text(blob.BlobSize));
  node.append_element(u"Date").set_text(xml_date_text(blob.BlobDate));
  node.append_element(u"Pages").set_text(xml_number_text(blob.PageCount));
  if (blob.Encryption != vxCM_None) {
    node.append_element(u"DataSize").set_text(xml_number_text(blob.DataSize));
    node.append_element(u"Encryption").set_text(TvxTypes::GetEncryptionTypeStr(blob.Encryption));
  }
  // Bytes held in memory win over a reference: Reference is written only while BlobData is empty,
  // and then no file is read and no Data element follows.
  if (!blob.BlobRefId.empty() && blob.BlobData.empty()) {
    node.append_element(u"Reference").set_text(vx::ansi_to_utf16(blob.BlobRefId));
    return;
  }
  std::string bytes;
  // From here on either the bytes are in memory, unpacked if compressed, or BlobLink has to name a
  // readable file. A failed load throws, since the document would otherwise carry a blob with
  // empty Data.
  if (!blob.BlobData.empty()) {
    bytes = vx::exchange_blob_bytes(blob);
  } else if (!TvxFiles::LoadFileToString(blob.BlobLink, bytes)) {
    throw Exception(u"blob stream exception of file " + blob.BlobLink);
  }
  const std::string base64 = TvxBase64::StrToBase64(bytes, true);
  // Base64 text is plain ASCII, so widening it char by char gives correct UTF-16.
  node.append_element(u"Data").append_cdata(std::u16string(base64.begin(), base64.end()));
}

}  // namespace

// QueueItem is changed as well as read: parsed metadata and table data, Subject, KeyHash and the
// trimmed field names stay in the record afterwards, even if a later step fails and the call
// returns false.
bool TvxQueueTools::CreateDocumentXML(TDocumentQueueRecord& QueueItem, std::string& DocumentXML, bool IncludeOptions) {
  try {
    vx::XmlDocument doc;
    doc.set_declaration(u"1.0", u"UTF-8");
    vx::XmlNode root = doc.node().append_element(u"vxDocument");
    root.set_attribute(u"Id", QueueItem.Id.text());
    root.set_attribute(u"StackId", QueueItem.StackId.text());
    if (!QueueItem.Repository.empty())
      root.set_attribute(u"URIDocId",
                         BuildDocumentUri(QueueItem.Repository, QueueItem.Id, static_cast<int32_t>(QueueItem.Version)));

    // The order counts: KeyHash is computed from MetaData, so the buffer must be parsed before it,
    // and add_options writes Subject and KeyHash, so both must be set before it runs. MetaData and
    // Subject are filled only when empty, while KeyHash is computed anew on each call.
    if (QueueItem.MetaData.empty()) QueueItem.MetaData = MetaDataFromXML(QueueItem.MetaDataBuffer);
    if (QueueItem.Subject.empty()) QueueItem.Subject = BuildQueueSubject(QueueItem);
    QueueItem.KeyHash = CalcQueueRecordKeyHash(QueueItem.MetaData);

    vx::XmlNode options = root.append_element(u"Options");
    add_options(options, QueueItem, IncludeOptions);

    vx::XmlNode content = root.append_element(u"Content");
    vx::XmlNode index = content.append_element(u"Index");
    for (TvxMetaField& field : QueueItem.MetaData) {
      // Trimming has to come before the tests that depend on it. A name of blanks only becomes
      // empty and drops the field; " Total " with the external name "Total" ends up as two equal
      // names, so add_field writes no ExternalId.
      field.IntField = vx::trim_copy(field.IntField);
      field.ExtField = vx::trim_copy(field.ExtField);
      if (!field.IntField.empty()) add_field(index, field);
    }
    // Rows already in the record win over the buffer, and a buffer of blanks only is not parsed.
    if (QueueItem.MetaTableData.Rows.empty() && !vx::trim_view(QueueItem.MetaTableDataBuffer).empty())
      QueueItem.MetaTableData = MetaTableDataFromXML(QueueItem.MetaTableDataBuffer);
    if (!QueueItem.MetaTableData.Header.empty() && !QueueItem.MetaTableData.Rows.empty())
      add_table(index, QueueItem.MetaTableData);

    vx::XmlNode blobs = content.append_element(u"Blobs");
    for (const TvxBlob& blob : QueueItem.Blobs) add_blob(blobs, blob);

    DocumentXML = doc.save_utf8();
    return true;
  } catch (const std::exception& e) {
    // Also removes text the caller had in DocumentXML before the call, so a false result comes
    // with an empty string and the reason in Message.
    DocumentXML.clear();
    Message = u"error creating document xml (" + vx::utf8_to_utf16(e.what()) + u")";
    return false;
  }
}
