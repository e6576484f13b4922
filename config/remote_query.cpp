// TvxRemoteQuery: the session, the query and the result set (see
// vx_remote_query.h).
#include <cfenv>
#include <cmath>

#include "config/config_export_format.h"
#include "config/config_internal.h"
#include "config/vx_indy.h"
#include "config/vx_net.h"
#include "config/vx_remote_query.h"
#include "foundation/case_copy.h"
#include "foundation/vx_base64.h"
#include "foundation/vx_date_time.h"
#include "foundation/vx_tools.h"
#include "foundation/vx_types.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/last_error.h"
#include "platform/text/text_convert.h"
#include "platform/xml/xml_document.h"
#include "runtime/config_tools.h"
#include "runtime/vx_cipher.h"

namespace {

using vx::element_text;
using vx::config_internal::error_text;
using vx::config_internal::number;

// Looks at direct children only. It tells an element without text from one with text, which
// column_value needs to choose between null and a value.
bool has_text(const vx::XmlNode& element) {
  for (vx::XmlNode child = element.first_child(); child; child = child.next_sibling())
    if (child.kind() == vx::XmlNodeKind::text || child.kind() == vx::XmlNodeKind::cdata) return true;
  return false;
}

std::u16string required_attribute(const vx::XmlNode& element, std::u16string_view name) {
  std::u16string value;
  if (!element.attribute(name, value)) throw Exception(u"column attribute " + std::u16string(name) + u" missing");
  return value;
}

// Case does not matter; every other text, the empty one included, is false.
bool boolean_text(const std::u16string& text) {
  const std::u16string lower = LowerCaseCopy(text);
  return lower == u"true" || lower == u"1" || lower == u"-1" || lower == u"yes";
}

// A column value as the field type says.
Variant column_value(const vx::XmlNode& element, TFieldType type) {
  const std::u16string text = element_text(element);
  switch (type) {
    case ftString:
    case ftWideString: {
      // Loading the XML turned every line end into a line feed.
      std::u16string value;
      // "line1\nline2" becomes "line1\r\nline2". An empty string column stays an empty string
      // here, whereas the default branch makes it null.
      for (char16_t c : text) {
        if (c == u'\n') value += u'\r';
        value += c;
      }
      return Variant(value);
    }
    case ftDate:
    case ftTime:
    case ftDateTime:
      // A time stamp that cannot be read costs only this value: it becomes null and the rest of
      // the result set still loads.
      try {
        return Variant::FromDate(TvxDateTime::TimeStampStrToDateTime(text));
      } catch (const std::exception&) {
        return Variant::Null();
      }
    case ftBytes:
    case ftVarBytes:
    case ftBlob:
      return Variant(TvxBase64::Base64ToStr(vx::utf16_to_utf8(text)));
    default:
      // Types without a case of their own, integers among them, stay text: a cell holding 5 gives
      // the string "5", and a cell without text gives null.
      return has_text(element) ? Variant(text) : Variant::Null();
  }
}

// Tests only the very start of the statement, in any case: "update t set a = 1" counts as a
// change. query_attempt reads no result for such statements.
bool begins_with_change(const std::u16string& statement) {
  const std::u16string upper = UpperCaseCopy(statement);
  for (std::u16string_view word : {u"DELETE", u"INSERT", u"UPDATE"})
    if (upper.rfind(word, 0) == 0) return true;
  return false;
}

}  // namespace

TvxRemoteQuery::~TvxRemoteQuery() {
  // CloseSession catches a failed request itself, so an unreachable server does not make the
  // destructor throw.
  if (FAutoCloseSession) CloseSession();
}

void TvxRemoteQuery::SetRootUrl(const std::u16string& Value) { FRootUrl = vx::ansi_to_utf16(vx::utf16_to_ansi(Value)); }

// The token goes out with a request and is also the key its answer is decoded with. Make a new one
// before each request, and not again until that answer has been decoded.
void TvxRemoteQuery::new_token() { FSecuToken = TvxTools::CreateId().str(); }

