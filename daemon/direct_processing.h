// ProcessDocumentDirect: runs a script scheme at once on a document that is
// not in the queue (the direct-processing command of the HTTP interface):
// builds the field and blob lists from the record, writes blobs held in
// memory to files in the instance's temp folder, runs ExecuteScriptScheme
// and deletes the document's files afterwards.
// Runs in the calling thread (an HTTP connection thread); the caller limits
// how many run at once.
#pragma once

#include <string>

#include "queue/queue_record.h"

class TDaemonContext;

// Runs SchemeName on Record (JobId the record's id, JobDocCount and
// JobDocStep 1). True on success, with Record, AllowProcessing and Message
// as the scripts left them. Raises "unable to save blob data to file " +
// file, or "script scheme processing exception (" + the runner's error +
// ")!". Whatever the outcome, the files that the record's blob links name
// afterwards are deleted, but only those this call wrote and those inside
// the context's TempPath (judged on the resolved folder; a symbolic link
// there is removed itself, never its target).
bool ProcessDocumentDirect(TDaemonContext& Context, const std::u16string& SchemeName, TDocumentQueueRecord& Record,
                           bool& AllowProcessing, std::u16string& Message);

// Whether an extension that came with an uploaded blob may end a file name
// in the temp folder: one or more segments, each "." followed by 1 to 16
// ASCII letters, digits, "-" or "_" (".pdf", ".tar.gz"; not "", "..", "/x").
bool IsPlainBlobExtension(const std::u16string& Extension);
