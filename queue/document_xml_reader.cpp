// TvxQueueTools::LoadDocumentXML, LoadDocumentXMLFromText and
// ConvertToInplaceBlobs: the "vxDocument" reader.
#include <string>

#include "foundation/case_copy.h"
#include "foundation/vx_base64.h"
#include "foundation/vx_conversion.h"
#include "foundation/vx_date_time.h"
#include "foundation/vx_files.h"
#include "foundation/vx_tools.h"
#include "foundation/vx_types.h"
#include "platform/datetime/clock.h"
#include "platform/files/path_parts.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "platform/text/trim.h"
#include "platform/xml/xml_document.h"
#include "queue/document_limits.h"
#include "queue/document_uri.h"
#include "queue/exchange_common.h"
#include "queue/queue_record_fill.h"
#include "queue/queue_xml_util.h"
#include "queue/table_data_xml.h"
#include "queue/vx_queue_tools.h"
#include "runtime/xml_document_tools.h"

namespace {

// A section's failure as "<prefix><inner>)".
class SectionError : public Exception {
 public:
  // The prefix has to end with an open "(", which the added ")" closes. That keeps the brackets
  // balanced when messages nest.
  SectionError(const std::u16string& prefix, const std::exception& inner)
      : Exception(prefix + vx::utf8_to_utf16(inner.what()) + u")") {}
};

// Runs body and puts the section's name around whatever std::exception it throws.
// LoadDocumentXMLFrom then adds its own text, as in "error loading document xml (error parsing xml
// table data (...))".
template <typename Body>
void in_section(const std::u16string& prefix, Body body) {
  try {
    body();
  } catch (const std::exception& e) {
    throw SectionError(prefix, e);
  }
}

// A value outside the 32-bit range becomes 0 and is not clamped: 2147483648 gives 0, not
// 2147483647.
int32_t to_int32(int64_t value) { return value < INT32_MIN || value > INT32_MAX ? 0 : static_cast<int32_t>(value); }

std::u16string attribute(const vx::XmlNode& node, const char16_t* name, const std::u16string& fallback) {
  return TvxIXMLDocumentTools::GetAttribute(node, name, fallback);
}

// The text of a field or alternative element (CR LF restored).
std::u16string node_value(const vx::XmlNode& node) {
  return TvxTypes::VarToStr(TvxIXMLDocumentTools::GetNodeValue(node));
}

// The text of the named child; a missing child reads as an empty element.
std::u16string child_text(const vx::XmlNode& node, const char16_t* name) {
  // Mixed content is an error, not an empty text: "<Name>a<b/></Name>" throws and fails the whole
  // section.
  return node.first_element(name).element_text();
}

using vx::queue_internal::child_count;

// Confidence read as the reader reads every confidence; `bad` for a text
// that is no number.
double confidence(const vx::XmlNode& node, double bad) {
  std::u16string text;
  // An absent attribute means full confidence, whatever `bad` is.
  if (!node.attribute(u"Confidence", text)) return 100;
  return TvxConversion::StrToReal(text, false, bad);
}

int32_t page(const vx::XmlNode& node) { return to_int32(TvxConversion::StrToInt(attribute(node, u"Page", u"0"), 0)); }

TRelRect zone(const vx::XmlNode& node) {
  std::u16string text;
  return node.attribute(u"Zone", text) ? TvxTypes::StrToFloatRectLTWH(text) : TRelRect();
}

// The option's text when its element holds exactly one plain text node.
bool option_text(const vx::XmlNode& options, const char16_t* name, std::u16string& text) {
  const vx::XmlNode node = options.first_element(name);
  const vx::XmlNode first = node.first_child();
  // A missing element, an empty one, CDATA and nested or several nodes all end here as "not
  // given". Unlike child_text this does not throw, so the caller's fallback applies.
  if (!first || first.next_sibling() || first.kind() != vx::XmlNodeKind::text) return false;
  text = first.value();
  return !text.empty();
}

std::u16string option_or(const vx::XmlNode& options, const char16_t* name, const std::u16string& fallback) {
  std::u16string text;
  return option_text(options, name, text) ? text : fallback;
}

// The fallback is for a missing text alone. A text that is there but does not convert to a date
// throws and fails the options section.
TDateTime option_date(const vx::XmlNode& options, const char16_t* name, TDateTime fallback) {
  std::u16string text;
  if (!option_text(options, name, text)) return fallback;
  const Variant value = TvxTypes::StrToVarExt(text, varDate);
  if (value.VarType() != varDate) throw EConvertError(u"'" + text + u"' is not a valid date");
  return TvxTypes::VarToDateTime(value);
}

void read_options(const vx::XmlNode& options, TDocumentQueueRecord& r) {
  // Names the option being read for the message in the catch, so it must be set before each read.
  // An unreadable ChangeDate gives "error parsing xml options (ChangeDate) (...)".
  std::u16string current;
  try {
    // Read once, so that missing creation and change dates come out equal and a missing retry date
    // lies exactly one day before them.
    const TDateTime now = Now();
    current = u"State";
    // Two different defaults: a missing State reads as IDLE, while vxQS_Unknown is handed over for
    // a name that is not recognised. Task works the same way.
    r.State = StrToQueueState(option_or(options, u"State", u"IDLE"), vxQS_Unknown);
    current = u"Task";
    r.Task = StrToQueueTask(option_or(options, u"Task", u"EXPORT"), vxQT_Unknown);
    current = u"Retries";
    r.Retries = to_int32(TvxConversion::StrToInt(option_or(options, u"Retries", u"0"), 0));
    current = u"CreationDate";
    r.CreationDate = option_date(options, u"CreationDate", now);
    current = u"ChangeDate";
    r.ChangeDate = option_date(options, u"ChangeDate", now);
    current = u"RetryDate";
    r.RetryDate = option_date(options, u"RetryDate", now - 1);
    current = u"Language";
    r.Language = vx::utf16_to_ansi(option_or(options, u"Language", u""));
    current = u"CheckSum";
    r.CheckSum = TIdType(option_or(options, u"CheckSum", u""));
    current = u"KeyHash";
    r.KeyHash = TIdType(option_or(options, u"KeyHash", u""));
    current = u"Priority";
    r.Priority = to_int32(TvxConversion::StrToInt(option_or(options, u"Priority", u"0"), 0));
    // The plain text options come from a table of names and member pointers, so an entry added to
    // kExchangeTextOptions is read here without further code.
    for (const vx::ExchangeTextOption& option : vx::kExchangeTextOptions) {
      current = option.name;
      r.*option.field = option_or(options, option.name, u"");
    }
    current = u"Subject";
    r.Subject = option_or(options, u"Subject", u"");
    current = u"Messages";
    r.Messages = option_or(options, u"Messages", u"");
  } catch (const std::exception& e) {
    throw SectionError(u"error parsing xml options (" + current + u") (", e);
  }
}

// field_type is the type of the field that owns the alternative. It applies when DataType is
// missing, which lets the writer leave the attribute out when both types agree.
TvxAlternativeValue read_alternative(const vx::XmlNode& node, uint16_t field_type) {
  TvxAlternativeValue a;
  a.VarType = TvxTypes::GetVarTypeFromStr(attribute(node, u"DataType", u""), field_type);
  a.Confidence = confidence(node, 100);
  a.Zone = zone(node);
  a.Page = page(node);
  a.Value = node_value(node);
  // Value keeps the text and VarValue holds it converted, so both the type and the text must be
  // set before this line.
  a.VarValue = TvxTypes::StrToVarExt(a.Value, a.VarType);
  return a;
}

void read_fields(const vx::XmlNode& index, TDocumentQueueRecord& r) {
  r.MetaData.clear();
  for (vx::XmlNode node = index.first_element(u"Field"); node; node = node.next_sibling()) {
    // first_element finds the first Field, but next_sibling steps through whatever follows, so
    // other elements and other node kinds have to be skipped here.
    if (node.kind() != vx::XmlNodeKind::element || node.name() != u"Field") continue;
    TvxMetaField& field = r.MetaData.emplace_back();
    field.IntField = attribute(node, u"Name", u"");
    // Must come before ExternalId is read, because that falls back to this name.
    // "<Field>v</Field>" thus gets "Field" for both.
    if (field.IntField.empty()) field.IntField = u"Field";
    field.ExtField = attribute(node, u"ExternalId", field.IntField);
    field.VarType = TvxTypes::GetVarTypeFromStr(attribute(node, u"DataType", u""), varOleStr);
    field.Confidence = confidence(node, 100);
    field.Zone = zone(node);
    field.Page = page(node);
    field.Value = node_value(node);
    field.VarValue = TvxTypes::StrToVarExt(field.Value, field.VarType);
    const vx::XmlNode alternatives = node.first_element(u"Alternatives");
    for (vx::XmlNode a = alternatives.first_child(); a; a = a.next_sibling())
      field.Alternatives.push_back(read_alternative(a, field.VarType));
  }
}

// The header is read first: it fixes the number of columns and their types, and the cells of the
// rows refer to it by a zero-based Id.
void read_table(const vx::XmlNode& table_node, TvxMetaTableData& table) {
  table = TvxMetaTableData();
  const vx::XmlNode fields = table_node.first_element(u"Header").first_element(u"Fields");
  const vx::XmlNode rows = table_node.first_element(u"Rows");
  const size_t columns = child_count(fields);
  const size_t row_count = child_count(rows);
  // Tested by division, so the product cannot overflow. With a limit of 10 and 3 columns, 10 / 3 =
  // 3: three rows (9 cells) pass and four (12) are refused. It runs before any row is made,
  // because even an empty row is given all its columns.
  if (columns > 0 && row_count > static_cast<size_t>(kMaxMetaTableCells) / columns)
    throw Exception("table data of " + std::to_string(columns * row_count) + " cells exceeds the limit of " +
                    std::to_string(kMaxMetaTableCells));
  for (vx::XmlNode node = fields.first_child(); node; node = node.next_sibling()) {
    TvxMetaTableDataHeaderField& column = table.Header.emplace_back();
    column.Name = node.element_text();
    column.ExtName = attribute(node, u"ExternalId", column.Name);
    column.VarType = TvxTypes::GetVarTypeFromStr(attribute(node, u"DataType", u""), varOleStr);
  }
  int64_t row_index = 0;
  for (vx::XmlNode node = rows.first_child(); node; node = node.next_sibling(), ++row_index) {
    TvxMetaTableDataRow& row = table.Rows.emplace_back();
    // Each row gets as many cells as the header has columns, so an index fits both even when the
    // row leaves cells out. Cells left out keep the Null and the 100 set below.
    row.Columns.resize(columns);
    for (TvxMetaTableDataColumnField& cell : row.Columns) {
      cell.Value = Variant::Null();
      cell.Confidence = 100;
    }
    row.Confidence = confidence(node, 100);
    row.Zone = zone(node);
    row.Page = page(node);
    for (vx::XmlNode col = node.first_child(); col; col = col.next_sibling()) {
      const std::u16string id_text = attribute(col, u"Id", u"");
      // -1 marks a text that is no number, and a blank one is sent the same way. The check after
      // it tells these from a literal "-1", which goes on and fails as an invalid column id.
      const int64_t id = vx::trim_view(id_text).empty() ? -1 : TvxConversion::StrToInt(id_text, -1);
      if (id == -1 && vx::trim_view(id_text) != u"-1")
        throw EConvertError(u"'" + id_text + u"' is not a valid integer value");
      // Guards the two index operations below. With three columns the ids 0 to 2 pass and 3
      // throws.
      if (id < 0 || id >= static_cast<int64_t>(columns))
        throw Exception("invalid table column id " + std::to_string(id) + " in row " + std::to_string(row_index));
      // A repeated Id writes to the same cell again, so the last Col wins.
      TvxMetaTableDataColumnField& cell = row.Columns[static_cast<size_t>(id)];
      cell.Value = TvxTypes::StrToVarExt(col.element_text(), table.Header[static_cast<size_t>(id)].VarType);
      // A cell whose Confidence is no number gets 0, whereas fields, alternatives and rows get
      // 100.
      cell.Confidence = confidence(col, 0);
      cell.Zone = zone(col);
      cell.Page = page(col);
    }
  }
}

// Fills one blob from its child elements and leaves the reference, the missing type details and
// the size to complete_read_blob. The blob is expected to be newly made, since BlobData and
// BlobDate are set only when the document has them.
void read_blob(const vx::XmlNode& node, TvxBlob& blob, const vx::BlobReferenceOptions& options) {
  std::u16string id = child_text(node, u"Id");
  // A blank Id gives way to BlobId, and if that is blank too the blob gets a newly created id.
  if (vx::trim_view(id).empty()) id = child_text(node, u"BlobId");
  blob.Id = vx::trim_view(id).empty() ? TvxTools::CreateId().str() : vx::utf16_to_ansi(id);
  blob.BlobName = child_text(node, u"Name");
  blob.DocType = child_text(node, u"DocType");
  blob.MimeType = child_text(node, u"MimeType");
  blob.Extension = LowerCaseCopy(child_text(node, u"Extension"));
  blob.BlobSize = TvxConversion::StrToInt(child_text(node, u"Size"), -1);
  // A DataSize that is no number takes over the BlobSize, so Size has to be read first.
  blob.DataSize = TvxConversion::StrToInt(child_text(node, u"DataSize"), static_cast<int32_t>(blob.BlobSize));
  blob.Encryption = TvxTypes::GetEncryptionType(child_text(node, u"Encryption"));
  blob.BlobRefId = vx::utf16_to_ansi(child_text(node, u"Reference"));
  const std::u16string data = child_text(node, u"Data");
  if (!data.empty()) blob.BlobData = TvxBase64::Base64ToStr(vx::utf16_to_ansi(data));
  const std::u16string date = child_text(node, u"Date");
  if (!date.empty()) {
    // A bad date costs only the date. Without this catch it would fail the blob section and with
    // it the whole document.
    try {
      blob.BlobDate = TvxDateTime::TimeStampStrToDateTime(date);
    } catch (const std::exception&) {
      blob.BlobDate = 0;
    }
  }
  const std::u16string pages = child_text(node, u"Pages");
  if (!pages.empty()) {
    try {
      blob.PageCount = to_int32(TvxConversion::StrToInt(pages, 0));
    } catch (const std::exception&) {
      blob.PageCount = 0;
    }
  }
  // Has to be last, as it works from the values read above: a missing extension is found from the
  // MIME type and the other way round, and a reference is looked up as the options ask. A
  // reference that is not found throws.
  vx::complete_read_blob(blob, options);
}

}  // namespace