std::string TvxRemoteQuery::http_get(const std::u16string& Command, const std::vector<std::u16string>& Parameters,
                                     int32_t& Code) {
  const std::u16string url = vx::ansi_to_utf16(TvxNet::BuildUrl(FRootUrl, Command, Parameters, Encoding));
  // Starts from 0 so that a transfer that sets no status cannot pass for a 200.
  Code = 0;
  // The two layers report a bad status differently: WinInet hands back a 500 in Code, while the
  // Indy call raises. Open reacts to each in its own way.
  if (ComClass == vxCOM_HTTPWinInet) return TvxNet::HTTPGet(url, Code);
  return TvxIndy::HTTPGet(url, Code);
}

std::string TvxRemoteQuery::http_put(const std::u16string& Command, const std::vector<std::u16string>& Parameters,
                                     std::string Body, int32_t& Code) {
  const std::u16string url = vx::ansi_to_utf16(TvxNet::BuildUrl(FRootUrl, Command, Parameters, Encoding));
  Code = 0;
  if (ComClass == vxCOM_HTTPWinInet) return TvxNet::HTTPPutBuffer(url, Body, Code);
  return TvxIndy::HTTPPut(url, Body, u"text/xml", Code);
}

void TvxRemoteQuery::CreateSession() {
  try {
    // The credentials are URL parameters of a GET: only an enciphering
    // encoding or https keeps them from the wire in readable form.
    if ((Encoding == vxENC_None || Encoding == vxENC_Base64) && LowerCaseCopy(FRootUrl).rfind(u"https://", 0) != 0)
      throw Exception(u"user and password are not sent readable over http");
    // Must come before the parameters are built, because they carry the token and DecodeString
    // below needs the same one.
    new_token();
    int32_t code = 0;
    const std::string body =
        http_get(u"vxcreatesession",
                 {u"user=" + User, u"password=" + Password, u"secutoken=" + vx::ansi_to_utf16(FSecuToken)}, code);
    if (code != 200) throw Exception(u"http response code " + number(code));
    FSessionTicker = TvxTools::GetTickCount();
    std::string config = TvxCipher::DecodeString(body, FSecuToken);
    TvxConfigTools tools;
    std::u16string root;
    if (!tools.ParseConfigString(config, root, false)) throw Exception(tools.Message);
    SessionId = vx::utf16_to_ansi(tools.GetConfigParam(u"SessionId").to_string());
    // Seconds, 1800 when the server names none. Only three quarters are used, so the client renews
    // before the server's own limit: 1800 gives 1350, and 1798 gives 1348.5, which is kept as
    // 1348.
    const int32_t timeout = tools.GetConfigParam(u"SessionTimeout", Variant(int32_t{1800})).to_int32();
    // Rounded half to even, as the run-time library rounds.
    FSessionTimeout = static_cast<int32_t>(std::nearbyint(timeout * 0.75));
    Connected = true;
  } catch (const std::exception& error) {
    // Each failure above, the refused encoding included, ends here, so Message and the raised text
    // are the same.
    Message = u"create session exception (" + error_text(error) + u")";
    throw Exception(Message);
  }
}

void TvxRemoteQuery::CloseSession() {
  // Without a session id there is nothing to tell the server, and only Connected changes.
  if (!SessionId.empty()) {
    try {
      new_token();
      int32_t code = 0;
      http_get(u"vxclosesession",
               {u"sessionid=" + vx::ansi_to_utf16(SessionId), u"secutoken=" + vx::ansi_to_utf16(FSecuToken)}, code);
    } catch (...) {
      // Closing is a courtesy: the server's idle time-out ends it too. The
      // reason stays readable as this thread's last error.
      vx::record_current_exception("close remote query session");
    }
  }
  Connected = false;
}

// Compares whole seconds since the last use. With a lifetime of 1350, an age of 1350999 ms divides
// to 1350 and is not yet due; 1351000 ms is. A ticker of 0 means no use has been timed, and then
// only a missing session id calls for a login.
bool TvxRemoteQuery::session_due() const {
  if (FSessionTicker != 0)
    return (TvxTools::GetTickCount() - FSessionTicker) / 1000 > static_cast<uint32_t>(FSessionTimeout);
  return SessionId.empty();
}

void TvxRemoteQuery::check_session() {
  if (session_due()) CreateSession();
}

// The check comes before the new time is stored. Stored first, it would hide that the work itself
// outlasted the session's lifetime.
void TvxRemoteQuery::after_use() {
  check_session();
  FSessionTicker = TvxTools::GetTickCount();
}

