// TvxDrevaTools: the facade of the Dreva extraction toolkit. One object
// carries the settings every operation shares (version, last error text,
// message list, temporary folder, process options, logging target); its
// methods are the operations of the toolkit, each group in its own
// dreva_tools_<topic>.cpp. The object owns nothing: Messages and
// ConsoleTools belong to the caller. Outside the toolkit, the script
// libraries and the daemon's script object create one only to read zone
// texts. One thread at a time per object; the static operations are
// stateless.
#pragma once

#include <cstdint>
#include <string>

#include "dreva/dreva_enums.h"
#include "dreva/dreva_field_records.h"
#include "dreva/dreva_form_records.h"
#include "dreva/dreva_page_records.h"
#include "dreva/dreva_project_records.h"
#include "dreva/dreva_word_records.h"
#include "dreva/page_compiler_types.h"
#include "foundation/enumerations.h"
#include "foundation/records_basic.h"
#include "foundation/records_document.h"
#include "platform/classes/object.h"
#include "platform/classes/string_list.h"
#include "platform/datetime/date_time.h"

class TvxConsoleTools;
class TvxDrevaProject;
class TvxDrevaProjects;

class TvxDrevaTools : public TObject {
 public:
  // Version "3.2.0", the installation's temporary folder (created when
  // missing), everything else empty, false or unset.
  TvxDrevaTools();

  // ---- Frame ----------------------------------------------------------------

  // Adds the log line that ConsoleTools builds for Typ and Msg (now,
  // address "localhost") to Messages, when both are set and Typ is not the
  // debug type or vxRO_DebugMessages is on; otherwise does nothing. Always true.
  bool AddMessage(TvxLogInfoType Typ, const std::u16string& Msg);
  // One element per line of List, in order.
  TStringArray GetStringArrayFromStringList(const TStrings& List);
  // The classification folder of a form: installation root + "data/classify/"
  // + ProjectId + "/" + FormId + "/" and then "samples/", "templates/" or
  // nothing (vxCLF_Base); every missing level is created. An id that is
  // empty or holds anything but letters, digits, "-" and "_" gives the
  // empty text and creates nothing.
  std::u16string GetClassifyLearnFolder(const TIdType& ProjectId, const TIdType& FormId,
                                        TvxClassifyLearnFolderType FolderType);
  // The document date of recognised pages: the value of the first date zone
  // (a date data type and a value that is not empty, null, 0, the empty text
  // or false and that converts to a date) of the last page that has one,
  // with DocDateType that zone's data type; without one the current time and
  // vxDT_DateTime_Date_DMY.
  static TDateTime GetDocumentDate(TvxDrevaPages& ProcPages, TvxElementSubDataType& DocDateType);

  // Zone, point and enumeration texts, dynamic zones, definition editing

