// The value tables of the Dreva project storage and the conversion of a
// stored value to its kind (see dreva_storage_tables.h).
#include "dreva/dreva_storage_tables.h"

#include <algorithm>
#include <string>

#include "config/vx_config_manager.h"
#include "dreva/dreva_project.h"
#include "dreva/vx_dreva_tools.h"
#include "foundation/case_copy.h"
#include "foundation/vx_tools.h"
#include "foundation/vx_types.h"
#include "platform/text/text_convert.h"
#include "platform/text/trim.h"
#include "queue/queue_record.h"

namespace vx {

// Joins two node paths with one "/" between them, however many slashes the parent ends with or the
// child starts with. Only the views are shortened, so the caller's texts stay as they are. Slashes
// inside either part and at the end of the child are kept: "/Projects//" and "/Main/" give
// "/Projects/Main/".
std::u16string join_node_path(std::u16string_view Parent, std::u16string_view Child) {
  while (!Parent.empty() && Parent.back() == u'/') Parent.remove_suffix(1);
  while (!Child.empty() && Child.front() == u'/') Child.remove_prefix(1);
  std::u16string path(Parent);
  // A child that is empty or made of slashes only adds nothing, not even the separator:
  // "/Projects/" and "/" give "/Projects". A parent of slashes only gives an empty path here.
  if (Child.empty()) return path;
  // The separator is added for an empty parent too, so "" and "Main" give "/Main".
  path += u'/';
  path += Child;
  return path;
}

namespace {

// Turns the constant default of a table row into a Variant of the row's kind, for read_dreva_value
// to hand to the store as the value to use when nothing is stored. Only the member of fallback
// that belongs to kind is looked at; for NewId none is. A row must therefore set its default
// through the member that fits its kind, or the default has no effect.
Variant default_variant(DrevaValueKind kind, const DrevaValueDefault& fallback) {
  switch (kind) {
    case DrevaValueKind::Boolean:
      return Variant(fallback.Flag);
    case DrevaValueKind::Integer:
      return Variant(fallback.Number);
    case DrevaValueKind::Real:
      return Variant(fallback.Real);
    case DrevaValueKind::Text:
      return Variant(std::u16string(fallback.Text));
    case DrevaValueKind::NewId:
      // The id is created before the store is asked, so one is made on each read of a NewId value
      // and dropped again when the store holds an id. A project without a stored Id thus gets a
      // new one instead of an empty text.
      return Variant(TvxTools::CreateId().text());
  }
  // Reached only for a kind without a case above. The switch has no default branch, so a compiler
  // that checks enum switches can point out a new kind that was forgotten here.
  return Variant();
}

}  // namespace

// Reads one value by Name and converts it to Kind. The order of preference is the value stored
// under Name, then the one stored under Default.Fallback if that is given, then the constant
// default. The chain is built from its end: each result becomes the default of the next lookup.
// Nothing is caught here, so an exception from the store or from a conversion reaches the caller.
DrevaStoredValue read_dreva_value(TvxConfigManager& Store, TProperties& Properties, std::u16string_view Name,
                                  DrevaValueKind Kind, const DrevaValueDefault& Default) {
  Variant fallback = default_variant(Kind, Default);
  // Serves values that may be stored under a second name. The row AdvancedBarcodeOptions names
  // EnhancedBarcodeOptions this way: if only the latter is stored as true, the result is true; if
  // both are stored, AdvancedBarcodeOptions wins, because it is looked up last. This lookup has to
  // come before the one for Name, which needs its result as the default.
  if (!Default.Fallback.empty())
    fallback = Store.GetPropertyValueByName(std::u16string(Default.Fallback), fallback, Properties, false);
  const Variant value = Store.GetPropertyValueByName(std::u16string(Name), fallback, Properties, false);
  // Only the member that belongs to Kind is filled below; the others keep their initial values.
  // The setter of a table row must read the matching member: a Boolean row that used v.Number
  // would compile but never see the stored value.
  DrevaStoredValue result;
  switch (Kind) {
    case DrevaValueKind::Boolean:
      result.Flag = value.to_bool();
      break;
    case DrevaValueKind::Integer:
      // No range is checked here. Limits on a number belong to the row's setter, as with Decimals,
      // which cuts the number to at most 6.
      result.Number = value.to_int32();
      break;
    case DrevaValueKind::Real:
      // In the tables below only QuoteWarn takes this path.
      result.Real = value.to_double();
      break;
    case DrevaValueKind::Text:
    case DrevaValueKind::NewId:
      // An id travels as text like any other text value; the setter of the Id row makes a TIdType
      // of it again. VarToStr does the conversion here, not a method of the Variant as in the
      // other cases.
      result.Text = TvxTypes::VarToStr(value);
      break;
  }
  return result;
}

namespace {

using Kind = DrevaValueKind;
using Step = DrevaProjectValueStep;

// The named defaults keep the table rows short. This one is for switches that count as set when
// the store has no value, such as Active or BarcodeRecognition.
constexpr DrevaValueDefault on = DrevaValueDefault::flag(true);
// off and none are the same value-initialised default under two names, off for Boolean rows and
// none for rows where no particular default is wanted. Both rest on the initial members of
// DrevaValueDefault, so a change there would reach each row that uses either of them.
constexpr DrevaValueDefault off{};
constexpr DrevaValueDefault none{};
// Used by Integer rows, also for 0, so that the number taken for a missing value can be read in
// the row: BC_MaxLength gives 99 and ZonePage gives 0.
constexpr DrevaValueDefault number(int32_t n) { return DrevaValueDefault::number(n); }
// Takes a view, not a copy. The rows pass literals, whose characters last as long as the program;
// a temporary string would not.
constexpr DrevaValueDefault text(std::u16string_view t) { return DrevaValueDefault::text(t); }

// One project value: its target is the statement that stores v (the
// converted value) into p (the project).
#define VX_PROJECT_VALUE(NAME, KIND, DEFAULT, STEP, TARGET)                                              \
  {                                                                                                      \
    NAME, Kind::KIND, DEFAULT, Step::STEP, [](TvxDrevaProject& p, const DrevaStoredValue& v) { TARGET; } \
  }

// Maps the stored FieldOutput text to its option without regard to case: "mixed" becomes "MIXED"
// and gives vxRFO_Mixed. The row has an empty default, so a missing value ends in vxRFO_All, as an
// unknown text does; no error is raised. The row belongs to the Barcode step although it is no
// barcode setting, so the option is set together with the rows of that step.
TvxDrevaFldOutputOptions field_output_of(const std::u16string& text) {
  const std::u16string upper = UpperCaseCopy(text);
  if (upper == u"EXTERNAL") return vxRFO_External;
  if (upper == u"MIXED") return vxRFO_Mixed;
  return vxRFO_All;  // "ALL" and every other text
}

// clang-format off
const DrevaProjectValue kProjectValues[] = {
    VX_PROJECT_VALUE(u"Active", Boolean, on, Values, p.SetActive(v.Flag)),
    VX_PROJECT_VALUE(u"ReadOnly", Boolean, off, Values, p.SetReadOnly(v.Flag)),
    VX_PROJECT_VALUE(u"Classify_Active", Boolean, on, Values, p.SetClassifyActive(v.Flag)),
    VX_PROJECT_VALUE(u"Id", NewId, none, Values, p.SetId(TIdType(v.Text))),
    VX_PROJECT_VALUE(u"Name", Text, none, Values, p.SetName(v.Text)),
    VX_PROJECT_VALUE(u"Description", Text, none, Values, p.SetDescription(v.Text)),
    VX_PROJECT_VALUE(u"Notes", Text, none, Values, p.SetNotes(v.Text)),
    VX_PROJECT_VALUE(u"OptimizeImage", Boolean, off, Values, p.SetOptimizeImages(v.Flag)),
    VX_PROJECT_VALUE(u"AutoRotateImages", Boolean, off, Values, p.SetAutoRotateImages(v.Flag)),
    VX_PROJECT_VALUE(u"LanguageDetection", Boolean, on, Values, p.SetLanguageDetection(v.Flag)),
    VX_PROJECT_VALUE(u"LanguageDefault", Text, text(u"DE"), Values, p.SetLanguageDefault(v.Text)),
    VX_PROJECT_VALUE(u"CalendarWeekDayDelta", Integer, number(0), Values, p.SetCalendarWeekDayDelta(v.Number)),
    VX_PROJECT_VALUE(u"FieldScheme", Text, none, Values, p.SetHeaderFieldScheme(v.Text)),
    VX_PROJECT_VALUE(u"PDFRenderQuality", Integer, number(300), Values, p.PDF.RenderQuality = v.Number),
    VX_PROJECT_VALUE(u"PDFAsImages", Boolean, off, Values, p.PDF.AsImages = v.Flag),
    VX_PROJECT_VALUE(u"PDFAsImagesAuto", Boolean, off, Values, p.PDF.AsImagesAuto = v.Flag),
    VX_PROJECT_VALUE(u"PDFAutoRotate", Boolean, on, Values, p.PDF.AutoRotate = v.Flag),
    VX_PROJECT_VALUE(u"HybridRecognition", Boolean, off, Values, p.PDF.HybridRecognition = v.Flag),
    VX_PROJECT_VALUE(u"ExternalProcessor", Text, none, Values, p.ExternalProcessor.ProcessorPath = v.Text),
    VX_PROJECT_VALUE(u"ExternalProjectId", Text, none, Values, p.ExternalProcessor.ProjectId = v.Text),
    VX_PROJECT_VALUE(u"ExternalFieldMappingScheme", Text, none, Values, p.ExternalProcessor.FieldMapping = v.Text),
    VX_PROJECT_VALUE(u"DisableExtraction", Boolean, off, Values, p.Recognition.DisableExtraction = v.Flag),
    VX_PROJECT_VALUE(u"AlternativeCompiler", Text, none, Values, p.Recognition.AlternativeCompiler = v.Text),
    VX_PROJECT_VALUE(u"AdvObjectCompiling", Boolean, on, Values, p.Recognition.AdvObjectCompiling = v.Flag),
    VX_PROJECT_VALUE(u"RemoveStopWordObjects", Boolean, off, Values, p.Recognition.RemoveStopWords = v.Flag),
    VX_PROJECT_VALUE(u"BlockRecognition", Boolean, on, Values, p.Recognition.BlockRecognition = v.Flag),
    VX_PROJECT_VALUE(u"GenerateBlockText", Boolean, off, Values, p.Recognition.GenerateBlockText = v.Flag),
    VX_PROJECT_VALUE(u"CharMapping", Text, none, Values, p.Recognition.CharMapping = v.Text),
    VX_PROJECT_VALUE(u"RecoPageLimit", Integer, number(0), Values, p.Recognition.PageLimit = v.Number),
    VX_PROJECT_VALUE(u"MaxAlternativeValues", Integer, number(20), Values, p.Recognition.MaxAlternativeValues = v.Number),
    VX_PROJECT_VALUE(u"TesseractFastMode", Boolean, off, Values, p.Recognition.TesseractFastMode = v.Flag),
    VX_PROJECT_VALUE(u"FreeOcrApiKey", Text, none, Values, p.Recognition.FreeOcrApiKey = v.Text),
    VX_PROJECT_VALUE(u"FreeOcrApiEndPoint", Text, none, Values, p.Recognition.FreeOcrApiEndPoint = v.Text),
    VX_PROJECT_VALUE(u"BarcodeRecognition", Boolean, on, Values, p.Barcode.Active = v.Flag),
    VX_PROJECT_VALUE(u"BarcodeSeparator", Text, none, Values, p.Barcode.SeparatorText = v.Text),
    VX_PROJECT_VALUE(u"DeleteSeparatorPage", Boolean, on, Values, p.Barcode.DeleteSeparatorPage = v.Flag),
    VX_PROJECT_VALUE(u"TableFieldScheme", Text, none, Values, p.Table.Scheme = v.Text),
    VX_PROJECT_VALUE(u"VirtualSplitting", Boolean, off, Values, p.VirtualSplitting.Active = v.Flag),
    VX_PROJECT_VALUE(u"VirtualSplitSeparator", Text, text(u"|"), Values, p.VirtualSplitting.Separator = v.Text),
    VX_PROJECT_VALUE(u"UseQueueProperties", Boolean, off, Values, p.ExportSettings.UseQueueProperties = v.Flag),
    VX_PROJECT_VALUE(u"ExportPriority", Integer, number(0), Values, p.ExportSettings.Priority = v.Number),
    VX_PROJECT_VALUE(u"ExportService", Text, none, Values, p.ExportSettings.ExportService = v.Text),
    VX_PROJECT_VALUE(u"ExportScheme", Text, none, Values, p.ExportSettings.ExportScheme = v.Text),
    VX_PROJECT_VALUE(u"ExportDestination", Text, none, Values, p.ExportSettings.Destination = v.Text),
    VX_PROJECT_VALUE(u"ExportSubject", Text, none, Values, p.ExportSettings.Subject = v.Text),
    VX_PROJECT_VALUE(u"ConversionScheme", Text, none, Values, p.ExportSettings.ConversionScheme = v.Text),
    VX_PROJECT_VALUE(u"ScriptScheme", Text, none, Values, p.ExportSettings.PreScriptScheme = v.Text),
    VX_PROJECT_VALUE(u"PostScriptScheme", Text, none, Values, p.ExportSettings.PostScriptScheme = v.Text),
    VX_PROJECT_VALUE(u"QueueTask", Text, text(u"Export"), Values,
                     p.ExportSettings.QueueTask = StrToQueueTask(v.Text, vxQT_Export)),
    VX_PROJECT_VALUE(u"QueueTaskProject", Text, none, Values, p.ExportSettings.Project = v.Text),
    VX_PROJECT_VALUE(u"ValidationActive", Boolean, off, Values, p.Validation.Active = v.Flag),
    VX_PROJECT_VALUE(u"TULMQueue", Text, none, Values, p.Validation.TULMQueueDefault = v.Text),
    VX_PROJECT_VALUE(u"TULMUser", Text, none, Values, p.Validation.TULMUserDefault = v.Text),
    VX_PROJECT_VALUE(u"ValidationScriptScheme", Text, none, Values, p.Validation.ScriptScheme = v.Text),
    VX_PROJECT_VALUE(u"ValidateResults", Boolean, off, Values, p.Validation.CheckResults = v.Flag),
    VX_PROJECT_VALUE(u"ResourceNode", Text, none, Values, p.Scripting.ResourceNode = v.Text),
    VX_PROJECT_VALUE(u"PreCompiling", Boolean, on, Values, p.Scripting.PreCompiling = v.Flag),
    // Setting the definition loads its word lists and merge definitions.
    VX_PROJECT_VALUE(u"PageCompilerDefinition", Text, none, Values, p.PageCompilerSettings()->SetDefinition(v.Text)),
    VX_PROJECT_VALUE(u"TrainingAvailable", Boolean, off, Training, p.Training.Available = v.Flag),
    VX_PROJECT_VALUE(u"TrainingApply", Boolean, on, Training, p.Training.Apply = v.Flag),
    VX_PROJECT_VALUE(u"AdvancedBarcodeOptions", Boolean, off.or_value_of(u"EnhancedBarcodeOptions"),
                     Barcode, p.Barcode.Settings.Advanced = v.Flag),
    VX_PROJECT_VALUE(u"BC_MinLength", Integer, number(3), Barcode, p.Barcode.Settings.MinLength = v.Number),
    VX_PROJECT_VALUE(u"BC_MaxLength", Integer, number(99), Barcode, p.Barcode.Settings.MaxLength = v.Number),
    VX_PROJECT_VALUE(u"BC_NoiseReduction", Integer, number(1), Barcode, p.Barcode.Settings.NoiseReduction = v.Number),
    VX_PROJECT_VALUE(u"BC_ColorThreshold", Integer, number(2), Barcode, p.Barcode.Settings.ColorThreshold = v.Number),
    VX_PROJECT_VALUE(u"BC_ColorProcessLevel", Integer, number(1), Barcode,
                     p.Barcode.Settings.ColorProcessLevel = v.Number),
    VX_PROJECT_VALUE(u"BC_LineJump", Integer, number(1), Barcode, p.Barcode.Settings.LineJump = v.Number),
    VX_PROJECT_VALUE(u"BC_QuietZoneSize", Integer, number(0), Barcode, p.Barcode.Settings.QuietZoneSize = v.Number),
    VX_PROJECT_VALUE(u"BC_SkewLineJump", Integer, number(5), Barcode, p.Barcode.Settings.SkewLineJump = v.Number),
    VX_PROJECT_VALUE(u"BC_SkewTolerance", Integer, number(1), Barcode, p.Barcode.Settings.SkewTolerance = v.Number),
    VX_PROJECT_VALUE(u"BC_DeskewMode", Integer, number(0), Barcode, p.Barcode.Settings.DeskewMode = v.Number),
    VX_PROJECT_VALUE(u"BC_ScanDirection", Integer, number(255), Barcode, p.Barcode.Settings.ScanDirection = v.Number),
    VX_PROJECT_VALUE(u"BC_RangeStart", Integer, number(0), Barcode, p.Barcode.Settings.RangeStart = v.Number),
    VX_PROJECT_VALUE(u"BC_RangeEnd", Integer, number(0), Barcode, p.Barcode.Settings.RangeEnd = v.Number),
    VX_PROJECT_VALUE(u"BC_ReadMultipleBarcodes", Boolean, on, Barcode,
                     p.Barcode.Settings.ReadMultipleBarcodes = v.Flag),
    VX_PROJECT_VALUE(u"BC_Oversampling", Boolean, off, Barcode, p.Barcode.Settings.Oversampling = v.Flag),
    VX_PROJECT_VALUE(u"BC_MedianFilter", Boolean, off, Barcode, p.Barcode.Settings.MedianFilter = v.Flag),
    VX_PROJECT_VALUE(u"BC_ConvertUPCETtoEAN13", Boolean, off, Barcode,
                     p.Barcode.Settings.ConvertUPCETtoEAN13 = v.Flag),
    VX_PROJECT_VALUE(u"BC_CheckCode25Checksum", Boolean, off, Barcode,
                     p.Barcode.Settings.CheckCode25Checksum = v.Flag),
    VX_PROJECT_VALUE(u"BC_CheckCode39Checksum", Boolean, off, Barcode,
                     p.Barcode.Settings.CheckCode39Checksum = v.Flag),
    VX_PROJECT_VALUE(u"BC_CheckCode39StartStopChar", Boolean, on, Barcode,
                     p.Barcode.Settings.CheckCode39StartStopChar = v.Flag),
    VX_PROJECT_VALUE(u"BC_Code39ErrorCorrection", Boolean, off, Barcode,
                     p.Barcode.Settings.Code39ErrorCorrection = v.Flag),
    VX_PROJECT_VALUE(u"BC_ReturnCheckDigit", Boolean, off, Barcode, p.Barcode.Settings.ReturnCheckDigit = v.Flag),
    VX_PROJECT_VALUE(u"BC_OnlyNumeric", Boolean, off, Barcode, p.Barcode.Settings.OnlyNumeric = v.Flag),
    VX_PROJECT_VALUE(u"BC_Code128", Boolean, on, Barcode, p.Barcode.Settings.Code128 = v.Flag),
    VX_PROJECT_VALUE(u"BC_Code25Interleaved", Boolean, on, Barcode, p.Barcode.Settings.Code25Interleaved = v.Flag),
    VX_PROJECT_VALUE(u"BC_Code39", Boolean, on, Barcode, p.Barcode.Settings.Code39 = v.Flag),
    VX_PROJECT_VALUE(u"BC_ExtendedCode39", Boolean, on, Barcode, p.Barcode.Settings.ExtendedCode39 = v.Flag),
    VX_PROJECT_VALUE(u"BC_Codabar", Boolean, on, Barcode, p.Barcode.Settings.Codabar = v.Flag),
    VX_PROJECT_VALUE(u"BC_EAN13", Boolean, on, Barcode, p.Barcode.Settings.EAN13 = v.Flag),
    VX_PROJECT_VALUE(u"BC_EAN8", Boolean, on, Barcode, p.Barcode.Settings.EAN8 = v.Flag),
    VX_PROJECT_VALUE(u"BC_PDF-417", Boolean, on, Barcode, p.Barcode.Settings.PDF_417 = v.Flag),
    VX_PROJECT_VALUE(u"BC_MicroPDF-417", Boolean, on, Barcode, p.Barcode.Settings.MicroPDF_417 = v.Flag),
    VX_PROJECT_VALUE(u"BC_DataMatrix", Boolean, on, Barcode, p.Barcode.Settings.DataMatrix = v.Flag),
    VX_PROJECT_VALUE(u"BC_GS-1Databar", Boolean, on, Barcode, p.Barcode.Settings.GS_1Databar = v.Flag),
    VX_PROJECT_VALUE(u"BC_UPC-A", Boolean, off, Barcode, p.Barcode.Settings.UPC_A = v.Flag),
    VX_PROJECT_VALUE(u"BC_UPC-E", Boolean, off, Barcode, p.Barcode.Settings.UPC_E = v.Flag),
    VX_PROJECT_VALUE(u"BC_PatchCodes", Boolean, off, Barcode, p.Barcode.Settings.PatchCodes = v.Flag),
    VX_PROJECT_VALUE(u"BC_QRCodes", Boolean, off, Barcode, p.Barcode.Settings.QRCodes = v.Flag),
    VX_PROJECT_VALUE(u"FieldOutput", Text, none, Barcode, p.FieldOutput = field_output_of(v.Text)),
};
// clang-format on

#undef VX_PROJECT_VALUE

// One field value: LOAD stores v into f with the toolkit object t at hand;
// SAVE gives the stored value of f.
#define VX_FIELD_VALUE(NAME, KIND, DEFAULT, LOAD, SAVE)                     \
  {                                                                         \
    NAME, Kind::KIND, DEFAULT,                                              \
        [](TvxDrevaTools& t, TvxDrevaField& f, const DrevaStoredValue& v) { \
          (void)t;                                                          \
          LOAD;                                                             \
        },                                                                  \
        [](TvxDrevaTools& t, const TvxDrevaField& f) -> Variant {           \
          (void)t;                                                          \
          return SAVE;                                                      \
        }                                                                   \
  }

std::u16string member_name(TvxDrevaTrainingRelevance value) {
  // The enum name has to become UTF-16 first, like the other texts that the table puts into a
  // Variant.
  return ansi_to_utf16(TvxTypes::EnumToStr(value, false, false));
}

// clang-format off
const DrevaFieldValue kFieldValues[] = {
    VX_FIELD_VALUE(u"Description", Text, none, f.Description = v.Text, Variant(f.Description)),
    VX_FIELD_VALUE(u"Value", Text, none, f.FixedValue = v.Text, Variant(f.FixedValue)),
    VX_FIELD_VALUE(u"FieldType", Text, none, f.FieldType = t.GetDrevaFieldTypeFromStr(v.Text, vxRFT_Extraction),
                   Variant(t.GetDrevaFieldTypeStr(f.FieldType))),
    VX_FIELD_VALUE(u"Scope", Text, none, f.Scope = t.GetDrevaFieldScopeFromStr(v.Text, vxRFS_Header),
                   Variant(t.GetDrevaFieldScopeStr(f.Scope))),
    VX_FIELD_VALUE(u"ZoneType", Text, none, f.ZoneType = t.GetDrevaZoneTypeFromStr(v.Text, vxRZT_Object),
                   Variant(t.GetDrevaZoneTypeStr(f.ZoneType))),
    VX_FIELD_VALUE(u"ZoneAccuracy", Text, none, f.ZoneAccuracy = t.GetDrevaZoneAccuracyFromStr(v.Text, vxRZA_Strict),
                   Variant(t.GetDrevaZoneAccuracyStr(f.ZoneAccuracy))),
    VX_FIELD_VALUE(u"DataType", Text, none,
                   f.DataFieldType = t.GetDrevaDataFieldTypeFromStr(v.Text, TvxElementSubDataType::vxDT_Undefined),
                   Variant(t.GetDrevaDataFieldTypeStr(f.DataFieldType))),
    VX_FIELD_VALUE(u"UserDataType", Text, none, f.DataUserFieldType = v.Text, Variant(f.DataUserFieldType)),
    VX_FIELD_VALUE(u"BusinessType", Text, none,
                   f.BusinessFieldType = t.GetDrevaBusinessFieldTypeFromStr(v.Text, vxRBT_Undefined),
                   Variant(t.GetDrevaBusinessFieldTypeStr(f.BusinessFieldType))),
    VX_FIELD_VALUE(u"VerifierString", Text, none,
                   (f.VerifierString = v.Text, f.Verifier = t.GetDrevaVerfierTypeFromStr(v.Text, vxRVT_None)),
                   Variant(f.VerifierString)),
    VX_FIELD_VALUE(u"TapSearchString", Text, none, f.TapSearchString = v.Text, Variant(f.TapSearchString)),
    VX_FIELD_VALUE(u"Charset", Text, none, f.Charset = v.Text, Variant(f.Charset)),
    VX_FIELD_VALUE(u"CoordinatesMode", Text, none,
                   f.CoordinatesMode = t.GetDrevaCoordinatesModeFromStr(v.Text, vxRCM_Twips),
                   Variant(t.GetDrevaCoordinatesModeStr(f.CoordinatesMode))),
    VX_FIELD_VALUE(u"ZoneArea", Text, none, f.ZoneArea = t.ParseDrevaZoneStr(v.Text),
                   Variant(t.GetDrevaZoneStr(f.ZoneArea))),
    VX_FIELD_VALUE(u"ExtractionType", Text, none, f.ExtractionType = t.GetDrevaDrevaTypeFromStr(v.Text, vxRRT_None),
                   Variant(t.GetDrevaDrevaTypeStr(f.ExtractionType))),
    VX_FIELD_VALUE(u"ExtractionZone", Text, none, f.ExtractionZone = t.ParseDrevaZoneStr(v.Text),
                   Variant(t.GetDrevaZoneStr(f.ExtractionZone))),
    VX_FIELD_VALUE(u"RelZoneAnchorPoint", Text, none, f.RelZoneAnchorPoint = t.ParseDrevaPointStr(v.Text),
                   Variant(t.GetDrevaPointStr(f.RelZoneAnchorPoint))),
    VX_FIELD_VALUE(u"ZonePage", Integer, number(0), (f.ZonePage = v.Number, f.OrgZonePage = v.Number),
                   Variant(f.ZonePage)),
    VX_FIELD_VALUE(u"Keywords", Text, none, f.Keywords = v.Text, Variant(f.Keywords)),
    VX_FIELD_VALUE(u"KeywordAccuracy", Integer, number(90), f.KeywordAccuracy = v.Number, Variant(f.KeywordAccuracy)),
    VX_FIELD_VALUE(u"KeywordExclusions", Text, none, f.KeywordExclusions = v.Text, Variant(f.KeywordExclusions)),
    VX_FIELD_VALUE(u"SearchAlgorithm", Text, none,
                   f.SearchAlgorithm = t.GetDrevaSearchAlgorithmFromStr(v.Text, vxRSA_velmoPatternMatching),
                   Variant(t.GetDrevaSearchAlgorithmTypeStr(f.SearchAlgorithm))),
    VX_FIELD_VALUE(u"RegularExpression", Text, none, f.ExtractRegEx = v.Text, Variant(f.ExtractRegEx)),
    VX_FIELD_VALUE(u"VerifyRegEx", Text, none, f.VerifyRegEx = v.Text, Variant(f.VerifyRegEx)),
    VX_FIELD_VALUE(u"ScriptName", Text, none, f.ScriptName = v.Text, Variant(f.ScriptName)),
    VX_FIELD_VALUE(u"Relevance", Integer, number(0), f.Relevance = v.Number, Variant(f.Relevance)),
    VX_FIELD_VALUE(u"ClassifyMethod", Text, text(u"Bayes"),
                   f.ClassifyMethod = t.GetDrevaClassifyMethodFromStr(v.Text, vxRCM_Bayes),
                   Variant(t.GetDrevaClassifyMethodTypeStr(f.ClassifyMethod))),
    VX_FIELD_VALUE(u"ClassifyAccuracy", Integer, number(90), f.ClassifyAccuracy = v.Number,
                   Variant(f.ClassifyAccuracy)),
    VX_FIELD_VALUE(u"SplitEvent", Text, none, f.SplitEvent = t.GetDrevaSplitEventFromStr(v.Text, vxRSE_OnChange),
                   Variant(t.GetDrevaSplitEventStr(f.SplitEvent))),
    // A full member name ("vxRTR_Mandatory", any case, brackets allowed); a
    // text that names no member gives vxRTR_Optional.
    VX_FIELD_VALUE(u"TrainingRelevance", Text, text(u"vxRTR_Optional"),
                   (f.TrainingRelevance = TvxTypes::StrToEnum<TvxDrevaTrainingRelevance>(v.Text, u""),
                    f.TrainingRelevance = f.TrainingRelevance == vxRTR_Mandatory ? vxRTR_Mandatory : vxRTR_Optional),
                   Variant(member_name(f.TrainingRelevance))),
};
// clang-format on

#undef VX_FIELD_VALUE

// One field-scheme value: TARGET stores v into f; form tells whether f is
// a form field (else a table field).
#define VX_SCHEME_VALUE(NAME, KIND, DEFAULT, READ_FOR, TARGET)                                        \
  {                                                                                                   \
    NAME, Kind::KIND, DEFAULT, READ_FOR, [](TvxDrevaField& f, const DrevaStoredValue& v, bool form) { \
      (void)form;                                                                                     \
      TARGET;                                                                                         \
    }                                                                                                 \
  }

// The two flags are separate bits joined by an or, so a test for either bit also finds the rows
// marked kBoth. The mask only labels a row: its setter stores the value without looking at it, and
// code that walks the table has to skip the rows not meant for its kind of field.
constexpr uint8_t kBoth = kDrevaSchemeFormFields | kDrevaSchemeTableFields;
// Rows for form fields only, such as Value and Decimals. A table field is not meant to take these
// from a scheme and keeps what it had.
constexpr uint8_t kForm = kDrevaSchemeFormFields;
// Only TechnicalName is marked this way: a table field takes its Name from the scheme, while the
// name of a form field must not be overwritten by it.
constexpr uint8_t kTable = kDrevaSchemeTableFields;

// Trims the texts for a ticked and an unticked check box, but only for form fields: " X " becomes
// "X" there and stays " X " for a table field. A text of blanks only becomes empty for a form
// field. The form flag comes from whoever calls the row's setter, so a wrong flag changes the
// stored text.
std::u16string trimmed_for_forms(const std::u16string& text, bool form) { return form ? trim_copy(text) : text; }

// clang-format off
const DrevaSchemeValue kSchemeValues[] = {
    VX_SCHEME_VALUE(u"TechnicalName", Text, none, kTable, f.Name = v.Text),
    VX_SCHEME_VALUE(u"ExternalField", Text, none, kBoth, f.ExternalField = v.Text),
    VX_SCHEME_VALUE(u"Mandatory", Boolean, off, kBoth, f.Mandatory = v.Flag),
    VX_SCHEME_VALUE(u"MinLength", Integer, number(0), kBoth, f.MinLength = v.Number),
    VX_SCHEME_VALUE(u"MaxLength", Integer, number(0), kBoth, f.MaxLength = v.Number),
    VX_SCHEME_VALUE(u"Numeric", Boolean, off, kBoth, f.Numeric = v.Flag),
    VX_SCHEME_VALUE(u"SimpleFormat", Text, none, kBoth, f.SimpleFormat = v.Text),
    VX_SCHEME_VALUE(u"Charset", Text, none, kBoth, f.ExtCharset = v.Text),
    // The ordinal of TvxSchemeFieldType.
    VX_SCHEME_VALUE(u"FieldType", Integer, number(0), kBoth,
                    f.SchemeFieldType = static_cast<TvxSchemeFieldType>(static_cast<uint8_t>(v.Number))),
    VX_SCHEME_VALUE(u"QuoteWarn", Real, none, kBoth, f.QuoteWarn = v.Real),
    VX_SCHEME_VALUE(u"CheckBoxTrue", Text, none, kBoth, f.BoolTrue = trimmed_for_forms(v.Text, form)),
    VX_SCHEME_VALUE(u"CheckBoxFalse", Text, none, kBoth, f.BoolFalse = trimmed_for_forms(v.Text, form)),
    VX_SCHEME_VALUE(u"SendToExtDrevaCompiler", Boolean, off, kForm, f.SendToExtCompiler = v.Flag),
    VX_SCHEME_VALUE(u"TrainingKeyField", Boolean, off, kForm, f.TrainingKeyField = v.Flag),
    VX_SCHEME_VALUE(u"Value", Text, none, kForm, f.DefaultValue = v.Text),
    VX_SCHEME_VALUE(u"Decimals", Integer, number(4), kForm, f.Decimals = std::min(v.Number, 6)),
    VX_SCHEME_VALUE(u"Trainable", Boolean, off, kBoth, f.Trainable = v.Flag),
};
// clang-format on

#undef VX_SCHEME_VALUE

}  // namespace

// The span refers to the static table itself, so nothing is copied or owned. Rows are grouped by
// step: Values, then Training, then Barcode. With nothing stored, BC_MinLength reads as number(3),
// read_dreva_value returns 3 in Number and the setter puts it into Barcode.Settings.MinLength. Not
// each setter is a plain store: the PageCompilerDefinition row calls SetDefinition, which raises
// an exception for a definition that does not exist, so applying the rows can fail halfway with
// the earlier values already set.
std::span<const DrevaProjectValue> dreva_project_values() { return kProjectValues; }
// Each row pairs a load with a save, and both must agree on the text form, or a saved field would
// load differently. Two rows fill two members from one value and save only one of them:
// VerifierString also sets Verifier, and ZonePage also sets OrgZonePage. A stored page 2 thus
// gives 2 in both, and a later change to ZonePage leaves OrgZonePage at 2 until the next load.
// Enum texts are read with a member to fall back on, such as vxRZA_Strict for ZoneAccuracy.
std::span<const DrevaFieldValue> dreva_field_values() { return kFieldValues; }
// These rows put the values of a field scheme into a field and have no save side. Some names also
// occur in the field table but go to other members: Charset goes to ExtCharset here and to Charset
// there, Value to DefaultValue here and to FixedValue there, so neither table overwrites the
// other's value. Decimals has an upper limit only: a missing value gives 4, a stored 8 gives 6 and
// a stored 2 stays 2.
std::span<const DrevaSchemeValue> dreva_scheme_values() { return kSchemeValues; }

}  // namespace vx
