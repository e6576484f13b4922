// TvxSapConnection: the logon data of a SAP system, kept as its own copy,
// and the logon test. Used by TvxSAP, the function runner, the table reader
// and scripts. One thread at a time; Trackable.
#pragma once

#include <string>

#include "data/sap/sap_connection_parameter.h"
#include "platform/classes/object.h"
#include "platform/script/trackable.h"

class TvxSapConnection : public TObject, public vx::script::Trackable {
 public:
  explicit TvxSapConnection(const TvxSAPConnectionParameter& ASAPConnectionParameter);

  // Opens and closes a connection of its own: true, or false with the
  // reason in AResponseMessage (cleared first). Raises nothing.
  bool Test(std::u16string& AResponseMessage);

  const TvxSAPConnectionParameter& ConnectionParameter() const { return FSAPConnectionParameter; }

 private:
  TvxSAPConnectionParameter FSAPConnectionParameter;
};
