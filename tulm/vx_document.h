// TvxDocument: the document object that scripts create for themselves. It
// owns one queue record (Document) and loads and saves it through the
// processing queue (its own TvxQueueManager), a TULM work queue (its own
// TvxTULMManager), both made on first use, or document files in the
// exchange formats (its TvxQueueTools); it uploads itself to a KESP daemon,
// remembers where it was last loaded from or saved to (its origin) and
// works on the record's fields, blobs and position table in memory.
// Published to scripts by scripting/document_script_library.h.
//
// One object belongs to one thread (the script's). CheckLock only keeps
// two calls from making a manager twice; the managers lock their own work
// and run their threads (connection check, page-image worker, log thread)
// until the object is destroyed, which joins them.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/enumerations.h"
#include "foundation/records_basic.h"
#include "foundation/records_document.h"
#include "platform/datetime/date_time.h"
#include "platform/variant/variant.h"
#include "queue/queue_record.h"

class TvxQueueManager;
class TvxQueueTools;
class TvxTULMManager;

// Where a document came from or went last. Scripts see the ordinal. Scoped:
// the shared TvxDataOrigin uses two of these member names already.
enum class TvxDocumentOrigin : uint8_t { vxDO_Unknown, vxDO_Queue, vxDO_TULM, vxDO_FileSystem };

class TvxDocument {
 public:
  // The initial state: Document all empty (Id '', Version 0, State IMPORT,
  // Task EXPORT), origin unknown, queue tools made, no manager yet.
  TvxDocument();
  // Frees the queue manager, the TULM manager (their threads joined), the
  // queue tools and the lock, in this order.
  ~TvxDocument();
  TvxDocument(const TvxDocument&) = delete;
  TvxDocument& operator=(const TvxDocument&) = delete;

  // --- The record in memory (document_object.cpp) ----------------------------------
  // Origin unknown, FileName empty, the record reset to the defaults of a
  // new queue record (InitQueueRecord); ErrorMessage is kept. True.
  bool Clear();
  // Empty the metadata and its buffer; the table and its buffer; the blobs
  // (and the record's BlobCount). True.
  bool ClearFields();
  bool ClearTable();
  bool ClearBlobs();

  // --- Stores (document_stores.cpp) ---------------------------------------------------
  // A store operation that reports a failure gives false with the text of
  // the manager or queue tools it used in ErrorMessage (LoadFromQueue and
  // LoadFromTULM leave ErrorMessage alone). Only success moves the origin.
  //
  // A ".json" file (any case) through the JSON loader, anything else
  // through the XML loader; the name goes to them in the ANSI code page, so
  // only an absolute path of an existing ".xml" or ".json" file loads (a
  // name outside that code page cannot), any other text is parsed as a
  // document and fails. The JSON loader raises on failure, and so does
  // this then.
  bool LoadFromFile(const std::u16string& FileName);
  // All rows of the document with their blob data.
  bool LoadFromQueue(const TIdType& DocId);
  // The document with its blobs and parsed metadata; every failure gives
  // false (the record may be half filled).
  bool LoadFromTULM(const TIdType& DocId, bool GetPageCount);
  // JSON for ".json" (always with blob bytes), else XML; with CreateZip
  // also an archive of the same name with ".zip" beside it.
  bool SaveToFile(const std::u16string& FileName, bool CreateZip);
  // Creates the document in vx_queue (blobs into the queue's blob folder,
  // copied or moved), or, when its Id is there already and AllowUpdate is
  // set, rewrites its header rows. An existing Id without AllowUpdate
  // raises "record <Id> already exists" (also put in ErrorMessage).
  bool SaveToQueue(bool AllowUpdate, TvxTransferMode BlobTransferMode, const std::u16string& Uploader);
  // Creates the document in the work queue Queue, or with Update rewrites
  // its row; the TULM store's exceptions pass on (origin and ErrorMessage
  // then stay).
  bool SaveToTULM(const std::u16string& Queue, TvxTransferMode BlobTransferMode, const std::u16string& Uploader,
                  bool Update);
  // Sends every blob ("vxblobupload") and the document ("vxdocupload") to
  // Url, or with an empty Url to the KESP service of cluster node 0,
  // instance 0 of the service registry. The origin stays.
  bool Upload(const std::u16string& Url);
  // The same; DocId gets the id the receiving daemon gave the document.
  bool Upload(std::string& DocId, const std::u16string& Url);
  // Force-deletes the file of every blob that names one. True.
  bool DeleteBlobFiles();
  // Removes the document from its origin: queue (the manager's result),
  // TULM (true, or the store's exception), file system (the blob files,
  // then the file; whether the file is gone). A document of unknown origin
  // raises "unknown data origin (0)". Origin, FileName and record stay.
  bool Delete(const std::u16string& UserName);

