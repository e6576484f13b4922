// TvxScriptingDocumentHandler: the document of one script scheme run as the
// scripts see it ("vxDocument"): a copy of the queue record, the field and
// blob lists in the engines' form, the job context and the flags through
// which scripts steer the pipeline. The scheme runner creates one per run,
// hands the document over, publishes it (PublishScriptingDocument), runs
// the steps and takes the document back.
// One object per run, used on the runner's thread only; the managers it
// points to are shared and guard themselves.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/enumerations.h"
#include "foundation/records_document.h"
#include "platform/variant/variant.h"
#include "queue/queue_record.h"

class TvxConsoleTools;
class TvxEngineManager;
class IvxTULMManager;

namespace vx::script {
class Engine;
template <class T>
class ClassBinder;
}  // namespace vx::script

class TvxScriptingDocumentHandler {
 public:
  // Empty lists, the flags false, no message, and Document a new queue
  // record (InitQueueRecord: new id, dates now, retry date a day back).
  TvxScriptingDocumentHandler();
  virtual ~TvxScriptingDocumentHandler() = default;
  TvxScriptingDocumentHandler(const TvxScriptingDocumentHandler&) = delete;
  TvxScriptingDocumentHandler& operator=(const TvxScriptingDocumentHandler&) = delete;

  // --- Hand-over (the runner's side) ----------------------------------------------------
  // Takes the document of a run: the lists (Blobs condensed by the caller),
  // a copy of Record, the job values and the scheme's name. Flags and
  // message keep their values.
  void HandOver(const TvxDocumentFields& Fields, const TvxDocumentBlobs& Blobs, const TDocumentQueueRecord& Record,
                const std::string& StackId, int32_t DocCount, int32_t DocStep, const std::u16string& SchemeName);
  // Gives the document back after the last step: lists and record are
  // moved out, the flags and ProcessingMessage copied.
  void HandBack(TDocumentQueueRecord& Record, TvxDocumentFields& Fields, TvxDocumentBlobs& Blobs,
                bool& AllowProcessingOut, bool& DeleteFromQueueOut, bool& RetriesChangedOut, bool& RetryDateChangedOut,
                std::u16string& MessageOut);

  // --- Lookups --------------------------------------------------------------------------
  // The first field whose upper-cased name equals the upper-cased Name; -1
  // when none (an emptied entry matches only an empty name).
  int32_t IndexOfField(const std::u16string& Name) const;
  // The first blob slot whose upper-cased name, or else the upper-cased
  // file-name part of its FileName, equals the upper-cased Key (inactive
  // slots too); -1 when none.
  int32_t IndexOfBlob(const std::u16string& Key) const;
  // A numeric key (TvxTypes::IsNumericVariant) as it is, without a range
  // test; otherwise the first header column whose Name or ExtName equals
  // the key's text exactly (case-sensitive); -1 when none.
  int32_t IndexOfTableColumn(const Variant& Key) const;

  // --- Script members: fields -------------------------------------------------------------
  // Keys are raw script values: an integer value (IsNumericVariant) is an
  // index, anything else (texts of digits and reals too) a name. Unknown
  // names and invalid indexes give the empty result or false.
  int32_t GetFieldId(const std::u16string& Name) const;
  std::u16string GetFieldName(int32_t Index) const;
  // The entry's Value as it is, else Default (Null when the script left it out).
  Variant GetFieldValue(const Variant& Key, const Variant& Default) const;
  // An index sets Value and VarType of an existing entry; a name sets them
  // on the entry found, or on a new one appended, and renames it to the
  // key as given. False for an invalid index or an exception.
  bool SetFieldValue(const Variant& Key, const Variant& Value);
  double GetFieldConfidence(const Variant& Key) const;
  // Confidence converted to a real; false for an unknown key or when it
  // does not convert.
  bool SetFieldConfidence(const Variant& Key, const Variant& Confidence);
  // Empties the entry in place (name, value, type, confidence).
  bool DeleteField(const Variant& Key);
  // Removes the entry.
  bool DeleteField2(const Variant& Key);
  bool ClearFields();