// Runs Work between two session checks: a due session is renewed before it, and after_use follows
// whether Work succeeds or fails. The caller must hold FWorkLock, since the token and the session
// fields are shared.
void TvxRemoteQuery::with_session_check(const std::function<void()>& Work) {
  try {
    check_session();
    Work();
  } catch (...) {
    // The time-out counts from this use even when it failed.
    // The first failure goes to the caller; this one stays readable as the
    // thread's last error.
    try {
      // A login the server refused above leaves the session due, so it is tried once more here.
      // Even if that succeeds, the caller gets the first error.
      after_use();
    } catch (...) {
      vx::record_current_exception("remote query session check");
    }
    // The inner handler has ended by now, so this rethrows the first exception and not the one
    // from after_use.
    throw;
  }
  after_use();
}

// One request with three outcomes: false for a status other than 200, true when the statement is
// done, and an exception when the answer cannot be read. Open retries on the first and renews the
// session on the last.
bool TvxRemoteQuery::query_attempt(const std::u16string& Statement, int32_t& Code) {
  new_token();
  const std::string body =
      http_get(u"vxremotequery",
               {u"sessionid=" + vx::ansi_to_utf16(SessionId), u"secutoken=" + vx::ansi_to_utf16(FSecuToken),
                u"connection=" + Connection, u"maxresults=" + number(MaxRows), u"query=" + Statement},
               Code);
  if (Code != 200) return false;
  // The body is not read for a change; the result stays as empty as Open made it.
  if (begins_with_change(Statement)) return true;
  const std::string xml = TvxCipher::DecodeString(body, FSecuToken);
  vx::XmlDocument document;
  std::string error;
  if (!document.load(xml, error)) throw Exception(error);
  const vx::XmlNode root = document.document_element();
  // Filled apart from ResultSet and moved there at the end, so an answer that breaks off halfway
  // leaves no partial result behind.
  TvxRQResultSet result;
  for (vx::XmlNode column = root.first_element(u"Fields").first_child(); column; column = column.next_sibling()) {
    // Text between the elements, such as line breaks, is no column.
    if (column.kind() != vx::XmlNodeKind::element) continue;
    TvxRQField field;
    field.Active = true;
    field.Name = element_text(column);
    field.SORTL = UpperCaseCopy(field.Name);
    // std::stoi raises on text that is no number, which Open treats like any other unreadable
    // answer.
    field.DataSize = std::stoi(vx::utf16_to_utf8(required_attribute(column, u"Size")));
    // The enum has a fixed underlying type, so codes without a name, such as 3, are valid values
    // too; column_value handles them in its default branch.
    field.DataType = static_cast<TFieldType>(std::stoi(vx::utf16_to_utf8(required_attribute(column, u"Type"))));
    field.Key = boolean_text(required_attribute(column, u"Key"));
    result.Fields.push_back(std::move(field));
  }
  for (vx::XmlNode row = root.first_element(u"Rows").first_child(); row; row = row.next_sibling()) {
    if (row.kind() != vx::XmlNodeKind::element) continue;
    TvxRQRow values;
    vx::XmlNode cell = row.first_child();
    // Cells belong to fields by position, not by name. Each row gets exactly one value per field:
    // with four fields and two cells the last two are null, and surplus cells are ignored.
    for (const TvxRQField& field : result.Fields) {
      while (cell && cell.kind() != vx::XmlNodeKind::element) cell = cell.next_sibling();
      values.Columns.push_back(cell ? column_value(cell, field.DataType) : Variant::Null());
      if (cell) cell = cell.next_sibling();
    }
    result.Rows.push_back(std::move(values));
  }
  ResultSet = std::move(result);
  RecordCount = static_cast<int32_t>(ResultSet.Rows.size());
  return true;
}