  // --- Blobs (document_object.cpp) ------------------------------------------------------
  // The blob at that index (0 to BlobCount - 1), or the first whose Id is
  // BlobId; false when there is none. With DeleteFiles its linked file is
  // deleted (that file only, whatever characters its name holds). The
  // record's BlobCount field is not changed.
  bool DeleteBlob(int32_t BlobId, bool DeleteFiles);
  bool DeleteBlob(const std::string& BlobId, bool DeleteFiles);
  // Replaces the first blob whose Id is BlobId (false when none), or
  // appends one, by AddQueueRecordBlob (queue/queue_record_fill.h), whose
  // exceptions pass on.
  bool UpdateBlob(const std::u16string& FileName, const std::u16string& BlobName, const std::string& BlobData,
                  const std::u16string& MimeType, const std::u16string& Extension, bool ByRef,
                  const std::u16string& RefPath, const std::u16string& DocType, const std::string& BlobId,
                  int64_t DataSize, TvxCryptingMethod Encryption);
  bool AddBlob(const std::u16string& FileName, const std::u16string& BlobName, const std::string& BlobData,
               const std::u16string& MimeType, const std::u16string& Extension, bool ByRef,
               const std::u16string& RefPath, const std::u16string& DocType, const std::string& BlobId,
               int64_t DataSize, TvxCryptingMethod Encryption);

  // --- Fields and table (document_object.cpp) ----------------------------------------------
  // Overwrites the first field whose IntField is IntField, or appends one,
  // with the value's own type code; its index, -1 (nothing changed) for an
  // empty IntField. The short form sets confidence 100, a zone of zeros and
  // page 0.
  int32_t SetField(const std::u16string& IntField, const std::u16string& ExtField, const Variant& Value,
                   double Confidence, const TRelRect& Zone, int32_t Page);
  int32_t SetField(const std::u16string& IntField, const std::u16string& ExtField, const Variant& Value);
  // Sizes the position table: rows and header columns grow to the number
  // asked; they shrink only with CanShrink and to at least two below the
  // current count (a request for exactly one fewer changes nothing). Every
  // row gets as many cells as the header has columns. False (nothing
  // changed) for a negative number.
  bool ResizeTable(int32_t Columns, int32_t Rows, bool CanShrink);
  // An integer or floating-point Column is the index itself (rounded, not
  // range-checked); anything else names the first header entry whose Name
  // or ExtName equals its text; -1 when none does (and for Null).
  int32_t GetTableColumnId(const Variant& Column);
  // The header name; empty outside the header.
  std::u16string GetTableColumnName(int32_t Column);
  // The first header entry with an empty Name, else the number of columns.
  int32_t GetEmptyTableColumn();