  // ---- Enumeration texts (dreva_tools_enum_texts.cpp) ---------------------------
  // Str upper-cased (not trimmed) against the stored texts; Default (for the
  // alignment vxAL_Unknown) when none is equal.
  TvxDrevaSplitEvent GetDrevaSplitEventFromStr(const std::u16string& Str, TvxDrevaSplitEvent Default);
  TvxDrevaZoneType GetDrevaZoneTypeFromStr(const std::u16string& Str, TvxDrevaZoneType Default);
  TvxDrevaFieldType GetDrevaFieldTypeFromStr(const std::u16string& Str, TvxDrevaFieldType Default);
  TvxDrevaFieldScope GetDrevaFieldScopeFromStr(const std::u16string& Str, TvxDrevaFieldScope Default);
  TvxDrevaZoneAccuracy GetDrevaZoneAccuracyFromStr(const std::u16string& Str, TvxDrevaZoneAccuracy Default);
  TvxDrevaCoordinatesMode GetDrevaCoordinatesModeFromStr(const std::u16string& Str, TvxDrevaCoordinatesMode Default);
  TvxDrevaDrevaType GetDrevaDrevaTypeFromStr(const std::u16string& Str, TvxDrevaDrevaType Default);
  TvxDrevaSearchAlgorithm GetDrevaSearchAlgorithmFromStr(const std::u16string& Str, TvxDrevaSearchAlgorithm Default);
  TvxDrevaClassifyMethod GetDrevaClassifyMethodFromStr(const std::u16string& Str, TvxDrevaClassifyMethod Default);
  TvxDrevaUnits GetDrevaUnitsFromStr(const std::u16string& Str, TvxDrevaUnits Default);
  TvxAlignment GetDrevaAlignmentFromStr(const std::u16string& Str);
  // vxRVT_Database when VStr upper-cased contains "TYPE=DATABASE;", else Default.
  TvxDrevaVerifierType GetDrevaVerfierTypeFromStr(const std::u16string& VStr, TvxDrevaVerifierType Default);
  // By member name ("[" "]" removed, the prefix "vxRBT_" / "vxDT_" put in
  // front unless FStr starts with it, letter case ignored); Default for the
  // empty text and a text that names no member.
  TvxDrevaBusinessFieldType GetDrevaBusinessFieldTypeFromStr(const std::u16string& FStr,
                                                             TvxDrevaBusinessFieldType Default);
  TvxElementSubDataType GetDrevaDataFieldTypeFromStr(const std::u16string& FStr, TvxElementSubDataType Default);
  // The stored text of a member; the empty text for vxRSE_None, vxRFS_None
  // and a value that is no member ("Twips" for every mode but vxRCM_Dynamic).
  std::u16string GetDrevaSplitEventStr(TvxDrevaSplitEvent SplitEvent);
  std::u16string GetDrevaZoneTypeStr(TvxDrevaZoneType ZoneType);
  std::u16string GetDrevaFieldTypeStr(TvxDrevaFieldType FieldType);
  std::u16string GetDrevaFieldScopeStr(TvxDrevaFieldScope FieldScope);
  std::u16string GetDrevaZoneAccuracyStr(TvxDrevaZoneAccuracy ZoneAccuracy);
  std::u16string GetDrevaCoordinatesModeStr(TvxDrevaCoordinatesMode CoordinatesMode);
  std::u16string GetDrevaDrevaTypeStr(TvxDrevaDrevaType DrevaType);
  std::u16string GetDrevaSearchAlgorithmTypeStr(TvxDrevaSearchAlgorithm SearchAlgorithm);
  std::u16string GetDrevaClassifyMethodTypeStr(TvxDrevaClassifyMethod ClassifyMethod);
  std::u16string GetDrevaAlignmentStr(TvxAlignment Alignment);
  // The member name after its first "_" ("Quantity", "DateTime_Date_DMY").
  std::u16string GetDrevaBusinessFieldTypeStr(TvxDrevaBusinessFieldType BusinessFieldType);
  std::u16string GetDrevaDataFieldTypeStr(TvxElementSubDataType DataFieldType);

  // ---- Zone and point texts (dreva_tools_zones.cpp) -----------------------------
  // Left, top, width and height as TvxConversion::StrToReal reads them (an
  // empty piece is 0, pieces after the fourth are ignored); right and bottom
  // follow. All zero when a piece is no number.
  TRelRect ParseDrevaZoneStr(const std::u16string& ZStr);
  // Left and top; (0, 0) when one is no number.
  TFloatPoint ParseDrevaPointStr(const std::u16string& PStr);
  // Left, top, width and height rounded to three decimals (halves away from
  // zero), written with three decimals and "." and every ".000" removed;
  // "0,0,0,0" when a value is not finite or too large to round.
  std::u16string GetDrevaZoneStr(TRelRect Zone);
  // Left and top as GetDrevaZoneStr writes them; "0,0" on failure.
  std::u16string GetDrevaPointStr(TFloatPoint Point);

  // ---- Dynamic zones and pages (dreva_tools_dynamic.cpp) ------------------------
  // A zone in percent of a page of TwipsWidth x TwipsHeight in whole twips
  // (halves to the even number); right and bottom from the rounded values.
  TRelRect DynamicToTwips(TRelRect Rect, int32_t TwipsWidth, int32_t TwipsHeight);
  TFloatPoint DynamicToTwips(TFloatPoint Point, int32_t TwipsWidth, int32_t TwipsHeight);
  // The compiled zones of every field of every form: in twips of the first
  // page for dynamic fields, copies of the definition's zones otherwise.
  // False, and nothing changed, without pages.
  bool CalculateDynamicZones(TvxDrevaProject& Project, TvxDrevaPages& Pages);
  // Empties the page (DocumentId 1, SourceBlobId -1) except its Table. True.
  bool InitPage(TvxDrevaPage& Page);

