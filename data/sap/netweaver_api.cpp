/*
 * Resolves the RFC library's exports into a table of raw pointers indexed by NetWeaverExport, and
 * wraps the calls that need more than a plain pass-through. Constructing a TvxNetWeaverAPI
 * triggers the load; from then on Entry picks a slot and casts it, so a wrapper looks up its
 * function before it calls the library. One Binding holds the table, the lock and the loaded flag
 * for all objects. The text readers decide whether to retry by the code in the caller's
 * RFC_ERROR_INFO, and leave it filled for CheckError.
 */
#include "data/sap/netweaver_api.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/dynlib/shared_library.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"

namespace vx::sap {

namespace {

constexpr size_t kExportCount = static_cast<size_t>(NetWeaverExport::Count);

// Indexed by the enumerator's value, so the order must match NetWeaverExport exactly. Two swapped
// names would still compile, but Entry would then cast a pointer to the wrong function type.
constexpr std::array<const char*, kExportCount> kExportNames = {
    "RfcGetVersion", "RfcOpenConnection", "RfcCloseConnection", "RfcSetIniPath",
    "RfcGetFunctionDesc", "RfcCreateFunction", "RfcGetParameterCount",
    "RfcGetParameterDescByIndex", "RfcGetParameterDescByName", "RfcInvoke", "RfcDestroyFunction",
    "RfcGetStructure", "RfcGetStructureIntoCharBuffer", "RfcGetTypeDesc", "RfcDescribeType",
    "RfcGetFieldCount", "RfcGetFieldDescByIndex", "RfcGetStringByIndex", "RfcGetStringLength",
    "RfcGetString", "RfcGetChars", "RfcGetInt", "RfcGetInt1", "RfcGetInt2", "RfcGetBytes",
    "RfcGetDate", "RfcGetFloat", "RfcGetNum", "RfcGetTime", "RfcGetDecF16", "RfcGetDecF34",
    "RfcSetString", "RfcSetChars", "RfcSetInt", "RfcSetInt1", "RfcSetInt2", "RfcSetBytes",
    "RfcSetDate", "RfcSetFloat", "RfcSetNum", "RfcSetTime", "RfcGetTable", "RfcGetTableByIndex",
    "RfcGetRowType", "RfcGetRowCount", "RfcGetCurrentRow", "RfcMoveTo", "RfcMoveToNextRow",
    "RfcMoveToPreviousRow", "RfcMoveToFirstRow", "RfcMoveToLastRow", "RfcInsertNewRow",
    "RfcInsertRow", "RfcAppendNewRow", "RfcAppendNewRows", "RfcAppendRow"};
// The array takes its size from the enum, so this pins the number of enumerators; it doesn't check
// the order of the names.
static_assert(kExportNames.size() == 56);

// The process-wide state of the binding. The library is never closed:
// script threads may still hold connections when the program ends.
struct Binding {
  std::mutex lock;
  // Set last in a successful load: a thread that reads true with acquire also sees the filled
  // slots and needs no lock.
  std::atomic<bool> loaded{false};
  // Counts entries into the loader, including failed ones and those that find the work already
  // done by another thread.
  std::atomic<int> loader_runs{0};
  dynlib::SharedLibrary* library = nullptr;  // kept for the life of the process
  std::array<void*, kExportCount> slots{};
};

Binding& binding() {
  static Binding* state = new Binding;  // outlives every static destructor
  return *state;
}

// Checks the flag again under the lock, because several threads may pass the constructor's check
// together; the late ones return true without opening anything. On failure the unique_ptr frees
// the library object and the flag stays false, so the next construction starts afresh with the
// path then set.
bool load_library() {
  Binding& b = binding();
  std::lock_guard<std::mutex> guard(b.lock);
  b.loader_runs.fetch_add(1, std::memory_order_relaxed);
  if (b.loaded.load(std::memory_order_acquire)) return true;
  auto library = std::make_unique<dynlib::SharedLibrary>();
  std::string error;
  if (!library->Open(sapnwrfc_library_setting().get(), error)) return false;
  // A null symbol doesn't fail the load; EntryPoint raises only when that export is asked for.
  for (size_t i = 0; i < kExportCount; ++i) b.slots[i] = library->Symbol(kExportNames[i]);
  b.library = library.release();
  b.loaded.store(true, std::memory_order_release);
  return true;
}

// An empty variable counts as unset.
std::string default_library() {
  const char* env = std::getenv("VX_SAPNWRFC_LIBRARY");
  return env && *env ? std::string(env) : std::string("libsapnwrfc.so");
}

// The first `length` code units of `buffer`, never more than it holds.
std::u16string cut(const std::vector<SAP_UC>& buffer, unsigned length) {
  return std::u16string(buffer.data(), std::min<size_t>(length, buffer.size()));
}

constexpr unsigned kTextBuffer = 2050;

// A text getter's call with a buffer of 2050 units, once more with the
// reported length when that is too small; the text is cut at the reported
// length or the buffer's end.
template <class Call>
Rfc_Rc read_growing(Call call, std::u16string& text, RFC_ERROR_INFO* error) {
  std::vector<SAP_UC> buffer(kTextBuffer);
  unsigned length = 0;
  Rfc_Rc rc = call(buffer.data(), static_cast<unsigned>(buffer.size()), &length);
  // The retry hangs on the error record, not on rc. A reported length of 5000 gives a buffer of
  // 5001, one unit more for the terminator; widening to size_t first keeps the addition from
  // wrapping.
  if (error->code == Rfc_Buffer_Too_Small) {
    buffer.assign(size_t(length) + 1, 0);
    // Clears the first call's length, so a second call that reports none yields an empty text.
    length = 0;
    rc = call(buffer.data(), static_cast<unsigned>(buffer.size()), &length);
  }
  text = cut(buffer, length);
  return rc;
}

}  // namespace

// The environment is read on the first call only; later changes to it have no effect.
ProcessSetting<std::string>& sapnwrfc_library_setting() {
  static ProcessSetting<std::string> setting(default_library());
  return setting;
}

const char* netweaver_export_name(NetWeaverExport which) {
  return kExportNames[static_cast<size_t>(which)];
}

}  // namespace vx::sap

