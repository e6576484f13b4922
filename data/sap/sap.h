// TvxSAP: the script's entry to a SAP system: the logon data (Connection),
// the function runner (Functions) and the table reader (ReadTables), all
// owned; creating it opens no connection. Used by scripts. One thread at a
// time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "data/sap/sap_connection.h"
#include "data/sap/sap_function.h"
#include "data/sap/sap_read_table.h"

class TvxSAP : public TObject {
 public:
  // Raises "netweaver api init failed" when the library cannot be loaded.
  explicit TvxSAP(const TvxSAPConnectionParameter& ASAPConnectionParameter);
  // Frees the function runner, the connection and the table reader, in
  // this order; the first and the last close their connections.
  ~TvxSAP();

  // Client, application server, user, password, the system number as
  // decimal text and the language; the other logon fields empty.
  static std::unique_ptr<TvxSAP> Create(const std::u16string& SAPClient,
                                        const std::u16string& SAPAppServer,
                                        const std::u16string& SAPUser,
                                        const std::u16string& SAPPassword, int32_t SAPSysNumber,
                                        const std::u16string& SAPLanguage);
  // Ten logon fields; trace and code page empty.
  static std::unique_ptr<TvxSAP> CreateExt(
      const std::u16string& SAPR3Name, const std::u16string& SAPClient,
      const std::u16string& SAPSysNumber, const std::u16string& SAPAppServer,
      const std::u16string& SAPMsgServer, const std::u16string& SAPGroupName,
      const std::u16string& SAPRouter, const std::u16string& SAPUser,
      const std::u16string& SAPPassword, const std::u16string& SAPLanguage);
  static std::unique_ptr<TvxSAP> CreateByConnectionParams(
      const TvxSAPConnectionParameter& ASAPConnectionParameter);

  TvxSapConnection* Connection() const { return FSapConnection.get(); }
  TvxSapFunction* Functions() const { return FSapFunction.get(); }
  TvxSapReadTable* ReadTables() const { return FSapReadTable.get(); }

 private:
  std::unique_ptr<TvxSapConnection> FSapConnection;
  std::unique_ptr<TvxSapFunction> FSapFunction;
  std::unique_ptr<TvxSapReadTable> FSapReadTable;
};