  // --- Properties ------------------------------------------------------------------------
  const std::u16string& ClassVersion() const { return FClassVersion; }
  const TvxMetaData& Fields() const { return Document.MetaData; }
  void SetFields(const TvxMetaData& Value) { Document.MetaData = Value; }
  const TvxBlobs& Blobs() const { return Document.Blobs; }
  void SetBlobs(const TvxBlobs& Value) { Document.Blobs = Value; }
  const TvxMetaTableData& Table() const { return Document.MetaTableData; }
  void SetTable(const TvxMetaTableData& Value) { Document.MetaTableData = Value; }
  int32_t FieldCount() const { return static_cast<int32_t>(Document.MetaData.size()); }
  // The number of blobs in the list (not the record's BlobCount field).
  int32_t BlobCount() const { return static_cast<int32_t>(Document.Blobs.size()); }
  const std::string& MetaDataBuffer() const { return Document.MetaDataBuffer; }
  void SetMetaDataBuffer(const std::string& Value) { Document.MetaDataBuffer = Value; }
  const std::string& MetaTableDataBuffer() const { return Document.MetaTableDataBuffer; }
  void SetMetaTableDataBuffer(const std::string& Value) { Document.MetaTableDataBuffer = Value; }
  const std::u16string& Messages() const { return Document.Messages; }
  void SetMessages(const std::u16string& Value) { Document.Messages = Value; }
  const std::u16string& ErrorMessage() const { return FMessage; }
  void SetErrorMessage(const std::u16string& Value) { FMessage = Value; }
  // The exchange XML of the record (with the options block when
  // IncludeProcessOptions is set); empty when it cannot be built. Building
  // completes the record as CreateDocumentXML does.
  std::string XML();
  // Loads the record from the text (or the file it names, as the loaders
  // read names); the loader's result is not reported, the origin stays.
  void SetXML(const std::string& Value);
  // The same in the JSON form (blob bytes when IncludeBlobData is set); the
  // JSON writer and loader raise on failure.
  std::string JSON();
  void SetJSON(const std::string& Value);
  bool IncludeProcessOptions() const { return FIncludeProcessOptions; }
  void SetIncludeProcessOptions(bool Value) { FIncludeProcessOptions = Value; }
  bool IncludeBlobData() const { return FIncludeBlobData; }
  void SetIncludeBlobData(bool Value) { FIncludeBlobData = Value; }
  const std::u16string& FileName() const { return FFileName; }
  TvxDocumentOrigin OriginLocation() const { return FOrigin; }
  const TIdType& Id() const { return Document.Id; }
  void SetId(const TIdType& Value) { Document.Id = Value; }
  const TIdType& StackId() const { return Document.StackId; }
  void SetStackId(const TIdType& Value) { Document.StackId = Value; }
  uint32_t Version() const { return Document.Version; }
  void SetVersion(uint32_t Value) { Document.Version = Value; }
  // The text forms StateStr and TaskStr are not touched.
  TvxQueueState State() const { return Document.State; }
  void SetState(TvxQueueState Value) { Document.State = Value; }
  TvxQueueTask Task() const { return Document.Task; }
  void SetTask(TvxQueueTask Value) { Document.Task = Value; }
  int32_t Retries() const { return Document.Retries; }
  void SetRetries(int32_t Value) { Document.Retries = Value; }
  TDateTime CreationDate() const { return Document.CreationDate; }
  void SetCreationDate(TDateTime Value) { Document.CreationDate = Value; }
  TDateTime ChangeDate() const { return Document.ChangeDate; }
  void SetChangeDate(TDateTime Value) { Document.ChangeDate = Value; }
  TDateTime RetryDate() const { return Document.RetryDate; }
  void SetRetryDate(TDateTime Value) { Document.RetryDate = Value; }
  const TIdType& CheckSum() const { return Document.CheckSum; }
  const TIdType& KeyHash() const { return Document.KeyHash; }
  int32_t Priority() const { return Document.Priority; }
  void SetPriority(int32_t Value) { Document.Priority = Value; }
  const std::u16string& UserName() const { return Document.UserName; }
  void SetUserName(const std::u16string& Value) { Document.UserName = Value; }
  const std::u16string& Client() const { return Document.Client; }
  void SetClient(const std::u16string& Value) { Document.Client = Value; }
  const std::u16string& Application() const { return Document.Application; }
  void SetApplication(const std::u16string& Value) { Document.Application = Value; }
  // The record's origin text (not OriginLocation).
  const std::u16string& Origin() const { return Document.Origin; }
  void SetOrigin(const std::u16string& Value) { Document.Origin = Value; }
  const std::u16string& Project() const { return Document.Project; }
  void SetProject(const std::u16string& Value) { Document.Project = Value; }
  const std::u16string& Destination() const { return Document.Destination; }
  void SetDestination(const std::u16string& Value) { Document.Destination = Value; }
  const std::u16string& ExportTitle() const { return Document.ExportTitle; }
  void SetExportTitle(const std::u16string& Value) { Document.ExportTitle = Value; }
  const std::u16string& ExportService() const { return Document.ExportService; }
  void SetExportService(const std::u16string& Value) { Document.ExportService = Value; }
  const std::u16string& EngineBuffer() const { return Document.EngineBuffer; }
  void SetEngineBuffer(const std::u16string& Value) { Document.EngineBuffer = Value; }
  const std::u16string& ScriptBuffer() const { return Document.ScriptBuffer; }
  void SetScriptBuffer(const std::u16string& Value) { Document.ScriptBuffer = Value; }
  const std::u16string& ConversionScheme() const { return Document.ConvertScheme; }
  void SetConversionScheme(const std::u16string& Value) { Document.ConvertScheme = Value; }
  const std::u16string& PreScriptScheme() const { return Document.ScriptScheme; }
  void SetPreScriptScheme(const std::u16string& Value) { Document.ScriptScheme = Value; }
  const std::u16string& PostScriptScheme() const { return Document.PostScriptScheme; }
  void SetPostScriptScheme(const std::u16string& Value) { Document.PostScriptScheme = Value; }
  const std::u16string& ExportScheme() const { return Document.ExportScheme; }
  void SetExportScheme(const std::u16string& Value) { Document.ExportScheme = Value; }
  const std::u16string& Repository() const { return Document.Repository; }
  void SetRepository(const std::u16string& Value) { Document.Repository = Value; }
  const std::u16string& ProcessLog() const { return Document.ProcessLog; }
  void SetProcessLog(const std::u16string& Value) { Document.ProcessLog = Value; }
  const std::string& Language() const { return Document.Language; }
  void SetLanguage(const std::string& Value) { Document.Language = Value; }
  const std::u16string& Subject() const { return Document.Subject; }
  void SetSubject(const std::u16string& Value) { Document.Subject = Value; }

