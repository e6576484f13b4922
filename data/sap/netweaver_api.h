// TvxNetWeaverAPI: the binding of SAP's NetWeaver RFC library. Loads the
// library once per process (path: sapnwrfc_library_setting()), resolves its
// 56 exports, turns a filled RFC_ERROR_INFO into an Exception, and reads
// texts whose buffers must grow. Used by the SAP client. The load runs under
// one process-wide lock; afterwards the entry points are only read, so the
// objects (which hold no state) are safe on any thread.
#pragma once

#include <string>

#include "data/sap/sap_rfc_api.h"
#include "platform/rtl/process_setting.h"

namespace vx::sap {

// The file the binding loads: VX_SAPNWRFC_LIBRARY when set, else
// "libsapnwrfc.so" (found through the loader's search path).
ProcessSetting<std::string>& sapnwrfc_library_setting();

// The library's exports in the order they are resolved.
enum class NetWeaverExport : int {
  RfcGetVersion, RfcOpenConnection, RfcCloseConnection, RfcSetIniPath, RfcGetFunctionDesc,
  RfcCreateFunction, RfcGetParameterCount, RfcGetParameterDescByIndex, RfcGetParameterDescByName,
  RfcInvoke, RfcDestroyFunction, RfcGetStructure, RfcGetStructureIntoCharBuffer, RfcGetTypeDesc,
  RfcDescribeType, RfcGetFieldCount, RfcGetFieldDescByIndex, RfcGetStringByIndex,
  RfcGetStringLength, RfcGetString, RfcGetChars, RfcGetInt, RfcGetInt1, RfcGetInt2, RfcGetBytes,
  RfcGetDate, RfcGetFloat, RfcGetNum, RfcGetTime, RfcGetDecF16, RfcGetDecF34, RfcSetString,
  RfcSetChars, RfcSetInt, RfcSetInt1, RfcSetInt2, RfcSetBytes, RfcSetDate, RfcSetFloat, RfcSetNum,
  RfcSetTime, RfcGetTable, RfcGetTableByIndex, RfcGetRowType, RfcGetRowCount, RfcGetCurrentRow,
  RfcMoveTo, RfcMoveToNextRow, RfcMoveToPreviousRow, RfcMoveToFirstRow, RfcMoveToLastRow,
  RfcInsertNewRow, RfcInsertRow, RfcAppendNewRow, RfcAppendNewRows, RfcAppendRow,
  Count
};

// The export's name ("RfcOpenConnection").
const char* netweaver_export_name(NetWeaverExport which);

}  // namespace vx::sap

class TvxNetWeaverAPI {
 public:
  // Makes sure the library is loaded; raises "netweaver api init failed"
  // when it cannot be (a later Create tries again).
  TvxNetWeaverAPI();
  // Releases nothing: the library stays loaded until the process ends.
  ~TvxNetWeaverAPI() = default;

  // Raises "<code name> - <message>" unless the code is Rfc_Ok.
  static void CheckError(const RFC_ERROR_INFO& AErrorInfo);

  // A text field by name or 0-based index: a buffer of 2050 code units, one
  // retry with the reported length when it is too small. Returns the last
  // call's code; the caller checks it with CheckError.
  Rfc_Rc RfcGetString2(DATA_CONTAINER_HANDLE ADataHandle, const SAP_UC* AName,
                       std::u16string& AString, RFC_ERROR_INFO* AErrorInfo) const;
  Rfc_Rc RfcGetStringByIndex2(DATA_CONTAINER_HANDLE ADataHandle, int32_t AIndex,
                              std::u16string& AString, RFC_ERROR_INFO* AErrorInfo) const;
  // A structure's content as one text, up to its first zero code unit.
  Rfc_Rc RfcGetStructureIntoCharBuffer2(DATA_CONTAINER_HANDLE ADataHandle, std::u16string& AString,
                                        RFC_ERROR_INFO* AErrorInfo) const;

  // The resolved entry point of an export, cast to its function type;
  // raises "netweaver api function <name> not available" when the loaded
  // library lacks it.
  template <class Fn>
  static Fn Entry(vx::sap::NetWeaverExport which) {
    return reinterpret_cast<Fn>(EntryPoint(which));
  }
  static void* EntryPoint(vx::sap::NetWeaverExport which);

  // Test seams: whether the library is loaded, and how often the loader ran
  // (each run takes the lock).
  static bool IsLoaded();
  static int LoaderRuns();
};
