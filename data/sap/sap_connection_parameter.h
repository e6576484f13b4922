// TvxSAPConnectionParameter: the logon data of a SAP connection and the list
// of 12 name/value pairs that opening a connection hands to the RFC library.
// Used by the SAP client and the script classes; a plain value, one user at a
// time (the pair list points into the record's own strings).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "data/sap/sap_rfc_api.h"

struct TvxSAPConnectionParameter {
  std::u16string AsHost;
  std::u16string MsHost;
  std::u16string Client;
  std::u16string SysNr;
  std::u16string User;
  std::u16string Password;
  std::u16string Group;
  std::u16string Lang;
  std::u16string Trace;
  std::u16string CodePage;
  std::u16string SapRouter;
  std::u16string R3Name;

  TvxSAPConnectionParameter() = default;
  // A copy takes the texts; its pair list is built afresh when asked for.
  TvxSAPConnectionParameter(const TvxSAPConnectionParameter& other);
  TvxSAPConnectionParameter& operator=(const TvxSAPConnectionParameter& other);

  // Fills the pair list (ashost, sysnr, client, user, passwd, lang, group,
  // mshost, trace, codepage, saprouter, r3name; empty values as empty texts)
  // and returns its first pair. Valid while the record and its texts stay
  // unchanged.
  const RFC_CONNECTION_PARAMETER* GetRfcConnectionParameters();
  // Always 12.
  int32_t GetRfcConnectionParametersCount() const { return kPairCount; }

  static constexpr int32_t kPairCount = 12;

 private:
  std::array<RFC_CONNECTION_PARAMETER, kPairCount> FParameters{};
};
