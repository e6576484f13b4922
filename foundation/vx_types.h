// TvxTypes: class methods on the shared types. The texts of the shared
// enumerations and the generic member-name conversions (types_enums.cpp),
// the rectangle constructors, conversions and text forms (types_rects.cpp),
// the tagged values: type codes, tests, conversions, fixed text forms and
// BSON values (types_variants.cpp). Used by every subsystem. Stateless; safe
// on any thread (GetFMTBcdVarType fills a process-wide store once).
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "foundation/enum_names.h"
#include "foundation/enumerations.h"
#include "foundation/records_basic.h"
#include "platform/classes/object.h"
#include "platform/bson/bson_value.h"
#include "platform/datetime/date_time.h"
#include "platform/rtl/types.h"
#include "platform/variant/variant.h"

class TvxTypes {
 public:
  // ---- Enumeration texts ------------------------------------------------
  // Texts from outside are normalised as each method says (trim removes the
  // characters at or below U+0020 at both ends) and then compared exactly;
  // unknown texts and unlisted members give the table's fallback.

  static std::u16string GetLogTypeText(TvxLogInfoType Typ);
  // Lower case, then trimmed; vxLog_Unknown for any other text.
  static TvxLogInfoType GetLogTypeFromText(const std::u16string& Typ);

  // vxDBT_MSSQL2000..2014 are written with their version but read back as
  // vxDBT_Unknown; vxDBT_Unknown, vxDBT_V4 and vxDBT_MSSQL2016 are "Unknown".
  static std::u16string GetDatabaseTypeStr(TvxDatabaseType DbType);
  // Trimmed, then upper case.
  static TvxDatabaseType GetDatabaseType(const std::u16string& DbType);

  // Upper case, not trimmed: "PDF_A_1B" and the like; vxPDF_Unknown else.
  static TvxPDFConformance GetPDFConformanceType(const std::u16string& ConformanceStr);

  static std::u16string GetOCREngineTypeText(TvxOCREngine Typ);
  // Lower case, then trimmed.
  static TvxOCREngine GetOCREngineTypeFromText(const std::u16string& Typ);

  static std::u16string GetRecoEngineTypeText(TvxRecognitionEngine Typ);
  // Lower case, then trimmed.
  static TvxRecognitionEngine GetRecoEngineTypeFromText(const std::u16string& Typ);

  // "3DES", "AES256"; the empty text for no cipher.
  static std::u16string GetEncryptionTypeStr(TvxCryptingMethod Encryption);
  // Upper case, not trimmed; vxCM_None for any other text.
  static TvxCryptingMethod GetEncryptionType(const std::u16string& CryptStr);

  // vxFDT_Text and vxFDT_VarChar are both "STRING".
  static std::u16string GetFieldDataTypeStr(TvxFieldDataType FieldDataType);
  // Upper case, not trimmed; vxFDT_Text for any other text.
  static TvxFieldDataType GetFieldDataTypeFromStr(const std::u16string& FieldDataType);

  static std::u16string GetSchemeFieldTypeStr(TvxSchemeFieldType FieldType);
  // Trimmed, then upper case; vxSFT_Editbox for any other text.
  static TvxSchemeFieldType GetSchemeFieldTypeFromStr(const std::u16string& FieldType);

  static std::u16string GetThreadPriorityStr(TThreadPriority Priority);
  // The priority of an ordinal; 2 and every number without a member give tpLower.
  static TThreadPriority GetThreadPriority(int32_t Priority);

  static std::u16string GetCPUPlatformStr(TvxCPUPlatform CPUPlatform);
  // Win32 -> x86, Win64 -> x64, anything else vxCPU_Unknown.
  static TvxCPUPlatform GetCPUPlatformFromOSPlatform(TvxOSPlatform OSPlatform);

  static std::u16string GetOSPlatformStr(TvxOSPlatform OSPlatform);
  // Trimmed, then upper case: "WIN32", "WIN64", "COMMON"; `Default` else.
  static TvxOSPlatform GetOSPlatformFromStr(const std::u16string& OSPlatform, TvxOSPlatform Default);

