// The enumerations and sets of the Dreva extraction toolkit: field kinds and
// scopes, zone types and accuracy, coordinate modes and units, verifiers,
// extraction rules, key-word search algorithms, field output, classification
// methods, split events, training relevance, the attributes of recognised
// zones, the process options of the toolkit object and the kinds of classify
// learn folders. Each enumeration carries its member names (VX_ENUM), so
// TvxTypes::EnumToStr / StrToEnum give and read them; the stored texts of the
// enumerations are separate tables. Ordinals are stored: new members go at
// the end. Constants only; safe on any thread.
//
// Two pairs of enumerations share a member prefix (vxRZA_ for the zone
// accuracy and the zone attributes, vxRCM_ for the coordinates mode and the
// classify method); their member names differ.
#pragma once

#include <cstdint>

#include "foundation/enum_names.h"

// clang-format off
#define VX_MEMBERS_TvxDrevaFieldType(X) X(vxRFT_Unknown) X(vxRFT_Identifier) X(vxRFT_Extraction) X(vxRFT_Splitter)
VX_ENUM(TvxDrevaFieldType, VX_MEMBERS_TvxDrevaFieldType)

#define VX_MEMBERS_TvxDrevaFieldScope(X) X(vxRFS_None) X(vxRFS_Header) X(vxRFS_Position)
VX_ENUM(TvxDrevaFieldScope, VX_MEMBERS_TvxDrevaFieldScope)

#define VX_MEMBERS_TvxDrevaZoneType(X) X(vxRZT_Object) X(vxRZT_Text) X(vxRZT_Barcode) X(vxRZT_Blackness) \
  X(vxRZT_OMR_Rectangle) X(vxRZT_OMR_Oval) X(vxRZT_Classify)
VX_ENUM(TvxDrevaZoneType, VX_MEMBERS_TvxDrevaZoneType)

#define VX_MEMBERS_TvxDrevaBusinessFieldType(X) X(vxRBT_Undefined) X(vxRBT_Quantity) X(vxRBT_QuantityUnit) \
  X(vxRBT_SinglePrice) X(vxRBT_PriceUnit) X(vxRBT_TotalNetAmount) X(vxRBT_GrossAmount) X(vxRBT_NetAmount)     \
  X(vxRBT_TaxAmount) X(vxRBT_TaxRate) X(vxRBT_DiscountAmount) X(vxRBT_DiscountRate)                           \
  X(vxRBT_ExtraChargesAmount) X(vxRBT_ExtraChargesRate) X(vxRBT_CalendarWeek) X(vxRBT_MaterialNumber)
VX_ENUM(TvxDrevaBusinessFieldType, VX_MEMBERS_TvxDrevaBusinessFieldType)

#define VX_MEMBERS_TvxDrevaZoneAccuracy(X) X(vxRZA_Strict) X(vxRZA_Loose)
VX_ENUM(TvxDrevaZoneAccuracy, VX_MEMBERS_TvxDrevaZoneAccuracy)

// Twips, or percent of the page ("dynamic").
#define VX_MEMBERS_TvxDrevaCoordinatesMode(X) X(vxRCM_Twips) X(vxRCM_Dynamic)
VX_ENUM(TvxDrevaCoordinatesMode, VX_MEMBERS_TvxDrevaCoordinatesMode)

#define VX_MEMBERS_TvxDrevaVerifierType(X) X(vxRVT_Unknown) X(vxRVT_Database) X(vxRVT_None)
VX_ENUM(TvxDrevaVerifierType, VX_MEMBERS_TvxDrevaVerifierType)

// The extraction rule: how a value is taken relative to its key word.
#define VX_MEMBERS_TvxDrevaDrevaType(X) X(vxRRT_Complete) X(vxRRT_RelativeZoneToKeyword)                 \
  X(vxRRT_NextValueToKeyword_Right) X(vxRRT_NextValueToKeyword_Left) X(vxRRT_NextValueToKeyword_Above) \
  X(vxRRT_NextValueToKeyword_Below) X(vxRRT_None) X(vxRRT_Keyword)
