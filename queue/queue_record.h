// The queue record: TDocumentQueueRecord, the in-memory form of one queued
// document that the queue manager, the exchange formats, the TULM server,
// the daemon and the script document objects pass around; the list
// TDocumentQueueRecords; the filter TvxQueueFilter of the queue counts and
// lists; and the text forms of the queue state and task.
// Plain values; a record is safe on any thread that has it to itself. The
// text functions are stateless.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/enumerations.h"
#include "foundation/records_basic.h"
#include "foundation/records_document.h"
#include "platform/datetime/date_time.h"

struct TDocumentQueueRecord {
  TIdType Id;                  // document id
  TIdType StackId;             // the stack the document belongs to
  uint32_t Version = 0;        // part of the document URI; not stored in the queue table
  TvxQueueState State{};
  std::string StateStr;        // the state as read from the queue table
  TvxQueueTask Task{};
  std::string TaskStr;         // the task as read from the queue table
  int32_t Retries = 0;         // failed processing attempts
  TDateTime CreationDate = 0;
  TDateTime ChangeDate = 0;
  TDateTime RetryDate = 0;     // earliest time of the next attempt
  TIdType CheckSum;            // integrity digest of id and metadata
  TIdType KeyHash;             // CalcQueueRecordKeyHash of the metadata
  int32_t Priority = 0;        // higher values are processed first
  std::u16string UserName;
  std::u16string Client;       // computer the document came from
  std::u16string Application;
  std::u16string Origin;
  std::u16string Project;
  std::u16string Destination;
  std::u16string ExportTitle;
  std::u16string ExportService;
  std::u16string EngineBuffer;  // free text for and from the export engines
  std::u16string ScriptBuffer;  // free text that scripts keep with the document
  std::u16string ConvertScheme;
  std::u16string ScriptScheme;
  std::u16string PostScriptScheme;
  std::u16string ExportScheme;
  std::u16string Repository;   // part of the document URI; not stored in the queue table
  std::u16string ProcessLog;   // history lines separated by CR LF
  std::string Language;        // not stored in the queue table
  std::string MetaDataBuffer;       // the metadata buffer (UTF-8 XML)
  std::string MetaTableDataBuffer;  // the table-data XML (UTF-8)
  TvxMetaData MetaData;
  TvxMetaTableData MetaTableData;
  TvxBlobs Blobs;
  int32_t BlobCount = 0;       // not read or written by the queue operations
  std::u16string Subject;
  std::u16string Messages;
};

using TDocumentQueueRecords = std::vector<TDocumentQueueRecord>;

// The filter of the queue counts and lists; every field is text.
struct TvxQueueFilter {
  std::string State;
  std::string Task;
  std::string Priority;
  std::string Retries;
  std::u16string Application;
  std::u16string Origin;
  std::u16string Project;
  std::u16string Host;
  std::u16string Username;
  std::u16string SearchValue;
};

// "IMPORT", "IDLE", ... as stored in the queue table; "UNKNOWN" for a value
// outside the enumeration.
std::string QueueStateToStr(TvxQueueState State);
// Upper-cased and trimmed (characters at or below U+0020), then compared
// exactly; Default for any other text.
TvxQueueState StrToQueueState(const std::u16string& Text, TvxQueueState Default);
// "EXPORT", "DREVA", "UNKNOWN", "MOVE"; "UNKNOWN" outside the enumeration.
std::string QueueTaskToStr(TvxQueueTask Task);
TvxQueueTask StrToQueueTask(const std::u16string& Text, TvxQueueTask Default);
