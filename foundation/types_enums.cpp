// TvxTypes: the text tables of the shared enumerations.
#include <span>

#include "foundation/case_copy.h"
#include "platform/text/trim.h"
#include "foundation/vx_types.h"

namespace vx {
namespace {

// One row of a lookup table. The text points to a string literal, so the tables can be constexpr
// and own nothing.
template <class E>
struct TextRow {
  E member;
  const char16_t* text;
};

// The text of `member`'s row; `other` when the table has none.
template <class E>
std::u16string text_of(std::span<const TextRow<E>> rows, E member, const char16_t* other) {
  // The search is linear and the first match wins, so a member listed twice would show its first
  // text only.
  for (const TextRow<E>& row : rows)
    if (row.member == member) return row.text;
  // `other` has to be a real string, never null, because the result is built from it.
  return other;
}

// The member of the row whose text equals `text` exactly; `other` when none.
template <class E>
E member_of(std::span<const TextRow<E>> rows, const std::u16string& text, E other) {
  // The comparison is exact. Callers fold the case of the input first, so a table used here must
  // hold its texts in that same case or the row can never match.
  for (const TextRow<E>& row : rows)
    if (text == row.text) return row.member;
  return other;
}

// Serves both directions, so the texts have to stay lower case: GetLogTypeFromText lowers its
// input before searching. vxLog_Unknown has no row and is covered by the fallbacks of both
// functions.
constexpr TextRow<TvxLogInfoType> kLogTypeTexts[] = {
    {vxLog_Info, u"info"},         {vxLog_Error, u"error"},       {vxLog_Warning, u"warning"},
    {vxLog_Success, u"success"},   {vxLog_Debug, u"debug"},       {vxLog_Trace, u"trace"},
    {vxLog_Process, u"process"},   {vxLog_Startup, u"startup"},   {vxLog_Shutdown, u"shutdown"},
    {vxLog_Critical, u"critical"}, {vxLog_Note, u"note"},         {vxLog_User, u"user"},
    {vxLog_Verify, u"verify"},     {vxLog_Create, u"create"},     {vxLog_Modify, u"modify"},
    {vxLog_Delete, u"delete"},     {vxLog_Input, u"input"},       {vxLog_Blob, u"blob"},
    {vxLog_Meta, u"meta"},         {vxLog_Subject, u"subject"},   {vxLog_Register, u"register"},
    {vxLog_Import, u"import"},     {vxLog_Export, u"export"},
};

// Spellings for output only. They are of mixed case, which is why reading uses the separate
// upper-case table below.
constexpr TextRow<TvxDatabaseType> kDatabaseTypeTexts[] = {
    {vxDBT_MSSQL, u"MSSQL"},         {vxDBT_MSSQL2000, u"MSSQL2000"}, {vxDBT_MSSQL2005, u"MSSQL2005"},
    {vxDBT_MSSQL2008, u"MSSQL2008"}, {vxDBT_MSSQL2012, u"MSSQL2012"}, {vxDBT_MSSQL2014, u"MSSQL2014"},
    {vxDBT_MySQL, u"MySQL"},         {vxDBT_Oracle, u"Oracle"},       {vxDBT_DB2, u"DB2"},
    {vxDBT_Informix, u"Informix"},   {vxDBT_SQLite, u"SQLite"},       {vxDBT_PostgreSQL, u"PostgreSQL"},
};
// Only the unversioned kinds read back.
constexpr TextRow<TvxDatabaseType> kDatabaseTypeNames[] = {
    {vxDBT_MSSQL, u"MSSQL"}, {vxDBT_MySQL, u"MYSQL"},         {vxDBT_Oracle, u"ORACLE"},
    {vxDBT_DB2, u"DB2"},     {vxDBT_Informix, u"INFORMIX"},   {vxDBT_SQLite, u"SQLITE"},
    {vxDBT_PostgreSQL, u"POSTGRESQL"},
};

// Used for reading only, with upper-case texts to suit the folding in GetPDFConformanceType.
constexpr TextRow<TvxPDFConformance> kPDFConformanceNames[] = {
    {vxPDF_Common, u"PDF_COMMON"}, {vxPDF_A_1a, u"PDF_A_1A"}, {vxPDF_A_1b, u"PDF_A_1B"},
    {vxPDF_A_2a, u"PDF_A_2A"},     {vxPDF_A_2b, u"PDF_A_2B"}, {vxPDF_A_2u, u"PDF_A_2U"},
    {vxPDF_A_3a, u"PDF_A_3A"},     {vxPDF_A_3b, u"PDF_A_3B"}, {vxPDF_A_3u, u"PDF_A_3U"},
    {vxPDF_UA_1, u"PDF_UA_1"},     {vxPDF_1_0, u"PDF_1_0"},   {vxPDF_1_1, u"PDF_1_1"},
    {vxPDF_1_2, u"PDF_1_2"},       {vxPDF_1_3, u"PDF_1_3"},   {vxPDF_1_4, u"PDF_1_4"},
    {vxPDF_1_5, u"PDF_1_5"},       {vxPDF_1_6, u"PDF_1_6"},   {vxPDF_1_7, u"PDF_1_7"},
    {vxPDF_2_0, u"PDF_2_0"},
};

// Output spellings; a new engine needs a row here and a lower-case one in the table below, or it
// will work in one direction only.
constexpr TextRow<TvxOCREngine> kOCREngineTexts[] = {
    {vxOCR_FineReader, u"FineReader"}, {vxOCR_Transym, u"Transym"}, {vxOCR_Tesseract, u"Tesseract"},
    {vxOCR_MSO, u"MSO"},               {vxOCR_Nicomsoft, u"Nicomsoft"},
};
// Lower case, because GetOCREngineTypeFromText lowers its input.
constexpr TextRow<TvxOCREngine> kOCREngineNames[] = {
    {vxOCR_FineReader, u"finereader"}, {vxOCR_Transym, u"transym"}, {vxOCR_Tesseract, u"tesseract"},
    {vxOCR_MSO, u"mso"},               {vxOCR_Nicomsoft, u"nicomsoft"},
};

// As with the OCR engines, output and reading have separate tables that have to be extended
// together.
constexpr TextRow<TvxRecognitionEngine> kRecoEngineTexts[] = {
    {vxRE_Amyuni, u"Amyuni"},       {vxRE_Orpalis, u"Orpalis"},     {vxRE_FineReader, u"FineReader"},
    {vxRE_Transym, u"Transym"},     {vxRE_Tesseract, u"Tesseract"}, {vxRE_Nicomsoft, u"Nicomsoft"},
    {vxRE_FreeOCR, u"FreeOCR"},
};
// The lower-case partner of the table above, searched by GetRecoEngineTypeFromText.
constexpr TextRow<TvxRecognitionEngine> kRecoEngineNames[] = {
    {vxRE_Amyuni, u"amyuni"},       {vxRE_Orpalis, u"orpalis"},     {vxRE_FineReader, u"finereader"},
    {vxRE_Transym, u"transym"},     {vxRE_Tesseract, u"tesseract"}, {vxRE_Nicomsoft, u"nicomsoft"},
    {vxRE_FreeOCR, u"freeocr"},
};

// One table is enough for both directions because these texts are already upper case, the form
// GetEncryptionType searches for.
constexpr TextRow<TvxCryptingMethod> kCryptingMethodTexts[] = {
    {vxCM_3DES, u"3DES"},
    {vxCM_AES256, u"AES256"},
};

// vxFDT_Text has no row: GetFieldDataTypeStr supplies "STRING" for it as the fallback.
constexpr TextRow<TvxFieldDataType> kFieldDataTypeTexts[] = {
    {vxFDT_Date, u"DATE"},         {vxFDT_Numeric, u"NUMERIC"}, {vxFDT_Float, u"FLOAT"},
    {vxFDT_Currency, u"CURRENCY"}, {vxFDT_Boolean, u"BOOLEAN"},
};
// Unlike the output table this one names "STRING" outright, though an unmatched text would give
// vxFDT_Text as well.
constexpr TextRow<TvxFieldDataType> kFieldDataTypeNames[] = {
    {vxFDT_Text, u"STRING"},       {vxFDT_Date, u"DATE"},       {vxFDT_Numeric, u"NUMERIC"},
    {vxFDT_Float, u"FLOAT"},       {vxFDT_Currency, u"CURRENCY"}, {vxFDT_Boolean, u"BOOLEAN"},
};

// vxSFT_Editbox is left to the fallback of GetSchemeFieldTypeStr, so a value without a row is also
// shown as "Editbox".
constexpr TextRow<TvxSchemeFieldType> kSchemeFieldTypeTexts[] = {
    {vxSFT_Checkbox, u"Checkbox"}, {vxSFT_Combobox, u"Combobox"},   {vxSFT_Memobox, u"Memobox"},
    {vxSFT_Datebox, u"Datebox"},   {vxSFT_Separator, u"Separator"},
};
// Upper-case spellings for reading, with the edit box included.
constexpr TextRow<TvxSchemeFieldType> kSchemeFieldTypeNames[] = {
    {vxSFT_Editbox, u"EDITBOX"}, {vxSFT_Checkbox, u"CHECKBOX"}, {vxSFT_Combobox, u"COMBOBOX"},
    {vxSFT_Memobox, u"MEMOBOX"}, {vxSFT_Datebox, u"DATEBOX"},   {vxSFT_Separator, u"SEPARATOR"},
};

// tpLower has no row; its text is the fallback "Lower" in GetThreadPriorityStr.
constexpr TextRow<TThreadPriority> kThreadPriorityTexts[] = {
    {tpIdle, u"Idle"},       {tpLowest, u"Lowest"},   {tpNormal, u"Normal"},
    {tpHigher, u"Higher"},   {tpHighest, u"Highest"}, {tpTimeCritical, u"Timecritical"},
};

constexpr TextRow<TvxCPUPlatform> kCPUPlatformTexts[] = {
    {vxCPU_x86, u"x86"},
    {vxCPU_x64, u"x64"},
};

// vxOSP_None has a row of its own so that it gives an empty text, while a value outside the table
// gives "Unknown".
constexpr TextRow<TvxOSPlatform> kOSPlatformTexts[] = {
    {vxOSP_Common, u"Common"},
    {vxOSP_Win32, u"Win32"},
    {vxOSP_Win64, u"Win64"},
    {vxOSP_None, u""},
};
// There is no row for vxOSP_None, so the empty text written for it reads back as the caller's
// default.
constexpr TextRow<TvxOSPlatform> kOSPlatformNames[] = {
    {vxOSP_Win32, u"WIN32"},
    {vxOSP_Win64, u"WIN64"},
    {vxOSP_Common, u"COMMON"},
};

// Used for output only; no function here turns these texts back into members.
constexpr TextRow<TvxWindowsVersion> kWindowsVersionTexts[] = {
    {vxWV_Win2000, u"Windows 2000"},
    {vxWV_WinXP, u"Windows XP"},
    {vxWV_WinVista, u"Windows Vista"},
    {vxWV_Win7, u"Windows 7"},
    {vxWV_Win8, u"Windows 8"},
    {vxWV_Win8_1, u"Windows 8.1"},
    {vxWV_Win10, u"Windows 10"},
    {vxWV_WinServer2003, u"Windows Server 2003"},
    {vxWV_WinServer2003R2, u"Windows Server 2003 R2"},
    {vxWV_WinServer2008, u"Windows Server 2008"},
    {vxWV_WinServer2008R2, u"Windows Server 2008 R2"},
    {vxWV_WinServer2012, u"Windows Server 2012"},
    {vxWV_WinServer2012R2, u"Windows Server 2012 R2"},
    {vxWV_WinServer2016, u"Windows Server 2016"},
};

// Program file names of the family's service programs as installed here
// (Linux programs carry no extension). Services whose programs this
// installation does not know have no row.
constexpr TextRow<TvxMosrelService> kMosrelServicePrograms[] = {
    {vxESVC_MOSREL, u"vxmosrelsrv"},
    {vxESVC_KESP, u"vxkespsrv"},
    {vxESVC_DREVA, u"vxdrevasrv"},
};

// Makes the span explicitly, since the compiler cannot deduce E for text_of or member_of from a
// plain array. The span only refers to the table, which lives as long as the program.
template <class E, size_t N>
constexpr std::span<const TextRow<E>> rows(const TextRow<E> (&table)[N]) {
  return table;
}

}  // namespace
}  // namespace vx