  static std::u16string GetWindowsVersionTypeStr(TvxWindowsVersion WinVer);

  // The lower-case program file name of a service program of the family;
  // the empty text for a service without one.
  static std::u16string GetMosrelServiceStr(TvxMosrelService Service);

  // Reads a set from member names ("[a, b]", "a,b" and "a b" alike, ASCII
  // case ignored). One unknown name gives the empty set, still with true;
  // false, and SetParam untouched, for a set wider than four bytes.
  template <class E>
  static bool StringToSet(vx::enum_set<E>& SetParam, const std::string& Value);

  // The member name of Value as 8-bit text; RemovePrefix drops everything up
  // to the first "_", Brackets encloses the result in "[" "]". The empty
  // text for a value that is no member.
  template <class T>
  static std::string EnumToStr(T Value, bool Brackets, bool RemovePrefix);
  // The member named Name (brackets removed, ASCII case ignored), with
  // Prefix put in front unless Name as given starts with it. No member:
  // the ordinal -1 cut to T's width (255), which is no member.
  template <class T>
  static T StrToEnum(const std::u16string& Name, const std::u16string& Prefix);
  // Default for the empty name, else StrToEnum.
  template <class T>
  static T StrToEnumDef(const std::u16string& Name, T Default, const std::u16string& Prefix);

  // ---- Rectangles (types_rects.cpp) --------------------------------------
  // Far edges are exclusive (right = left + width) for FloatRect,
  // StrToFloatRect, StrToAdvRect and TRect, inclusive (right = left + width
  // - 1 when the width is above 0) for StrToFloatRectLTWH, AdvRect and the
  // conversions between TRelRect and the integer rectangles. Reals become
  // integers with ties to the even neighbour; NaN and values beyond the
  // 64-bit range give the most negative 64-bit integer, cut to 32 bits (0),
  // and integer sums wrap around at 32 bits. Nothing here raises.

  static TRelRect FloatRect(double Left, double Top, double Right, double Bottom);
  // "left,top,right,bottom"; each part read by TvxConversion::StrToReal
  // ("." decimals), missing or unreadable parts are 0.
  static TRelRect StrToFloatRect(const std::u16string& Rect);
  // "left,top,width,height", read as StrToFloatRect reads.
  static TRelRect StrToFloatRectLTWH(const std::u16string& Rect);
  // Rounds Left, Top, Width and Height; Right and Bottom are not read.
  static TAdvRect FloatRectToAdvRect(const TRelRect& Rect);
  static TRect FloatRectToTRect(const TRelRect& Rect);
  static TRelRect TRectToFloatRect(const TRect& Rect);
  static TAdvRect AdvRect(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom);
  // "left,top,right,bottom" as decimal integers, no blanks.
  static std::string AdvRectToStr(const TAdvRect& Rect);
  static std::string RectToStr(const TRect& Rect);
  // "left,top,right,bottom" as strict 32-bit integers (leading blanks, sign,
  // "$"/"x"/"0x" hexadecimal); missing or unreadable parts are 0.
  static TAdvRect StrToAdvRect(const std::u16string& Rect);
  // Every comma-separated part is read strictly, -1 when it does not read;
  // the first four give the edges, missing ones stay 0.
  static TRect StrToRect(const std::u16string& Size);
  static bool IsRectEmpty(const TRect& Rect);
  // All six values equal 0; NaN makes a rectangle non-empty.
  static bool IsRectEmpty(const TRelRect& Rect);
  static bool IsRectEmpty(const TAdvRect& Rect);

  // ---- Tagged values (types_variants.cpp) -------------------------------
  // Codes are full type codes, flags included. A value passed in is never
  // changed.

