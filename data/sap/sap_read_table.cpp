#include "data/sap/sap_read_table.h"

#include "data/sap/nw_sap_client.h"
#include "data/sap/sap_function.h"
#include "foundation/vx_conversion.h"
#include "foundation/vx_date_time.h"
#include "platform/rtl/exception.h"

namespace vx::sap {

namespace {

constexpr size_t kMaxQueryLength = 72;

std::u16string_view trimmed(std::u16string_view text) {
  while (!text.empty() && text.front() < 33) text.remove_prefix(1);
  while (!text.empty() && text.back() < 33) text.remove_suffix(1);
  return text;
}

struct Field {
  std::u16string name;
  size_t offset;
  size_t length;
  char16_t letter;
};

uint16_t column_type(char16_t letter) {
  switch (letter) {
    case u'B': case u'S': case u'I': return varInteger;
    case u'P': case u'F': return varDouble;
    case u'D': case u'T': return varDate;
    case u'C': case u'N': case u'X': return varString;
    // A type without a form of its own (such as ABAP's string "g") keeps its
    // place as text, so that column f stays field f.
    default: return varUString;
  }
}

Variant cell_value(const std::u16string& value, char16_t letter) {
  switch (letter) {
    case u'B': case u'S': case u'I':
      return Variant(static_cast<int64_t>(TvxConversion::StrToInt(value, -1)));
    case u'P': case u'F':
      return Variant(TvxConversion::StrToFloat(value, false, 0));
    case u'D':
      return Variant::FromDate(TvxDateTime::StrToDateExt(value, std::vector<std::u16string>{u"yyyymmdd"}, 0));
    case u'T':
      return Variant::FromDate(TvxDateTime::StrToTimeExt(value, std::vector<std::u16string>{u"hhnnss"}, 0));
    default:
      return Variant(value);
  }
}

}  // namespace

void cut_read_table_lines(TvxSapTable& fields, TvxSapTable& data, TvxSapTable& result) {
  std::vector<Field> layout;
  for (uint32_t f = 0; f < fields.RowCount(); ++f) {
    std::u16string letter = fields.Cells(u"TYPE", int32_t(f)).to_string();
    layout.push_back(Field{
        fields.Cells(u"FIELDNAME", int32_t(f)).to_string(),
        size_t(std::max<int64_t>(0, TvxConversion::StrToInt(fields.Cells(u"OFFSET", int32_t(f)).to_string(), -1))),
        size_t(std::max<int64_t>(0, TvxConversion::StrToInt(fields.Cells(u"LENGTH", int32_t(f)).to_string(), -1))),
        letter.empty() ? u' ' : static_cast<char16_t>(letter[0] >= u'a' && letter[0] <= u'z' ? letter[0] - 32 : letter[0])});
  }
  const uint32_t rows = data.RowCount();
  result.SetRowCount(rows);
  for (size_t f = 0; f < layout.size() && rows > 0; ++f)
    result.Columns()->Add(layout[f].name, column_type(layout[f].letter));
  for (uint32_t r = 0; r < rows; ++r) {
    const std::u16string line = data.Cells(u"WA", int32_t(r)).to_string();
    const std::u16string_view view(line);
    for (size_t f = 0; f < layout.size(); ++f) {
      const Field& field = layout[f];
      std::u16string_view part = field.offset < view.size() ? view.substr(field.offset, field.length) : std::u16string_view();
      result.SetCells(Variant(int32_t(f)), int32_t(r), cell_value(std::u16string(trimmed(part)), field.letter));
    }
  }
}

}  // namespace vx::sap

TvxSapReadTable::TvxSapReadTable(TvxSapConnection* AConnection)
    : FSapConnection(AConnection), FSapClient(std::make_unique<TvxNWSapClient>()) {}

TvxSapReadTable::~TvxSapReadTable() {
  try {
    FSapClient->CloseConnection();
  } catch (const Exception&) {
    // The connection is gone with the client either way.
  }
}

bool TvxSapReadTable::Query(const std::u16string& ATableName, const std::u16string& AQueryString,
                            const std::vector<std::u16string>& AFields, TvxSapTable*& AResultTable,
                            int32_t AMaxResults, const std::u16string& AReadTableModule) {
  return Query(ATableName, std::vector<std::u16string>{AQueryString}, AFields, AResultTable,
               AMaxResults, AReadTableModule);
}

bool TvxSapReadTable::Query(const std::u16string& ATableName,
                            const std::vector<std::u16string>& AQueryStrings,
                            const std::vector<std::u16string>& AFields, TvxSapTable*& AResultTable,
                            int32_t AMaxResults, const std::u16string& AReadTableModule) {
  if (!AResultTable) throw Exception("no result table");
  AResultTable->Clear();
  if (!FSapClient->Connected()) {
    FSapClient->SetSAPConnectionParameter(FSapConnection->ConnectionParameter());
    FSapClient->OpenConnection();
  }
  TvxSapFunctionData request, response;
  TvxSapFunction function(FSapConnection);
  request.SetParameter(u"QUERY_TABLE", Variant(ATableName));
  request.SetParameter(u"DELIMITER", Variant(u"|"));
  request.SetParameter(u"ROWCOUNT", Variant(AMaxResults));
  for (size_t k = 0; k < AQueryStrings.size(); ++k) {
    if (AQueryStrings[k].size() > vx::sap::kMaxQueryLength)
      throw Exception("length of query (OPTIONS) exceeds max size");
    request.SetParameter(u"OPTIONS", u"TEXT", int32_t(k), Variant(AQueryStrings[k]));
  }
  for (size_t k = 0; k < AFields.size(); ++k)
    request.SetParameter(u"FIELDS", u"FIELDNAME", int32_t(k), Variant(AFields[k]));
  function.Execute(AReadTableModule, &request, &response);
  vx::sap::cut_read_table_lines(*response.Tables(u"FIELDS"), *response.Tables(u"DATA"), *AResultTable);
  return true;
}