using vx::member_of;
using vx::rows;
using vx::text_of;
using vx::trim_copy;

std::u16string TvxTypes::GetLogTypeText(TvxLogInfoType Typ) {
  return text_of(rows(vx::kLogTypeTexts), Typ, u"unknown");
}

TvxLogInfoType TvxTypes::GetLogTypeFromText(const std::u16string& Typ) {
  // Case and outer blanks do not matter: " Info " becomes "info" and gives vxLog_Info.
  return member_of(rows(vx::kLogTypeTexts), trim_copy(LowerCaseCopy(Typ)), vxLog_Unknown);
}

std::u16string TvxTypes::GetDatabaseTypeStr(TvxDatabaseType DbType) {
  return text_of(rows(vx::kDatabaseTypeTexts), DbType, u"Unknown");
}

TvxDatabaseType TvxTypes::GetDatabaseType(const std::u16string& DbType) {
  // " mysql " becomes "MYSQL" and is found. A versioned text such as "MSSQL2012" gives
  // vxDBT_Unknown, so a versioned kind does not survive being written and read back.
  return member_of(rows(vx::kDatabaseTypeNames), UpperCaseCopy(trim_copy(DbType)), vxDBT_Unknown);
}

TvxPDFConformance TvxTypes::GetPDFConformanceType(const std::u16string& ConformanceStr) {
  // Case is folded but blanks are kept: "pdf_a_1b" gives vxPDF_A_1b, while the same text with a
  // leading blank gives vxPDF_Unknown.
  return member_of(rows(vx::kPDFConformanceNames), UpperCaseCopy(ConformanceStr), vxPDF_Unknown);
}

