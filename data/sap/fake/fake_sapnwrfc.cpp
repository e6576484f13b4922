// The fake NetWeaver RFC library of the SAP connector's tests: the 56 exports
// the binding resolves, of which those the connector calls act on a scenario
// that a test writes through FakeRfc_Control, and record what they receive.
// Built as a plug-in in variants (data/sap/fake/CMakeLists.txt). The state is
// process-wide behind one mutex. Connection handles are numbers that are
// never handed out twice; the calls that take one answer Rfc_Invalid_Handle
// for any handle that is not open (never opened, closed, or null), as the
// library does.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "data/sap/sap_rfc_api.h"

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::u16string widen(const std::string& text) {  // the commands are ASCII
  return std::u16string(text.begin(), text.end());
}

std::string narrow(const SAP_UC* text, size_t length) {
  std::string out;
  for (size_t i = 0; i < length; ++i) out += text[i] < 0x80 ? char(text[i]) : '?';
  return out;
}

std::string narrow(const SAP_UC* text) {
  size_t length = 0;
  while (text && text[length]) ++length;
  return narrow(text, length);
}

// The size of a field or parameter as the library describes it: lengths in
// bytes in a non-Unicode and in a Unicode system, and the decimals.
struct FieldSize {
  unsigned nuc = 0;
  unsigned uc = 0;
  int32_t decimals = 0;
};

struct LineField {
  std::string name;
  int type;
  FieldSize size;
};

struct LineType {
  std::vector<LineField> fields;
};

struct Parameter {
  std::string name;
  int direction;
  int type;
  std::string line;  // the line type of a structure or table
  FieldSize size;    // of a structure: taken from its line when described
};

struct Function {
  std::string name;
  std::vector<Parameter> parameters;
};

using Row = std::map<std::string, std::u16string>;

// A function's parameter container, a structure or a table.
struct Container {
  const Function* function = nullptr;
  const LineType* line = nullptr;
  bool table = false;
  std::string name;
  Row fields;
  std::map<std::string, std::unique_ptr<Container>> children;
  std::vector<Row> rows;
  size_t current = 0;
};

// The database table that the table-reading module reads.
struct SourceField {
  std::string name;
  std::string letter;
  size_t length;
};

struct State {
  std::mutex lock;
  std::set<uintptr_t> open_connections;
  uintptr_t next_connection = 0x5a0000;  // handles are never reused
  int loads = 0;
  int opens = 0;
  int closes = 0;
  int creates = 0;
  int destroys = 0;
  std::string user, password;  // logon data that opens; empty: any
  std::vector<std::pair<std::string, std::u16string>> values;  // canned texts, in order
  std::u16string structure;                                     // content of a structure
  std::string pairs;       // "name=value\n" of the last open
  std::string received;    // "RfcGetString NAME size\n" and the like
  std::string answer;      // the last answer of FakeRfc_Control
  std::map<std::string, LineType> types;
  std::map<std::string, Function> functions;
  std::map<std::string, std::vector<Row>> canned_rows;  // table name -> rows after invoke
  std::string read_table_module;
  std::vector<SourceField> source_fields;
  std::vector<std::vector<std::string>> source_rows;
};

State& state() {
  static State* s = new State;
  return *s;
}

__attribute__((constructor)) void count_load() { state().loads++; }

void set_error(RFC_ERROR_INFO* error, Rfc_Rc code, const char* message) {
  if (!error) return;
  std::memset(error, 0, sizeof(*error));
  error->code = code;
  for (size_t i = 0; message && message[i] && i + 1 < std::size(error->message); ++i)
    error->message[i] = static_cast<unsigned char>(message[i]);
}

// Called under the lock: false (and the error set) for a handle that is not open.
bool connection_is_open(RFC_CONNECTION_HANDLE handle, RFC_ERROR_INFO* error) {
  if (state().open_connections.count(reinterpret_cast<uintptr_t>(handle))) return true;
  set_error(error, Rfc_Invalid_Handle, "invalid connection handle");
  return false;
}