  static uint16_t GetVarType(const Variant& Value);
  // "EMPTY", "INT", "UCS4STR", "ARRAY" ...; "UNKNOWN" for every code without
  // a name of its own (13, 21, codes with a flag and a base type).
  static std::u16string GetVarTypeStr(uint16_t VarType);
  // Trimmed and upper-cased; the names above and the aliases "BOOL", "FLOAT",
  // "REAL", "TIME" and "UNKNOWN" (13). Default for any other name.
  static uint16_t GetVarTypeFromStr(const std::u16string& VarType, uint16_t Default);
  // Date 7, Float 5, Currency 6, Boolean 11, every other member 8.
  static uint16_t GetVarTypeFromFieldDataType(TvxFieldDataType DataType);

  // Texts 8, 72, 74, 256, 258.
  static bool IsStringVariant(const Variant& myVar);
  // Integer codes 2, 3, 16 to 21 (not the reals).
  static bool IsNumericVariant(const Variant& myVar);
  // 2 to 7 and 16 to 21.
  static bool IsMathVariant(const Variant& myVar);
  // 4, 5, 6.
  static bool IsFloatVariant(const Variant& myVar);
  static bool IsDateVariant(const Variant& myVar);
  static bool IsBooleanVariant(const Variant& myVar);
  static bool IsArrayVariant(const Variant& V);
  // 2 to 6 and 16 to 21 (the date is no math type here).
  static bool IsMathVarType(uint16_t VarType);
  // Empty or null.
  static bool VarIsInitial(const Variant& myVar);
  // The code, after following references to tagged values, is one of the
  // list.
  static bool VarIsType(const Variant& V, const std::vector<int32_t>& AVarTypes);

  // "" for empty and null, else the variant's own text (references followed).
  static std::u16string VarToStr(const Variant& V);
  // Reals, currency and dates rounded (ties to even); texts (8, 256, 258)
  // read leniently: the first "," counts as ".", the number at the start is
  // taken, no number is 0; true is 1; null, objects are 0. Other kinds
  // through the variant, which raises when it has no number.
  static int32_t VarToInteger(const Variant& V);
  static int64_t VarToInt64(const Variant& V);
  // As VarToInteger, texts not rounded.
  static double VarToFloat(const Variant& V);
  // VarToInteger is not 0 (so 'true' and 0.5 are false).
  static bool VarToBoolean(const Variant& V);
  static TDateTime VarToDateTime(const Variant& V);
  static intptr_t VarToIntObject(const Variant& V);
  static TObject* VarToObject(const Variant& V);
  // A varInt64 of the object's address.
  static Variant ObjectToVar(TObject* Obj);
  // One VarToStr per element; raises Exception "invalid array dimension"
  // for a value that is no one-dimensional array.
  static TWideStringArray VarArrayAsStringArray(const Variant& V);

  // The stored text form: integers in decimal, reals with 2 to 7 decimals
  // (currency 2 to 4) and ".", "True"/"False", dates "yyyy-mm-dd",
  // "hh:nn:ss" (day 0) or "yyyy-mm-dd hh:nn:ss" (":" the locale's time
  // separator); "" for empty, null and on any error.
  static std::u16string VarToStrExt(const Variant& Value);
  // As VarToStrExt; a date with both parts is "yyyy-mm-ddThh:nn:ss.zzzZ"
  // (the value as it is, no shift to UTC).
  static std::u16string VarToJSONStrExt(const Variant& Value);
  // The value of the requested kind: integers as varInt64 (-1 for no
  // integer), reals as varDouble, dates from time stamps or ISO / short /
  // German date texts, Booleans by the yes-words, text otherwise (null for
  // an empty text with code 0 or 1). Null on any error.
  static Variant StrToVarExt(const std::u16string& Value, uint16_t VarType);
  // VarType a name as GetVarTypeFromStr reads it, optionally "CDT_" in front;
  // an unknown name gives text.
  static Variant StrToVarExt(const std::u16string& Value, const std::u16string& VarType);

