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
  // Keeps the connection object (not owned) and watches whether it lives;
  // raises "netweaver api init failed" when the library cannot be loaded.
  explicit TvxSapFunction(TvxSapConnection* AConnection);
  // Closes the connection when one is open.
  ~TvxSapFunction();

  // Clears the response, describes the module into request and response,
  // runs it and returns true; failures raise. Opening its connection needs
  // the connection object: raises when it is nil or freed (a script may
  // free the one it made the function with).
  bool Execute(const std::u16string& AFunctionName, TvxSapFunctionData* ARequest,
               TvxSapFunctionData* AResponse);

 private:
  TvxSapConnection* FSapConnection;
  std::weak_ptr<char> FConnectionAlive;
  std::unique_ptr<TvxNWSapClient> FSapClient;
};