// The size of a field of the given type: `length` counts characters for the
// character-like types and bytes for packed numbers and raw bytes (0: the
// type's usual size); the other types have a fixed size, references 8 bytes.
FieldSize size_of(int type, unsigned length, int32_t decimals) {
  FieldSize size;
  size.decimals = decimals;
  switch (type) {
    case RFCTYPE_CHAR:
    case RFCTYPE_NUM:
      length = length ? length : 10;
      size.nuc = length, size.uc = 2 * length;
      break;
    case RFCTYPE_DATE: size.nuc = 8, size.uc = 16; break;
    case RFCTYPE_TIME: size.nuc = 6, size.uc = 12; break;
    case RFCTYPE_BCD: size.nuc = size.uc = length ? length : 8; break;
    case RFCTYPE_BYTE: size.nuc = size.uc = length ? length : 16; break;
    case RFCTYPE_INT1: size.nuc = size.uc = 1; break;
    case RFCTYPE_INT2: size.nuc = size.uc = 2; break;
    case RFCTYPE_INT: size.nuc = size.uc = 4; break;
    case RFCTYPE_DECF34: size.nuc = size.uc = 16; break;
    default: size.nuc = size.uc = 8; break;  // floats, 8-byte integers, strings, tables, objects
  }
  return size;
}

// "TYPE", "TYPE:LENGTH" or "TYPE:LENGTH:DECIMALS".
std::pair<int, FieldSize> type_and_size(const std::string& text) {
  const size_t colon = text.find(':');
  const int type = std::stoi(text.substr(0, colon));
  unsigned length = 0;
  int32_t decimals = 0;
  if (colon != std::string::npos) {
    const std::string rest = text.substr(colon + 1);
    length = static_cast<unsigned>(std::stoul(rest.substr(0, rest.find(':'))));
    if (rest.find(':') != std::string::npos) decimals = std::stoi(rest.substr(rest.find(':') + 1));
  }
  return {type, size_of(type, length, decimals)};
}

LineField line_field(const std::string& name, int type, unsigned length = 0, int32_t decimals = 0) {
  return LineField{name, type, size_of(type, length, decimals)};
}

// A structure's size: its fields one after the other (without the
// library's alignment).
FieldSize line_size(const LineType& line) {
  FieldSize size;
  for (const LineField& field : line.fields) size.nuc += field.size.nuc, size.uc += field.size.uc;
  return size;
}

const std::u16string* find_value(const std::string& name) {
  for (const auto& [key, value] : state().values)
    if (key == name) return &value;
  return nullptr;
}

Rfc_Rc copy_out(const std::u16string& value, SAP_UC* buffer, unsigned size, unsigned* length,
                RFC_ERROR_INFO* error) {
  *length = static_cast<unsigned>(value.size());
  if (value.size() >= size) {
    set_error(error, Rfc_Buffer_Too_Small, "buffer too small");
    return Rfc_Buffer_Too_Small;
  }
  std::copy(value.begin(), value.end(), buffer);
  buffer[value.size()] = 0;
  set_error(error, Rfc_Ok, nullptr);
  return Rfc_Ok;
}

std::string counters() {
  State& s = state();
  return "loads=" + std::to_string(s.loads) + " opens=" + std::to_string(s.opens) +
         " closes=" + std::to_string(s.closes) + " creates=" + std::to_string(s.creates) +
         " destroys=" + std::to_string(s.destroys);
}

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t from = 0;
  for (;;) {
    size_t at = text.find(separator, from);
    parts.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
    if (at == std::string::npos) return parts;
    from = at + 1;
  }
}

void define_read_table(const std::string& module) {
  State& s = state();
  s.read_table_module = module;
  s.types["OPTIONS"].fields = {line_field("TEXT", RFCTYPE_CHAR, 72)};
  s.types["FIELDS"].fields = {line_field("FIELDNAME", RFCTYPE_CHAR, 30), line_field("OFFSET", RFCTYPE_NUM, 6),
                              line_field("LENGTH", RFCTYPE_NUM, 6), line_field("TYPE", RFCTYPE_CHAR, 1)};
  s.types["DATA"].fields = {line_field("WA", RFCTYPE_CHAR, 512)};
  Function& function = s.functions[module];
  function.name = module;
  const FieldSize table = size_of(RFCTYPE_TABLE, 0, 0);
  function.parameters = {{"QUERY_TABLE", RFC_IMPORT, RFCTYPE_CHAR, "", size_of(RFCTYPE_CHAR, 30, 0)},
                         {"DELIMITER", RFC_IMPORT, RFCTYPE_CHAR, "", size_of(RFCTYPE_CHAR, 1, 0)},
                         {"ROWCOUNT", RFC_IMPORT, RFCTYPE_INT, "", size_of(RFCTYPE_INT, 0, 0)},
                         {"OPTIONS", RFC_TABLES, RFCTYPE_TABLE, "OPTIONS", table},
                         {"FIELDS", RFC_TABLES, RFCTYPE_TABLE, "FIELDS", table},
                         {"DATA", RFC_TABLES, RFCTYPE_TABLE, "DATA", table}};
}