  // Integers as Int64, reals as Double, Booleans, dates as UTC date-times
  // (no zone shift) or ISO 8601 texts, everything else as string; null for
  // empty, null and on any error.
  static TgoBsonValue VarToBsonValue(const Variant& AValue, bool AISO8601DateStrings);
  static TgoBsonValue VarToBsonValueByRef(Variant& AValue, bool AISO8601DateStrings);
  // Documents, arrays and unknown kinds give null; a string is read as an
  // ISO 8601 date-time when AVarType is 7; date-times are taken as they are
  // stored (UTC); a timestamp gives its seconds. Null on any error.
  static Variant BsonValueToVariant(const TgoBsonValue& AValue, uint16_t AVarType);
  static Variant BsonValueToVariantByRef(TgoBsonValue& AValue, uint16_t AVarType);
};

// The date and time formats of the process's format settings as ANSI text.
std::string GetLocaleShortDateFormat();
std::string GetLocaleLongDateFormat();
std::string GetLocaleShortTimeFormat();
std::string GetLocaleLongTimeFormat();
// The type code of the BCD number variant, found on first use and kept in a
// process-wide store.
uint16_t GetFMTBcdVarType();

// ---- templates ----------------------------------------------------------

template <class E>
bool TvxTypes::StringToSet(vx::enum_set<E>& SetParam, const std::string& Value) {
  using Bits = typename vx::enum_set<E>::bits_type;
  if constexpr (sizeof(Bits) > 4) {
    return false;
  } else {
    SetParam = {};
    const std::span<const std::string_view> names = enum_member_names(E{});
    size_t i = 0;
    const size_t n = Value.size();
    auto next_name = [&]() -> std::string_view {
      size_t start = i;
      while (i < n && Value[i] != '\0' && Value[i] != ' ' && Value[i] != ',' && Value[i] != ']') ++i;
      std::string_view name(Value.data() + start, i - start);
      while (i < n && (Value[i] == ' ' || Value[i] == ',' || Value[i] == ']')) ++i;
      return name;
    };
    while (i < n && (Value[i] == ' ' || Value[i] == '[')) ++i;
    Bits bits = 0;
    for (std::string_view name = next_name(); !name.empty(); name = next_name()) {
      int ordinal = vx::enum_ordinal_of(names, name);
      if (ordinal < 0) return true;  // SetParam stays empty
      if (ordinal < 32) bits |= static_cast<Bits>(Bits{1} << ordinal);
    }
    SetParam = vx::enum_set<E>::from_bits(bits);
    return true;
  }
}

template <class T>
std::string TvxTypes::EnumToStr(T Value, bool Brackets, bool RemovePrefix) {
  const std::span<const std::string_view> names = enum_member_names(T{});
  const auto ordinal = static_cast<size_t>(static_cast<std::underlying_type_t<T>>(Value));
  std::string_view name = ordinal < names.size() ? names[ordinal] : std::string_view();
  if (RemovePrefix) {
    size_t underscore = name.find('_');
    if (underscore != std::string_view::npos) name.remove_prefix(underscore + 1);
  }
  if (Brackets) return "[" + std::string(name) + "]";
  return std::string(name);
}

template <class T>
T TvxTypes::StrToEnum(const std::u16string& Name, const std::u16string& Prefix) {
  std::u16string name;
  if (!Prefix.empty() && Name.compare(0, Prefix.size(), Prefix) != 0) name = Prefix;
  for (char16_t c : Name)
    if (c != u'[' && c != u']') name.push_back(c);
  int ordinal = vx::enum_ordinal_of(enum_member_names(T{}), name);
  using Underlying = std::underlying_type_t<T>;
  return static_cast<T>(ordinal < 0 ? static_cast<Underlying>(-1) : static_cast<Underlying>(ordinal));
}

template <class T>
T TvxTypes::StrToEnumDef(const std::u16string& Name, T Default, const std::u16string& Prefix) {
  if (Name.empty()) return Default;
  return StrToEnum<T>(Name, Prefix);
}
