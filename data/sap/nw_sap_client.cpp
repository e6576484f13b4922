/*
 * Describes and runs function modules over one connection, using entry points looked up in the
 * loaded library. GetFunctionInfo turns the module's metadata into parameter and column
 * descriptions; CallFunction later follows them to fill a function container, invoke it and read
 * the results back. The connection must be open first, and GetFunctionInfo must come before
 * CallFunction because it stores the function description handle. Library calls report into the
 * shared FErrorInfo, and check() turns a failure there into an exception. Guards release the
 * function containers on the way out.
 */
#include "data/sap/nw_sap_client.h"

#include <cstdio>
#include <vector>

#include "data/sap/sap_helper.h"
#include "platform/datetime/date_time.h"

using vx::sap::NetWeaverExport;

namespace {

// A name of the library's records: at most 30 units, up to the first zero.
std::u16string abap_name(const SAP_UC (&name)[31]) {
  // The view covers 30 of the 31 units, so a name without a zero still ends. In that case find
  // returns npos and substr keeps the full 30.
  std::u16string_view text(name, 30);
  return std::u16string(text.substr(0, text.find(u'\0')));
}

// A time field receives the time of day of a date-time value.
std::u16string sap_time(double value) {
  uint16_t hour = 0, minute = 0, second = 0, msec = 0;
  DecodeTime(value, hour, minute, second, msec);
  char text[16];
  // Two digits each, without separators: 14:30:05 becomes "143005". Milliseconds are dropped.
  std::snprintf(text, sizeof text, "%02u%02u%02u", unsigned(hour), unsigned(minute),
                unsigned(second));
  // Copies exactly the six digits, widening each char to a UTF-16 unit.
  return std::u16string(text, text + 6);
}

// These types have no single text value, so CallFunction leaves them out when it sends changing
// parameters and when it reads results as strings.
bool is_container_type(int32_t type) {
  return type == RFCTYPE_STRUCTURE || type == RFCTYPE_TABLE || type == RFCTYPE_ABAPOBJECT;
}

// Destroys a function container on every way out.
class FunctionGuard {
 public:
  // Keeps a reference, not a copy, so the destructor can also clear the caller's variable. For
  // FFunctionHandle this means that the member does not keep a destroyed container after the call.
  explicit FunctionGuard(RFC_FUNCTION_HANDLE& handle) : handle_(handle) {}
  ~FunctionGuard() {
    if (!handle_) return;
    // A separate record, so that releasing the container while an exception is on its way does not
    // overwrite FErrorInfo.
    RFC_ERROR_INFO ignored{};
    // entry points raise when an export is missing, and an exception leaving a destructor would
    // end the program.
    try {
      TvxNetWeaverAPI::Entry<RfcDestroyFunction_fn>(NetWeaverExport::RfcDestroyFunction)(handle_,
                                                                                       &ignored);
    } catch (const Exception&) {
      // Without the export the container cannot be released.
    }
    handle_ = nullptr;
  }
  // Two guards on one variable would compete for the same container, so copying is ruled out.
  FunctionGuard(const FunctionGuard&) = delete;
  FunctionGuard& operator=(const FunctionGuard&) = delete;

 private:
  RFC_FUNCTION_HANDLE& handle_;
};

// Shortens the lookup of a typed entry point. A missing export raises here, before the library is
// called.
template <class Fn>
Fn entry(NetWeaverExport which) {
  return TvxNetWeaverAPI::Entry<Fn>(which);
}

}  // namespace

TvxNWSapClient::TvxNWSapClient() : FNetWeaverAPI(std::make_unique<TvxNetWeaverAPI>()) {}

TvxNWSapClient::~TvxNWSapClient() = default;

// Looks at the result of the latest library call that wrote FErrorInfo, so it belongs directly
// after the call it judges; the next call overwrites the record.
void TvxNWSapClient::check() const { TvxNetWeaverAPI::CheckError(FErrorInfo); }

void TvxNWSapClient::OpenConnection() {
  auto open = entry<RfcOpenConnection_fn>(NetWeaverExport::RfcOpenConnection);
  // The pairs point into the record's texts; built right before the call.
  const RFC_CONNECTION_PARAMETER* pairs = FSAPConnectionParameter.GetRfcConnectionParameters();
  FConnectionHandle = open(pairs, FSAPConnectionParameter.GetRfcConnectionParametersCount(), &FErrorInfo);
  // Cleared before check() raises, so Connected() is false after a failed logon and
  // CloseConnection has nothing to close.
  if (FErrorInfo.code != Rfc_Ok) FConnectionHandle = nullptr;
  check();
}