using vx::sap::NetWeaverExport;

TvxNetWeaverAPI::TvxNetWeaverAPI() {
  if (vx::sap::binding().loaded.load(std::memory_order_acquire)) return;
  if (!vx::sap::load_library()) throw Exception("netweaver api init failed");
}

// The message is a fixed array, so it is cut at its first zero, or taken whole if it has none. A
// code without a name is shown as its number.
void TvxNetWeaverAPI::CheckError(const RFC_ERROR_INFO& AErrorInfo) {
  if (AErrorInfo.code == Rfc_Ok) return;
  const char* name = RfcRcName(AErrorInfo.code);
  std::u16string_view message(AErrorInfo.message, std::size(AErrorInfo.message));
  message = message.substr(0, message.find(u'\0'));
  // The library's text passes the 8-bit code page, as every message does.
  std::u16string text = vx::ansi_to_utf16(name ? name : std::to_string(AErrorInfo.code));
  text += u" - ";
  text += vx::ansi_to_utf16(vx::utf16_to_ansi(message));
  throw Exception(text);
}

void* TvxNetWeaverAPI::EntryPoint(NetWeaverExport which) {
  void* slot = vx::sap::binding().slots[static_cast<size_t>(which)];
  if (!slot)
    throw Exception(std::string("netweaver api function ") + vx::sap::netweaver_export_name(which) +
                    " not available");
  return slot;
}

Rfc_Rc TvxNetWeaverAPI::RfcGetString2(DATA_CONTAINER_HANDLE ADataHandle, const SAP_UC* AName,
                                      std::u16string& AString, RFC_ERROR_INFO* AErrorInfo) const {
  auto get = Entry<RfcGetString_fn>(NetWeaverExport::RfcGetString);
  return vx::sap::read_growing(
      [&](SAP_UC* buffer, unsigned size, unsigned* length) {
        return get(ADataHandle, AName, buffer, size, length, AErrorInfo);
      },
      AString, AErrorInfo);
}

Rfc_Rc TvxNetWeaverAPI::RfcGetStringByIndex2(DATA_CONTAINER_HANDLE ADataHandle, int32_t AIndex,
                                             std::u16string& AString,
                                             RFC_ERROR_INFO* AErrorInfo) const {
  auto get = Entry<RfcGetStringByIndex_fn>(NetWeaverExport::RfcGetStringByIndex);
  return vx::sap::read_growing(
      [&](SAP_UC* buffer, unsigned size, unsigned* length) {
        return get(ADataHandle, static_cast<unsigned>(AIndex), buffer, size, length, AErrorInfo);
      },
      AString, AErrorInfo);
}

// No length is reported here, so the buffer grows by 2050 units a round (2050, 4100, 6150) until
// the code is something other than too small.
Rfc_Rc TvxNetWeaverAPI::RfcGetStructureIntoCharBuffer2(DATA_CONTAINER_HANDLE ADataHandle,
                                                       std::u16string& AString,
                                                       RFC_ERROR_INFO* AErrorInfo) const {
  auto get = Entry<RfcGetStructureIntoCharBuffer_fn>(NetWeaverExport::RfcGetStructureIntoCharBuffer);
  std::vector<SAP_UC> buffer;
  Rfc_Rc rc;
  do {
    // Zeros first: the library leaves the units behind the content as they were.
    buffer.assign(buffer.size() + vx::sap::kTextBuffer, 0);
    rc = get(ADataHandle, buffer.data(), buffer.size(), AErrorInfo);
  } while (AErrorInfo->code == Rfc_Buffer_Too_Small);
  std::u16string_view content(buffer.data(), buffer.size());
  AString = content.substr(0, content.find(u'\0'));
  return rc;
}

bool TvxNetWeaverAPI::IsLoaded() { return vx::sap::binding().loaded.load(); }

int TvxNetWeaverAPI::LoaderRuns() { return vx::sap::binding().loader_runs.load(); }