void TvxRemoteQuery::Open() {
  // Open, Insert and Update share this lock. It is not recursive, so the work run under it must
  // not call any of the three.
  std::lock_guard<std::mutex> guard(FWorkLock);
  with_session_check([&] {
    // Cleared before the first attempt, so no failure can leave the rows of the previous statement
    // in view.
    ResultSet = {};
    RecordCount = 0;
    FRecordPointer = 0;
    // Works on a copy: CommandText keeps its double quotes for the next Open.
    std::u16string statement = CommandText;
    if (ConvertDblQMarks)
      for (char16_t& c : statement)
        if (c == u'"') c = u'\'';
    // Two attempts at most. A second answer other than 200 leaves the empty
    // result without an error; Message stays the last session error.
    int32_t code = 0;
    // A status other than 200 falls through to the second attempt with the same session. An
    // exception first replaces the session, as the server may no longer know it.
    try {
      if (query_attempt(statement, code)) return;
    } catch (const std::exception&) {
      Connected = false;
      // Ticker and id are cleared together. Should CreateSession fail before an answer arrives,
      // session_due still says yes and the next call logs in.
      FSessionTicker = 0;
      SessionId.clear();
      CreateSession();
    }
    // Outside the try block, so an exception of the second attempt reaches the caller.
    query_attempt(statement, code);
  });
}

// Drops the local result only. The session stays open and the record pointer keeps its value until
// Open or First resets it.
void TvxRemoteQuery::Close() {
  ResultSet = {};
  RecordCount = 0;
}

void TvxRemoteQuery::PrepareStatement(const std::u16string& Field, const std::u16string& Value) {
  const std::u16string placeholder = u"$" + UpperCaseCopy(Field) + u"$";
  // The position is found in the upper-cased copy but used on the original, which holds only while
  // upper-casing keeps the length of the text.
  const size_t at = UpperCaseCopy(CommandText).find(placeholder);
  // An unknown placeholder is no error; the statement stays as it is.
  if (at == std::u16string::npos) return;
  CommandText.replace(at, placeholder.size(), Value);
}

void TvxRemoteQuery::PrepareStatementQuoted(const std::u16string& Field, const std::u16string& Value) {
  std::u16string literal = u"'";
  for (char16_t c : Value) {
    if (c == u'\'') literal += u'\'';
    literal += c;
  }
  PrepareStatement(Field, literal + u"'");
}

// The first match wins when two columns share a name; -1 means none, which GetFieldValue turns
// into null.
int32_t TvxRemoteQuery::GetFieldId(const std::u16string& Field) {
  const std::u16string upper = UpperCaseCopy(Field);
  for (size_t i = 0; i < ResultSet.Fields.size(); ++i)
    if (ResultSet.Fields[i].SORTL == upper) return static_cast<int32_t>(i);
  return -1;
}

std::u16string TvxRemoteQuery::GetFieldName(int32_t Column) {
  if (Column < 0 || Column >= FieldCount()) return {};
  return ResultSet.Fields[static_cast<size_t>(Column)].Name;
}

Variant TvxRemoteQuery::GetFieldValueByName(const std::u16string& Field, int32_t Row) {
  return GetFieldValue(Variant(Field), Row);
}

// A numeric Field is a column index, anything else a name; a negative Row means the current
// record. A successful read moves the record pointer to its row, so reading row 5 and then row -1
// reads row 5 twice. A failed read gives null and leaves the pointer alone.
Variant TvxRemoteQuery::GetFieldValue(const Variant& Field, int32_t Row) {
  const int32_t row = Row < 0 ? FRecordPointer : Row;
  const int32_t column =
      TvxTypes::IsNumericVariant(Field) ? TvxTypes::VarToInteger(Field) : GetFieldId(Field.to_string());
  // RecordCount can be set apart from the rows, so both limits are checked.
  if (row < 0 || row >= RecordCount || row >= static_cast<int32_t>(ResultSet.Rows.size())) return Variant::Null();
  const std::vector<Variant>& columns = ResultSet.Rows[static_cast<size_t>(row)].Columns;
  if (column < 0 || column >= FieldCount() || column >= static_cast<int32_t>(columns.size())) return Variant::Null();
  FRecordPointer = row;
  return columns[static_cast<size_t>(column)];
}

int32_t TvxRemoteQuery::FieldCount() { return static_cast<int32_t>(ResultSet.Fields.size()); }

void TvxRemoteQuery::First() { FRecordPointer = 0; }

void TvxRemoteQuery::Next() {
  // Stops at the last row: with seven rows the pointer stays at 6. With none, the limit is -1 and
  // nothing moves.
  if (FRecordPointer < RecordCount - 1) ++FRecordPointer;
}

void TvxRemoteQuery::Prior() {
  if (FRecordPointer > 0) --FRecordPointer;
}

// Gives -1 on an empty result, which GetFieldValue answers with null.
void TvxRemoteQuery::Last() { FRecordPointer = RecordCount - 1; }
