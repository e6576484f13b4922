// The enumerations every subsystem shares (queue states and tasks, log
// kinds, database kinds, engines, platforms, ...), each a one-byte ordinal
// with its member names, and the set TvxQueueTasks. Their texts are in
// TvxTypes (vx_types.h). Append new members at the end only: ordinals are
// stored. Plain data; safe on any thread.
#pragma once

#include "foundation/enum_names.h"

// Which time stamp of a file.
#define VX_MEMBERS_TFileTimes(X) X(ftLastAccess) X(ftLastWrite) X(ftCreation)
VX_ENUM(TFileTimes, VX_MEMBERS_TFileTimes)

// Direction of an age comparison of files.
#define VX_MEMBERS_TFileAge(X) X(faYounger) X(faOlder)
VX_ENUM(TFileAge, VX_MEMBERS_TFileAge)

// Character encoding of a text.
#define VX_MEMBERS_TCharEncodeType(X) X(vxCE_UTF8) X(vxCE_UTF16)
VX_ENUM(TCharEncodeType, VX_MEMBERS_TCharEncodeType)

// Where a blob or document came from.
#define VX_MEMBERS_TvxDataOrigin(X) \
  X(vxDO_Database) X(vxDO_FileSystem) X(vxDO_Conversion) X(vxDO_Unknown) X(vxDO_TempData)
VX_ENUM(TvxDataOrigin, VX_MEMBERS_TvxDataOrigin)

// Kind of an input field of a scheme form.
#define VX_MEMBERS_TvxSchemeFieldType(X)                                                  \
  X(vxSFT_Editbox) X(vxSFT_Checkbox) X(vxSFT_Combobox) X(vxSFT_Memobox) X(vxSFT_Datebox) \
  X(vxSFT_Separator)
VX_ENUM(TvxSchemeFieldType, VX_MEMBERS_TvxSchemeFieldType)

// Kind of a log line; Create, Modify, Delete, Blob, Meta and Subject mark
// document events.
#define VX_MEMBERS_TvxLogInfoType(X)                                                          \
  X(vxLog_Info) X(vxLog_Error) X(vxLog_Warning) X(vxLog_Success) X(vxLog_Debug) X(vxLog_Trace) \
  X(vxLog_Process) X(vxLog_Startup) X(vxLog_Shutdown) X(vxLog_Critical) X(vxLog_Note)          \
  X(vxLog_User) X(vxLog_Verify) X(vxLog_Create) X(vxLog_Modify) X(vxLog_Delete) X(vxLog_Input) \
  X(vxLog_Blob) X(vxLog_Meta) X(vxLog_Subject) X(vxLog_Register) X(vxLog_Import)               \
  X(vxLog_Export) X(vxLog_Unknown)
VX_ENUM(TvxLogInfoType, VX_MEMBERS_TvxLogInfoType)

// Who caused a log entry.
#define VX_MEMBERS_TvxLogOriginType(X) X(vxLOT_System) X(vxLOT_User)
VX_ENUM(TvxLogOriginType, VX_MEMBERS_TvxLogOriginType)

// State of a queued document or blob.
#define VX_MEMBERS_TvxQueueState(X)                                                         \
  X(vxQS_Import) X(vxQS_Idle) X(vxQS_Export) X(vxQS_Error) X(vxQS_Warning) X(vxQS_Processing) \
  X(vxQS_OnHold) X(vxQS_PostScript) X(vxQS_PreScript) X(vxQS_Unknown)
VX_ENUM(TvxQueueState, VX_MEMBERS_TvxQueueState)

// Task of a queued document.
#define VX_MEMBERS_TvxQueueTask(X) X(vxQT_Export) X(vxQT_Dreva) X(vxQT_Unknown) X(vxQT_Move)
VX_ENUM(TvxQueueTask, VX_MEMBERS_TvxQueueTask)

// Where blob bytes are stored.
#define VX_MEMBERS_TvxBlobDestination(X) X(vxBD_FileSystem) X(vxBD_Database)
VX_ENUM(TvxBlobDestination, VX_MEMBERS_TvxBlobDestination)

// Copy or move when data is handed over.
#define VX_MEMBERS_TvxTransferMode(X) X(vxTM_Copy) X(vxTM_Move)
VX_ENUM(TvxTransferMode, VX_MEMBERS_TvxTransferMode)

// Kind of the system database. SQLite and PostgreSQL, the two engines of
// this platform, come last so stored ordinals of the others keep their meaning.
#define VX_MEMBERS_TvxDatabaseType(X)                                                     \
  X(vxDBT_Unknown) X(vxDBT_V4) X(vxDBT_MSSQL) X(vxDBT_MSSQL2000) X(vxDBT_MSSQL2005)        \
  X(vxDBT_MSSQL2008) X(vxDBT_MSSQL2012) X(vxDBT_MSSQL2014) X(vxDBT_MSSQL2016) X(vxDBT_MySQL) \
  X(vxDBT_Oracle) X(vxDBT_DB2) X(vxDBT_Informix) X(vxDBT_SQLite) X(vxDBT_PostgreSQL)
