// The settings records of an extraction project: scripting, export, the
// hand-over to an outside processor, recognition with its processors and
// character mappings, validation, barcodes, virtual splitting, template and
// training data, PDF handling and the table definition. Plain values: copied
// by value, their arrays and texts owned; a new record is all empty, zero or
// false. Safe on any thread that has the record to itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dreva/dreva_field_records.h"
#include "foundation/enumerations.h"
#include "foundation/records_basic.h"
#include "foundation/records_document.h"

struct TvxScripting {
  std::u16string ResourceNode;  // node below the resource root whose values become script resources
  TvxScriptResources Resources;
  TvxVariantFields SessionResources;  // name and value pairs; not stored
  bool PreCompiling = false;
};

struct TvxExportSettings {
  bool UseQueueProperties = false;
  int32_t Priority = 0;
  std::u16string ExportService;
  std::u16string ExportScheme;
  std::u16string Destination;
  std::u16string Subject;
  TStringArray SubjectFields;  // field names whose values make up the subject
  std::u16string ConversionScheme;
  std::u16string PreScriptScheme;
  std::u16string PostScriptScheme;
  TvxQueueTask QueueTask{};
  std::u16string Project;
};

struct TvxFieldMapping {
  std::u16string Source;
  std::u16string Target;
};
using TvxFieldMappings = std::vector<TvxFieldMapping>;

// The hand-over of a document to an outside processor.
struct TvxExternalProcessor {
  std::u16string ProcessorPath;
  std::u16string ProjectId;
  std::u16string FieldMapping;  // the name of a mapping scheme
  TvxFieldMappings FieldMappings;
};

struct TvxRecoBlob {
  std::u16string FileName;
  std::u16string OrgFileName;
  TvxDataOrigin Origin{};
};
using TvxRecoBlobs = std::vector<TvxRecoBlob>;

// One recognition engine of a project: the first of a loaded project is the
// PDF engine, the following ones are OCR engines.
struct TvxRecoProcessor {
  bool Active = false;
  TvxRecognitionEngine Engine{};
  std::u16string Languages;
  TvxRecoBlobs Blobs;
};
using TvxRecoProcessors = std::vector<TvxRecoProcessor>;

// One entry of a character-mapping table.
struct TvxCharMapping {
  char16_t TargetChar = 0;
  char16_t SourceChar = 0;
};
using TvxCharMappings = std::vector<TvxCharMapping>;

struct TvxRecognitionSettings {
  TvxRecoProcessors Processors;
  int32_t PageLimit = 0;
  std::u16string AlternativeCompiler;
  bool DisableExtraction = false;
  bool AdvObjectCompiling = false;
  bool RemoveStopWords = false;
  bool BlockRecognition = false;
  bool GenerateBlockText = false;
  std::u16string CharMapping;  // the name of a character-mapping table
  TvxCharMappings CharMappings;
  int32_t MaxAlternativeValues = 0;
  bool TesseractFastMode = false;
  std::u16string FreeOcrApiKey;       // access key of an outside OCR service
  std::u16string FreeOcrApiEndPoint;  // its endpoint
};

struct TvxValidation {
  bool Active = false;
  std::u16string TULMQueueDefault;
  std::u16string TULMQueueOut;
  std::u16string TULMUserDefault;
  std::u16string TULMUserOut;
  std::u16string ScriptScheme;
  bool CheckResults = false;
};

// The barcode reader's options, handed field by field to the document compiler.
struct TvxBarcodeOptions {
  bool Advanced = false;
  int32_t MinLength = 0;
  int32_t MaxLength = 0;
  int32_t NoiseReduction = 0;
  int32_t ColorThreshold = 0;
  int32_t ColorProcessLevel = 0;
  int32_t LineJump = 0;
  int32_t QuietZoneSize = 0;
  int32_t SkewLineJump = 0;
  int32_t SkewTolerance = 0;
  int32_t DeskewMode = 0;
  int32_t ScanDirection = 0;
  int32_t RangeStart = 0;
  int32_t RangeEnd = 0;
  bool ReadMultipleBarcodes = false;
  bool Oversampling = false;
  bool MedianFilter = false;
  bool ConvertUPCETtoEAN13 = false;
  bool CheckCode25Checksum = false;
  bool CheckCode39Checksum = false;
  bool CheckCode39StartStopChar = false;
  bool Code39ErrorCorrection = false;
  bool ReturnCheckDigit = false;
  bool OnlyNumeric = false;
  // One switch per symbology.
  bool Code128 = false;
  bool Code25Interleaved = false;
  bool Code39 = false;
  bool ExtendedCode39 = false;
  bool Codabar = false;
  bool EAN13 = false;
  bool EAN8 = false;
  bool PDF_417 = false;
  bool MicroPDF_417 = false;
  bool DataMatrix = false;
  bool GS_1Databar = false;
  bool UPC_A = false;
  bool UPC_E = false;
  bool PatchCodes = false;
  bool QRCodes = false;
};

struct TvxBarcodeSettings {
  bool Active = false;
  TvxBarcodeOptions Settings;
  std::u16string SeparatorText;  // the barcode content that marks a separator page
  bool DeleteSeparatorPage = false;
};

// Splitting of one file into documents.
struct TvxVirtualSplitting {
  bool Active = false;
  std::u16string Separator;  // "|" after loading when none is stored
};

// Template data of a project; the byte strings are stored Base64-encoded.
struct TvxDrevaTemplate {
  std::u16string FileName;
  std::string RAWData;
  std::string ViewData;
  std::string XMLData;
  std::string CompilerData;
};

struct TvxDrevaTraining {
  bool Available = false;
  bool Apply = false;
};

struct TvxPDFSettings {
  int32_t RenderQuality = 0;  // rendering resolution; 300 after loading when none is stored
  bool AsImages = false;
  bool AsImagesAuto = false;
  bool AutoRotate = false;
  bool HybridRecognition = false;
};

// The table definition: one field and one column header per column.
struct TvxTable {
  std::u16string Scheme;  // the field scheme of the columns
  TvxDrevaFields Fields;
  TvxMetaTableDataHeader Header;
};