std::u16string TvxTypes::GetOCREngineTypeText(TvxOCREngine Typ) {
  return text_of(rows(vx::kOCREngineTexts), Typ, u"Unknown");
}

TvxOCREngine TvxTypes::GetOCREngineTypeFromText(const std::u16string& Typ) {
  // Folded to lower case and trimmed, so " MSO " finds the row "mso".
  return member_of(rows(vx::kOCREngineNames), trim_copy(LowerCaseCopy(Typ)), vxOCR_Unknown);
}

std::u16string TvxTypes::GetRecoEngineTypeText(TvxRecognitionEngine Typ) {
  return text_of(rows(vx::kRecoEngineTexts), Typ, u"Unknown");
}

TvxRecognitionEngine TvxTypes::GetRecoEngineTypeFromText(const std::u16string& Typ) {
  return member_of(rows(vx::kRecoEngineNames), trim_copy(LowerCaseCopy(Typ)), vxRE_Unknown);
}

std::u16string TvxTypes::GetEncryptionTypeStr(TvxCryptingMethod Encryption) {
  // Members without a row, vxCM_None among them, give an empty text.
  return text_of(rows(vx::kCryptingMethodTexts), Encryption, u"");
}

TvxCryptingMethod TvxTypes::GetEncryptionType(const std::u16string& CryptStr) {
  // Blanks are not trimmed, and every text other than the two names, in whatever case, reads as
  // vxCM_None. A caller that must notice a misspelt method has to check the text itself.
  return member_of(rows(vx::kCryptingMethodTexts), UpperCaseCopy(CryptStr), vxCM_None);
}