const Parameter* find_parameter(const Function* function, const std::string& name) {
  if (!function) return nullptr;
  for (const Parameter& parameter : function->parameters)
    if (parameter.name == name) return &parameter;
  return nullptr;
}

bool line_has(const LineType* line, const std::string& name) {
  if (!line) return false;
  for (const LineField& field : line->fields)
    if (field.name == name) return true;
  return false;
}

// The fields a setter or getter on the container reaches: a table's current
// line, or the container's own; nullptr for a name it does not have.
Row* fields_for(Container* container, const std::string& name) {
  if (container->function) {
    const Parameter* parameter = find_parameter(container->function, name);
    return parameter && parameter->line.empty() ? &container->fields : nullptr;
  }
  if (!line_has(container->line, name)) return nullptr;
  if (!container->table) return &container->fields;
  return container->current < container->rows.size() ? &container->rows[container->current] : nullptr;
}

Container* child(Container* function, const std::string& name, int type) {
  const Parameter* parameter = find_parameter(function->function, name);
  if (!parameter || parameter->type != type) return nullptr;
  std::unique_ptr<Container>& slot = function->children[name];
  if (!slot) {
    slot = std::make_unique<Container>();
    slot->line = &state().types[parameter->line];
    slot->table = type == RFCTYPE_TABLE;
    slot->name = name;
  }
  return slot.get();
}

std::string pad(std::string text, size_t length) {
  text.resize(length, ' ');
  return text;
}

// The library's table-reading module: FIELDS with OFFSET counting the
// delimiters, DATA lines of the cut fields joined by the delimiter.
void read_table(Container* function) {
  State& s = state();
  std::string delimiter = narrow(function->fields["DELIMITER"].c_str());
  int max_rows = std::atoi(narrow(function->fields["ROWCOUNT"].c_str()).c_str());
  std::vector<size_t> chosen;
  Container* fields = child(function, "FIELDS", RFCTYPE_TABLE);
  for (const Row& row : fields->rows) {
    std::string wanted = narrow(row.count("FIELDNAME") ? row.at("FIELDNAME").c_str() : u"");
    for (size_t i = 0; i < s.source_fields.size(); ++i)
      if (s.source_fields[i].name == wanted) chosen.push_back(i);
  }
  if (fields->rows.empty())
    for (size_t i = 0; i < s.source_fields.size(); ++i) chosen.push_back(i);
  fields->rows.clear();
  size_t offset = 0;
  for (size_t i : chosen) {
    const SourceField& field = s.source_fields[i];
    fields->rows.push_back(Row{{"FIELDNAME", widen(field.name)},
                               {"OFFSET", widen(std::to_string(offset))},
                               {"LENGTH", widen(std::to_string(field.length))},
                               {"TYPE", widen(field.letter)}});
    offset += field.length + delimiter.size();
  }
  Container* data = child(function, "DATA", RFCTYPE_TABLE);
  data->rows.clear();
  for (const auto& source : s.source_rows) {
    if (max_rows > 0 && data->rows.size() >= size_t(max_rows)) break;
    std::string line;
    for (size_t k = 0; k < chosen.size(); ++k) {
      if (k) line += delimiter;
      line += pad(chosen[k] < source.size() ? source[chosen[k]] : "", s.source_fields[chosen[k]].length);
    }
    data->rows.push_back(Row{{"WA", widen(line)}});
  }
}

}  // namespace