// Takes either the XML itself or the path of an .xml file in the same argument.
bool TvxQueueTools::LoadDocumentXML(TDocumentQueueRecord& QueueItem, std::string& DocumentXML, bool NewId,
                                    bool LoadBlobRefs, bool LoadBlobRefData) {
  return LoadDocumentXMLFrom(QueueItem, DocumentXML, true, u"", NewId, LoadBlobRefs, LoadBlobRefData);
}

// Takes text only: a path given here is parsed as XML and fails, and no file is opened for it.
bool TvxQueueTools::LoadDocumentXMLFromText(TDocumentQueueRecord& QueueItem, std::string& DocumentXML, bool NewId,
                                            bool LoadBlobRefs, bool LoadBlobRefData) {
  return LoadDocumentXMLFrom(QueueItem, DocumentXML, false, u"", NewId, LoadBlobRefs, LoadBlobRefData);
}

// The path comes in its own argument, so it need not pass through a narrow string. The empty
// buffer just meets the signature of the shared loader.
bool TvxQueueTools::LoadDocumentXMLFile(TDocumentQueueRecord& QueueItem, const std::u16string& FileName, bool NewId,
                                        bool LoadBlobRefs, bool LoadBlobRefData) {
  std::string unused;
  return LoadDocumentXMLFrom(QueueItem, unused, false, FileName, NewId, LoadBlobRefs, LoadBlobRefData);
}

