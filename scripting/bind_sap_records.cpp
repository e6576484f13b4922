// The fields of the records the SAP classes' members take and give: the
// logon record TvxSAPConnectionParameter (published on its own as row 39 of
// the registration list, and with the classes that take it) and the RFC
// library's field and parameter descriptions, defined with the classes that
// use them. The library's handles in the descriptions stay out of scripts.
#include <algorithm>

#include "platform/script/script_binder.h"
#include "scripting/bind_sap.h"

using namespace vx::script;

namespace {

// A fixed, zero-terminated UTF-16 array of the library's records as text.
template <size_t N>
Variant text_of(const SAP_UC (&units)[N]) {
  return Variant(std::u16string(units, std::find(units, units + N, SAP_UC(0))));
}
// Stores the text, cut to leave room for the terminating zero.
template <size_t N>
void set_text(SAP_UC (&units)[N], const Variant& value) {
  const std::u16string text = value.to_string().substr(0, N - 1);
  std::fill(units, units + N, SAP_UC(0));
  std::copy(text.begin(), text.end(), units);
}

}  // namespace

namespace vx::sap_binding {

void bind_connection_parameter(RecordBinder<TvxSAPConnectionParameter>& r) {
  using P = TvxSAPConnectionParameter;
  r.Field(u"AsHost", &P::AsHost)
      .Field(u"MsHost", &P::MsHost)
      .Field(u"Client", &P::Client)
      .Field(u"SysNr", &P::SysNr)
      .Field(u"User", &P::User)
      .Field(u"Password", &P::Password)
      .Field(u"Group", &P::Group)
      .Field(u"Lang", &P::Lang)
      .Field(u"Trace", &P::Trace)
      .Field(u"CodePage", &P::CodePage)
      .Field(u"SapRouter", &P::SapRouter)
      .Field(u"R3Name", &P::R3Name);
}

void bind_field_desc(RecordBinder<RFC_FIELD_DESC>& r) {
  using D = RFC_FIELD_DESC;
  r.Field(
       u"name", [](const D& d) { return text_of(d.name); }, [](D& d, const Variant& v) { set_text(d.name, v); })
      .Field(u"type", &D::type)
      .Field(u"nucLength", &D::nucLength)
      .Field(u"nucOffset", &D::nucOffset)
      .Field(u"ucLength", &D::ucLength)
      .Field(u"ucOffset", &D::ucOffset)
      .Field(u"decimals", &D::decimals);
}

void bind_parameter_desc(RecordBinder<RFC_PARAMETER_DESC>& r) {
  using D = RFC_PARAMETER_DESC;
  r.Field(
       u"name", [](const D& d) { return text_of(d.name); }, [](D& d, const Variant& v) { set_text(d.name, v); })
      .Field(u"type", &D::type)
      .Field(u"direction", &D::direction)
      .Field(u"nucLength", &D::nucLength)
      .Field(u"ucLength", &D::ucLength)
      .Field(u"decimals", &D::decimals)
      .Field(
          u"defaultValue", [](const D& d) { return text_of(d.defaultValue); },
          [](D& d, const Variant& v) { set_text(d.defaultValue, v); })
      .Field(
          u"parameterText", [](const D& d) { return text_of(d.parameterText); },
          [](D& d, const Variant& v) { set_text(d.parameterText, v); })
      .Field(u"optional", &D::optional);
}

}  // namespace vx::sap_binding

void RegisterTvxSAPConnectionParameterRecord(Engine& engine) {
  if (engine.FindClass(u"TvxSAPConnectionParameter")) return;
  RecordBinder<TvxSAPConnectionParameter> record = BindRecord<TvxSAPConnectionParameter>(engine, u"TvxSAPConnectionParameter");
  vx::sap_binding::bind_connection_parameter(record);
}
