// The free operations that fill and derive parts of a queue record: its
// defaults, blobs, metadata fields, subject and key hash. Used by the queue
// manager, the exchange formats, the TULM server, the daemon and the script
// document objects. Stateless; they never touch the database and are safe
// on any thread that has the record to itself.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/enumerations.h"
#include "foundation/records_basic.h"
#include "foundation/records_document.h"
#include "platform/variant/variant.h"
#include "queue/queue_record.h"

// A new id, version 1, state and task unknown, created and changed now, due
// for retry since a day, the process user (principal-name form) and the
// computer name; everything else empty. BlobCount is kept. Always true.
bool InitQueueRecord(TDocumentQueueRecord& QueueRecord);

// Appends a blob (Index below 0) or replaces blob Index. Missing names,
// MIME type and extension come from FileName; the size is that of BlobData,
// else of the file. With ByRef the bytes go into a file in RefPath named
// after the record id and BlobId (or the blob's position from 1); the name
// is cleaned of path separators and other characters file names may not
// hold, so the file stays inside RefPath. Raises Exception "invalid file
// information - empty data and filename", "invalid blob index <n>", "unable
// to copy ...", "unable to set faarchive attribute on ..." or "unable to
// stream blob data to ..."; an appended slot stays behind, empty. True.
bool AddQueueRecordBlob(TDocumentQueueRecord& QueueRecord, const std::u16string& FileName,
                        const std::u16string& BlobName, const std::string& BlobData, const std::u16string& MimeType,
                        const std::u16string& Extension, bool ByRef, const std::u16string& RefPath,
                        const std::u16string& DocType, const std::string& BlobId, int32_t Index, int64_t DataSize,
                        TvxCryptingMethod Encryption);

// A text field (type 8) named Name: with Replace the first field of that
// exact name is overwritten (keeping its zone, page and alternatives),
// otherwise a new one is appended. The field's index; -1 for an empty Name.
int32_t AddQueueRecordMetaField(TDocumentQueueRecord& QueueRecord, const std::u16string& Name,
                                const std::u16string& Value, double Confidence, bool Replace);
// As AddQueueRecordMetaField with the value's stored text form, then the
// typed value, its type code, zone and page.
int32_t AddQueueRecordMetaValue(TDocumentQueueRecord& QueueRecord, const std::u16string& Name, const Variant& Value,
                                uint16_t VarType, bool Replace, double Confidence, const TRelRect& Zone,
                                int32_t Page);
// As AddQueueRecordMetaValue under IntField, then the external name.
int32_t AddQueueRecordExtMetaValue(TDocumentQueueRecord& QueueRecord, const std::u16string& IntField,
                                   const std::u16string& ExtField, const Variant& Value, uint16_t VarType,
                                   bool Replace, double Confidence, const TRelRect& Zone, int32_t Page);

// The metadata values joined by blanks (the first blob's name when there are
// none and two or more blobs), at most 100 characters plus "...".
std::u16string BuildQueueSubject(const TDocumentQueueRecord& QueueRecord);

// MD5 (32 upper-case digits) of the values of the fields with an external
// name, joined in field order and taken in the ANSI code page.
TIdType CalcQueueRecordKeyHash(const TvxMetaData& MetaData);