// Commands (one per call; the answer stays valid until the next call):
//   "reset"                 forget the scenario and what was received
//   "logon USER PASSWORD"   the logon data that opens a connection
//   "value NAME=TEXT"       a canned text that RfcGetString answers for NAME
//   "structure TEXT"        the content of every structure
//   "pairs"                 the pairs of the last open, "name=value\n" each
//   "received"              what the setters and getters received, a line each
//   "counters"              "loads=N opens=N closes=N creates=N destroys=N"
//   "type LINE F:T,F:T"     a line type: field names and RFC type codes; a
//                           code may be followed by ":LENGTH" and ":DECIMALS"
//                           (characters for text, bytes for packed numbers
//                           and raw bytes; without it the type's usual size)
//   "param FUNC NAME DIR TYPE [LINE]"  a parameter of a function module (made
//                           on first mention); TYPE as in "type"; LINE for
//                           structures and tables
//   "row TABLE F=V|F=V"     a line that table TABLE holds after the invoke
//   "readtable MODULE"      MODULE reads the source table as the library's
//                           table-reading module does
//   "source NAME F:LETTER:LENGTH,..."  the source table's fields
//   "sourcerow V|V|..."     one line of the source table
// After an invoke, every "value NAME=TEXT" whose NAME is an export or
// changing parameter of the module is that parameter's value.
FAKE_EXPORT const char* FakeRfc_Control(const char* command) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  std::string text(command ? command : "");
  std::string verb = text.substr(0, text.find(' '));
  std::string rest = text.size() > verb.size() ? text.substr(verb.size() + 1) : "";
  s.answer.clear();
  if (verb == "reset") {
    s.user.clear(), s.password.clear(), s.values.clear(), s.structure.clear();
    s.pairs.clear(), s.received.clear();
    s.types.clear(), s.functions.clear(), s.canned_rows.clear(), s.read_table_module.clear();
    s.source_fields.clear(), s.source_rows.clear();
    s.opens = s.closes = s.creates = s.destroys = 0;
  } else if (verb == "logon") {
    s.user = rest.substr(0, rest.find(' '));
    s.password = rest.find(' ') == std::string::npos ? "" : rest.substr(rest.find(' ') + 1);
  } else if (verb == "value") {
    size_t eq = rest.find('=');
    s.values.emplace_back(rest.substr(0, eq), widen(rest.substr(eq + 1)));
  } else if (verb == "structure") {
    s.structure = widen(rest);
  } else if (verb == "type") {
    LineType& line = s.types[rest.substr(0, rest.find(' '))];
    line.fields.clear();
    for (const std::string& item : split(rest.substr(rest.find(' ') + 1), ',')) {
      size_t colon = item.find(':');
      auto [type, size] = type_and_size(item.substr(colon + 1));
      line.fields.push_back(LineField{item.substr(0, colon), type, size});
    }
  } else if (verb == "param") {
    std::vector<std::string> words = split(rest, ' ');
    Function& function = s.functions[words.at(0)];
    function.name = words[0];
    auto [type, size] = type_and_size(words.at(3));
    function.parameters.push_back(
        Parameter{words.at(1), std::stoi(words.at(2)), type, words.size() > 4 ? words[4] : "", size});
  } else if (verb == "row") {
    std::string table = rest.substr(0, rest.find(' '));
    Row row;
    for (const std::string& item : split(rest.substr(table.size() + 1), '|')) {
      size_t eq = item.find('=');
      row[item.substr(0, eq)] = widen(item.substr(eq + 1));
    }
    s.canned_rows[table].push_back(row);
  } else if (verb == "readtable") {
    define_read_table(rest);
  } else if (verb == "source") {
    s.source_fields.clear();
    s.source_rows.clear();
    for (const std::string& item : split(rest.substr(rest.find(' ') + 1), ',')) {
      std::vector<std::string> parts = split(item, ':');
      s.source_fields.push_back(SourceField{parts.at(0), parts.at(1), std::stoul(parts.at(2))});
    }
  } else if (verb == "sourcerow") {
    s.source_rows.push_back(split(rest, '|'));
  } else if (verb == "pairs") {
    s.answer = s.pairs;
  } else if (verb == "received") {
    s.answer = s.received;
  } else if (verb == "counters") {
    s.answer = counters();
  } else {
    s.answer = "unknown command";
  }
  return s.answer.c_str();
}

FAKE_EXPORT RFC_CONNECTION_HANDLE RfcOpenConnection(const RFC_CONNECTION_PARAMETER* params,
                                                    unsigned paramCount, RFC_ERROR_INFO* error) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  s.pairs.clear();
  std::string user, password;
  for (unsigned i = 0; i < paramCount; ++i) {
    std::string name = narrow(params[i].name), value = narrow(params[i].value);
    s.pairs += name + "=" + value + "\n";
    if (name == "user") user = value;
    if (name == "passwd") password = value;
  }
  if (!s.user.empty() && (user != s.user || password != s.password)) {
    set_error(error, Rfc_Logon_Failure, "Name or password is incorrect (repeat logon)");
    return nullptr;
  }
  s.opens++;
  const uintptr_t handle = s.next_connection;
  s.next_connection += 0x10;
  s.open_connections.insert(handle);
  set_error(error, Rfc_Ok, nullptr);
  return reinterpret_cast<RFC_CONNECTION_HANDLE>(handle);
}

