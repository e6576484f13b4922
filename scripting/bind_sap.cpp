// Script binding of TvxSAP: its three constructors, owned by the script, and
// its parts, borrowed; with it the unpublished TvxSapReadTable, whose object
// scripts reach through ReadTables only.
#include "data/sap/sap.h"
#include "platform/script/script_binder.h"
#include "scripting/bind_sap.h"

using namespace vx::script;

namespace {

// The creators share one pattern: a static factory of TvxSAP gives an owning pointer, and release
// turns it into the raw pointer that is bound. From then on no C++ pointer here frees the object;
// the ReturnsOwned on each registration in bind_sap makes the script its owner.
TvxSAP* create(const std::u16string& SAPClient, const std::u16string& SAPAppServer, const std::u16string& SAPUser,
               const std::u16string& SAPPassword, int32_t SAPSysNumber, const std::u16string& SAPLanguage) {
  return TvxSAP::Create(SAPClient, SAPAppServer, SAPUser, SAPPassword, SAPSysNumber, SAPLanguage).release();
}

// Unlike create, this takes the system number as text, so '01' keeps its leading zero.
TvxSAP* create_ext(const std::u16string& SAPR3Name, const std::u16string& SAPClient,
                   const std::u16string& SAPSysNumber, const std::u16string& SAPAppServer,
                   const std::u16string& SAPMsgServer, const std::u16string& SAPGroupName,
                   const std::u16string& SAPRouter, const std::u16string& SAPUser, const std::u16string& SAPPassword,
                   const std::u16string& SAPLanguage) {
  // All ten arguments have the same type, so the compiler would not notice two of them swapped.
  return TvxSAP::CreateExt(SAPR3Name, SAPClient, SAPSysNumber, SAPAppServer, SAPMsgServer, SAPGroupName, SAPRouter,
                           SAPUser, SAPPassword, SAPLanguage)
      .release();
}

TvxSAP* create_by_connection_params(const TvxSAPConnectionParameter& ASAPConnectionParameter) {
  return TvxSAP::CreateByConnectionParams(ASAPConnectionParameter).release();
}

// Query has two overloads under one script name, which differ in the second parameter: a single
// text or a list of strings. The casts are needed because &R::Query alone is ambiguous.
void bind_read_table(ClassBinder<TvxSapReadTable>& c) {
  using R = TvxSapReadTable;
  using Strings = std::vector<std::u16string>;
  c.Unpublished()
      .Method(u"Query", static_cast<bool (R::*)(const std::u16string&, const std::u16string&, const Strings&,
                                                TvxSapTable*&, int32_t, const std::u16string&)>(&R::Query))
      .Method(u"Query", static_cast<bool (R::*)(const std::u16string&, const Strings&, const Strings&, TvxSapTable*&,
                                                int32_t, const std::u16string&)>(&R::Query));
}

void bind_sap(ClassBinder<TvxSAP>& c) {
  auto logon = c.Record<TvxSAPConnectionParameter>(u"TvxSAPConnectionParameter");
  vx::sap_binding::bind_connection_parameter(logon);
  // ReturnsOwned applies to the method registered just before it, so each constructor needs its
  // own. The properties have getters only, and a part kept in a script variable becomes unusable
  // once its TvxSAP is freed.
  c.Method(u"Create", &create)
      .ReturnsOwned()
      .Method(u"CreateExt", &create_ext)
      .ReturnsOwned()
      .Method(u"CreateByConnectionParams", &create_by_connection_params)
      .ReturnsOwned()
      .Property(u"Connection", &TvxSAP::Connection)
      .Property(u"Functions", &TvxSAP::Functions)
      .Property(u"ReadTables", &TvxSAP::ReadTables);
}

}  // namespace

void RegisterTvxSAPClass(Engine& engine) {
  // The statics are built on the first call, once even if threads meet here; each call then
  // defines both classes in its own engine.
  static const auto read_tables = MakeClassTable<TvxSapReadTable>(u"TvxSapReadTable", {}, bind_read_table);
  static const auto table = MakeClassTable<TvxSAP>(u"TvxSAP", {}, bind_sap);
  read_tables->DefineIn(engine);
  table->DefineIn(engine);
}