void TvxNWSapClient::CloseConnection() {
  if (!FConnectionHandle) return;
  entry<RfcCloseConnection_fn>(NetWeaverExport::RfcCloseConnection)(FConnectionHandle, &FErrorInfo);
  check();
  FConnectionHandle = nullptr;
}

// Fetches the parameter's structure or table from the function container, asks for its type and
// adds a column for each field to first and, when given, to second. The caller passes structure or
// table parameters; whatever is not a structure is fetched as a table.
void TvxNWSapClient::describe_fields(DATA_CONTAINER_HANDLE function,
                                     const RFC_PARAMETER_DESC& parameter, bool check_all,
                                     TvxSapTable* first, TvxSapTable* second) {
  const std::u16string name = abap_name(parameter.name);
  DATA_CONTAINER_HANDLE handle = nullptr;
  if (parameter.type == RFCTYPE_STRUCTURE)
    entry<RfcGetStructure_fn>(NetWeaverExport::RfcGetStructure)(function, name.c_str(), &handle,
                                                               &FErrorInfo);
  else
    entry<RfcGetTable_fn>(NetWeaverExport::RfcGetTable)(function, name.c_str(), &handle, &FErrorInfo);
  check();
  RFC_TYPE_DESC_HANDLE type =
      entry<RfcDescribeType_fn>(NetWeaverExport::RfcDescribeType)(handle, &FErrorInfo);
  // With check_all false, error codes from the type and count calls do not raise, and the loop
  // runs on count, which starts at 0. A missing export raises in either case, because the lookup
  // itself throws.
  if (check_all) check();
  unsigned count = 0;
  entry<RfcGetFieldCount_fn>(NetWeaverExport::RfcGetFieldCount)(type, &count, &FErrorInfo);
  if (check_all) check();
  auto field_by_index = entry<RfcGetFieldDescByIndex_fn>(NetWeaverExport::RfcGetFieldDescByIndex);
  for (unsigned i = 0; i < count; ++i) {
    RFC_FIELD_DESC field{};
    field_by_index(type, i, &field, &FErrorInfo);
    check();
    first->Columns()->Add(abap_name(field.name), field);
    if (second) second->Columns()->Add(abap_name(field.name), field);
  }
}

void TvxNWSapClient::GetFunctionInfo(TvxSapFunctionData& ARequest, TvxSapFunctionData& AResponse) {
  // Kept in the member because CallFunction creates its container from the same description.
  FFunctionDescHandle = entry<RfcGetFunctionDesc_fn>(NetWeaverExport::RfcGetFunctionDesc)(
      FConnectionHandle, FFunctionName.c_str(), &FErrorInfo);
  check();
  // This container is not invoked. It exists so that describe_fields can open its structures and
  // tables and read their types.
  RFC_FUNCTION_HANDLE function =
      entry<RfcCreateFunction_fn>(NetWeaverExport::RfcCreateFunction)(FFunctionDescHandle, &FErrorInfo);
  check();
  FunctionGuard guard(function);
  unsigned count = 0;
  entry<RfcGetParameterCount_fn>(NetWeaverExport::RfcGetParameterCount)(FFunctionDescHandle, &count,
                                                                       &FErrorInfo);
  check();
  auto by_index = entry<RfcGetParameterDescByIndex_fn>(NetWeaverExport::RfcGetParameterDescByIndex);
  for (unsigned i = 0; i < count; ++i) {
    RFC_PARAMETER_DESC parameter{};
    by_index(FFunctionDescHandle, i, &parameter, &FErrorInfo);
    check();
    const std::u16string name = abap_name(parameter.name);
    switch (parameter.direction) {
      // Directions are seen from the module: import values go into the request, export values come
      // back in the response. Structures and tables become column lists there, and other types
      // become parameter descriptions.
      case RFC_IMPORT:
      case RFC_EXPORT: {
        TvxSapFunctionData& data = parameter.direction == RFC_IMPORT ? ARequest : AResponse;
        if (parameter.type == RFCTYPE_STRUCTURE)
          describe_fields(function, parameter, false, data.Structures(name), nullptr);
        else if (parameter.type == RFCTYPE_TABLE)
          describe_fields(function, parameter, false, data.Tables(name), nullptr);
        else
          data.Parameters()->SetDescription(name, parameter);
        break;
      }
      // Described on both sides because the value travels both ways. Structures and tables get no
      // columns here, and CallFunction passes over them.
      case RFC_CHANGING:
        ARequest.Parameters()->SetDescription(name, parameter);
        AResponse.Parameters()->SetDescription(name, parameter);
        break;
      // One walk over the fields fills both sides, so request and response have the same columns
      // for the table.
      case RFC_TABLES:
        describe_fields(function, parameter, true, ARequest.Tables(name), AResponse.Tables(name));
        break;
      default:
        break;
    }
  }
}

