/*
 * Holds one logon record and tries it out on a throwaway client, turning a failure into a message
 * instead of an exception.
 */
#include "data/sap/sap_connection.h"

#include "data/sap/nw_sap_client.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"

TvxSapConnection::TvxSapConnection(const TvxSAPConnectionParameter& ASAPConnectionParameter)
    : FSAPConnectionParameter(ASAPConnectionParameter) {}

bool TvxSapConnection::Test(std::u16string& AResponseMessage) {
  AResponseMessage.clear();
  try {
    // Built inside the try, so a failure to load the RFC library is reported in AResponseMessage
    // like a refused logon.
    TvxNWSapClient client;
    client.SetSAPConnectionParameter(FSAPConnectionParameter);
    client.OpenConnection();
    client.CloseConnection();
    return true;
  } catch (const Exception& e) {
    AResponseMessage = e.Message();
    return false;
  } catch (const std::exception& e) {
    AResponseMessage = vx::utf8_to_utf16(e.what());
    return false;
  }
}