FAKE_EXPORT Rfc_Rc RfcCloseConnection(RFC_CONNECTION_HANDLE handle, RFC_ERROR_INFO* error) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  if (!connection_is_open(handle, error)) return Rfc_Invalid_Handle;
  s.open_connections.erase(reinterpret_cast<uintptr_t>(handle));
  s.closes++;
  set_error(error, Rfc_Ok, nullptr);
  return Rfc_Ok;
}

FAKE_EXPORT Rfc_Rc RfcGetString(DATA_CONTAINER_HANDLE dataHandle, const SAP_UC* name, SAP_UC* stringValue,
                                unsigned bufferLength, unsigned* stringLength,
                                RFC_ERROR_INFO* error) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  s.received += "RfcGetString " + narrow(name) + " " + std::to_string(bufferLength) + "\n";
  // Without a container the canned values answer; with one, its fields.
  const std::u16string* value = nullptr;
  static const std::u16string kInitial;
  if (!dataHandle) {
    value = find_value(narrow(name));
  } else if (Row* fields = fields_for(reinterpret_cast<Container*>(dataHandle), narrow(name))) {
    auto found = fields->find(narrow(name));
    value = found == fields->end() ? &kInitial : &found->second;
  }
  if (!value) {
    *stringLength = 0;
    set_error(error, Rfc_Invalid_Parameter, "field not found");
    return Rfc_Invalid_Parameter;
  }
  return copy_out(*value, stringValue, bufferLength, stringLength, error);
}

FAKE_EXPORT Rfc_Rc RfcGetStringByIndex(DATA_CONTAINER_HANDLE, unsigned index, SAP_UC* stringValue,
                                       unsigned bufferLength, unsigned* stringLength,
                                       RFC_ERROR_INFO* error) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  s.received += "RfcGetStringByIndex " + std::to_string(index) + " " +
                std::to_string(bufferLength) + "\n";
  if (index >= s.values.size()) {
    *stringLength = 0;
    set_error(error, Rfc_Invalid_Parameter, "field index out of range");
    return Rfc_Invalid_Parameter;
  }
  return copy_out(s.values[index].second, stringValue, bufferLength, stringLength, error);
}

// Like the library, writes the content only and leaves the rest of the
// buffer as it was.
FAKE_EXPORT Rfc_Rc RfcGetStructureIntoCharBuffer(DATA_CONTAINER_HANDLE, SAP_UC* charBuffer,
                                                 unsigned bufferLength, RFC_ERROR_INFO* error) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  s.received += "RfcGetStructureIntoCharBuffer " + std::to_string(bufferLength) + "\n";
  if (s.structure.size() > bufferLength) {
    set_error(error, Rfc_Buffer_Too_Small, "buffer too small");
    return Rfc_Buffer_Too_Small;
  }
  std::copy(s.structure.begin(), s.structure.end(), charBuffer);
  set_error(error, Rfc_Ok, nullptr);
  return Rfc_Ok;
}

FAKE_EXPORT RFC_FUNCTION_DESC_HANDLE RfcGetFunctionDesc(RFC_CONNECTION_HANDLE handle, const SAP_UC* funcName,
                                                        RFC_ERROR_INFO* error) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  if (!connection_is_open(handle, error)) return nullptr;
  auto found = s.functions.find(narrow(funcName));
  if (found == s.functions.end()) {
    set_error(error, Rfc_Not_Found, "function module not found");
    return nullptr;
  }
  set_error(error, Rfc_Ok, nullptr);
  return reinterpret_cast<RFC_FUNCTION_DESC_HANDLE>(&found->second);
}

FAKE_EXPORT RFC_FUNCTION_HANDLE RfcCreateFunction(RFC_FUNCTION_DESC_HANDLE funcDesc,
                                                  RFC_ERROR_INFO* error) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  auto container = std::make_unique<Container>();
  container->function = reinterpret_cast<const Function*>(funcDesc);
  s.creates++;
  set_error(error, Rfc_Ok, nullptr);
  return reinterpret_cast<RFC_FUNCTION_HANDLE>(container.release());
}

