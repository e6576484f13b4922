// TvxDrevaTools: the stored texts of the Dreva enumerations and of the
// alignment, read and written through the tables of dreva_enum_texts.h.
#include <span>
#include <string>

#include "dreva/dreva_enum_texts.h"
#include "dreva/vx_dreva_tools.h"
#include "foundation/case_copy.h"
#include "foundation/vx_types.h"

namespace {

using vx::DrevaEnumText;

// The member whose text equals Str upper-cased (not trimmed); Default when none does.
template <class E>
E member_of_text(std::span<const DrevaEnumText<E>> table, const std::u16string& Str, E Default) {
  // The text is upper-cased once, before the loop, and compared exactly, so the table entries must
  // be in upper case themselves. "Dynamic" is looked up as "DYNAMIC", while a text with a leading
  // blank matches nothing.
  const std::u16string upper = UpperCaseCopy(Str);
  for (const DrevaEnumText<E>& entry : table)
    if (entry.text == upper) return entry.member;
  return Default;
}

// The text of Value by ordinal; the empty text for a value outside the table.
template <class E>
std::u16string text_of_member(std::span<const std::u16string_view> texts, E Value) {
  // A negative value becomes a very large size_t and fails the same range check as one that is too
  // high. The position is the meaning here: the texts must stand in the order of the members.
  const auto ordinal = static_cast<size_t>(Value);
  return ordinal < texts.size() ? std::u16string(texts[ordinal]) : std::u16string();
}

// The member named FStr (see TvxTypes::StrToEnum) with Prefix; Default for
// the empty text and for a text that names no member.
template <class E>
E member_of_name(const std::u16string& FStr, E Default, const std::u16string& Prefix) {
  // Decided before the look-up, so the empty text never reaches StrToEnum.
  if (FStr.empty()) return Default;
  const E member = TvxTypes::StrToEnum<E>(FStr, Prefix);
  // The value counts as a member only when its ordinal lies below the member count; this is how a
  // text without a match is told apart. It relies on members numbered from 0 without gaps.
  return static_cast<size_t>(member) < vx::enum_member_count<E>() ? member : Default;
}

// The member name after its first "_".
template <class E>
std::u16string name_without_prefix(E Value) {
  const std::string name = TvxTypes::EnumToStr<E>(Value, false, true);
  // Each char becomes one UTF-16 unit, which is correct for ASCII, as used in the member names
  // here.
  return std::u16string(name.begin(), name.end());
}

// Every member has its text.
static_assert(std::size(vx::kDrevaSplitEventTexts) == vx::enum_member_count<TvxDrevaSplitEvent>());
// A member added to an enumeration without its text stops the build here. The sizes alone are
// compared, so two texts in the wrong order would pass; the order has to be kept by hand.
static_assert(std::size(vx::kDrevaZoneTypeTexts) == vx::enum_member_count<TvxDrevaZoneType>());
static_assert(std::size(vx::kDrevaFieldTypeTexts) == vx::enum_member_count<TvxDrevaFieldType>());
static_assert(std::size(vx::kDrevaFieldScopeTexts) == vx::enum_member_count<TvxDrevaFieldScope>());
static_assert(std::size(vx::kDrevaZoneAccuracyTexts) == vx::enum_member_count<TvxDrevaZoneAccuracy>());
static_assert(std::size(vx::kDrevaDrevaTypeTexts) == vx::enum_member_count<TvxDrevaDrevaType>());
static_assert(std::size(vx::kDrevaSearchAlgorithmTexts) == vx::enum_member_count<TvxDrevaSearchAlgorithm>());
static_assert(std::size(vx::kDrevaClassifyMethodTexts) == vx::enum_member_count<TvxDrevaClassifyMethod>());
static_assert(std::size(vx::kDrevaAlignmentTexts) == vx::enum_member_count<TvxAlignment>());

}  // namespace

// ---- Text to enumeration ------------------------------------------------------