  // --- Script members: blobs --------------------------------------------------------------
  // Appends an active slot. Data is taken in the ANSI code page; without
  // data the slot's bytes are in its file (size from the file, origin
  // vxDO_FileSystem), otherwise in Data (vxDO_TempData). Extension and
  // MIME type come upper-cased from FileName. False for an exception (the
  // appended slot stays).
  bool AddBlob(const std::u16string& FileName, const std::u16string& BlobName, const std::u16string& Data);
  std::u16string GetFileName(int32_t Index) const;
  std::u16string GetBlobName(int32_t Index) const;
  bool SetBlobName(int32_t Index, const std::u16string& Name);
  std::u16string GetBlobDocType(int32_t Index) const;
  bool SetBlobDocType(int32_t Index, const std::u16string& DocType);
  // Data, or the whole file when Data is empty and the file exists.
  std::string GetBlobData(int32_t Index) const;
  // The slot's Size; -1 for an invalid index.
  int64_t GetBlobSize(int32_t Index) const;
  // Empties the slot in place (inactive until the runner condenses the list).
  bool DeleteBlob(const Variant& Key);
  // Removes the slot at once.
  bool DeleteBlob2(const Variant& Key);
  bool ClearBlobs();

  // --- Script members: the table (Document.MetaTableData) ------------------------------------
  // The cell's value as text; empty for an invalid row, column or cell.
  std::u16string GetTableFieldValue(const Variant& ColumnKey, int32_t Row) const;
  // Sets a cell, appending a column for an unknown column name and growing
  // the rows to Row + 1; false for a negative row or an unknown numeric
  // column.
  bool SetTableFieldValue(const Variant& ColumnKey, int32_t Row, const Variant& Value);
  bool ClearTable();
  // Header, rows and every row's cells to the given sizes; raises for a
  // negative size.
  bool PrepareTable(int32_t ColumnCount, int32_t RowCount);
  // Empties blobs, fields, table rows and header; header values and flags stay.
  bool Clear();

  // --- Script members: document operations and engine calls ----------------------------------
  // (scripting_document_operations.cpp, scripting_document_engine_calls.cpp)
  // Stores a copy of the document as a new queue document; NewId (cut to
  // 32 characters, a new id when blank) is written back.
  bool Clone(std::u16string& NewId, const std::u16string& Uploader);
  // Writes the stored queue document to a document XML file.
  bool Export(const std::u16string& FileName, bool CreateZip, bool IncludeOptions);
  // One entry of the document's audit trail.
  bool Log(const std::u16string& Text);
  bool ExecuteConversion(const std::u16string& EngineName, bool RetainOriginal);
  bool ExecuteConversionScheme(const std::u16string& SchemeName);
  bool ExecuteExport(const std::u16string& EngineName);
  bool ExecuteExport2(const std::u16string& EngineName, const std::u16string& Destination,
                      const std::u16string& Subject);
  bool ExecuteExportScheme(const std::u16string& SchemeName, std::u16string& Step);
  bool ExecuteExportScheme2(const std::u16string& SchemeName, const std::u16string& Destination,
                            const std::u16string& Subject, std::u16string& Step);
  bool ExecuteRecognition(const std::u16string& EngineName, const std::u16string& ImageFile, int32_t Left, int32_t Top,
                          int32_t Right, int32_t Bottom, std::u16string& Result, TvxLengthUnit LengthUnit);
  bool ExecuteRecognition2(const std::u16string& EngineName, const std::u16string& ImageFile, std::u16string& Result);