VX_ENUM(TvxDrevaDrevaType, VX_MEMBERS_TvxDrevaDrevaType)

#define VX_MEMBERS_TvxDrevaSearchAlgorithm(X) X(vxRSA_velmoPatternMatching) X(vxRSA_DamerauLevenshteinDistance) \
  X(vxRSA_ColognePhoneticsEquivalent) X(vxRSA_RegularExpression) X(vxRSA_FuzzyStringCompare)
VX_ENUM(TvxDrevaSearchAlgorithm, VX_MEMBERS_TvxDrevaSearchAlgorithm)

#define VX_MEMBERS_TvxDrevaUnits(X) X(vxRU_Unknown) X(vxRU_Dynamic) X(vxRU_Twips)
VX_ENUM(TvxDrevaUnits, VX_MEMBERS_TvxDrevaUnits)

#define VX_MEMBERS_TvxDrevaFldOutputOptions(X) X(vxRFO_All) X(vxRFO_External) X(vxRFO_Mixed)
VX_ENUM(TvxDrevaFldOutputOptions, VX_MEMBERS_TvxDrevaFldOutputOptions)

#define VX_MEMBERS_TvxDrevaClassifyMethod(X) X(vxRCM_Bayes) X(vxRCM_NN_Default) X(vxRCM_NN_BestOf3) \
  X(vxRCM_NN_BestOf5) X(vxRCM_NN_Template) X(vxRCM_NN_Coordinate) X(vxRCM_Template)
VX_ENUM(TvxDrevaClassifyMethod, VX_MEMBERS_TvxDrevaClassifyMethod)

#define VX_MEMBERS_TvxDrevaSplitEvent(X) X(vxRSE_None) X(vxRSE_OnChange) X(vxRSE_OnFind)
VX_ENUM(TvxDrevaSplitEvent, VX_MEMBERS_TvxDrevaSplitEvent)

#define VX_MEMBERS_TvxDrevaTrainingRelevance(X) X(vxRTR_Optional) X(vxRTR_Mandatory)
VX_ENUM(TvxDrevaTrainingRelevance, VX_MEMBERS_TvxDrevaTrainingRelevance)

// The attributes of a recognised zone; TvxDrevaZoneAttributes is the set
// (one byte).
#define VX_MEMBERS_TvxDrevaZoneAttribute(X) X(vxRZA_HighLighted) X(vxRZA_FreeStanding) X(vxRZA_SpacedType) \
  X(vxRZA_Bold) X(vxRZA_Italic)
VX_ENUM(TvxDrevaZoneAttribute, VX_MEMBERS_TvxDrevaZoneAttribute)
using TvxDrevaZoneAttributes = vx::enum_set<TvxDrevaZoneAttribute>;

// The options of a toolkit object; TvxDrevaProcessOptions is the set. Only
// vxRO_DebugMessages changes what the toolkit does: debug messages are
// recorded, and the document compiler's log is read back into the messages.
#define VX_MEMBERS_TvxDrevaProcessOption(X) X(vxRO_OutputZones) X(vxRO_OutputAdvancedZoneAttributes) \
  X(vxRO_OutputPageText) X(vxRO_OutputMessages) X(vxRO_GenerateResultXML) X(vxRO_DebugMessages)        \
  X(vxRO_ExecuteSplitting) X(vxRO_DesignMode) X(vxRO_CompilerCache) X(vxRO_ApplyModifiers)             \
  X(vxRO_CompileTemplate)
VX_ENUM(TvxDrevaProcessOption, VX_MEMBERS_TvxDrevaProcessOption)
using TvxDrevaProcessOptions = vx::enum_set<TvxDrevaProcessOption>;

// Which folder of a form's classification data: the samples, the templates
// or the form's own folder.
#define VX_MEMBERS_TvxClassifyLearnFolderType(X) X(vxCLF_Samples) X(vxCLF_Templates) X(vxCLF_Base)
VX_ENUM(TvxClassifyLearnFolderType, VX_MEMBERS_TvxClassifyLearnFolderType)
// clang-format on