TvxDrevaSplitEvent TvxDrevaTools::GetDrevaSplitEventFromStr(const std::u16string& Str, TvxDrevaSplitEvent Default) {
  // The type is named outright so that a table that is not itself a span, such as an array, can
  // convert to one; template deduction would not allow that. Reading uses a table of text and
  // member pairs, separate from the one used for writing, so a new text has to be entered in both.
  return member_of_text<TvxDrevaSplitEvent>(vx::kDrevaSplitEventReadTexts, Str, Default);
}

TvxDrevaZoneType TvxDrevaTools::GetDrevaZoneTypeFromStr(const std::u16string& Str, TvxDrevaZoneType Default) {
  return member_of_text<TvxDrevaZoneType>(vx::kDrevaZoneTypeReadTexts, Str, Default);
}

TvxDrevaFieldType TvxDrevaTools::GetDrevaFieldTypeFromStr(const std::u16string& Str, TvxDrevaFieldType Default) {
  return member_of_text<TvxDrevaFieldType>(vx::kDrevaFieldTypeReadTexts, Str, Default);
}

TvxDrevaFieldScope TvxDrevaTools::GetDrevaFieldScopeFromStr(const std::u16string& Str, TvxDrevaFieldScope Default) {
  return member_of_text<TvxDrevaFieldScope>(vx::kDrevaFieldScopeReadTexts, Str, Default);
}

TvxDrevaZoneAccuracy TvxDrevaTools::GetDrevaZoneAccuracyFromStr(const std::u16string& Str,
                                                                TvxDrevaZoneAccuracy Default) {
  return member_of_text<TvxDrevaZoneAccuracy>(vx::kDrevaZoneAccuracyReadTexts, Str, Default);
}

TvxDrevaCoordinatesMode TvxDrevaTools::GetDrevaCoordinatesModeFromStr(const std::u16string& Str,
                                                                      TvxDrevaCoordinatesMode Default) {
  // This read table must know both words that GetDrevaCoordinatesModeStr writes, in upper case; no
  // assertion above covers the coordinates mode.
  return member_of_text<TvxDrevaCoordinatesMode>(vx::kDrevaCoordinatesModeReadTexts, Str, Default);
}

TvxDrevaDrevaType TvxDrevaTools::GetDrevaDrevaTypeFromStr(const std::u16string& Str, TvxDrevaDrevaType Default) {
  return member_of_text<TvxDrevaDrevaType>(vx::kDrevaDrevaTypeReadTexts, Str, Default);
}

TvxDrevaSearchAlgorithm TvxDrevaTools::GetDrevaSearchAlgorithmFromStr(const std::u16string& Str,
                                                                      TvxDrevaSearchAlgorithm Default) {
  return member_of_text<TvxDrevaSearchAlgorithm>(vx::kDrevaSearchAlgorithmReadTexts, Str, Default);
}

TvxDrevaClassifyMethod TvxDrevaTools::GetDrevaClassifyMethodFromStr(const std::u16string& Str,
                                                                    TvxDrevaClassifyMethod Default) {
  return member_of_text<TvxDrevaClassifyMethod>(vx::kDrevaClassifyMethodReadTexts, Str, Default);
}

TvxDrevaUnits TvxDrevaTools::GetDrevaUnitsFromStr(const std::u16string& Str, TvxDrevaUnits Default) {
  return member_of_text<TvxDrevaUnits>(vx::kDrevaUnitsReadTexts, Str, Default);
}

TvxAlignment TvxDrevaTools::GetDrevaAlignmentFromStr(const std::u16string& Str) {
  // The caller cannot choose a default here: a text without a match gives vxAL_Unknown.
  return member_of_text<TvxAlignment>(vx::kDrevaAlignmentReadTexts, Str, vxAL_Unknown);
}

TvxDrevaVerifierType TvxDrevaTools::GetDrevaVerfierTypeFromStr(const std::u16string& VStr,
                                                               TvxDrevaVerifierType Default) {
  // This searches within the whole verifier string instead of comparing it, so other settings may
  // stand around the entry. "type=database;" matches in either case, but the semicolon is part of
  // the match: "type=database" alone gives Default.
  return UpperCaseCopy(VStr).find(u"TYPE=DATABASE;") != std::u16string::npos ? vxRVT_Database : Default;
}

