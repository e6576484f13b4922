// The handlers of the common script function library's routines, named after
// their script names, one source file per family (common_script_text.cpp,
// common_script_numbers.cpp, common_script_files.cpp,
// common_script_system.cpp, common_script_net.cpp). Internal to
// scripting/; used by the library's table. Each runs on the thread of the
// engine that calls it.
#pragma once

namespace vx::script {
class CallContext;
}

namespace vx::common_script {

using Ctx = vx::script::CallContext;

// Text and coding.
void Replace(Ctx& c);
void CreateGuidStr(Ctx& c);
void CreateId(Ctx& c);
void AsciiToAnsi(Ctx& c);
void AnsiToAscii(Ctx& c);
void EncodeBase64(Ctx& c);
void DecodeBase64(Ctx& c);
void UTF8ToAnsiString(Ctx& c);
void UTF8StringToWideString(Ctx& c);
void AnsiStringToUTF8(Ctx& c);
void WideStringToUTF8(Ctx& c);
void ClearLeadingZeros(Ctx& c);
void FillIntNull(Ctx& c);
void FillStrNull(Ctx& c);
void IsNumeric(Ctx& c);
void CheckRegularExpressionOnStr(Ctx& c);
void GetFromRegularExpression(Ctx& c);
void PosEx(Ctx& c);
void WidePos(Ctx& c);
void WidePosEx(Ctx& c);
void WideCopy(Ctx& c);
void WideUppercase(Ctx& c);
void WideLowercase(Ctx& c);
void WideReplace(Ctx& c);
void WideTrim(Ctx& c);
void QuotedStr(Ctx& c);
void SecureSQL(Ctx& c);
void IntDefaultDecodeLogon(Ctx& c);
void IntDefaultEncodeLogon(Ctx& c);
void DecodeString(Ctx& c);
void EncodeString(Ctx& c);
void GetDamerauLevenshteinDistance(Ctx& c);
void GetDamerauLevenshteinAccuracy(Ctx& c);
void GetMD5FromString(Ctx& c);

// Numbers, dates and variants.
void ReformatDateTime(Ctx& c);
void TimeStampStrToDateTime(Ctx& c);
void DateTimeToTimeStampStr(Ctx& c);
void StrToBool(Ctx& c);
void BoolToStr(Ctx& c);
void StrToDateExt(Ctx& c);
void StrToReal(Ctx& c);
void RealToStr(Ctx& c);
void VarToStr(Ctx& c);
void VarToBoolean(Ctx& c);
void VarToFloat(Ctx& c);
void VarToInt64(Ctx& c);
void VarToInteger(Ctx& c);
void VarToDateTime(Ctx& c);
void VarIsNull(Ctx& c);
void VarIsEmpty(Ctx& c);
void VarIsArray(Ctx& c);
void RoundExt(Ctx& c);
void RoundToExt(Ctx& c);
void Min(Ctx& c);
void Max(Ctx& c);
void RandomEx(Ctx& c);
void StartOfAWeek(Ctx& c);
void VarArrayReDim(Ctx& c);
void VarType(Ctx& c);
void VarIsInitial(Ctx& c);
void VarToStrExt(Ctx& c);
void StrToVarExt(Ctx& c);

// Files (also for LoadFileToString and WriteStringToFile).
void ReadFileToString(Ctx& c);
void SaveStringToFile(Ctx& c);
void SaveStringToFile2(Ctx& c);
void FileExists(Ctx& c);
void PathExists(Ctx& c);
void CreatePath(Ctx& c);
void DeletePath(Ctx& c);
void RenameFile(Ctx& c);
void CreateFile(Ctx& c);
void DeleteFile(Ctx& c);
void CopyFile(Ctx& c);
void MoveFile(Ctx& c);
void ExtractFilePath(Ctx& c);
void ExtractFileName(Ctx& c);
void ExtractFileExt(Ctx& c);
void ReadIni(Ctx& c);
void WriteIni(Ctx& c);
void GenerateFileHash(Ctx& c);
void GenerateFileCRC(Ctx& c);
void CheckPathExt(Ctx& c);
void CompareFile(Ctx& c);
void GetFileAgeInMinutes(Ctx& c);
void FileInUse(Ctx& c);
void GetFreeFileName(Ctx& c);
void GetJpegIconFromFile(Ctx& c);
void SetFileAttribute(Ctx& c);
void GetFileAttribute(Ctx& c);
void GetFileSize(Ctx& c);
void AddFileToZip(Ctx& c);
void GetFileList(Ctx& c);
void GetPathList(Ctx& c);

// HTTP, mail and URLs.
void HttpGet(Ctx& c);
void HttpPost(Ctx& c);
void HttpPut(Ctx& c);
void EncodeUrl(Ctx& c);
void BuildUrl(Ctx& c);
void XSSProtection(Ctx& c);
void SendEML(Ctx& c);
void SendMail(Ctx& c);

// Processes, registry and system.
void Execute(Ctx& c);
void ExecuteExt(Ctx& c);
void ShellExecute(Ctx& c);
void ShellExecuteExt(Ctx& c);
void Delay(Ctx& c);
void Sleep(Ctx& c);
void GetEnvironmentVar(Ctx& c);
void GetComputerName(Ctx& c);
void GetComputerNameEx(Ctx& c);
void GetUserName(Ctx& c);
void GetUserNameEx(Ctx& c);
void GetRegistryValue(Ctx& c);
void SetRegistryValue(Ctx& c);
void SetRegistryValueInt(Ctx& c);
void GetRegistryValueInt(Ctx& c);
void DeleteRegistryValue(Ctx& c);
void DeleteRegistryKey(Ctx& c);
void RegistryKeyExists(Ctx& c);
void RegistryValueExists(Ctx& c);
void GetRegistryValueNames(Ctx& c);
void ShowMessage(Ctx& c);
void ShowMessageExt(Ctx& c);

}  // namespace vx::common_script
