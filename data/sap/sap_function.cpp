/*
 * Runs function modules over one client that is connected on first use and then reused. Each call
 * clears the response, connects if needed, has the client describe the module and then calls it.
 */
#include "data/sap/sap_function.h"

#include "data/sap/nw_sap_client.h"
#include "platform/rtl/exception.h"

TvxSapFunction::TvxSapFunction(TvxSapConnection* AConnection)
    : FSapConnection(AConnection),
      FConnectionAlive(AConnection ? AConnection->liveness_token() : std::weak_ptr<char>()),
      FSapClient(std::make_unique<TvxNWSapClient>()) {}

TvxSapFunction::~TvxSapFunction() {
  try {
    FSapClient->CloseConnection();
  } catch (const Exception&) {
    // The connection is gone with the client either way.
  }
}

bool TvxSapFunction::Execute(const std::u16string& AFunctionName, TvxSapFunctionData* ARequest,
                             TvxSapFunctionData* AResponse) {
  if (!ARequest || !AResponse) throw Exception("request and response expected, not nil");
  // Cleared before anything can fail in connecting, so no old results remain; request and response
  // must therefore be different objects.
  AResponse->Clear();
  if (!FSapClient->Connected()) {
    // A nil connection leaves the token empty, which also counts as expired, so this check covers
    // both cases before the raw pointer is used.
    if (FConnectionAlive.expired()) throw Exception("the connection object of the function is freed");
    FSapClient->SetSAPConnectionParameter(FSapConnection->ConnectionParameter());
    FSapClient->OpenConnection();
  }
  FSapClient->SetFunctionName(AFunctionName);
  FSapClient->GetFunctionInfo(*ARequest, *AResponse);
  FSapClient->CallFunction(*ARequest, *AResponse);
  return true;
}
