// TvxADO and TvxADODataSet: see vx_ado.h.
#include "runtime/vx_ado.h"

#include "platform/text/text_convert.h"

void TvxADO::SetADOParamValueByStream(vx::Statement& ADOCommand, const std::u16string& Param, std::string& Value) {
  ADOCommand.bind(vx::utf16_to_utf8(Param), Variant(vx::ansi_to_utf16(Value)));
}

void TvxADODataSet::SetCommandText(const std::string& SQL) {
  // The old rows are dropped before their statement is replaced. Parameters bound to the old
  // statement go with it, so SetParameter has to follow SetCommandText.
  Close();
  statement_ = vx::Statement(connection_, SQL);
}

TvxADODataSet& TvxADODataSet::SetParameter(std::string_view Name, Variant Value) {
  statement_.bind(Name, std::move(Value));
  return *this;
}

void TvxADODataSet::Open() {
  Close();
  rows_ = statement_.query();
  // Set only after the query has returned: when it throws, the data set stays closed.
  active_ = true;
}

void TvxADODataSet::Close() {
  rows_ = vx::ResultSet();
  row_ = 0;
  active_ = false;
}

int64_t TvxADODataSet::ExecSQL() {
  Close();
  return statement_.execute();
}