  // ---- Definition editing (dreva_tools_editing.cpp) -----------------------------
  // Forms and fields are found by their exact names. The Boolean operations
  // give false when a step fails (a missing name, an index outside the
  // lists); what was changed before stays.
  int32_t GetDrevaFormDefinitionId(const std::u16string& FormName, TvxDrevaProject& Project);
  // -1 when the form or the field is missing (or, with ActiveOnly, inactive).
  int32_t GetDrevaFieldDefinitionId(const std::u16string& FormName, const std::u16string& FieldName, bool ActiveOnly,
                                    TvxDrevaProject& Project);
  // Adds the form (with a new id) or overwrites the named one: active, the
  // texts and the background form, whose FormData is read from the file
  // BackgroundForm names (emptied when it names none). Fields, table,
  // anchors, training and BackupName stay.
  bool AddDrevaFormDefinition(const std::u16string& FormName, const std::u16string& Description,
                              const std::u16string& Parent, const std::u16string& Script,
                              const std::u16string& BackgroundForm, bool DeleteEmptyPDFFrames, int32_t ImageQuality,
                              TvxDrevaProject& Project);
  // Id, Name, Description, ParentFormDefinition, Script and BackgroundForm
  // of Options into the named form (added when missing), which becomes active.
  bool SetDrevaFormOptions(const std::u16string& FormName, TvxDrevaFormDefinition Options, TvxDrevaProject& Project);
  // Renames the form at FormId; BackupName stays, so saving renames its node.
  bool ChangeDrevaFormName(int32_t FormId, const std::u16string& NewFormName, TvxDrevaProject& Project);
  // Adds the field (twips mode; the form too when missing) or reactivates
  // the named one, with Name and Description.
  bool AddDrevaFieldDefinition(const std::u16string& FormName, const std::u16string& FieldName,
                               const std::u16string& Description, TvxDrevaProject& Project);
  // A copy of the field, the form and the field added first when missing;
  // an empty field on failure.
  TvxDrevaField GetDrevaFieldOptions(const std::u16string& FormName, const std::u16string& FieldName,
                                     TvxDrevaProject& Project);
  // The definition of Options into the named field (added when missing),
  // which becomes active, changed and not inherited; BackupName and the
  // derived, scheme and result fields stay.
  bool SetDrevaFieldOptions(const std::u16string& FormName, const std::u16string& FieldName, TvxDrevaField Options,
                            TvxDrevaProject& Project);
  // BackupName := the field's name, then Name := NewFieldName; Changed stays.
  bool ChangeDrevaFieldName(int32_t FormId, int32_t FieldId, const std::u16string& NewFieldName,
                            TvxDrevaProject& Project);
  bool DisableDrevaFormDefinition(const std::u16string& FormName, TvxDrevaProject& Project);
  bool DisableDrevaFormDefinition(int32_t FormId, TvxDrevaProject& Project);
  // Any field of that name, active or not.
  bool DisableDrevaFieldDefinition(const std::u16string& FormName, const std::u16string& FieldName,
                                   TvxDrevaProject& Project);
  bool DisableDrevaFieldDefinition(int32_t FormId, int32_t FieldId, TvxDrevaProject& Project);

  // ---- Fields -----------------------------------------------------------------

  std::u16string Version;  // "3.2.0"
  // The last error text of the operations that report one (load, save, compile).
  std::u16string Message;
  // Filled by AddMessage when set; assigned and owned by the caller.
  TStrings* Messages = nullptr;
  // Temporary files of the document compiler client; ends with "/".
  std::u16string TempPath;
  // Handed to the configuration store when a project is saved (a backup is
  // written before nodes are deleted).
  bool BackupChanges = false;
  TvxDrevaProcessOptions ProcessOptions;
  // The logging target that builds the lines of AddMessage; assigned and
  // owned by the caller.
  TvxConsoleTools* ConsoleTools = nullptr;

  // ---- Project storage (dreva_tools_storage_*.cpp) ------------------------------
  // Projects live below "/velmo/Software/velmo Dreva/Projects", one node per
  // project. Each operation opens its own configuration store object on the
  // installation's database and frees it before it returns. The value
  // "FreeOcrApiKey" (an access key in clear text) is read, never written
  // and never put into Message or a log line.