  // --- Script members: remote Dreva processing and the TULM upload ---------------------------
  // (scripting_document_dreva.cpp)
  // Sends FileName to the Dreva service at ServiceUrl for the project and
  // merges the answer's fields into Document.MetaData and its table into
  // Document.MetaTableData (tulm/dreva_answer.h). True for an answer whose
  // "Results" has a result (or none: then nothing changes). False, with
  // nothing logged, for a status other than 200 and 201, an answer without
  // "Results" and every Exception on the way (a file that does not open,
  // the HTTP client's errors, an answer that is not XML, a value that does
  // not convert); what was merged before a failure stays. Form and
  // Accuracy get what the answer said as far as it was read, else they
  // keep their values.
  bool ExecuteDrevaRemote(const std::u16string& FileName, const std::u16string& ServiceUrl,
                          const std::u16string& Project, std::u16string& Form, double& Accuracy);
  // ExecuteDrevaRemote; Form and Accuracy are set also after a failure
  // (empty text and 0 when the answer's result was not read).
  bool ExecuteDreva(const std::u16string& FileName, const std::u16string& ServiceUrl, const std::u16string& Project,
                    std::u16string& Form, double& Accuracy);
  // Asks the Dreva service at PrimaryDrevaUrl which instance processes the
  // project ("InstanceUrl" of the answer, PrimaryDrevaUrl without one),
  // then ExecuteDrevaRemote there. The question's failures raise: the HTTP
  // client's (a status outside 200 to 299, transport errors) and "http
  // result exception" for another status than 200.
  bool ExecuteDreva2(const std::u16string& FileName, const std::u16string& Project);
  // Rebuilds Document from the lists (state IDLE, metadata from the named
  // fields that hold a value, blobs from the active slots) and stores it
  // as a new document of the TULM work queue. False, with the error line
  // "TULM upload exception (<text>)!", when the TULM manager refuses it;
  // the record keeps what the manager set in it (a new Id first). Raises
  // when the record cannot be rebuilt.
  bool UploadToTULM(const std::u16string& WorkQueueName);

  // --- Fields, in order -------------------------------------------------------------------
  TvxDocumentFields ProcIndexList;
  TvxDocumentBlobs ProcBlobList;
  TDocumentQueueRecord Document;
  std::string JobId;
  int32_t JobDocCount = 0;
  // From 0 in the pipeline, 1 in direct processing.
  int32_t JobDocStep = 0;
  TvxConsoleTools* ConsoleTools = nullptr;    // not owned
  TvxEngineManager* EngineManager = nullptr;  // not owned, shared
  IvxTULMManager* TULMManager = nullptr;      // not owned, shared
  std::u16string PrimaryDrevaUrl;
  bool AllowNoBlobsConversion = false;
  bool AllowProcessing = false;
  bool DeleteFromQueue = false;
  bool RetriesChanged = false;
  bool RetryDateChanged = false;
  std::u16string ProcessingMessage;
  std::u16string CurrentScriptScheme;

 private:
  // The entry a key names; -1 for an invalid index or an unknown name.
  int32_t field_index(const Variant& key) const;
  int32_t blob_index(const Variant& key) const;
};

// Defines the class TvxScriptingDocumentHandler with every script member in
// `engine` (from a member table built once per process and shared by every
// engine); an engine that has the class keeps it. Safe from any thread,
// each with its own engine.
void RegisterTvxScriptingDocumentHandlerClass(vx::script::Engine& engine);
// Registers the class and publishes `document` as "vxDocument", borrowed:
// the runner owns it and must keep it alive while the engine runs.
void PublishScriptingDocument(vx::script::Engine& engine, TvxScriptingDocumentHandler& document);

// The member-table entries of the document operations and engine calls
// (Clone, Export, Log, ExecuteConversion ... ExecuteRecognition2, with
// their by-reference positions and optional arguments), added by the table
// builder (scripting_document_operation_members.cpp).
void AddDocumentOperationMembers(vx::script::ClassBinder<TvxScriptingDocumentHandler>& binder);