FAKE_EXPORT Rfc_Rc RfcDestroyFunction(RFC_FUNCTION_HANDLE funcHandle, RFC_ERROR_INFO* error) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  delete reinterpret_cast<Container*>(funcHandle);
  s.destroys++;
  set_error(error, Rfc_Ok, nullptr);
  return Rfc_Ok;
}

FAKE_EXPORT Rfc_Rc RfcGetParameterCount(RFC_FUNCTION_DESC_HANDLE funcDesc, unsigned* count,
                                        RFC_ERROR_INFO* error) {
  *count = static_cast<unsigned>(reinterpret_cast<const Function*>(funcDesc)->parameters.size());
  set_error(error, Rfc_Ok, nullptr);
  return Rfc_Ok;
}

FAKE_EXPORT Rfc_Rc RfcGetParameterDescByIndex(RFC_FUNCTION_DESC_HANDLE funcDesc, unsigned index,
                                              RFC_PARAMETER_DESC* paramDesc, RFC_ERROR_INFO* error) {
  const Function* function = reinterpret_cast<const Function*>(funcDesc);
  if (index >= function->parameters.size()) {
    set_error(error, Rfc_Invalid_Parameter, "parameter index out of range");
    return Rfc_Invalid_Parameter;
  }
  const Parameter& parameter = function->parameters[index];
  std::memset(paramDesc, 0, sizeof(*paramDesc));
  // A full name of 30 units leaves no room for the zero.
  for (size_t i = 0; i < parameter.name.size() && i < 30; ++i) paramDesc->name[i] = parameter.name[i];
  paramDesc->type = static_cast<RFCTYPE>(parameter.type);
  paramDesc->direction = static_cast<RFC_DIRECTION>(parameter.direction);
  FieldSize size = parameter.size;
  if (parameter.type == RFCTYPE_STRUCTURE) {
    std::lock_guard<std::mutex> guard(state().lock);
    size = line_size(state().types[parameter.line]);
  }
  paramDesc->nucLength = size.nuc;
  paramDesc->ucLength = size.uc;
  paramDesc->decimals = size.decimals;
  set_error(error, Rfc_Ok, nullptr);
  return Rfc_Ok;
}

static Rfc_Rc get_child(DATA_CONTAINER_HANDLE dataHandle, const SAP_UC* name, int type,
                        DATA_CONTAINER_HANDLE* out, RFC_ERROR_INFO* error) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  Container* found = child(reinterpret_cast<Container*>(dataHandle), narrow(name), type);
  *out = reinterpret_cast<DATA_CONTAINER_HANDLE>(found);
  if (!found) {
    set_error(error, Rfc_Invalid_Parameter, "no such structure or table");
    return Rfc_Invalid_Parameter;
  }
  set_error(error, Rfc_Ok, nullptr);
  return Rfc_Ok;
}

FAKE_EXPORT Rfc_Rc RfcGetStructure(DATA_CONTAINER_HANDLE dataHandle, const SAP_UC* name,
                                   RFC_STRUCTURE_HANDLE* structHandle, RFC_ERROR_INFO* error) {
  return get_child(dataHandle, name, RFCTYPE_STRUCTURE, structHandle, error);
}

FAKE_EXPORT Rfc_Rc RfcGetTable(DATA_CONTAINER_HANDLE dataHandle, const SAP_UC* name,
                               RFC_TABLE_HANDLE* tableHandle, RFC_ERROR_INFO* error) {
  return get_child(dataHandle, name, RFCTYPE_TABLE, tableHandle, error);
}

#ifndef FAKE_RFC_NO_DESCRIBE_TYPE
FAKE_EXPORT RFC_TYPE_DESC_HANDLE RfcDescribeType(DATA_CONTAINER_HANDLE dataHandle,
                                                 RFC_ERROR_INFO* error) {
  Container* container = reinterpret_cast<Container*>(dataHandle);
  if (!container || !container->line) {
    set_error(error, Rfc_Invalid_Handle, "no type");
    return nullptr;
  }
  set_error(error, Rfc_Ok, nullptr);
  return reinterpret_cast<RFC_TYPE_DESC_HANDLE>(const_cast<LineType*>(container->line));
}
#endif