  // Fills Project from the project node Name (created, with a new "Id",
  // when missing) with its forms, fields, table, mappings, template (with
  // LoadTemplate) and script resources. BaseConfigOnly stops after the
  // forms; DesignMode keeps "<Resource>" references in key words. On failure
  // Project is inactive, Message "loading Dreva project <Name> failed (...)"
  // (logged as an error when ConsoleTools is set) and the result false.
  bool LoadProject(const std::u16string& Name, TvxDrevaProject& Project, bool LoadTemplate, bool BaseConfigOnly,
                   bool DesignMode);
  // Adds every active project that loads to Projects under "/" + its node
  // name; one that fails to load is dropped. False, with Message, only when
  // the projects cannot be listed.
  bool LoadProjects(TvxDrevaProjects& Projects, bool LoadTemplate, bool BaseConfigOnly, bool DesignMode);
  // Writes "Active", "Name" and "Notes", the template and the forms (inactive
  // forms and fields deleted, renamed forms and fields moved) and raises the
  // change flag "DrevaProjectsChangeTicks". False without Message for a
  // read-only project; false with Message "unable to save Dreva project (...)"
  // for an empty project name, a form or field name that is empty or holds
  // "/" (nothing written then) and a store operation that failed.
  bool SaveProject(TvxDrevaProject& Project);
  // SaveProject for every project that is not read-only, also after a
  // failure; false when any failed.
  bool SaveProjects(TvxDrevaProjects& Projects);
  // ---- Word lists, blobs, key-word search, value parsers -------------------------
  // (dreva_tools_words.cpp, dreva_tools_search.cpp, dreva_tools_regex_values.cpp,
  // dreva_tools_parsers.cpp)

  // The words of Source: pieces between separators (blank, ! " ' ( ) , / : ;
  // < = > ? [ \ ] { } and every character below 32), one leading and one
  // trailing "." removed, stored once each (case-sensitive) when MinLength <=
  // length <= MaxLength and not one character repeated. Offset and Column
  // are those of the first character before a leading "." was removed; only
  // LF counts as a line end. Words is emptied first. False on an error
  // (the words stored so far stay).
  static bool CompileWordList(const std::u16string& Source, TvxDrevaWords& Words, int32_t MinLength, int32_t MaxLength);
  // Every piece of TokenLength characters of every line (lines end at CR LF
  // only), shorter at the end of a line that is shorter than TokenLength;
  // equal tokens are all kept. Words is replaced. True.
  static bool CompileTokenList(const std::u16string& Source, TvxDrevaWords& Words, int32_t TokenLength);
  // Fills the first inactive slot of BlobList, else appends one. Name
  // defaults to FileName without folder and last extension; Extension (with
  // its dot) and MimeType come upper-cased from FileName. With Data empty,
  // Size is the file's size (0 when missing) and Attributes its Windows
  // attribute word as platform/files maps it for a path (faReadOnly 1,
  // faHidden 2, faArchive 32; Linux has no attribute word of its own), all
  // 16 bits set when the file cannot be found; otherwise Size is the length
  // of Data and Attributes 0. DocType is not touched. False on an error; an
  // appended slot then stays inactive.
  bool AddBlob(const std::u16string& FileName, const std::u16string& Name, const std::string& Data,
               TvxDataOrigin Origin, TvxDocumentBlobs& BlobList);
  // Frees the slot at the 0-based BlobId (texts and Data emptied, Origin
  // vxDO_Unknown, Size 0; DocType and Attributes stay); the list keeps its
  // length. False, and nothing changed, for an index outside the list.
  static bool RemoveBlob(int32_t BlobId, TvxDocumentBlobs& BlobList);

  // The key-word search: the offset in Source of the word (WordBased) or
  // token of Find's length that scores best under Algorithm, when that score
  // + 0.001 reaches Accuracy; else -1. BestHit and HitPosition (column, row)
  // name the best piece even below Accuracy, HitAccuracy is its score +
  // 0.001 (0 without a piece scoring above 0). Of equal scores the first
  // piece wins. A piece is passed over when it equals an exclusion, or when
  // a wildcard exclusion ("*", "_"; trimmed, case ignored) matches it and
  // Accuracy is below 100. A blank Find or Source gives -1 with BestHit
  // empty, HitPosition (0, 0) and HitAccuracy untouched. Needs no object.
  static int32_t FuzzyPos(const std::u16string& Find, const std::u16string& Source, const TWideStringArray& Exclusions,
                          int32_t Accuracy, TvxDrevaSearchAlgorithm Algorithm, std::u16string& BestHit,
                          double& HitAccuracy, TPoint& HitPosition, bool WordBased);

