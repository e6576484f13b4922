/*
 * Copies logon records and turns one into the name/value array the RFC library reads, whose
 * pointers lead into the record's own strings.
 */
#include "data/sap/sap_connection_parameter.h"

TvxSAPConnectionParameter::TvxSAPConnectionParameter(const TvxSAPConnectionParameter& other) {
  *this = other;
}

TvxSAPConnectionParameter& TvxSAPConnectionParameter::operator=(
    const TvxSAPConnectionParameter& other) {
  // Fields are copied by hand, so a new one must be added here too or copies lose it.
  AsHost = other.AsHost;
  MsHost = other.MsHost;
  Client = other.Client;
  SysNr = other.SysNr;
  User = other.User;
  Password = other.Password;
  Group = other.Group;
  Lang = other.Lang;
  Trace = other.Trace;
  CodePage = other.CodePage;
  SapRouter = other.SapRouter;
  R3Name = other.R3Name;
  // Drops pairs built earlier, since assigning the strings may have moved the text they point to.
  FParameters = {};
  return *this;
}

const RFC_CONNECTION_PARAMETER* TvxSAPConnectionParameter::GetRfcConnectionParameters() {
  const std::u16string* values[kPairCount] = {&AsHost, &SysNr, &Client,   &User,
                                              &Password, &Lang, &Group,  &MsHost,
                                              &Trace,  &CodePage, &SapRouter, &R3Name};
  static constexpr const char16_t* kNames[kPairCount] = {
      u"ashost", u"sysnr", u"client", u"user",     u"passwd",    u"lang",
      u"group",  u"mshost", u"trace", u"codepage", u"saprouter", u"r3name"};
  // Name and value are matched by index alone, so both lists must keep the same order.
  for (int32_t i = 0; i < kPairCount; ++i) FParameters[i] = {kNames[i], values[i]->c_str()};
  return FParameters.data();
}
