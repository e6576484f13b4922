// The common script function library's table and its registration.
#include "scripting/common_script_table.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/script/engine.h"
#include "platform/sysutils/format_settings.h"
#include "platform/text/text_convert.h"
#include "scripting/common_script_handlers.h"

namespace vx::common_script {

namespace {

using T = TypeKind;
using K = ConstantKind;

// One row per script function: name, parameter count, how many trailing parameters may be left
// out, the 1-based position of the by-reference parameter (0 for none), result type, handler, and
// whether the reduced variant has it. Execute with 4 and 3 can be called with the file alone;
// ExecuteExt with 5, 0, 5 writes the exit code into its fifth argument. Two names may share a
// handler, as ReadFileToString and LoadFileToString do, so changing such a handler changes both.
constexpr FunctionRow kFunctions[] = {
    {u"Execute", 4, 3, 0, T::tkEnumeration, &Execute, true},
    {u"ExecuteExt", 5, 0, 5, T::tkEnumeration, &ExecuteExt, true},
    {u"ShellExecute", 1, 0, 0, T::tkEnumeration, &ShellExecute, true},
    {u"ShellExecuteExt", 3, 0, 0, T::tkEnumeration, &ShellExecuteExt, true},
    {u"ReadFileToString", 1, 0, 0, T::tkString, &ReadFileToString, true},
    {u"LoadFileToString", 1, 0, 0, T::tkString, &ReadFileToString, true},
    {u"WriteStringToFile", 2, 0, 0, T::tkEnumeration, &SaveStringToFile, true},
    {u"SaveStringToFile", 2, 0, 0, T::tkEnumeration, &SaveStringToFile, true},
    {u"SaveStringToFile2", 3, 0, 0, T::tkEnumeration, &SaveStringToFile2, true},
    {u"FileExists", 1, 0, 0, T::tkEnumeration, &FileExists, true},
    {u"PathExists", 1, 0, 0, T::tkEnumeration, &PathExists, true},
    {u"CreatePath", 1, 0, 0, T::tkEnumeration, &CreatePath, true},
    {u"DeletePath", 1, 0, 0, T::tkEnumeration, &DeletePath, true},
    {u"RenameFile", 2, 0, 0, T::tkEnumeration, &RenameFile, true},
    {u"CreateFile", 1, 0, 0, T::tkEnumeration, &CreateFile, true},
    {u"DeleteFile", 3, 0, 0, T::tkInteger, &DeleteFile, true},
    {u"CopyFile", 3, 0, 0, T::tkInteger, &CopyFile, true},
    {u"MoveFile", 3, 0, 0, T::tkInteger, &MoveFile, true},
    {u"Replace", 3, 0, 0, T::tkString, &Replace, true},
    {u"ExtractFilePath", 1, 0, 0, T::tkString, &ExtractFilePath, true},
    {u"ExtractFileName", 1, 0, 0, T::tkString, &ExtractFileName, true},
    {u"ExtractFileExt", 1, 0, 0, T::tkString, &ExtractFileExt, true},
    {u"CreateGuidStr", 0, 0, 0, T::tkString, &CreateGuidStr, true},
    {u"CreateId", 0, 0, 0, T::tkString, &CreateId, true},
    {u"AsciiToAnsi", 1, 0, 0, T::tkString, &AsciiToAnsi, true},
    {u"AnsiToAscii", 1, 0, 0, T::tkString, &AnsiToAscii, true},
    {u"GetEnvironmentVar", 1, 0, 0, T::tkString, &GetEnvironmentVar, true},
    {u"ReadIni", 4, 0, 0, T::tkString, &ReadIni, true},
    {u"WriteIni", 4, 0, 0, T::tkEnumeration, &WriteIni, true},
    {u"Delay", 1, 0, 0, T::tkEnumeration, &Delay, true},
    {u"Sleep", 1, 0, 0, T::tkEnumeration, &Sleep, true},
    {u"EncodeBase64", 1, 0, 0, T::tkString, &EncodeBase64, true},
    {u"DecodeBase64", 1, 0, 0, T::tkString, &DecodeBase64, true},
    {u"GenerateFileHash", 1, 0, 0, T::tkString, &GenerateFileHash, true},
    {u"GenerateFileCRC", 1, 0, 0, T::tkInt64, &GenerateFileCRC, true},
    {u"CheckPathExt", 1, 0, 0, T::tkString, &CheckPathExt, true},
    {u"UTF8ToAnsiString", 1, 0, 0, T::tkString, &UTF8ToAnsiString, true},
    {u"UTF8StringToWideString", 1, 0, 0, T::tkWString, &UTF8StringToWideString, true},
    {u"AnsiStringToUTF8", 1, 0, 0, T::tkString, &AnsiStringToUTF8, true},
    {u"AnsiStringToUTF8String", 1, 0, 0, T::tkString, &AnsiStringToUTF8, true},
    {u"WideStringToUTF8", 1, 0, 0, T::tkWString, &WideStringToUTF8, true},
    {u"WideStringToUTF8String", 1, 0, 0, T::tkWString, &WideStringToUTF8, true},
    {u"GetComputerName", 0, 0, 0, T::tkString, &GetComputerName, true},
    {u"GetComputerNameEx", 1, 0, 0, T::tkString, &GetComputerNameEx, true},
    {u"GetUserName", 0, 0, 0, T::tkString, &GetUserName, true},
    {u"GetUserNameEx", 1, 0, 0, T::tkString, &GetUserNameEx, true},
    {u"CompareFile", 2, 0, 0, T::tkEnumeration, &CompareFile, true},
    {u"GetFileAgeInMinutes", 1, 0, 0, T::tkInteger, &GetFileAgeInMinutes, true},
    {u"GetRegistryValue", 3, 0, 0, T::tkString, &GetRegistryValue, true},
    {u"SetRegistryValue", 4, 0, 0, T::tkEnumeration, &SetRegistryValue, true},
    {u"SetRegistryValueInt", 4, 0, 0, T::tkEnumeration, &SetRegistryValueInt, true},
    {u"GetRegistryValueInt", 3, 0, 0, T::tkInteger, &GetRegistryValueInt, true},
    {u"DeleteRegistryValue", 3, 0, 0, T::tkEnumeration, &DeleteRegistryValue, true},
    {u"DeleteRegistryKey", 2, 0, 0, T::tkEnumeration, &DeleteRegistryKey, true},
    {u"RegistryKeyExists", 2, 0, 0, T::tkEnumeration, &RegistryKeyExists, true},
    {u"RegistryValueExists", 3, 0, 0, T::tkEnumeration, &RegistryValueExists, true},
    {u"GetRegistryValueNames", 3, 0, 0, T::tkString, &GetRegistryValueNames, true},
    {u"FileInUse", 1, 0, 0, T::tkEnumeration, &FileInUse, true},
    {u"ReformatDateTime", 2, 0, 0, T::tkString, &ReformatDateTime, true},
    {u"HttpGet", 4, 2, 2, T::tkString, &HttpGet, true},
    {u"HttpPost", 5, 3, 3, T::tkString, &HttpPost, true},
    {u"HttpPut", 6, 4, 4, T::tkString, &HttpPut, true},
    {u"EncodeUrl", 1, 0, 0, T::tkString, &EncodeUrl, true},
    {u"TimeStampStrToDateTime", 1, 0, 0, T::tkVariant, &TimeStampStrToDateTime, true},
    {u"DateTimeToTimeStampStr", 1, 0, 0, T::tkString, &DateTimeToTimeStampStr, true},
    {u"GetFreeFileName", 2, 0, 0, T::tkString, &GetFreeFileName, true},
    {u"ClearLeadingZeros", 1, 0, 0, T::tkString, &ClearLeadingZeros, true},
    {u"FillIntNull", 2, 0, 0, T::tkString, &FillIntNull, true},
    {u"FillStrNull", 2, 0, 0, T::tkString, &FillStrNull, true},
    {u"IsNumeric", 1, 0, 0, T::tkEnumeration, &IsNumeric, true},
    {u"CheckRegularExpressionOnStr", 2, 0, 0, T::tkEnumeration, &CheckRegularExpressionOnStr, true},
    {u"GetFromRegularExpression", 3, 0, 0, T::tkString, &GetFromRegularExpression, true},
    {u"SendEML", 5, 0, 0, T::tkEnumeration, &SendEML, true},
    {u"SendMail", 10, 0, 0, T::tkEnumeration, &SendMail, true},
    {u"GetJpegIconFromFile", 4, 0, 0, T::tkEnumeration, &GetJpegIconFromFile, true},
    {u"StrToBool", 1, 0, 0, T::tkEnumeration, &StrToBool, true},
    {u"BoolToStr", 1, 0, 0, T::tkString, &BoolToStr, true},
    {u"SetFileAttribute", 2, 0, 0, T::tkInteger, &SetFileAttribute, true},
    {u"GetFileAttribute", 1, 0, 0, T::tkInteger, &GetFileAttribute, false},
    {u"GetFileSize", 1, 0, 0, T::tkVariant, &GetFileSize, true},
    {u"AddFileToZip", 2, 0, 0, T::tkEnumeration, &AddFileToZip, true},
    {u"PosEx", 3, 0, 0, T::tkInteger, &PosEx, true},
    {u"WidePos", 2, 0, 0, T::tkInteger, &WidePos, true},
    {u"WidePosEx", 3, 0, 0, T::tkInteger, &WidePosEx, true},
    {u"WideCopy", 3, 0, 0, T::tkWString, &WideCopy, true},
    {u"WideUppercase", 1, 0, 0, T::tkWString, &WideUppercase, true},
    {u"WideLowercase", 1, 0, 0, T::tkWString, &WideLowercase, true},
    {u"WideReplace", 3, 0, 0, T::tkWString, &WideReplace, true},
    {u"WideTrim", 1, 0, 0, T::tkWString, &WideTrim, true},
    {u"StrToDateExt", 2, 0, 0, T::tkVariant, &StrToDateExt, true},
    {u"StrToReal", 1, 0, 0, T::tkFloat, &StrToReal, true},
    {u"RealToStr", 2, 0, 0, T::tkString, &RealToStr, true},
    {u"QuotedStr", 1, 0, 0, T::tkString, &QuotedStr, true},
    {u"VarToStr", 1, 0, 0, T::tkString, &VarToStr, true},
    {u"VarToWideStr", 1, 0, 0, T::tkWString, &VarToStr, true},
    {u"VarToBoolean", 1, 0, 0, T::tkEnumeration, &VarToBoolean, true},
    {u"VarToFloat", 1, 0, 0, T::tkFloat, &VarToFloat, true},
    {u"VarToInt64", 1, 0, 0, T::tkInt64, &VarToInt64, true},
    {u"VarToInteger", 1, 0, 0, T::tkInteger, &VarToInteger, true},
    {u"VarToDateTime", 1, 0, 0, T::tkVariant, &VarToDateTime, true},
    {u"VarIsNull", 1, 0, 0, T::tkEnumeration, &VarIsNull, true},
    {u"VarIsEmpty", 1, 0, 0, T::tkEnumeration, &VarIsEmpty, true},
    {u"VarIsArray", 1, 0, 0, T::tkEnumeration, &VarIsArray, true},
    {u"GetFileList", 4, 0, 4, T::tkInteger, &GetFileList, true},
    {u"GetPathList", 4, 0, 4, T::tkInteger, &GetPathList, true},
    {u"RoundExt", 2, 0, 0, T::tkInt64, &RoundExt, true},
    {u"RoundToExt", 3, 0, 0, T::tkFloat, &RoundToExt, true},
    {u"SecureSQL", 1, 0, 0, T::tkWString, &SecureSQL, true},
    {u"IntDefaultDecodeLogon", 1, 0, 0, T::tkString, &IntDefaultDecodeLogon, true},
    {u"IntDefaultEncodeLogon", 1, 0, 0, T::tkString, &IntDefaultEncodeLogon, false},
    {u"DecodeString", 2, 0, 0, T::tkString, &DecodeString, true},
    {u"EncodeString", 2, 0, 0, T::tkString, &EncodeString, true},
    {u"Min", 2, 0, 0, T::tkVariant, &Min, true},
    {u"Max", 2, 0, 0, T::tkVariant, &Max, true},
    {u"GetDamerauLevenshteinDistance", 2, 0, 0, T::tkFloat, &GetDamerauLevenshteinDistance, true},
    {u"GetDamerauLevenshteinAccuracy", 2, 0, 0, T::tkFloat, &GetDamerauLevenshteinAccuracy, true},
    {u"GetMD5FromString", 1, 0, 0, T::tkString, &GetMD5FromString, true},
    {u"RandomEx", 1, 0, 0, T::tkVariant, &RandomEx, true},
    {u"StartOfAWeek", 3, 0, 0, T::tkVariant, &StartOfAWeek, true},
    {u"ShowMessage", 1, 0, 0, T::tkVariant, &ShowMessage, true},
    {u"ShowMessageExt", 3, 0, 0, T::tkVariant, &ShowMessageExt, true},
    {u"VarArrayReDim", 2, 0, 1, T::tkNone, &VarArrayReDim, true},
    {u"BuildUrl", 4, 1, 0, T::tkString, &BuildUrl, true},
    {u"XSSProtection", 6, 5, 0, T::tkString, &XSSProtection, true},
    {u"VarType", 1, 0, 0, T::tkInteger, &VarType, true},
    {u"VarIsInitial", 1, 0, 0, T::tkEnumeration, &VarIsInitial, true},
    {u"VarToStrExt", 1, 0, 0, T::tkString, &VarToStrExt, true},
    {u"StrToVarExt", 2, 0, 0, T::tkVariant, &StrToVarExt, true},
};

// Values are written out in each row and not counted from its position, so rows can be moved
// without changing what scripts see. The HKEY_ rows are the library's own ids, not the predefined
// handles. Several names may carry one number, as WUFT_NAME_DISPLAY and WUFT_DISPLAY both give 3.
// The file attributes are single bits, and FAANYFILE, 511, has the nine lowest set and so covers
// FAREADONLY (1) to FAARCHIVE (32). The format rows hold no value here, because theirs comes from
// the settings in force at registration.
constexpr ConstantRow kConstants[] = {
    {u"HKEY_CLASSES_ROOT", K::Integer, 1, nullptr, true},
    {u"HKEY_LOCAL_MACHINE", K::Integer, 2, nullptr, true},
    {u"HKEY_CURRENT_USER", K::Integer, 4, nullptr, true},
    {u"HKEY_USERS", K::Integer, 8, nullptr, true},
    {u"HKEY_CURRENT_CONFIG", K::Integer, 15, nullptr, true},
    {u"LFCR", K::Text, 0, "\r\n", true},
    {u"CRLF", K::Text, 0, "\r\n", true},
    {u"LF", K::Text, 0, "\n", true},
    {u"CR", K::Text, 0, "\r", true},
    {u"BR", K::Text, 0, "<br>", true},
    {u"SW_SHOW", K::Integer, 5, nullptr, true},
    {u"SW_HIDE", K::Integer, 0, nullptr, true},
    {u"SW_MAXIMIZE", K::Integer, 3, nullptr, true},
    {u"SW_MINIMIZE", K::Integer, 6, nullptr, true},
    {u"SW_RESTORE", K::Integer, 9, nullptr, true},
    {u"SW_SHOWDEFAULT", K::Integer, 10, nullptr, true},
    {u"SW_SHOWMINIMIZED", K::Integer, 2, nullptr, true},
    {u"SW_SHOWNA", K::Integer, 8, nullptr, true},
    {u"SW_SHOWNOACTIVATE", K::Integer, 4, nullptr, true},
    {u"SW_SHOWNORMAL", K::Integer, 1, nullptr, true},
    {u"FAREADONLY", K::Integer, 1, nullptr, true},
    {u"FAHIDDEN", K::Integer, 2, nullptr, true},
    {u"FASYSFILE", K::Integer, 4, nullptr, true},
    {u"FAVOLUMEID", K::Integer, 8, nullptr, true},
    {u"FADIRECTORY", K::Integer, 16, nullptr, true},
    {u"FAARCHIVE", K::Integer, 32, nullptr, true},
    {u"FAANYFILE", K::Integer, 511, nullptr, true},
    {u"FAOLDER", K::Integer, 1, nullptr, true},
    {u"FAYOUNGER", K::Integer, 0, nullptr, true},
    {u"SHORTDATEFORMAT", K::ShortDateFormat, 0, nullptr, true},
    {u"LONGDATEFORMAT", K::LongDateFormat, 0, nullptr, true},
    {u"SHORTTIMEFORMAT", K::ShortTimeFormat, 0, nullptr, true},
    {u"LONGTIMEFORMAT", K::LongTimeFormat, 0, nullptr, true},
    {u"MAXPATH", K::Integer, 4096, nullptr, true},
    {u"RMNEAREST", K::Integer, 0, nullptr, true},
    {u"RMDOWN", K::Integer, 1, nullptr, true},
    {u"RMUP", K::Integer, 2, nullptr, true},
    {u"RMTRUNCATE", K::Integer, 3, nullptr, true},
    {u"vxCOM_HTTPINDY", K::Integer, 0, nullptr, true},
    {u"vxCOM_HTTPWININET", K::Integer, 1, nullptr, true},
    {u"vxENC_None", K::Integer, 0, nullptr, true},
    {u"vxENC_Base64", K::Integer, 1, nullptr, true},
    {u"vxENC_Strong", K::Integer, 2, nullptr, true},
    {u"vxENC_Mega", K::Integer, 3, nullptr, true},
    {u"vxENC_DCW", K::Integer, 4, nullptr, true},
    {u"vxENC_Service", K::Integer, 5, nullptr, true},
    {u"vxENC_Internal", K::Integer, 6, nullptr, true},
    {u"vxQS_Import", K::Integer, 0, nullptr, true},
    {u"vxQS_Idle", K::Integer, 1, nullptr, true},
    {u"vxQS_Export", K::Integer, 2, nullptr, true},
    {u"vxQS_Error", K::Integer, 3, nullptr, true},
    {u"vxQS_Warning", K::Integer, 4, nullptr, true},
    {u"vxQS_Processing", K::Integer, 5, nullptr, true},
    {u"vxQS_OnHold", K::Integer, 6, nullptr, true},
    {u"vxQS_PostScript", K::Integer, 7, nullptr, true},
    {u"vxQS_PreScript", K::Integer, 8, nullptr, true},
    {u"vxQS_Unknown", K::Integer, 9, nullptr, true},
    {u"vxQT_Export", K::Integer, 0, nullptr, true},
    {u"vxQT_Dreva", K::Integer, 1, nullptr, true},
    {u"vxQT_Unknown", K::Integer, 2, nullptr, true},
    {u"vxQT_Move", K::Integer, 3, nullptr, true},
    {u"vxTM_Move", K::Integer, 1, nullptr, true},
    {u"vxTM_Copy", K::Integer, 0, nullptr, true},
    {u"vxLog_Info", K::Integer, 0, nullptr, true},
    {u"vxLog_Error", K::Integer, 1, nullptr, true},
    {u"vxLog_Warning", K::Integer, 2, nullptr, true},
    {u"vxLog_Success", K::Integer, 3, nullptr, true},
    {u"vxLog_Debug", K::Integer, 4, nullptr, true},
    {u"vxLog_Trace", K::Integer, 5, nullptr, true},
    {u"vxLog_Process", K::Integer, 6, nullptr, true},
    {u"vxLog_Startup", K::Integer, 7, nullptr, true},
    {u"vxLog_Shutdown", K::Integer, 8, nullptr, true},
    {u"vxLog_Critical", K::Integer, 9, nullptr, true},
    {u"vxLog_Note", K::Integer, 10, nullptr, true},
    {u"vxLog_User", K::Integer, 11, nullptr, true},
    {u"vxLog_Verify", K::Integer, 12, nullptr, true},
    {u"vxLog_Create", K::Integer, 13, nullptr, true},
    {u"vxLog_Modify", K::Integer, 14, nullptr, true},
    {u"vxLog_Delete", K::Integer, 15, nullptr, true},
    {u"vxLog_Input", K::Integer, 16, nullptr, true},
    {u"vxLog_Blob", K::Integer, 17, nullptr, true},
    {u"vxLog_Meta", K::Integer, 18, nullptr, true},
    {u"vxLog_Subject", K::Integer, 19, nullptr, true},
    {u"vxLog_Register", K::Integer, 20, nullptr, true},
    {u"vxLog_Import", K::Integer, 21, nullptr, true},
    {u"vxLog_Export", K::Integer, 22, nullptr, true},
    {u"vxHC_Unknown", K::Integer, 0, nullptr, true},
    {u"vxHC_Head", K::Integer, 2, nullptr, true},
    {u"vxHC_Get", K::Integer, 3, nullptr, true},
    {u"vxHC_Post", K::Integer, 4, nullptr, true},
    {u"vxHC_Delete", K::Integer, 5, nullptr, true},
    {u"vxHC_Put", K::Integer, 6, nullptr, true},
    {u"vxHC_Trace", K::Integer, 7, nullptr, true},
    {u"vxHC_Option", K::Integer, 8, nullptr, true},
    {u"vxHC_Options", K::Integer, 9, nullptr, false},
    {u"vxHC_Patch", K::Integer, 10, nullptr, false},
    {u"vxHC_Copy", K::Integer, 11, nullptr, false},
    {u"vxHC_Lock", K::Integer, 12, nullptr, false},
    {u"vxHC_Unlock", K::Integer, 13, nullptr, false},
    {u"vxHC_Mkcol", K::Integer, 14, nullptr, false},
    {u"vxHC_Move", K::Integer, 15, nullptr, false},
    {u"vxHC_Propfind", K::Integer, 16, nullptr, false},
    {u"vxHC_Proppatch", K::Integer, 17, nullptr, false},
    {u"vxHC_Link", K::Integer, 18, nullptr, false},
    {u"vxHC_Unlink", K::Integer, 19, nullptr, false},
    {u"vxHC_Purge", K::Integer, 20, nullptr, false},
    {u"vxHC_View", K::Integer, 21, nullptr, false},
    {u"vxLU_Pixel", K::Integer, 0, nullptr, false},
    {u"vxLU_Twips", K::Integer, 1, nullptr, false},
    {u"vxHAT_None", K::Integer, 0, nullptr, false},
    {u"vxHAT_Basic", K::Integer, 1, nullptr, false},
    {u"vxHAT_Bearer", K::Integer, 2, nullptr, false},
    {u"vxHTTPEngine_Indy", K::Integer, 0, nullptr, true},
    {u"vxHTTPEngine_WinInet", K::Integer, 1, nullptr, true},
    {u"vxHTTPEngine_System", K::Integer, 2, nullptr, false},
    {u"HTTPTIMEOUT", K::HttpTimeout, 1800000, nullptr, true},
    {u"WUFT_NAME_UNKNOWN", K::Integer, 0, nullptr, true},
    {u"WUFT_NAME_FULLYQUALIFIEDDN", K::Integer, 1, nullptr, true},
    {u"WUFT_NAME_SAMCOMPATIBLE", K::Integer, 2, nullptr, true},
    {u"WUFT_NAME_DISPLAY", K::Integer, 3, nullptr, true},
    {u"WUFT_NAME_UNIQUEID", K::Integer, 6, nullptr, true},
    {u"WUFT_CNAME_ANONICAL", K::Integer, 7, nullptr, true},
    {u"WUFT_NAME_USERPRINCIPAL", K::Integer, 8, nullptr, true},
    {u"WUFT_NAME_CANONICALEX", K::Integer, 9, nullptr, true},
    {u"WUFT_NAME_SERVICEPRINCIPAL", K::Integer, 10, nullptr, true},
    {u"WUFT_UNKNOWN", K::Integer, 0, nullptr, true},
    {u"WUFT_FULLYQUALIFIEDDN", K::Integer, 1, nullptr, true},
    {u"WUFT_SAMCOMPATIBLE", K::Integer, 2, nullptr, true},
    {u"WUFT_DISPLAY", K::Integer, 3, nullptr, true},
    {u"WUFT_UNIQUEID", K::Integer, 6, nullptr, true},
    {u"WUFT_CANONICAL", K::Integer, 7, nullptr, true},
    {u"WUFT_USERPRINCIPAL", K::Integer, 8, nullptr, true},
    {u"WUFT_CANONICALEX", K::Integer, 9, nullptr, true},
    {u"WUFT_SERVICEPRINCIPAL", K::Integer, 10, nullptr, true},
    {u"WUFT_DNSDOMAINNAME", K::Integer, 11, nullptr, true},
    {u"WCFT_NETBIOS", K::Integer, 0, nullptr, true},
    {u"WCFT_DNSHOSTNAME", K::Integer, 1, nullptr, true},
    {u"WCFT_DNSDOMAIN", K::Integer, 2, nullptr, true},
    {u"WCFT_DNSFULLQUALIFIED", K::Integer, 3, nullptr, true},
    {u"WCFT_PHYSICALNETBIOS", K::Integer, 4, nullptr, true},
    {u"WCFT_PHYSICALDNSHOSTNAME", K::Integer, 5, nullptr, true},
    {u"WCFT_PHYSICALDNSDOMAIN", K::Integer, 6, nullptr, true},
    {u"WCFT_PHYSICALDNSFULLQUALIFIED", K::Integer, 7, nullptr, true},
    {u"WCFT_MAX", K::Integer, 8, nullptr, true},
    {u"MB_ICONINFORMATION", K::Integer, 64, nullptr, true},
    {u"MB_ICONQUESTION", K::Integer, 32, nullptr, true},
    {u"MB_ICONSTOP", K::Integer, 16, nullptr, true},
    {u"MB_ICONWARNING", K::Integer, 48, nullptr, true},
    {u"MB_OK", K::Integer, 0, nullptr, true},
    {u"MB_OKCANCEL", K::Integer, 1, nullptr, true},
    {u"MB_YESNOCANCEL", K::Integer, 3, nullptr, true},
    {u"MB_YESNO", K::Integer, 4, nullptr, true},
    {u"MB_RETRYCANCEL", K::Integer, 5, nullptr, true},
    {u"MB_HELP", K::Integer, 16384, nullptr, true},
    {u"crHourGlass", K::Integer, -11, nullptr, true},
    {u"crDefault", K::Integer, 0, nullptr, true},
    {u"varEmpty", K::Integer, 0, nullptr, true},
    {u"varNull", K::Integer, 1, nullptr, true},
    {u"varSmallint", K::Integer, 2, nullptr, true},
    {u"varInteger", K::Integer, 3, nullptr, true},
    {u"varSingle", K::Integer, 4, nullptr, true},
    {u"varDouble", K::Integer, 5, nullptr, true},
    {u"varCurrency", K::Integer, 6, nullptr, true},
    {u"varDate", K::Integer, 7, nullptr, true},
    {u"varOleStr", K::Integer, 8, nullptr, true},
    {u"varDispatch", K::Integer, 9, nullptr, true},
    {u"varError", K::Integer, 10, nullptr, true},
    {u"varBoolean", K::Integer, 11, nullptr, true},
    {u"varVariant", K::Integer, 12, nullptr, true},
    {u"varUnknown", K::Integer, 13, nullptr, true},
    {u"varShortInt", K::Integer, 16, nullptr, true},
    {u"varByte", K::Integer, 17, nullptr, true},
    {u"varWord", K::Integer, 18, nullptr, true},
    {u"varLongWord", K::Integer, 19, nullptr, true},
    {u"varInt64", K::Integer, 20, nullptr, true},
    {u"varUInt64", K::Integer, 21, nullptr, true},
    {u"varStrArg", K::Integer, 72, nullptr, true},
    {u"varString", K::Integer, 256, nullptr, true},
    {u"varAny", K::Integer, 257, nullptr, true},
    {u"varUString", K::Integer, 258, nullptr, true},
    {u"varTypeMask", K::Integer, 4095, nullptr, true},
    {u"varArray", K::Integer, 8192, nullptr, true},
    {u"varByRef", K::Integer, 16384, nullptr, true},
    {u"vtInteger", K::Integer, 0, nullptr, true},
    {u"vtBoolean", K::Integer, 1, nullptr, true},
    {u"vtChar", K::Integer, 2, nullptr, true},
    {u"vtExtended", K::Integer, 3, nullptr, true},
    {u"vtString", K::Integer, 4, nullptr, true},
    {u"vtPointer", K::Integer, 5, nullptr, true},
    {u"vtPChar", K::Integer, 6, nullptr, true},
    {u"vtObject", K::Integer, 7, nullptr, true},
    {u"vtClass", K::Integer, 8, nullptr, true},
    {u"vtWideChar", K::Integer, 9, nullptr, true},
    {u"vtPWideChar", K::Integer, 10, nullptr, true},
    {u"vtAnsiString", K::Integer, 11, nullptr, true},
    {u"vtCurrency", K::Integer, 12, nullptr, true},
    {u"vtVariant", K::Integer, 13, nullptr, true},
    {u"vtInterface", K::Integer, 14, nullptr, true},
    {u"vtWideString", K::Integer, 15, nullptr, true},
    {u"vtInt64", K::Integer, 16, nullptr, true},
    {u"vtUnicodeString", K::Integer, 17, nullptr, true},
};

// Narrows the table's result types to the kinds the engine knows. Several types fall together:
// both string types become String and both integer widths become Integer, so VarToStr and
// VarToWideStr, which share a handler, are also declared alike to the engine. An enumeration
// result counts as Boolean, so a function returning any other enumeration would need a kind of its
// own.
vx::script::ResultKind engine_kind(TypeKind kind) {
  using R = vx::script::ResultKind;
  // The switch has no default, which lets a compiler that warns about unhandled enumerators point
  // here when TypeKind grows.
  switch (kind) {
    case T::tkNone: return R::None;
    case T::tkEnumeration: return R::Boolean;
    case T::tkString:
    case T::tkWString: return R::String;
    case T::tkInteger:
    case T::tkInt64: return R::Integer;
    case T::tkFloat: return R::Float;
    case T::tkVariant: return R::Variant;
  }
  // Reached only by a value outside the listed enumerators; Variant is the kind that doesn't fix
  // the result to one type.
  return R::Variant;
}

// Computes the value a constant keeps for as long as the rows it is defined in are used. Integer
// and text rows depend on the row alone; the four format rows depend on `formats`, which is why
// built rows can't be kept across a change of the format settings.
Variant constant_value(const ConstantRow& row, const TFormatSettings& formats) {
  switch (row.Kind) {
    case K::Integer: return Variant(row.Value);
    // A Text row must have a non-null Text, since constructing a std::string from a null pointer
    // is undefined. The other kinds leave Text null and must not get here.
    case K::Text: return Variant(std::string(row.Text));
    // The settings hold UTF-16, while the constant is handed to scripts as an ANSI string, the
    // same as the three formats below.
    case K::ShortDateFormat: return Variant(vx::utf16_to_ansi(formats.ShortDateFormat));
    case K::LongDateFormat: return Variant(vx::utf16_to_ansi(formats.LongDateFormat));
    case K::ShortTimeFormat: return Variant(vx::utf16_to_ansi(formats.ShortTimeFormat));
    case K::LongTimeFormat: return Variant(vx::utf16_to_ansi(formats.LongTimeFormat));
    // The timeout is no constant: define_rows binds it as a variable before it would call this
    // function. The case is listed only to keep the switch complete, and it falls through to the
    // empty value.
    case K::HttpTimeout: break;
  }
  return Variant();
}

}  // namespace

// The span points at a constant array with static storage, so it stays valid for the whole run and
// callers own nothing. It covers the complete table, including rows that the reduced variant
// leaves out; a caller that wants that variant has to test Reduced itself.
std::span<const FunctionRow> function_rows() { return kFunctions; }
std::span<const ConstantRow> constant_rows() { return kConstants; }

namespace {

// The rows (all, or those of the reduced variant) defined on `global`, the
// format constants from `formats`.
void define_rows(vx::script::ClassEntry& global, bool reduced, vx::ProcessSetting<int32_t>& timeout,
                 const TFormatSettings& formats) {
  // Functions are defined in table order, and before the constants. The loop reads nothing but the
  // row, so the functions come out the same for any timeout and any format settings.
  for (const FunctionRow& row : kFunctions) {
    // The flag says that the reduced variant keeps the row. With `reduced` set, GetFileAttribute
    // and IntDefaultEncodeLogon are skipped; without it the flag has no effect and the whole table
    // is defined.
    if (reduced && !row.Reduced) continue;
    // The entry is taken by reference because the two lines after the call still complete it; a
    // copy would lose the by-reference and optional settings.
    vx::script::MethodEntry& method =
        global.DefineMethod(row.Name, row.ArgCount, engine_kind(row.Result), nullptr, row.Handle, false);
    // The table counts positions from 1 so that 0 can mean none, while the engine counts from 0:
    // ExecuteExt's 5 becomes index 4, and VarArrayReDim's 1 becomes index 0. A row can name one
    // such parameter at most.
    if (row.ByRef > 0) method.SetVarArgs({row.ByRef - 1});
    // The number counts parameters from the end that a call may omit. HttpPut has 6 parameters and
    // 4 optional ones, so two must be given; its by-reference parameter is the fourth and may
    // therefore be left out as well. Rows with 0 keep what DefineMethod set.
    if (row.Optional > 0) method.DefArgCount = row.Optional;
  }
  for (const ConstantRow& row : kConstants) {
    if (reduced && !row.Reduced) continue;
    // This kind has to be caught before constant_value, which has only an empty value for it.
    if (row.Kind == K::HttpTimeout) {
      // A script reads and assigns the timeout through these two functions, so it meets the
      // setting's current value on each access, and an assignment is passed on to the setting
      // after conversion to a 32-bit integer. Capturing the reference parameter by reference binds
      // to the ProcessSetting itself, so the functions stay valid after this call returns, but the
      // setting must outlive every engine that uses the rows.
      global.AddVariable(row.Name, vx::script::VariableBinding([&timeout] { return Variant(timeout.get()); },
                                                               [&timeout](const Variant& v) { timeout.set(v.to_int32()); }));
    } else {
      // The value is fixed at this moment. A format constant keeps the text it was built with,
      // even if the settings change while an engine is still using these rows.
      global.AddConstant(row.Name, constant_value(row, formats));
    }
  }
}

// The rows defined once for a variant, a timeout setting and the format
// settings in force, shared by the engines that register them while those
// settings stay (a change of the format settings builds them again).
struct BuiltRows {
  // Together with `timeout` this is the key of an entry: the two variants define different rows,
  // and the timeout variable is bound to one particular setting.
  bool reduced;
  // Compared by address only and not owned. The rows in `members` hold references to the same
  // object.
  const vx::ProcessSetting<int32_t>* timeout;
  // Holding the settings here does more than record them: as long as the entry owns the object,
  // its address can't be reused for newer settings, so comparing pointers is enough to tell
  // whether the rows are current.
  std::shared_ptr<const TFormatSettings> formats;
  // Const because several engines look at the same object. Shared ownership lets an engine keep
  // its rows after the entry has moved on to newer ones.
  std::shared_ptr<const vx::script::ClassMembers> members;
};

// Looks for an entry with the same variant and timeout, returns its members if they were built
// from these very format settings, and otherwise builds them and stores them in that entry.
// Example: the first full engine builds and adds an entry; a second with the same settings object
// gets the same members; after a change of the settings the third builds again and overwrites the
// entry, while the first two keep their old members.
std::shared_ptr<const vx::script::ClassMembers> built_rows(bool reduced, vx::ProcessSetting<int32_t>& timeout,
                                                           const std::shared_ptr<const TFormatSettings>& formats) {
  // Static locals are initialized once even when threads arrive together, so the mutex is ready
  // for the first caller.
  static std::mutex mutex;
  // Grows by one entry for each pair of variant and timeout setting, not for each change of the
  // formats. With a single timeout setting it holds two entries at most, which is why a linear
  // search will do.
  static std::vector<BuiltRows> built;
  // Held through the build as well, so threads that start engines at the same time wait for one
  // set of rows and don't each make their own. Nothing called while building may come back into
  // this function, because the mutex is not recursive.
  std::lock_guard<std::mutex> lock(mutex);
  auto it = std::find_if(built.begin(), built.end(),
                         [&](const BuiltRows& b) { return b.reduced == reduced && b.timeout == &timeout; });
  // The formats are compared as pointers, not by content, so a new settings object with equal
  // texts still causes a rebuild. The returned shared_ptr is copied before the lock is released,
  // so another thread replacing the entry can't disturb it.
  if (it != built.end() && it->formats == formats) return it->members;
  // A nameless entry that belongs to no engine; it exists only to collect the definitions until
  // its members are taken out below.
  vx::script::ClassEntry rows(u"", nullptr);
  define_rows(rows, reduced, timeout, *formats);
  // From here on the members are read-only, as the const in the type enforces. Anything that needs
  // to change a row has to do so in define_rows, before this point.
  auto members = std::make_shared<const vx::script::ClassMembers>(rows.take_members());
  // `it` is still valid, since nothing has touched the vector since the search. The entry is
  // changed only after the build has finished, so an exception thrown while defining the rows
  // leaves the earlier formats and members in place, still matching each other.
  if (it != built.end()) {
    // Formats and members must be replaced together: new formats beside old members would make the
    // next caller take outdated constants for current ones.
    it->formats = formats;
    it->members = members;
  } else {
    built.push_back(BuiltRows{reduced, &timeout, formats, members});
  }
  return members;
}

}  // namespace

// Gives an engine the library's functions, constants and timeout variable in the full or the
// reduced variant. The usual way puts the shared rows under the engine's global entry, which saves
// defining the whole table for each engine. If the entry refuses them, the same rows are defined
// on it directly, so a script finds the same names either way.
void register_library(vx::script::Engine& engine, bool reduced, vx::ProcessSetting<int32_t>& timeout) {
  // Called without a name, this gives the entry for global definitions, which is where scripts
  // find functions they call without a class.
  vx::script::ClassEntry& global = engine.DefineClass();
  // Fetched once and held for the whole call, so the shared rows and the one-by-one definition
  // work from the same settings even if another thread changes them in between. The shared rows
  // are asked for before the entry can refuse them, so they are built and kept for later engines
  // in that case too.
  const std::shared_ptr<const TFormatSettings> formats = DefaultFormatSettings();
  // Over the run-time library alone the rows are shared; after other
  // definitions on the global entry they are defined one by one.
  if (!global.stack(built_rows(reduced, timeout, formats))) define_rows(global, reduced, timeout, *formats);
}

}  // namespace vx::common_script
