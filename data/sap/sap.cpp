/*
 * Builds the object a script uses to reach one SAP system from a single logon record. The three
 * factories differ only in how they fill that record; each ends in the constructor, which copies
 * it into the connection object and hands that object's raw pointer to the function runner and the
 * table reader. The logon values are not checked here, so a wrong one shows up no earlier than the
 * first attempt to connect.
 */
#include "data/sap/sap.h"

// Members are initialised in the order the class declares them, so FSapConnection must stay
// declared first: the other two initialisers already call get() on it.
TvxSAP::TvxSAP(const TvxSAPConnectionParameter& ASAPConnectionParameter)
    : FSapConnection(std::make_unique<TvxSapConnection>(ASAPConnectionParameter)),
      FSapFunction(std::make_unique<TvxSapFunction>(FSapConnection.get())),
      FSapReadTable(std::make_unique<TvxSapReadTable>(FSapConnection.get())) {}

TvxSAP::~TvxSAP() {
  FSapFunction.reset();
  FSapConnection.reset();
  FSapReadTable.reset();
}

std::unique_ptr<TvxSAP> TvxSAP::Create(const std::u16string& SAPClient,
                                       const std::u16string& SAPAppServer,
                                       const std::u16string& SAPUser,
                                       const std::u16string& SAPPassword, int32_t SAPSysNumber,
                                       const std::u16string& SAPLanguage) {
  TvxSAPConnectionParameter logon;
  logon.Client = SAPClient;
  logon.AsHost = SAPAppServer;
  logon.User = SAPUser;
  logon.Password = SAPPassword;
  // Decimal digits are ASCII, so widening them char by char gives the same text: 7 becomes u"7",
  // with no zero put in front.
  const std::string number = std::to_string(SAPSysNumber);
  logon.SysNr = std::u16string(number.begin(), number.end());
  logon.Lang = SAPLanguage;
  return std::make_unique<TvxSAP>(logon);
}

std::unique_ptr<TvxSAP> TvxSAP::CreateExt(
    const std::u16string& SAPR3Name, const std::u16string& SAPClient,
    const std::u16string& SAPSysNumber, const std::u16string& SAPAppServer,
    const std::u16string& SAPMsgServer, const std::u16string& SAPGroupName,
    const std::u16string& SAPRouter, const std::u16string& SAPUser,
    const std::u16string& SAPPassword, const std::u16string& SAPLanguage) {
  TvxSAPConnectionParameter logon;
  logon.R3Name = SAPR3Name;
  logon.Client = SAPClient;
  // Comes in as text, so a leading zero as in u"00" survives, which the number taken by Create
  // cannot carry.
  logon.SysNr = SAPSysNumber;
  logon.AsHost = SAPAppServer;
  logon.MsHost = SAPMsgServer;
  logon.Group = SAPGroupName;
  logon.SapRouter = SAPRouter;
  logon.User = SAPUser;
  logon.Password = SAPPassword;
  logon.Lang = SAPLanguage;
  return std::make_unique<TvxSAP>(logon);
}

std::unique_ptr<TvxSAP> TvxSAP::CreateByConnectionParams(
    const TvxSAPConnectionParameter& ASAPConnectionParameter) {
  return std::make_unique<TvxSAP>(ASAPConnectionParameter);
}