std::u16string TvxTypes::GetFieldDataTypeStr(TvxFieldDataType FieldDataType) {
  return text_of(rows(vx::kFieldDataTypeTexts), FieldDataType, u"STRING");
}

TvxFieldDataType TvxTypes::GetFieldDataTypeFromStr(const std::u16string& FieldDataType) {
  // Not trimmed, unlike the scheme field types: " DATE" with its blank matches no row and reads as
  // vxFDT_Text.
  return member_of(rows(vx::kFieldDataTypeNames), UpperCaseCopy(FieldDataType), vxFDT_Text);
}

std::u16string TvxTypes::GetSchemeFieldTypeStr(TvxSchemeFieldType FieldType) {
  return text_of(rows(vx::kSchemeFieldTypeTexts), FieldType, u"Editbox");
}

TvxSchemeFieldType TvxTypes::GetSchemeFieldTypeFromStr(const std::u16string& FieldType) {
  // An unmatched text is taken as an edit box, the same default as in the output direction.
  return member_of(rows(vx::kSchemeFieldTypeNames), UpperCaseCopy(trim_copy(FieldType)), vxSFT_Editbox);
}

std::u16string TvxTypes::GetThreadPriorityStr(TThreadPriority Priority) {
  return text_of(rows(vx::kThreadPriorityTexts), Priority, u"Lower");
}

