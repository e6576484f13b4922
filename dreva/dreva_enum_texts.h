// The stored texts of the Dreva enumerations: for each enumeration the
// upper-case texts that read as its members, and the texts its members are
// written as (by ordinal). Projects, compiler results and page caches hold
// enumerations in these forms; TvxDrevaTools' converters read these tables.
// Constant data; safe on any thread.
#pragma once

#include <string_view>

#include "dreva/dreva_enums.h"
#include "foundation/enumerations.h"

namespace vx {

// One readable text and the member it stands for.
template <class E>
struct DrevaEnumText {
  // Must be upper case: the input is upper-cased before the comparison, so an entry with a
  // lower-case letter could not match.
  std::u16string_view text;
  E member;
};

// ---- Reading: the text upper-cased must equal one of these exactly.

inline constexpr DrevaEnumText<TvxDrevaSplitEvent> kDrevaSplitEventReadTexts[] = {{u"ONCHANGE", vxRSE_OnChange},
                                                                                  {u"ONFIND", vxRSE_OnFind}};

// Each entry names its member, so the order is free here, unlike in the writing tables:
// "BLACKNESS" is sixth in this list, but its written text has ordinal 3.
inline constexpr DrevaEnumText<TvxDrevaZoneType> kDrevaZoneTypeReadTexts[] = {
    {u"OBJECT", vxRZT_Object},     {u"TEXT", vxRZT_Text},
    {u"BARCODE", vxRZT_Barcode},   {u"OMR_RECTANGLE", vxRZT_OMR_Rectangle},
    {u"OMR_OVAL", vxRZT_OMR_Oval}, {u"BLACKNESS", vxRZT_Blackness},
    {u"CLASSIFY", vxRZT_Classify}};

inline constexpr DrevaEnumText<TvxDrevaFieldType> kDrevaFieldTypeReadTexts[] = {{u"IDENTIFIER", vxRFT_Identifier},
                                                                                {u"EXTRACTION", vxRFT_Extraction},
                                                                                {u"SPLITTER", vxRFT_Splitter},
                                                                                {u"UNKNOWN", vxRFT_Unknown}};

// "NONE" is understood when read, although no text of the writing table for scopes produces it.
inline constexpr DrevaEnumText<TvxDrevaFieldScope> kDrevaFieldScopeReadTexts[] = {
    {u"HEADER", vxRFS_Header}, {u"POSITION", vxRFS_Position}, {u"NONE", vxRFS_None}};

inline constexpr DrevaEnumText<TvxDrevaZoneAccuracy> kDrevaZoneAccuracyReadTexts[] = {{u"STRICT", vxRZA_Strict},
                                                                                      {u"LOOSE", vxRZA_Loose}};

inline constexpr DrevaEnumText<TvxDrevaCoordinatesMode> kDrevaCoordinatesModeReadTexts[] = {
    {u"TWIPS", vxRCM_Twips}, {u"DYNAMIC", vxRCM_Dynamic}};

// The underscores belong to the text: "NEXTVALUETOKEYWORD_RIGHT" matches,
// "NEXTVALUETOKEYWORDRIGHT" does not.
inline constexpr DrevaEnumText<TvxDrevaDrevaType> kDrevaDrevaTypeReadTexts[] = {
    {u"COMPLETE", vxRRT_Complete},
    {u"RELATIVEZONETOKEYWORD", vxRRT_RelativeZoneToKeyword},
    {u"NEXTVALUETOKEYWORD_RIGHT", vxRRT_NextValueToKeyword_Right},
    {u"NEXTVALUETOKEYWORD_LEFT", vxRRT_NextValueToKeyword_Left},
    {u"NEXTVALUETOKEYWORD_ABOVE", vxRRT_NextValueToKeyword_Above},
    {u"NEXTVALUETOKEYWORD_BELOW", vxRRT_NextValueToKeyword_Below},
    {u"KEYWORD", vxRRT_Keyword},
    {u"NONE", vxRRT_None}};

// The texts are not the member names in upper case: "REGULAR_EXPRESSION" stands for
// vxRSA_RegularExpression. Renaming a member therefore leaves stored data readable, while changing
// a text does not.
inline constexpr DrevaEnumText<TvxDrevaSearchAlgorithm> kDrevaSearchAlgorithmReadTexts[] = {
    {u"VELMO_PATTERN_MATCHING", vxRSA_velmoPatternMatching},
    {u"DAMERAU_LEVENSHTEIN_DISTANCE", vxRSA_DamerauLevenshteinDistance},
    {u"COLOGNE_PHONETICS_EQUIVALENT", vxRSA_ColognePhoneticsEquivalent},
    {u"REGULAR_EXPRESSION", vxRSA_RegularExpression},
    {u"VELMO_FUZZY_COMPARE", vxRSA_FuzzyStringCompare}};

// "TEMPLATE" and "NN_TEMPLATE" are different methods, which works because the whole text is
// compared and not a part of it.
inline constexpr DrevaEnumText<TvxDrevaClassifyMethod> kDrevaClassifyMethodReadTexts[] = {
    {u"BAYES", vxRCM_Bayes},           {u"NN_DEFAULT", vxRCM_NN_Default},   {u"NN_BESTOF3", vxRCM_NN_BestOf3},
    {u"NN_BESTOF5", vxRCM_NN_BestOf5}, {u"NN_TEMPLATE", vxRCM_NN_Template}, {u"NN_COORDINATE", vxRCM_NN_Coordinate},
    {u"TEMPLATE", vxRCM_Template}};

// The same two words as for the coordinates mode, but with members of another enumeration; the
// element type keeps the tables apart.
inline constexpr DrevaEnumText<TvxDrevaUnits> kDrevaUnitsReadTexts[] = {{u"TWIPS", vxRU_Twips},
                                                                        {u"DYNAMIC", vxRU_Dynamic}};

// Any other text reads as vxAL_Unknown.
inline constexpr DrevaEnumText<TvxAlignment> kDrevaAlignmentReadTexts[] = {
    {u"LEFT", vxAL_Left}, {u"RIGHT", vxAL_Right}, {u"CENTER", vxAL_Center}};

// ---- Writing: the text of each member, by ordinal.

inline constexpr std::u16string_view kDrevaSplitEventTexts[] = {u"", u"OnChange", u"OnFind"};
// The position is the ordinal of the member, so a new text must go where its member stands in the
// enumeration; inserted elsewhere, it would shift the texts after it and store wrong names.
// Upper-cased, each text must equal a reading entry: "OMR_Oval" is read back through "OMR_OVAL".
inline constexpr std::u16string_view kDrevaZoneTypeTexts[] = {u"Object",        u"Text",     u"Barcode", u"Blackness",
                                                              u"OMR_Rectangle", u"OMR_Oval", u"Classify"};
// "Unknown" has ordinal 0 here but comes last in the reading table.
inline constexpr std::u16string_view kDrevaFieldTypeTexts[] = {u"Unknown", u"Identifier", u"Extraction", u"Splitter"};
// Ordinal 0 is written as an empty text, which equals no entry of the reading table.
inline constexpr std::u16string_view kDrevaFieldScopeTexts[] = {u"", u"Header", u"Position"};
inline constexpr std::u16string_view kDrevaZoneAccuracyTexts[] = {u"Strict", u"Loose"};
// "None" is ordinal 6 and "Keyword" 7, the reverse of their order in the reading table. Copying
// that order here would swap the two in stored projects.
inline constexpr std::u16string_view kDrevaDrevaTypeTexts[] = {u"Complete",
                                                               u"RelativeZoneToKeyword",
                                                               u"NextValueToKeyword_Right",
                                                               u"NextValueToKeyword_Left",
                                                               u"NextValueToKeyword_Above",
                                                               u"NextValueToKeyword_Below",
                                                               u"None",
                                                               u"Keyword"};
// Written in mixed case; only the upper-cased form has to agree with the reading table.
inline constexpr std::u16string_view kDrevaSearchAlgorithmTexts[] = {
    u"velmo_Pattern_Matching", u"Damerau_Levenshtein_Distance", u"Cologne_Phonetics_Equivalent", u"Regular_Expression",
    u"velmo_Fuzzy_Compare"};
inline constexpr std::u16string_view kDrevaClassifyMethodTexts[] = {
    u"Bayes", u"NN_Default", u"NN_BestOf3", u"NN_BestOf5", u"NN_Template", u"NN_Coordinate", u"Template"};
// "Unknown" has no reading entry and needs none, since a text that matches nothing reads as
// vxAL_Unknown anyway.
inline constexpr std::u16string_view kDrevaAlignmentTexts[] = {u"Left", u"Right", u"Center", u"Unknown"};
// The coordinates mode is written "Dynamic" for vxRCM_Dynamic and "Twips"
// for every other value.

}  // namespace vx