  // myStringList := the lines of myString (trailing white space removed
  // from the text and from each line), each followed by one blank; an empty
  // line becomes one blank. True.
  bool StringToList(const std::u16string& myString, TStrings& myStringList);
  // Every line of Source (ended by CR, LF or CR LF) with a blank before and
  // after it and CR LF after that.
  std::u16string PrepareTextForRegularExpression(const std::u16string& Source);
  // The distinct whole matches, each followed by CR LF, of every expression
  // of Expression (one per CR LF line, trimmed, empty lines passed over) in
  // the prepared Source; a match is left out when the result already holds
  // it with its CR LF. Raises Exception with the engine's message for an
  // expression that does not compile.
  std::u16string GetFromRegularExpression(const std::u16string& Source, const std::u16string& Expression);
  // The same matches added to List (emptied first unless Extend) when List
  // does not hold them yet (its own IndexOf). True; raises as above.
  bool GetListFromRegularExpression(const std::u16string& Source, const std::u16string& Expression, TStrings& List,
                                    bool Extend);

  // Rect grown (Inflate) or shrunk (Deflate) by x on every side; Right and
  // Bottom are taken from Rect, Width and Height computed from the new sides
  // (Deflate: their absolute differences).
  static TRelRect InflateRect(TRelRect Rect, int32_t x);
  static TRelRect DeflateRect(TRelRect Rect, int32_t x);

  // The first run of digits as a 64-bit integer; with Float ("," and "."
  // count as number characters) the first run that holds a separator and
  // ends before the end of the text, else the last run, as a real. Null
  // when the text has no run.
  static Variant TryGetNumeralFromText(const std::u16string& Text, bool Float);
  // Every run as a 64-bit integer; with Float only the runs that begin with
  // a digit and hold a separator, as reals.
  static TVariantArray TryGetNumeralsFromText(const std::u16string& Text, bool Float);
  // True for a yes-word of TvxConversion::StrToBool, else Null (never false).
  static Variant TryGetBooleanFromText(const std::u16string& Text);
  // With BoolTrue not empty: true when Text equals it (trimmed, case
  // ignored), else false; with BoolTrue empty as the form above.
  static Variant TryGetBooleanFromText(const std::u16string& Text, const std::u16string& BoolTrue);
  // The Monday of the calendar week the text names (week and year numbers
  // read by DateType; DocumentDate 0 means now and gives the year), else of
  // a calendar-week text, else 0. Raises Exception "compiling calendar week
  // exception (" + reason + ")" for an implausible year or week.
  static TDateTime TryGetCalendarWeekFromText(const std::u16string& Text, TDateTime DocumentDate,
                                              TvxElementSubDataType DateType);
  // The first date the date finder finds (all regional orders, month names
  // replaced first) as a date variant; Null when none.
  static Variant TryGetDateFromText(const std::u16string& Text);
  // Every date found, in the finder's order, as date variants.
  static TVariantArray TryGetDatesFromText(const std::u16string& Text);

