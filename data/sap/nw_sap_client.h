// TvxNWSapClient: one RFC connection to a SAP system and the function calls
// on it: reads a function module's metadata into a request and a response,
// writes the request into the library's containers, invokes the module and
// reads the results back. Used by the function runner, the table reader and
// the connection test. One thread at a time; the library serves separate
// connections in parallel.
#pragma once

#include <memory>
#include <string>

#include "data/sap/netweaver_api.h"
#include "data/sap/sap_connection_parameter.h"
#include "data/sap/sap_function_data.h"
#include "platform/classes/object.h"

class TvxNWSapClient : public TObject {
 public:
  // Raises "netweaver api init failed" when the library cannot be loaded.
  TvxNWSapClient();
  // Does not close the connection: its owners close it first.
  ~TvxNWSapClient();

  const TvxSAPConnectionParameter& SAPConnectionParameter() const { return FSAPConnectionParameter; }
  void SetSAPConnectionParameter(const TvxSAPConnectionParameter& Value) {
    FSAPConnectionParameter = Value;
  }
  bool Connected() const { return FConnectionHandle != nullptr; }
  void SetFunctionName(const std::u16string& Value) { FFunctionName = Value; }

  // Opens a connection with the 12 logon pairs; raises the library's error.
  void OpenConnection();
  // Closes the connection when one is open; a failure raises and keeps it.
  void CloseConnection();
  // Adds the descriptions of FunctionName's parameters to the request and
  // the response: scalar parameters, and the columns of structures and
  // tables. Nothing is cleared.
  void GetFunctionInfo(TvxSapFunctionData& ARequest, TvxSapFunctionData& AResponse);
  // Runs FunctionName (described by GetFunctionInfo before) with the
  // request's values and fills the response's values.
  void CallFunction(TvxSapFunctionData& ARequest, TvxSapFunctionData& AResponse);

 private:
  void check() const;
  void describe_fields(DATA_CONTAINER_HANDLE function, const RFC_PARAMETER_DESC& parameter,
                       bool check_all, TvxSapTable* first, TvxSapTable* second);
  void send_cell(DATA_CONTAINER_HANDLE handle, const TvxSapTableColumn& column,
                 const Variant& value);
  void send_text(DATA_CONTAINER_HANDLE handle, const std::u16string& name, const Variant& value,
                 int32_t rfc_type);
  void read_row(DATA_CONTAINER_HANDLE handle, TvxSapTable& table, int32_t row);

  std::unique_ptr<TvxNetWeaverAPI> FNetWeaverAPI;
  TvxSAPConnectionParameter FSAPConnectionParameter;
  RFC_CONNECTION_HANDLE FConnectionHandle = nullptr;
  RFC_FUNCTION_DESC_HANDLE FFunctionDescHandle = nullptr;
  RFC_FUNCTION_HANDLE FFunctionHandle = nullptr;
  std::u16string FFunctionName;
  mutable RFC_ERROR_INFO FErrorInfo{};
};
