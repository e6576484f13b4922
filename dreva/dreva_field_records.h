// TvxDrevaField, one field definition of an extraction form, with the
// further candidates of its result (TvxFieldAlternative). A field carries
// its definition (stored per field node), the attributes of its field scheme
// (filled at loading), the values derived from the definition (key-word
// lists, verifier, zones in twips) and the result of an extraction. Plain
// values: copied by value, their arrays and texts owned; a new field is all
// empty, zero or false (first member of every enumeration). Safe on any
// thread that has the record to itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dreva/dreva_enums.h"
#include "dreva/page_compiler_types.h"
#include "foundation/enumerations.h"
#include "foundation/records_basic.h"
#include "platform/variant/variant.h"

// A further candidate value of a field.
struct TvxFieldAlternative {
  Variant Value;
  int32_t Page = 0;
  TRelRect Zone;
  double Confidence = 0;
};
using TvxFieldAlternatives = std::vector<TvxFieldAlternative>;

struct TvxDrevaField {
  bool Active = false;        // an inactive field is removed from the store when saved
  bool Changed = false;       // set by editing; a renamed changed field loses its old node when saved
  std::u16string Name;        // the name of the field's node
  std::u16string BackupName;  // the previous name after a rename
  std::u16string Description;
  std::u16string FixedValue;
  TvxDrevaFieldType FieldType{};
  TvxDrevaFieldScope Scope{};  // header or position (table) field
  TvxDrevaZoneType ZoneType{};
  TvxDrevaZoneAccuracy ZoneAccuracy{};
  TRelRect ZoneArea;          // in twips or percent of the page, by CoordinatesMode
  TRelRect CompiledZoneArea;  // derived: the zone in twips
  int32_t ZonePage = 0;
  int32_t OrgZonePage = 0;   // derived: ZonePage as loaded
  std::u16string ZoneValue;  // result
  TvxDrevaCoordinatesMode CoordinatesMode{};
  TvxDrevaClassifyMethod ClassifyMethod{};
  int32_t ClassifyAccuracy = 0;
  int32_t Relevance = 0;
  std::u16string Keywords;  // one per line
  int32_t KeywordAccuracy = 0;
  std::u16string KeywordExclusions;  // one per line; "*" and "_" make an entry a pattern
  TvxDrevaSearchAlgorithm SearchAlgorithm{};
  TWideStringArray KeywordList;     // derived: non-empty trimmed lines of Keywords
  TWideStringArray KeywordExcList;  // derived: non-empty trimmed lines of KeywordExclusions
  TvxDrevaDrevaType ExtractionType{};
  TRelRect ExtractionZone;
  TRelRect CompiledExtractionZone;  // derived (twips)
  TFloatPoint RelZoneAnchorPoint;
  TFloatPoint CompiledRelZoneAnchorPoint;  // derived (twips)
  std::u16string ExtractRegEx;
  std::u16string VerifyRegEx;
  std::u16string Charset;
  TvxDrevaVerifierType Verifier{};  // derived from VerifierString at loading
  std::u16string VerifierString;    // "TYPE=DATABASE;" (any case) selects the database verifier
  std::u16string TapSearchString;
  std::u16string ScriptName;
  bool IsInherited = false;     // the field comes from the parent form
  TFloatPoint KeywordPosition;  // result: where the key word was found
  TvxDrevaSplitEvent SplitEvent{};
  Variant Value;                           // result
  Variant TrainingValue;                   // result
  std::u16string RawValue;                 // result: the value as read
  double Confidence = 0;                   // result
  TRelRect ResultZone;                     // result
  int32_t ResultPage = 0;                  // result
  TvxFieldDataType DataType{};             // derived at loading
  TvxFieldAlternatives AlternativeValues;  // result
  TvxDrevaTrainingRelevance TrainingRelevance{};
  TvxDrevaBusinessFieldType BusinessFieldType{};
  TvxElementSubDataType DataFieldType{};
  std::u16string DataUserFieldType;
  // From the field scheme at loading.
  bool SchemeReference = false;  // the field was found in its field scheme
  std::u16string ExternalField;
  bool Mandatory = false;
  int32_t MinLength = 0;
  int32_t MaxLength = 0;
  bool Numeric = false;
  std::u16string SimpleFormat;
  std::u16string ExtCharset;
  TvxSchemeFieldType SchemeFieldType{};
  double QuoteWarn = 0;
  std::u16string BoolTrue;
  std::u16string BoolFalse;
  bool SendToExtCompiler = false;
  bool TrainingKeyField = false;
  std::u16string DefaultValue;
  int32_t Decimals = 0;  // at most 6
  bool Trainable = false;
};
using TvxDrevaFields = std::vector<TvxDrevaField>;