VX_ENUM(TvxDatabaseType, VX_MEMBERS_TvxDatabaseType)

// Transaction step.
#define VX_MEMBERS_TvxTransactionType(X) X(vxTT_Begin) X(vxTT_Commit) X(vxTT_RollBack)
VX_ENUM(TvxTransactionType, VX_MEMBERS_TvxTransactionType)

// Visual theme switch.
#define VX_MEMBERS_TvxThemeOption(X) X(vxTO_Unknown) X(vxTO_Enabled) X(vxTO_Disabled)
VX_ENUM(TvxThemeOption, VX_MEMBERS_TvxThemeOption)

// Data type of a field of a scheme or mapping.
#define VX_MEMBERS_TvxFieldDataType(X)                                                 \
  X(vxFDT_Text) X(vxFDT_VarChar) X(vxFDT_Date) X(vxFDT_Numeric) X(vxFDT_Float)         \
  X(vxFDT_Currency) X(vxFDT_Boolean)
VX_ENUM(TvxFieldDataType, VX_MEMBERS_TvxFieldDataType)

// Encoding of the parameters of an HTTP command.
#define VX_MEMBERS_TvxEncoding(X)                                                      \
  X(vxENC_None) X(vxENC_Base64) X(vxENC_Strong) X(vxENC_Mega) X(vxENC_DCW) X(vxENC_Service) \
  X(vxENC_Internal)
VX_ENUM(TvxEncoding, VX_MEMBERS_TvxEncoding)

// OCR engine.
#define VX_MEMBERS_TvxOCREngine(X)                                                     \
  X(vxOCR_Unknown) X(vxOCR_FineReader) X(vxOCR_Transym) X(vxOCR_Tesseract) X(vxOCR_MSO) \
  X(vxOCR_Nicomsoft)
VX_ENUM(TvxOCREngine, VX_MEMBERS_TvxOCREngine)

// Recognition engine of an extraction.
#define VX_MEMBERS_TvxRecognitionEngine(X)                                                  \
  X(vxRE_Unknown) X(vxRE_Amyuni) X(vxRE_Orpalis) X(vxRE_FineReader) X(vxRE_Transym)          \
  X(vxRE_Tesseract) X(vxRE_Nicomsoft) X(vxRE_FreeOCR)
VX_ENUM(TvxRecognitionEngine, VX_MEMBERS_TvxRecognitionEngine)

// Kind of an SQL statement.
#define VX_MEMBERS_TvxSQLQueryType(X) X(vxSQT_SELECT) X(vxSQT_INSERT) X(vxSQT_UPDATE) X(vxSQT_DELETE)
VX_ENUM(TvxSQLQueryType, VX_MEMBERS_TvxSQLQueryType)

// Text alignment.
#define VX_MEMBERS_TvxAlignment(X) X(vxAL_Left) X(vxAL_Right) X(vxAL_Center) X(vxAL_Unknown)
VX_ENUM(TvxAlignment, VX_MEMBERS_TvxAlignment)

// Processor platform.
#define VX_MEMBERS_TvxCPUPlatform(X) X(vxCPU_x86) X(vxCPU_x64) X(vxCPU_Unknown)
VX_ENUM(TvxCPUPlatform, VX_MEMBERS_TvxCPUPlatform)

// Platform of a library or engine.
#define VX_MEMBERS_TvxOSPlatform(X)                                                  \
  X(vxOSP_Unknown) X(vxOSP_Common) X(vxOSP_Win32) X(vxOSP_Win64) X(vxOSP_None)       \
  X(vxOSP_Linux32) X(vxOSP_Linux64)
VX_ENUM(TvxOSPlatform, VX_MEMBERS_TvxOSPlatform)

// HTML version.
#define VX_MEMBERS_TvxHTMLSpec(X) X(vxHTML_Unknown) X(vxHTML_4_01) X(vxHTML_5_0) X(vxHTML_5_1)
VX_ENUM(TvxHTMLSpec, VX_MEMBERS_TvxHTMLSpec)

// Kind of an HTTP header entry.
#define VX_MEMBERS_TvxHTTPHeaderType(X) X(vxHHT_Custom) X(vxHHT_Raw)
VX_ENUM(TvxHTTPHeaderType, VX_MEMBERS_TvxHTTPHeaderType)

// The service programs of the product family, one member each: the main
// server, this daemon, the Dreva extraction service and fifteen others.
#define VX_MEMBERS_TvxMosrelService(X)                                                        \
  X(vxESVC_MOSREL) X(vxESVC_KESP) X(vxESVC_DREVA) X(vxESVC_Other01) X(vxESVC_Other02)          \
  X(vxESVC_Other03) X(vxESVC_Other04) X(vxESVC_Other05) X(vxESVC_Other06) X(vxESVC_Other07)    \
  X(vxESVC_Other08) X(vxESVC_Other09) X(vxESVC_Other10) X(vxESVC_Other11) X(vxESVC_Other12)    \
  X(vxESVC_Other13) X(vxESVC_Other14) X(vxESVC_Other15)
VX_ENUM(TvxMosrelService, VX_MEMBERS_TvxMosrelService)

