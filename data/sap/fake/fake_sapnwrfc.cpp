// The fake NetWeaver RFC library of the SAP connector's tests: the 56 exports
// the binding resolves, of which those the connector calls act on a scenario
// that a test writes through FakeRfc_Control, and record what they receive.
// Built as a plug-in in variants (data/sap/fake/CMakeLists.txt). The state is
// process-wide behind one mutex.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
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

struct Connection {
  int id;
};

struct State {
  std::mutex lock;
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

}  // namespace

// Commands (one per call; the answer stays valid until the next call):
//   "reset"                 forget the scenario and what was received
//   "logon USER PASSWORD"   the logon data that opens a connection
//   "value NAME=TEXT"       a canned text that RfcGetString answers for NAME
//   "structure TEXT"        the content of every structure
//   "pairs"                 the pairs of the last open, "name=value\n" each
//   "received"              what the setters and getters received, a line each
//   "counters"              "loads=N opens=N closes=N creates=N destroys=N"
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
    s.opens = s.closes = s.creates = s.destroys = 0;
  } else if (verb == "logon") {
    s.user = rest.substr(0, rest.find(' '));
    s.password = rest.find(' ') == std::string::npos ? "" : rest.substr(rest.find(' ') + 1);
  } else if (verb == "value") {
    size_t eq = rest.find('=');
    s.values.emplace_back(rest.substr(0, eq), widen(rest.substr(eq + 1)));
  } else if (verb == "structure") {
    s.structure = widen(rest);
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
  set_error(error, Rfc_Ok, nullptr);
  return reinterpret_cast<RFC_CONNECTION_HANDLE>(new Connection{s.opens});
}

FAKE_EXPORT Rfc_Rc RfcCloseConnection(RFC_CONNECTION_HANDLE handle, RFC_ERROR_INFO* error) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  delete reinterpret_cast<Connection*>(handle);
  s.closes++;
  set_error(error, Rfc_Ok, nullptr);
  return Rfc_Ok;
}

FAKE_EXPORT Rfc_Rc RfcGetString(DATA_CONTAINER_HANDLE, const SAP_UC* name, SAP_UC* stringValue,
                                unsigned bufferLength, unsigned* stringLength,
                                RFC_ERROR_INFO* error) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  s.received += "RfcGetString " + narrow(name) + " " + std::to_string(bufferLength) + "\n";
  const std::u16string* value = find_value(narrow(name));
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

// The exports the connector resolves and never calls, and those that the
// scenarios of function calls will act on: present, answering "not supported".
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
#ifndef FAKE_RFC_NO_DESCRIBE_TYPE
FAKE_UNSUPPORTED(RfcDescribeType)
#endif
FAKE_UNSUPPORTED(RfcSetIniPath)
FAKE_UNSUPPORTED(RfcGetFunctionDesc)
FAKE_UNSUPPORTED(RfcCreateFunction)
FAKE_UNSUPPORTED(RfcGetParameterCount)
FAKE_UNSUPPORTED(RfcGetParameterDescByIndex)
FAKE_UNSUPPORTED(RfcGetParameterDescByName)
FAKE_UNSUPPORTED(RfcInvoke)
FAKE_UNSUPPORTED(RfcDestroyFunction)
FAKE_UNSUPPORTED(RfcGetStructure)
FAKE_UNSUPPORTED(RfcGetTypeDesc)
FAKE_UNSUPPORTED(RfcGetFieldCount)
FAKE_UNSUPPORTED(RfcGetFieldDescByIndex)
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
FAKE_UNSUPPORTED(RfcSetString)
FAKE_UNSUPPORTED(RfcSetChars)
FAKE_UNSUPPORTED(RfcSetInt)
FAKE_UNSUPPORTED(RfcSetInt1)
FAKE_UNSUPPORTED(RfcSetInt2)
FAKE_UNSUPPORTED(RfcSetBytes)
FAKE_UNSUPPORTED(RfcSetDate)
FAKE_UNSUPPORTED(RfcSetFloat)
FAKE_UNSUPPORTED(RfcSetNum)
FAKE_UNSUPPORTED(RfcSetTime)
FAKE_UNSUPPORTED(RfcGetTable)
FAKE_UNSUPPORTED(RfcGetTableByIndex)
FAKE_UNSUPPORTED(RfcGetRowType)
FAKE_UNSUPPORTED(RfcGetRowCount)
FAKE_UNSUPPORTED(RfcGetCurrentRow)
FAKE_UNSUPPORTED(RfcMoveTo)
FAKE_UNSUPPORTED(RfcMoveToNextRow)
FAKE_UNSUPPORTED(RfcMoveToPreviousRow)
FAKE_UNSUPPORTED(RfcMoveToFirstRow)
FAKE_UNSUPPORTED(RfcMoveToLastRow)
FAKE_UNSUPPORTED(RfcInsertNewRow)
FAKE_UNSUPPORTED(RfcInsertRow)
FAKE_UNSUPPORTED(RfcAppendNewRow)
FAKE_UNSUPPORTED(RfcAppendNewRows)
FAKE_UNSUPPORTED(RfcAppendRow)
