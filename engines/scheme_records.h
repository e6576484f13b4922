// The cached records of the engine manager's conversion, export and mapping
// schemes and the two enumerations of blob ordering. Plain values; the
// manager's scheme cache lock guards the cached copies
// (vx_engine_manager.h), and a scheme run works on a copy of its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The blob property a conversion scheme orders its results by.
enum TBlobSortAttribute { vxBSA_None, vxBSA_BlobName, vxBSA_FileName, vxBSA_MimeType, vxBSA_Size, vxBSA_Extension };

enum TBlobSortOrder { vxBSO_Ascending, vxBSO_Descending };

// One mapping of a conversion scheme: the blobs of an extension or MIME
// type ("*" or "*.*": every blob) go to one conversion engine.
struct TConversionMapping {
  int32_t EngineId = -1;           // id of the conversion engine
  std::u16string SourceExtension;  // upper case, with its dot
  std::u16string MimeType;         // upper case
  bool RetainOriginal = false;
  bool Used = false;  // the mapping took blobs in the last run
};
using TConversionMappings = std::vector<TConversionMapping>;

// One entry of a conversion scheme's "BlobPriority" (upper case).
struct TBlobPriority {
  std::u16string Extension;
  std::u16string MimeType;
};
using TBlobPriorities = std::vector<TBlobPriority>;

struct TConversionScheme {
  bool Initialized = false;
  std::u16string Name;
  std::u16string SORTL;        // upper case of Name, the lookup key
  std::u16string Description;  // not filled
  TConversionMappings Mappings;
  TBlobPriorities BlobPriorities;
  TBlobSortAttribute BlobSortAttribute = vxBSA_None;
  TBlobSortOrder BlobSortOrder = vxBSO_Ascending;
  bool Update = false;  // reload on the next use
};
using TConversionSchemes = std::vector<TConversionScheme>;

// One step of an export scheme, its texts as configured.
struct TExportStep {
  int32_t EngineId = -1;  // id of the export engine
  std::u16string Exportservice;
  std::u16string FieldMappingScheme;  // empty: the document's own names
  std::u16string Destination;         // empty: the run's destination
};
using TExportSteps = std::vector<TExportStep>;

struct TExportScheme {
  bool Initialized = false;
  std::u16string Name;
  std::u16string SORTL;
  TExportSteps Steps;
  bool Update = false;
};
using TExportSchemes = std::vector<TExportScheme>;

// One entry of a mapping scheme; an empty TargetField drops the field.
struct TFieldMapping {
  std::u16string SourceField;
  std::u16string TargetField;
};
using TFieldMappings = std::vector<TFieldMapping>;

struct TMappingScheme {
  bool Initialized = false;
  std::u16string Name;
  std::u16string Description;  // not filled
  std::u16string SORTL;
  TFieldMappings Mappings;
  bool Update = false;
};
using TMappingSchemes = std::vector<TMappingScheme>;