// HTTP method.
#define VX_MEMBERS_TvxHTTPCommands(X)                                                     \
  X(vxHC_Unknown) X(vxHC_None) X(vxHC_Head) X(vxHC_Get) X(vxHC_Post) X(vxHC_Delete)        \
  X(vxHC_Put) X(vxHC_Trace) X(vxHC_Option) X(vxHC_Options) X(vxHC_Patch) X(vxHC_Copy)      \
  X(vxHC_Lock) X(vxHC_Unlock) X(vxHC_Mkcol) X(vxHC_Move) X(vxHC_Propfind) X(vxHC_Proppatch) \
  X(vxHC_Link) X(vxHC_Unlink) X(vxHC_Purge) X(vxHC_View)
VX_ENUM(TvxHTTPCommands, VX_MEMBERS_TvxHTTPCommands)

// Cipher of stored data.
#define VX_MEMBERS_TvxCryptingMethod(X) X(vxCM_None) X(vxCM_3DES) X(vxCM_AES256)
VX_ENUM(TvxCryptingMethod, VX_MEMBERS_TvxCryptingMethod)

// Conformance level of a PDF.
#define VX_MEMBERS_TvxPDFConformance(X)                                                       \
  X(vxPDF_Unknown) X(vxPDF_Common) X(vxPDF_A_1a) X(vxPDF_A_1b) X(vxPDF_A_2a) X(vxPDF_A_2b)     \
  X(vxPDF_A_2u) X(vxPDF_A_3a) X(vxPDF_A_3b) X(vxPDF_A_3u) X(vxPDF_UA_1) X(vxPDF_1_0)          \
  X(vxPDF_1_1) X(vxPDF_1_2) X(vxPDF_1_3) X(vxPDF_1_4) X(vxPDF_1_5) X(vxPDF_1_6) X(vxPDF_1_7)   \
  X(vxPDF_2_0)
VX_ENUM(TvxPDFConformance, VX_MEMBERS_TvxPDFConformance)

// Unit of a length.
#define VX_MEMBERS_TvxLengthUnit(X) X(vxLU_Pixel) X(vxLU_Twips) X(vxLU_mm) X(vxLU_cm) X(vxLU_m) X(vxLU_Inch)
VX_ENUM(TvxLengthUnit, VX_MEMBERS_TvxLengthUnit)

// Windows version.
#define VX_MEMBERS_TvxWindowsVersion(X)                                                         \
  X(vxWV_Unknown) X(vxWV_WinNT) X(vxWV_Win2000) X(vxWV_WinXP) X(vxWV_WinVista) X(vxWV_Win7)      \
  X(vxWV_Win8) X(vxWV_Win8_1) X(vxWV_Win10) X(vxWV_WinServer2003) X(vxWV_WinServer2003R2)        \
  X(vxWV_WinServer2008) X(vxWV_WinServer2008R2) X(vxWV_WinServer2012) X(vxWV_WinServer2012R2)    \
  X(vxWV_WinServer2016)
VX_ENUM(TvxWindowsVersion, VX_MEMBERS_TvxWindowsVersion)

// Result of a version comparison.
#define VX_MEMBERS_TvxVersionComparison(X) X(vxVC_Unknown) X(vxVC_Identical) X(vxVC_Older) X(vxVC_Newer)
VX_ENUM(TvxVersionComparison, VX_MEMBERS_TvxVersionComparison)

// Kind of an engine plug-in.
#define VX_MEMBERS_TEngineType(X)                                                            \
  X(vxET_Unknown) X(vxET_ExportService) X(vxET_ConversionEngine) X(vxET_UserExit)             \
  X(vxET_RecognitionEngine) X(vxET_ImportEngine) X(vxET_WorkerEngine)
VX_ENUM(TEngineType, VX_MEMBERS_TEngineType)

// Calling convention of an engine entry point (register or stdcall).
#define VX_MEMBERS_TEngineDllInterfaceType(X) X(vxEIT_PASCAL) X(vxEIT_STDCALL)
VX_ENUM(TEngineDllInterfaceType, VX_MEMBERS_TEngineDllInterfaceType)

// Kind of an IP address.
#define VX_MEMBERS_TvxIPType(X) X(vxIPv4) X(vxIPv6) X(vxIPUnknown)
VX_ENUM(TvxIPType, VX_MEMBERS_TvxIPType)

// A task filter: a set of queue tasks.
using TvxQueueTasks = vx::enum_set<TvxQueueTask>;

// The class library's thread priority (its texts are in TvxTypes).
#define VX_MEMBERS_TThreadPriority(X) \
  X(tpIdle) X(tpLowest) X(tpLower) X(tpNormal) X(tpHigher) X(tpHighest) X(tpTimeCritical)
VX_ENUM(TThreadPriority, VX_MEMBERS_TThreadPriority)

// The class library's font styles, for the recognised text of a page.
#define VX_MEMBERS_TFontStyle(X) X(fsBold) X(fsItalic) X(fsUnderline) X(fsStrikeOut)
VX_ENUM(TFontStyle, VX_MEMBERS_TFontStyle)
using TFontStyles = vx::enum_set<TFontStyle>;