// Sends one value as text. A date value for a time field is cut down to its time of day;
// everything else goes through VarToSapStr.
void TvxNWSapClient::send_text(DATA_CONTAINER_HANDLE handle, const std::u16string& name,
                               const Variant& value, int32_t rfc_type) {
  // The value may be a reference to another variant, so its type is tested on the target.
  const Variant& plain = value.deref();
  std::u16string text = plain.VarType() == varDate && rfc_type == RFCTYPE_TIME
                            ? sap_time(plain.to_date())
                            : TvxSapHelper::VarToSapStr(plain);
  // An empty text is not sent, and the field keeps the initial value of the new container.
  if (text.empty()) return;
  entry<RfcSetString_fn>(NetWeaverExport::RfcSetString)(handle, name.c_str(), text.c_str(),
                                                       static_cast<unsigned>(text.size()), &FErrorInfo);
  check();
}

// Byte fields go out as raw data with an explicit length, so zeros inside them survive; other
// types go through send_text. Unlike there, an empty value is still sent, with length 0.
void TvxNWSapClient::send_cell(DATA_CONTAINER_HANDLE handle, const TvxSapTableColumn& column,
                               const Variant& value) {
  if (column.FieldDesc().type != RFCTYPE_BYTE) {
    send_text(handle, column.Name(), value, column.FieldDesc().type);
    return;
  }
  const std::string bytes = value.to_ansi_string();
  entry<RfcSetBytes_fn>(NetWeaverExport::RfcSetBytes)(
      handle, column.Name().c_str(), reinterpret_cast<const SAP_RAW*>(bytes.data()),
      static_cast<unsigned>(bytes.size()), &FErrorInfo);
  check();
}

// Reads the current row of the handle into the given row of the table. For tables the caller must
// have moved the library's cursor first.
void TvxNWSapClient::read_row(DATA_CONTAINER_HANDLE handle, TvxSapTable& table, int32_t row) {
  for (int32_t j = 0; j < table.Columns()->Count(); ++j) {
    TvxSapTableColumn* column = table.Columns()->At(j);
    std::u16string text;
    FNetWeaverAPI->RfcGetString2(handle, column->Name().c_str(), text, &FErrorInfo);
    check();
    const int32_t rfc_type = column->FieldDesc().type;
    // The type is settled on row 0 and used again for later rows, so reading has to start with row
    // 0.
    if (row == 0) column->SetVarType(TvxNwSapHelper::GetVarTypeFromNwSapClientType(rfc_type));
    table.SetCells(Variant(j), row, TvxSapHelper::SapStrToVar(text, column->VarType(), rfc_type));
  }
}