// The loader behind the three public forms. A failure is reported as false with the reason in
// Message, and DocumentXML is then emptied. QueueItem may be partly filled by that time, so it
// must not be used after false.
bool TvxQueueTools::LoadDocumentXMLFrom(TDocumentQueueRecord& QueueItem, std::string& DocumentXML, bool MayBeFile,
                                        const std::u16string& FilePath, bool NewId, bool LoadBlobRefs,
                                        bool LoadBlobRefData) {
  try {
    if (FilePath.empty() && vx::trim_view(DocumentXML).empty())
      throw Exception("empty xml buffer - processing aborted");
    // The base folder stays empty for a text and is set further down once a file has been read.
    vx::BlobReferenceOptions blob_options{u"", BlobTempPath, LoadBlobRefs, LoadBlobRefData};
    vx::XmlDocument doc;
    std::string error;
    std::u16string path = FilePath;
    // A given FilePath is used as it is. Otherwise, where a file is allowed,
    // exchange_source_is_file decides and supplies the path.
    if (!path.empty() || (MayBeFile && vx::exchange_source_is_file(DocumentXML, u".xml", path))) {
      if (!doc.load_file(vx::utf16_to_utf8(path), vx::XmlLoadOptions(), error)) throw Exception(error);
      blob_options.base_folder = vx::extract_file_path(path);
    } else if (!doc.load(DocumentXML, error)) {
      throw Exception(error);
    }
    // Done after parsing, so a source that cannot be opened or parsed leaves the caller's record
    // as it was.
    InitQueueRecord(QueueItem);
    const vx::XmlNode root = doc.document_element();
    if (root.name() != u"vxDocument") throw vx::EXmlError("node \"vxDocument\" not found");
    // With NewId the document's Id, StackId and URI are ignored, and the Id stays the one
    // InitQueueRecord gave.
    if (NewId) {
      QueueItem.StackId = TIdType();
    } else {
      QueueItem.Id = TIdType(attribute(root, u"Id", u""));
      QueueItem.StackId = TIdType(attribute(root, u"StackId", u""));
      const std::u16string uri = attribute(root, u"URIDocId", u"");
      // The URI overrides the Id attribute and is the one source here for repository and version.
      if (!uri.empty()) {
        int32_t version = 0;
        ParseDocumentUri(uri, QueueItem.Repository, QueueItem.Id, version);
        QueueItem.Version = static_cast<uint32_t>(version);
      }
      if (vx::trim_view(QueueItem.Id.view()).empty()) QueueItem.Id = TvxTools::CreateId();
    }

    read_options(root.first_element(u"Options"), QueueItem);
    const vx::XmlNode content = root.first_element(u"Content");
    const vx::XmlNode index = content.first_element(u"Index");
    in_section(u"error parsing xml field data (", [&] { read_fields(index, QueueItem); });
    // Needs the fields, so it stands after read_fields. A KeyHash from the options is kept.
    if (vx::trim_view(QueueItem.KeyHash.view()).empty()) QueueItem.KeyHash = CalcQueueRecordKeyHash(QueueItem.MetaData);
    in_section(u"error parsing xml table data (",
               [&] { read_table(index.first_element(u"Table"), QueueItem.MetaTableData); });
    in_section(u"error parsing xml blob data (", [&] {
      const vx::XmlNode blobs = content.first_element(u"Blobs");
      const size_t count = child_count(blobs);
      vx::check_document_blob_count(count);  // before a record is made
      QueueItem.Blobs.assign(count, TvxBlob());
      size_t i = 0;
      // i has no check of its own: child_count must count the same nodes that this loop visits.
      for (vx::XmlNode node = blobs.first_child(); node; node = node.next_sibling())
        read_blob(node, QueueItem.Blobs[i++], blob_options);
    });
    return true;
  } catch (const std::exception& e) {
    DocumentXML.clear();
    Message = u"error loading document xml (" + vx::utf8_to_utf16(e.what()) + u")";
    return false;
  }
}

// Loads the file of each blob that has no data yet. It throws instead of returning false, and
// blobs before the failing one stay converted.
bool TvxQueueTools::ConvertToInplaceBlobs(TDocumentQueueRecord& QueueItem) {
  for (TvxBlob& blob : QueueItem.Blobs) {
    if (!blob.BlobData.empty()) continue;
    if (!TvxFiles::FileExists(blob.BlobLink)) throw Exception(u"blob reference " + blob.BlobLink + u" not found");
    if (!TvxFiles::LoadFileToString(blob.BlobLink, blob.BlobData))
      throw Exception(u"unable to load blob data from " + blob.BlobLink);
    // Cleared only after the load has worked, so a blob whose file cannot be read keeps its link
    // and reference.
    blob.BlobRefId.clear();
    blob.BlobLink.clear();
  }
  return true;
}
