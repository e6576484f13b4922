// TvxRemoteQuery: runs statements on a database connection of the family's
// main server over HTTP ("vxcreatesession", "vxremotequery",
// "vxclosesession"), every answer enciphered under a one-time token, and
// keeps the result as columns and rows walked with a record pointer; sends
// records to insert and update. Published to stored scripts; each user
// creates its own object. Open, Insert and Update serialise on the object's
// lock; the session calls, field access and the record pointer take none,
// so a caller that shares an object must not read while another thread runs
// Open.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "config/remote_query_records.h"
#include "foundation/enumerations.h"
#include "platform/variant/variant.h"

class TvxRemoteQuery {
 public:
  TvxRemoteQuery() = default;
  // Closes the session when AutoCloseSession.
  ~TvxRemoteQuery();
  TvxRemoteQuery(const TvxRemoteQuery&) = delete;
  TvxRemoteQuery& operator=(const TvxRemoteQuery&) = delete;

  // Opens a session; raises "create session exception (...)" with Message
  // set. User and password travel as URL parameters: with the plain or the
  // Base64 encoding they are refused unless RootUrl is https.
  void CreateSession();
  // Never raises.
  void CloseSession();
  // Runs CommandText into ResultSet and RecordCount. Two answers other than
  // 200 end without an exception and with an empty result. Open, Insert and
  // Update leave Message alone: it keeps the last error of CreateSession.
  void Open();
  void Close();
  // Puts Value in place of the first "$FIELD$" (any case) of CommandText as
  // it is, without quoting: the caller vouches for Value. Use
  // PrepareStatementQuoted for values from outside.
  void PrepareStatement(const std::u16string& Field, const std::u16string& Value);
  // The same with Value as an SQL string literal (apostrophes doubled).
  void PrepareStatementQuoted(const std::u16string& Field, const std::u16string& Value);

  int32_t GetFieldId(const std::u16string& Field);
  std::u16string GetFieldName(int32_t Column);
  // Row -1 (any negative): the record pointer's row. Null outside the
  // result or for an unknown column; else the value, and the pointer moves
  // to that row.
  Variant GetFieldValueByName(const std::u16string& Field, int32_t Row);
  // Field: a column index (numeric variant) or a column name.
  Variant GetFieldValue(const Variant& Field, int32_t Row);
  int32_t FieldCount();
  void First();
  void Next();
  void Prior();
  // -1 for an empty result.
  void Last();

  void InitRecords(TvxRQRecords& RQRecords, int32_t Count);
  // A RecordId beyond the last record appends one record; raises "field not
  // found!" when the record has no slot for Name and Extend is off.
  void SetFieldValueByName(TvxRQRecords& RQRecords, int32_t RecordId, const std::u16string& Name, const Variant& Value,
                           TFieldType DataType, bool Key, bool Extend);
  // Raise "insert exception!" / "update exception!" for a status other than
  // 200, "... exception (" + the answer's Message + ")!" when it reports
  // failure, and "possible SQL injection attack detected!" for a value that
  // looks like one.
  void Insert(TvxRQRecords& RQRecords, const std::string& Table);
  void Update(TvxRQRecords& RQRecords, const std::string& Table);

  // Properties.
  std::u16string RootUrl() const { return FRootUrl; }
  // Kept in the ANSI code page: characters outside it are lost.
  void SetRootUrl(const std::u16string& Value);
  bool AutoCloseSession() const { return FAutoCloseSession; }
  void SetAutoCloseSession(bool Value) { FAutoCloseSession = Value; }
  // The time-outs are those of the HTTP layer: writing has no effect.
  int32_t ConnectTimeout() const { return 0; }
  void SetConnectTimeout(int32_t) {}
  int32_t ReadTimeout() const { return 0; }
  void SetReadTimeout(int32_t) {}

 private:
  // One request through the layer of ComClass; the body, the status in Code.
  std::string http_get(const std::u16string& Command, const std::vector<std::u16string>& Parameters, int32_t& Code);
  std::string http_put(const std::u16string& Command, const std::vector<std::u16string>& Parameters, std::string Body,
                       int32_t& Code);
  void new_token();
  bool session_due() const;
  void check_session();
  void after_use();
  // Work between a session check before and a check and ticker update
  // after, also when Work raises.
  void with_session_check(const std::function<void()>& Work);
  // One query attempt; false when the status was not 200.
  bool query_attempt(const std::u16string& Statement, int32_t& Code);
  void send_records(TvxRQRecords& RQRecords, const std::string& Table, bool IsUpdate);

  std::mutex FWorkLock;
  uint32_t FSessionTicker = 0;
  int32_t FSessionTimeout = 1800;
  std::string FSecuToken;
  int32_t FRecordPointer = 0;
  std::u16string FRootUrl;
  bool FAutoCloseSession = true;

 public:
  std::u16string Version = u"3.0.0";
  std::u16string Message;
  std::u16string User;
  std::u16string Password;
  std::u16string Connection;
  std::string SessionId;
  std::u16string CommandText;
  int32_t MaxRows = 0;
  TvxRQResultSet ResultSet;
  int32_t RecordCount = 0;
  bool ConvertDblQMarks = true;
  TvxEncoding Encoding = vxENC_Mega;
  TvxComClass ComClass = vxCOM_HTTPIndy;
  bool Connected = false;
};