FAKE_EXPORT Rfc_Rc RfcGetFieldCount(RFC_TYPE_DESC_HANDLE typeHandle, unsigned* count,
                                    RFC_ERROR_INFO* error) {
  if (!typeHandle) {
    set_error(error, Rfc_Invalid_Handle, "no type");
    return Rfc_Invalid_Handle;
  }
  *count = static_cast<unsigned>(reinterpret_cast<const LineType*>(typeHandle)->fields.size());
  set_error(error, Rfc_Ok, nullptr);
  return Rfc_Ok;
}

FAKE_EXPORT Rfc_Rc RfcGetFieldDescByIndex(RFC_TYPE_DESC_HANDLE typeHandle, unsigned index,
                                          RFC_FIELD_DESC* fieldDescr, RFC_ERROR_INFO* error) {
  const LineType* line = reinterpret_cast<const LineType*>(typeHandle);
  if (!line || index >= line->fields.size()) {
    set_error(error, Rfc_Invalid_Parameter, "field index out of range");
    return Rfc_Invalid_Parameter;
  }
  std::memset(fieldDescr, 0, sizeof(*fieldDescr));
  const LineField& field = line->fields[index];
  for (size_t i = 0; i < field.name.size() && i < 30; ++i) fieldDescr->name[i] = field.name[i];
  fieldDescr->type = static_cast<RFCTYPE>(field.type);
  for (unsigned i = 0; i < index; ++i) {
    fieldDescr->nucOffset += line->fields[i].size.nuc;
    fieldDescr->ucOffset += line->fields[i].size.uc;
  }
  fieldDescr->nucLength = field.size.nuc;
  fieldDescr->ucLength = field.size.uc;
  fieldDescr->decimals = field.size.decimals;
  set_error(error, Rfc_Ok, nullptr);
  return Rfc_Ok;
}

FAKE_EXPORT Rfc_Rc RfcSetString(DATA_CONTAINER_HANDLE dataHandle, const SAP_UC* name,
                                const SAP_UC* value, unsigned valueLength, RFC_ERROR_INFO* error) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  s.received += "set " + narrow(name) + "=" + narrow(value, valueLength) + " " +
                std::to_string(valueLength) + "\n";
  Row* fields = fields_for(reinterpret_cast<Container*>(dataHandle), narrow(name));
  if (!fields) {
    set_error(error, Rfc_Invalid_Parameter, "field not found");
    return Rfc_Invalid_Parameter;
  }
  (*fields)[narrow(name)] = std::u16string(value, valueLength);
  set_error(error, Rfc_Ok, nullptr);
  return Rfc_Ok;
}

FAKE_EXPORT Rfc_Rc RfcSetBytes(DATA_CONTAINER_HANDLE dataHandle, const SAP_UC* name,
                               const SAP_RAW* byteValue, unsigned valueLength, RFC_ERROR_INFO* error) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  std::string hex;
  static const char digits[] = "0123456789ABCDEF";
  for (unsigned i = 0; i < valueLength; ++i) {
    hex += digits[byteValue[i] >> 4];
    hex += digits[byteValue[i] & 15];
  }
  s.received += "bytes " + narrow(name) + "=" + hex + " " + std::to_string(valueLength) + "\n";
  Row* fields = fields_for(reinterpret_cast<Container*>(dataHandle), narrow(name));
  if (!fields) {
    set_error(error, Rfc_Invalid_Parameter, "field not found");
    return Rfc_Invalid_Parameter;
  }
  (*fields)[narrow(name)] = widen(hex);
  set_error(error, Rfc_Ok, nullptr);
  return Rfc_Ok;
}

FAKE_EXPORT RFC_STRUCTURE_HANDLE RfcAppendNewRow(RFC_TABLE_HANDLE tableHandle, RFC_ERROR_INFO* error) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  Container* table = reinterpret_cast<Container*>(tableHandle);
  table->rows.emplace_back();
  table->current = table->rows.size() - 1;
  s.received += "append " + table->name + "\n";
  set_error(error, Rfc_Ok, nullptr);
  return tableHandle;
}

FAKE_EXPORT Rfc_Rc RfcGetRowCount(RFC_TABLE_HANDLE tableHandle, unsigned* rowCount,
                                  RFC_ERROR_INFO* error) {
  *rowCount = static_cast<unsigned>(reinterpret_cast<Container*>(tableHandle)->rows.size());
  set_error(error, Rfc_Ok, nullptr);
  return Rfc_Ok;
}