// Sends parameters, then structures, then tables, invokes the module, and reads the results back
// in the same order. The first failing step raises and skips the rest.
void TvxNWSapClient::CallFunction(TvxSapFunctionData& ARequest, TvxSapFunctionData& AResponse) {
  FFunctionHandle =
      entry<RfcCreateFunction_fn>(NetWeaverExport::RfcCreateFunction)(FFunctionDescHandle, &FErrorInfo);
  check();
  // Released also when a step fails, so retries do not pile up containers.
  FunctionGuard guard(FFunctionHandle);

  // Import and changing values; a changing structure, table or object is
  // described as a parameter only and is not sent.
  for (const auto& entry_pair : ARequest.Parameters()->Entries()) {
    const RFC_PARAMETER_DESC& description = entry_pair.Value.Description;
    const bool import = description.direction == RFC_IMPORT;
    const bool changing = description.direction == RFC_CHANGING && !is_container_type(description.type);
    // A value the caller set under a name that the module does not have carries no import or
    // changing direction from the metadata, so it is passed over.
    if (import || changing)
      send_text(FFunctionHandle, abap_name(description.name), entry_pair.Value.Value, description.type);
  }

  auto get_structure = entry<RfcGetStructure_fn>(NetWeaverExport::RfcGetStructure);
  auto get_table = entry<RfcGetTable_fn>(NetWeaverExport::RfcGetTable);
  for (const auto& [name, table] : ARequest.StructureEntries()) {
    RFC_STRUCTURE_HANDLE handle = nullptr;
    get_structure(FFunctionHandle, name.c_str(), &handle, &FErrorInfo);
    check();
    // Makes sure row 0 exists even when the caller set no cell; empty text cells are then skipped.
    table->SetRowCount(1);
    for (int32_t j = 0; j < table->Columns()->Count(); ++j)
      send_cell(handle, *table->Columns()->At(j), table->Cells(Variant(j), 0));
  }
  auto append_row = entry<RfcAppendNewRow_fn>(NetWeaverExport::RfcAppendNewRow);
  for (const auto& [name, table] : ARequest.TableEntries()) {
    RFC_TABLE_HANDLE handle = nullptr;
    get_table(FFunctionHandle, name.c_str(), &handle, &FErrorInfo);
    check();
    for (uint32_t i = 0; i < table->RowCount(); ++i) {
      // The new row becomes the current one, and the cells that follow are written to it through
      // the table handle. A row of empty cells is still appended, so row numbers match the
      // request.
      append_row(handle, &FErrorInfo);
      check();
      for (int32_t j = 0; j < table->Columns()->Count(); ++j)
        send_cell(handle, *table->Columns()->At(j), table->Cells(Variant(j), int32_t(i)));
    }
  }

  entry<RfcInvoke_fn>(NetWeaverExport::RfcInvoke)(FConnectionHandle, FFunctionHandle, &FErrorInfo);
  check();

  // Export and changing values.
  std::vector<RFC_PARAMETER_DESC> results;
  // Copies the descriptions first, because the next loop writes to the same parameter collection
  // through SetItems.
  for (const auto& entry_pair : AResponse.Parameters()->Entries()) {
    const RFC_PARAMETER_DESC& description = entry_pair.Value.Description;
    if ((description.direction == RFC_EXPORT || description.direction == RFC_CHANGING) &&
        !is_container_type(description.type))
      results.push_back(description);
  }
  for (const RFC_PARAMETER_DESC& description : results) {
    const std::u16string name = abap_name(description.name);
    std::u16string text;
    FNetWeaverAPI->RfcGetString2(FFunctionHandle, name.c_str(), text, &FErrorInfo);
    check();
    // The description's type chooses both the variant type and the conversion of the text.
    AResponse.Parameters()->SetItems(
        name, TvxSapHelper::SapStrToVar(
                  text, TvxNwSapHelper::GetVarTypeFromNwSapClientType(description.type),
                  description.type));
  }
  for (const auto& [name, table] : AResponse.StructureEntries()) {
    RFC_STRUCTURE_HANDLE handle = nullptr;
    get_structure(FFunctionHandle, name.c_str(), &handle, &FErrorInfo);
    check();
    table->SetRowCount(1);
    read_row(handle, *table, 0);
  }
  auto row_count = entry<RfcGetRowCount_fn>(NetWeaverExport::RfcGetRowCount);
  auto move_to = entry<RfcMoveTo_fn>(NetWeaverExport::RfcMoveTo);
  for (const auto& [name, table] : AResponse.TableEntries()) {
    RFC_TABLE_HANDLE handle = nullptr;
    get_table(FFunctionHandle, name.c_str(), &handle, &FErrorInfo);
    check();
    unsigned rows = 0;
    row_count(handle, &rows, &FErrorInfo);
    check();
    // Sized from the library's count, so rows from an earlier call do not outlast a shorter
    // result.
    table->SetRowCount(rows);
    for (unsigned i = 0; i < rows; ++i) {
      // The string getters read the current row, so the cursor must move before each read_row. Row
      // numbers start at 0 on both sides.
      move_to(handle, i, &FErrorInfo);
      check();
      read_row(handle, *table, int32_t(i));
    }
  }
}