TvxDrevaBusinessFieldType TvxDrevaTools::GetDrevaBusinessFieldTypeFromStr(const std::u16string& FStr,
                                                                          TvxDrevaBusinessFieldType Default) {
  // The text is the member name without its prefix: "GrossAmount" stands for vxRBT_GrossAmount. No
  // table is involved, so a new member can be read without further work.
  return member_of_name(FStr, Default, u"vxRBT_");
}

TvxElementSubDataType TvxDrevaTools::GetDrevaDataFieldTypeFromStr(const std::u16string& FStr,
                                                                  TvxElementSubDataType Default) {
  // Works as for the business field type, with its own prefix: "Undefined" stands for
  // vxDT_Undefined.
  return member_of_name(FStr, Default, u"vxDT_");
}

// ---- Enumeration to text ------------------------------------------------------

std::u16string TvxDrevaTools::GetDrevaSplitEventStr(TvxDrevaSplitEvent SplitEvent) {
  // A value without a text gives an empty string and no error. Reading that back gives the
  // caller's default, unless the read table has an entry for the empty text.
  return text_of_member(vx::kDrevaSplitEventTexts, SplitEvent);
}

std::u16string TvxDrevaTools::GetDrevaZoneTypeStr(TvxDrevaZoneType ZoneType) {
  return text_of_member(vx::kDrevaZoneTypeTexts, ZoneType);
}

std::u16string TvxDrevaTools::GetDrevaFieldTypeStr(TvxDrevaFieldType FieldType) {
  return text_of_member(vx::kDrevaFieldTypeTexts, FieldType);
}

std::u16string TvxDrevaTools::GetDrevaFieldScopeStr(TvxDrevaFieldScope FieldScope) {
  return text_of_member(vx::kDrevaFieldScopeTexts, FieldScope);
}

std::u16string TvxDrevaTools::GetDrevaZoneAccuracyStr(TvxDrevaZoneAccuracy ZoneAccuracy) {
  return text_of_member(vx::kDrevaZoneAccuracyTexts, ZoneAccuracy);
}

std::u16string TvxDrevaTools::GetDrevaCoordinatesModeStr(TvxDrevaCoordinatesMode CoordinatesMode) {
  // Every value but vxRCM_Dynamic is written as "Twips", so this text is never empty, unlike those
  // taken from a table. The mixed case does no harm, as member_of_text upper-cases what it reads.
  return CoordinatesMode == vxRCM_Dynamic ? u"Dynamic" : u"Twips";
}

std::u16string TvxDrevaTools::GetDrevaDrevaTypeStr(TvxDrevaDrevaType DrevaType) {
  return text_of_member(vx::kDrevaDrevaTypeTexts, DrevaType);
}

std::u16string TvxDrevaTools::GetDrevaSearchAlgorithmTypeStr(TvxDrevaSearchAlgorithm SearchAlgorithm) {
  return text_of_member(vx::kDrevaSearchAlgorithmTexts, SearchAlgorithm);
}

std::u16string TvxDrevaTools::GetDrevaClassifyMethodTypeStr(TvxDrevaClassifyMethod ClassifyMethod) {
  return text_of_member(vx::kDrevaClassifyMethodTexts, ClassifyMethod);
}

std::u16string TvxDrevaTools::GetDrevaAlignmentStr(TvxAlignment Alignment) {
  // vxAL_Unknown is a member like the others and has its own entry in the table, which the size
  // check above requires.
  return text_of_member(vx::kDrevaAlignmentTexts, Alignment);
}

std::u16string TvxDrevaTools::GetDrevaBusinessFieldTypeStr(TvxDrevaBusinessFieldType BusinessFieldType) {
  // The text comes from the member's name in the source, so renaming a member changes what is
  // written, and texts saved before would no longer name it.
  return name_without_prefix(BusinessFieldType);
}

std::u16string TvxDrevaTools::GetDrevaDataFieldTypeStr(TvxElementSubDataType DataFieldType) {
  // The part cut off here is the prefix that GetDrevaDataFieldTypeFromStr supplies when reading,
  // so the two must change together.
  return name_without_prefix(DataFieldType);
}