FAKE_EXPORT Rfc_Rc RfcMoveTo(RFC_TABLE_HANDLE tableHandle, unsigned index, RFC_ERROR_INFO* error) {
  Container* table = reinterpret_cast<Container*>(tableHandle);
  if (index >= table->rows.size()) {
    set_error(error, Rfc_Table_Move_Eof, "beyond the last line");
    return Rfc_Table_Move_Eof;
  }
  table->current = index;
  set_error(error, Rfc_Ok, nullptr);
  return Rfc_Ok;
}

FAKE_EXPORT Rfc_Rc RfcInvoke(RFC_CONNECTION_HANDLE handle, RFC_FUNCTION_HANDLE funcHandle,
                             RFC_ERROR_INFO* error) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  if (!connection_is_open(handle, error)) return Rfc_Invalid_Handle;
  Container* function = reinterpret_cast<Container*>(funcHandle);
  s.received += "invoke " + function->function->name + "\n";
  for (const Parameter& parameter : function->function->parameters) {
    if (parameter.direction != RFC_EXPORT && parameter.direction != RFC_CHANGING) continue;
    if (const std::u16string* value = find_value(parameter.name))
      function->fields[parameter.name] = *value;
  }
  for (const auto& [name, rows] : s.canned_rows)
    if (Container* table = child(function, name, RFCTYPE_TABLE)) table->rows = rows;
  if (function->function->name == s.read_table_module) read_table(function);
  set_error(error, Rfc_Ok, nullptr);
  return Rfc_Ok;
}

// The exports the connector resolves and never calls: present, answering
// "not supported".
#define FAKE_UNSUPPORTED(name) \
  FAKE_EXPORT Rfc_Rc name() { return Rfc_Not_Supported; }

#ifndef FAKE_RFC_NO_GET_VERSION
FAKE_EXPORT const SAP_UC* RfcGetVersion(unsigned* major, unsigned* minor, unsigned* patch) {
  if (major) *major = 7;
  if (minor) *minor = 50;
  if (patch) *patch = 0;
  return u"fake";
}
#endif
FAKE_UNSUPPORTED(RfcSetIniPath)
FAKE_UNSUPPORTED(RfcGetParameterDescByName)
FAKE_UNSUPPORTED(RfcGetTypeDesc)
FAKE_UNSUPPORTED(RfcGetStringLength)
FAKE_UNSUPPORTED(RfcGetChars)
FAKE_UNSUPPORTED(RfcGetInt)
FAKE_UNSUPPORTED(RfcGetInt1)
FAKE_UNSUPPORTED(RfcGetInt2)
FAKE_UNSUPPORTED(RfcGetBytes)
FAKE_UNSUPPORTED(RfcGetDate)
FAKE_UNSUPPORTED(RfcGetFloat)
FAKE_UNSUPPORTED(RfcGetNum)
FAKE_UNSUPPORTED(RfcGetTime)
FAKE_UNSUPPORTED(RfcGetDecF16)
FAKE_UNSUPPORTED(RfcGetDecF34)
FAKE_UNSUPPORTED(RfcSetChars)
FAKE_UNSUPPORTED(RfcSetInt)
FAKE_UNSUPPORTED(RfcSetInt1)
FAKE_UNSUPPORTED(RfcSetInt2)
FAKE_UNSUPPORTED(RfcSetDate)
FAKE_UNSUPPORTED(RfcSetFloat)
FAKE_UNSUPPORTED(RfcSetNum)
FAKE_UNSUPPORTED(RfcSetTime)
FAKE_UNSUPPORTED(RfcGetTableByIndex)
FAKE_UNSUPPORTED(RfcGetRowType)
FAKE_UNSUPPORTED(RfcGetCurrentRow)
FAKE_UNSUPPORTED(RfcMoveToNextRow)
FAKE_UNSUPPORTED(RfcMoveToPreviousRow)
FAKE_UNSUPPORTED(RfcMoveToFirstRow)
FAKE_UNSUPPORTED(RfcMoveToLastRow)
FAKE_UNSUPPORTED(RfcInsertNewRow)
FAKE_UNSUPPORTED(RfcInsertRow)
FAKE_UNSUPPORTED(RfcAppendNewRows)
FAKE_UNSUPPORTED(RfcAppendRow)