TThreadPriority TvxTypes::GetThreadPriority(int32_t Priority) {
  // The number 2 has no case of its own: it reaches tpLower through the default, as do numbers out
  // of range such as -1 or 9.
  switch (Priority) {
    case 0: return tpIdle;
    case 1: return tpLowest;
    case 3: return tpNormal;
    case 4: return tpHigher;
    case 5: return tpHighest;
    case 6: return tpTimeCritical;
    default: return tpLower;
  }
}

std::u16string TvxTypes::GetCPUPlatformStr(TvxCPUPlatform CPUPlatform) {
  return text_of(rows(vx::kCPUPlatformTexts), CPUPlatform, u"Unknown");
}

TvxCPUPlatform TvxTypes::GetCPUPlatformFromOSPlatform(TvxOSPlatform OSPlatform) {
  // vxOSP_Common and vxOSP_None name no single processor and fall to vxCPU_Unknown.
  switch (OSPlatform) {
    case vxOSP_Win32: return vxCPU_x86;
    case vxOSP_Win64: return vxCPU_x64;
    default: return vxCPU_Unknown;
  }
}

std::u16string TvxTypes::GetOSPlatformStr(TvxOSPlatform OSPlatform) {
  return text_of(rows(vx::kOSPlatformTexts), OSPlatform, u"Unknown");
}

TvxOSPlatform TvxTypes::GetOSPlatformFromStr(const std::u16string& OSPlatform, TvxOSPlatform Default) {
  // The caller chooses the answer for unmatched text: " win64 " gives vxOSP_Win64, while "" or a
  // misspelling gives `Default`.
  return member_of(rows(vx::kOSPlatformNames), UpperCaseCopy(trim_copy(OSPlatform)), Default);
}

std::u16string TvxTypes::GetWindowsVersionTypeStr(TvxWindowsVersion WinVer) {
  return text_of(rows(vx::kWindowsVersionTexts), WinVer, u"Unknown");
}

std::u16string TvxTypes::GetMosrelServiceStr(TvxMosrelService Service) {
  // An empty result means that no program name is known for the service, so test for it before
  // building a path.
  return text_of(rows(vx::kMosrelServicePrograms), Service, u"");
}