  // ---- Document compiler client (dreva_tools_compiler.cpp) ----------------------
  // The compiler is an outside program started with an argument vector
  // (never a shell), one "--name=value" argument per parameter, and waited
  // for without a time limit. Its result archive TempPath + "vxDreva-" + id
  // + "~~~.zip" is returned and left for the caller; its log is removed
  // (the first form keeps it in developer mode). Errors of the run are
  // raised as "compiler exception (" + text + ")" after Message := text and
  // the compiler's error, warning and critical log lines went to Messages.
  // FreeOcrApiKey is handed to the compiler only; messages show "***".
  std::u16string CompileDocument(const std::u16string& DocCompilerCmd, const std::u16string& SourceFile,
                                 const std::u16string& OrgSourceFile, const std::string& ProcessId,
                                 bool AdvObjectCompiling, bool BarcodeRecogntion, bool BarcodeOnly,
                                 TvxBarcodeOptions BarcodeOptions, const std::u16string& RecoEngine,
                                 const std::u16string& Languages, int32_t PageLimit, bool TesseractFastMode,
                                 const std::u16string& FreeOcrApiKey, const std::u16string& FreeOcrApiEndPoint);
  // The second form first renders a PDF source to a multi-page TIFF (with
  // PDFAsImages, or with PDFAsImagesAuto when it is an image-only PDF) and
  // cleans an image source up (OptimizeImage); errors of these steps reach
  // the caller as they are. MaxAcceptCharSpace and MaxAcceptVertSkew are
  // accepted and not passed on. The log is removed also in developer mode.
  std::u16string CompileDocument(const std::u16string& DocCompilerCmd, const std::u16string& SourceFile,
                                 const std::string& myId, bool CompileTextLayout, bool AdvObjectCompiling,
                                 bool OptimizePDF, bool OptimizeImage, bool BarcodeRecogntion, bool BarcodeOnly,
                                 TvxBarcodeOptions BarcodeOptions, bool PDFAsImages, int32_t PDFRenderQuality,
                                 const std::u16string& PDFEngine, const std::u16string& OCREngine,
                                 const std::u16string& OCRLanguage, double MaxAcceptCharSpace, double MaxAcceptVertSkew,
                                 int32_t PageLimit, bool AutoRotate, const std::u16string& CharMapping,
                                 bool PDFAsImagesAuto);
  // A result by its extension (".xml" or ".zip", letter case ignored);
  // raises Exception "unsupported filetype (" + extension + ")" otherwise.
  bool LoadDrevaDocCompilerResults(const std::u16string& Filename, TvxDrevaPages& Pages, TStrings& FontTable,
                                   bool Append);
  // The single-file result. False with Message on an error; the pages read
  // so far stay.
  bool LoadDrevaDocCompilerXML(const std::u16string& Filename, TvxDrevaPages& Pages, TStrings& FontTable, bool Append);
  // The result archive; FontTable is replaced by the archive's fonts. False
  // with Message on an error (a member above the XML size cap or beyond the
  // archive's extraction budget, a page count above the pages-per-document
  // cap, a page id outside the pages), and false without Message when no
  // page was read or the first page is not at least 1 x 1.
  bool LoadDrevaDocCompilerZIP(const std::u16string& Filename, TvxDrevaPages& Pages, TStrings& FontTable, bool Append);
  // The smallest rectangle holding both (from Rect1, widened by Rect2).
  static TRelRect MergeRects(TRelRect Rect1, TRelRect Rect2);
  // A PDF (by extension) rendered at RenderDPI held within 150 to 600 into
  // a free "<name>.tif" beside it, whose name is returned; any other file's
  // name unchanged. Raises "pdf to tiff conversion exception (...)", also
  // when the rendering reports failure.
  std::u16string PDFtoMultiPageTIFF(const std::u16string& SourceFile, int32_t RenderDPI, int32_t PageLimit);
  // Every page of a PDF as an image file beside it, the names in OutFiles;
  // any other file is the one entry of OutFiles (true). Raises as above.
  bool PDFtoTIFF(const std::u16string& SourceFile, int32_t RenderDPI, TStrings& OutFiles, int32_t PageLimit);
  // Cleans an image file up in place: the result goes to a free "~~~" name
  // beside it and replaces the source in one rename only when the
  // optimisation succeeded. Raises the optimisation's own text, or "image
  // optimization failed (" + SourceFile + ")"; the source then stays as it
  // was. True (also for a file that is no image).
  bool ExecuteImageOptimization(const std::u16string& SourceFile, bool AutoRotate);

  // ---- Page cache (dreva_tools_page_cache.cpp) ------------------------------------
  // Path + the first two characters of DocId + "/" + DocId + ".xml"; the
  // folder is created. An id that is empty or holds anything but ASCII
  // letters, digits, "-" and "_" gives the empty text and creates nothing.
  std::u16string GetXMLCachePath(const std::u16string& Path, const std::u16string& DocId);
  // Pages and their font table as one XML file (replaced whole). False with
  // Message on an error.
  bool SaveDrevaPagesToXML(const std::u16string& Filename, TvxDrevaPages& Pages, TStringArray& Fonts);
  // Pages and Fonts replaced by the file's contents. False with Message on
  // an error; the pages read so far stay.
  bool LoadDrevaPagesToXML(const std::u16string& Filename, TvxDrevaPages& Pages, TStringArray& Fonts);
};
