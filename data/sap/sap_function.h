// TvxSapFunction: runs function modules on one SAP connection that it opens
// on the first Execute and keeps until it is freed. Used by TvxSAP, the
// table reader and scripts. One thread at a time; Trackable.
#pragma once

#include <memory>
#include <string>

#include "data/sap/sap_connection.h"
#include "data/sap/sap_function_data.h"

class TvxNWSapClient;

class TvxSapFunction : public TObject, public vx::script::Trackable {
 public:
  // Keeps the connection object (not owned); raises "netweaver api init
  // failed" when the library cannot be loaded.
  explicit TvxSapFunction(TvxSapConnection* AConnection);
  // Closes the connection when one is open.
  ~TvxSapFunction();

  // Clears the response, describes the module into request and response,
  // runs it and returns true; failures raise.
  bool Execute(const std::u16string& AFunctionName, TvxSapFunctionData* ARequest,
               TvxSapFunctionData* AResponse);

 private:
  TvxSapConnection* FSapConnection;
  std::unique_ptr<TvxNWSapClient> FSapClient;
};