  // --- Test seam -------------------------------------------------------------------------
  // How many queue and TULM managers this object has made.
  uint32_t QueueManagersMade() const { return queue_managers_made_; }
  uint32_t TULMManagersMade() const { return tulm_managers_made_; }

 private:
  // The manager, made on first use under CheckLock.
  TvxQueueManager& queue_manager();
  TvxTULMManager& tulm_manager();
  // Moves the origin after a successful load or save.
  void set_origin(TvxDocumentOrigin origin, const std::u16string& file_name);
  bool delete_blob_at(size_t Index, bool DeleteFiles);

  // The fields of the object, in their order.
  std::unique_ptr<TvxQueueTools> QueueTools;
  std::unique_ptr<TvxQueueManager> QueueManager;
  std::unique_ptr<TvxTULMManager> TULMManager;
  std::mutex CheckLock;
  std::u16string FClassVersion = u"2.0.1";
  bool FIncludeProcessOptions = false;
  bool FIncludeBlobData = true;
  TvxDocumentOrigin FOrigin = TvxDocumentOrigin::vxDO_Unknown;
  std::u16string FFileName;
  std::u16string FMessage;
  uint32_t queue_managers_made_ = 0;
  uint32_t tulm_managers_made_ = 0;

 public:
  // The document itself.
  TDocumentQueueRecord Document;
};
