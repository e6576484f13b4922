// TvxRemoteQuery: the records to insert and update and their transfer (see
// vx_remote_query.h).
#include "config/vx_remote_query.h"
#include "foundation/case_copy.h"
#include "foundation/vx_base64.h"
#include "foundation/vx_date_time.h"
#include "foundation/vx_tools.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "platform/xml/xml_document.h"
#include "runtime/config_tools.h"
#include "runtime/vx_cipher.h"
#include "runtime/vx_sql.h"

namespace {

// The bytes a field travels as, before Base64.
std::string field_bytes(const TvxRQField& field) {
  // The declared type chooses the form, not the type of the variant: an integer 7 marked ftUnknown
  // travels as the text "7".
  switch (field.DataType) {
    case ftDate:
    case ftTime:
    case ftDateTime:
      return TvxDateTime::DateTimeToTimeStampStr(field.Value.to_date(), false);
    case ftBytes:
    case ftVarBytes:
    case ftBlob:
      // A byte string goes out as it is; any other variant is first turned into text and then into
      // the ANSI code page.
      return field.Value.VarType() == varString ? field.Value.to_ansi_string()
                                                : vx::utf16_to_ansi(field.Value.to_string());
    default:
      return vx::utf16_to_utf8(field.Value.to_string());
  }
}

}  // namespace

// Records below Count keep their fields, and new ones start empty. A negative Count empties the
// list.
void TvxRemoteQuery::InitRecords(TvxRQRecords& RQRecords, int32_t Count) {
  RQRecords.resize(Count < 0 ? 0 : static_cast<size_t>(Count));
}

// Looks for a slot in three steps: a field of the same name, then an inactive field, then a new
// one if Extend allows it. The slot is overwritten completely, so setting a name twice leaves one
// field.
void TvxRemoteQuery::SetFieldValueByName(TvxRQRecords& RQRecords, int32_t RecordId, const std::u16string& Name,
                                         const Variant& Value, TFieldType DataType, bool Key, bool Extend) {
  if (RecordId < 0 || RecordId >= static_cast<int32_t>(RQRecords.size())) {
    // Whatever the distance, one record is appended and used.
    RQRecords.emplace_back();
    // On an empty list a RecordId of 10 therefore ends up as 0.
    RecordId = static_cast<int32_t>(RQRecords.size()) - 1;
  }
  // Taken only after the append above, which may move the records in memory and would leave an
  // earlier reference dangling.
  TvxRQFields& fields = RQRecords[static_cast<size_t>(RecordId)].Fields;
  const std::u16string upper = UpperCaseCopy(Name);
  TvxRQField* slot = nullptr;
  for (TvxRQField& field : fields)
    if (field.SORTL == upper) {
      slot = &field;
      break;
    }
  if (slot == nullptr)
    for (TvxRQField& field : fields)
      if (!field.Active) {
        slot = &field;
        break;
      }
  if (slot == nullptr) {
    if (!Extend) throw Exception(u"field not found!");
    slot = &fields.emplace_back();
  }
  slot->Active = true;
  // The latest spelling is the one sent: setting "NAME" over "Name" renames the field, while SORTL
  // stays the same.
  slot->Name = Name;
  slot->SORTL = upper;
  slot->DataSize = 0;
  slot->DataType = DataType;
  slot->Key = Key;
  slot->Value = Value;
}

// Builds the XML for all records, sends it in one PUT and raises unless the server reports
// success. It uses the session and the token, so it must run inside with_session_check and under
// FWorkLock.
void TvxRemoteQuery::send_records(TvxRQRecords& RQRecords, const std::string& Table, bool IsUpdate) {
  const std::u16string command = IsUpdate ? u"update" : u"insert";
  vx::XmlDocument document;
  document.set_declaration(u"1.0", u"UTF-8");
  vx::XmlNode root = document.node().append_element(u"vxRemoteQuery");
  root.set_attribute(u"Connection", Connection);
  root.set_attribute(u"Table", vx::ansi_to_utf16(Table));
  root.set_attribute(u"Command", IsUpdate ? u"Update" : u"Insert");
  if (IsUpdate) {
    vx::XmlNode keys = root.append_element(u"KeyFields");
    // The key names come from the first record alone. Key flags on later records have no effect,
    // so the first one must carry them all.
    if (!RQRecords.empty())
      for (const TvxRQField& field : RQRecords.front().Fields)
        if (field.Key) keys.append_element(u"Field").append_text(field.Name);
  }
  vx::XmlNode records = root.append_element(u"Records");
  for (const TvxRQRecord& record : RQRecords) {
    vx::XmlNode element = records.append_element(u"Record");
    for (const TvxRQField& field : record.Fields) {
      // The check sees the text before Base64 hides it. It raises on text it rejects, and as this
      // happens before http_put, none of the records is sent.
      const std::string bytes = field_bytes(field);
      // A heuristic the server side relies on: the text stays as it is.
      TvxSQL::SecureSQL(vx::utf8_to_utf16(bytes), false, IsUpdate ? vxSQT_UPDATE : vxSQT_INSERT);
      vx::XmlNode value = element.append_element(u"Value");
      value.set_attribute(u"Name", field.Name);
      value.set_attribute(u"DataType", vx::utf8_to_utf16(std::to_string(static_cast<int32_t>(field.DataType))));
      // Base64 carries line ends and binary bytes through the XML unchanged: "Bob" travels as
      // "Qm9i".
      value.append_cdata(vx::utf8_to_utf16(TvxBase64::StrToBase64(bytes, true)));
    }
  }
  // Needed before the body is encoded: the same token enciphers an update, goes into the URL and
  // decodes the answer.
  new_token();
  std::string body = document.save_utf8();
  if (IsUpdate) body = TvxCipher::EncodeString(body, FSecuToken);
  int32_t code = 0;
  const std::string answer = http_put(
      u"vxremotequery", {u"sessionid=" + vx::ansi_to_utf16(SessionId), u"secutoken=" + vx::ansi_to_utf16(FSecuToken)},
      body, code);
  if (code != 200) throw Exception(command + u" exception!");
  std::string config = TvxCipher::DecodeString(answer, FSecuToken);
  TvxConfigTools tools;
  std::u16string root_name;
  tools.ParseConfigString(config, root_name, false);
  // A 200 alone is no success. An answer without a Result counts as false and raises too.
  if (!tools.GetConfigParam(u"Result", Variant(false)).to_bool())
    throw Exception(command + u" exception (" + tools.GetConfigParam(u"Message").to_string() + u")!");
}

void TvxRemoteQuery::Insert(TvxRQRecords& RQRecords, const std::string& Table) {
  std::lock_guard<std::mutex> guard(FWorkLock);
  // Unlike Open there is no second attempt: after a lost answer the server may already hold the
  // rows, and sending them again could insert them twice.
  with_session_check([&] { send_records(RQRecords, Table, false); });
}

void TvxRemoteQuery::Update(TvxRQRecords& RQRecords, const std::string& Table) {
  std::lock_guard<std::mutex> guard(FWorkLock);
  with_session_check([&] { send_records(RQRecords, Table, true); });
}
