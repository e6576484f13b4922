// The hot-folder import of the primary: a scan over the active hot folders
// that imports document XML and ZUV export files into the queue table, and
// the start-up recovery of files a previous run had claimed. Called by the
// hot-folder thread (ScanHotFolders) and by the start-up before the process
// queue is filled (RecoverClaimedHotFolderFiles); both hold HotFolderLock
// for their whole length, so only one of them runs at a time.
//
// A file is claimed before its record is created: renamed in its own folder
// to "~vximport-" + the record's id (every byte other than an ASCII letter
// or digit as "%XX") + "-" + its name, which no scan lists. The claimed file
// is deleted right after the record is committed; one left by a process
// that ended in between is deleted at the next start when its record exists
// and otherwise gets its name back.
#pragma once

#include <cstdint>
#include <string>

#include "queue/queue_record.h"

class TDaemonContext;
class TvxQueueTools;
struct THotFolderFileStamp;

// The file kinds of DetectHotFolderFileType.
inline constexpr int32_t kHotFolderUnsupported = 0;
inline constexpr int32_t kHotFolderDocumentXml = 1;
inline constexpr int32_t kHotFolderZUVExport = 2;

// The prefix of claimed files.
inline constexpr char16_t kHotFolderClaimPrefix[] = u"~vximport-";

// One scan over every active hot folder, under HotFolderLock. Logs its
// own failures ("hot folder upload exception (...)"); never raises. No
// scan, and no file of a scan under way, while the free space of the blob
// folder's volume is below the ImportSpaceReserve setting (logged when
// that pause begins and ends); such files stay for a later scan.
void ScanHotFolders(TDaemonContext& Context);

// 1 when the first 500 bytes of the file, upper-cased, hold "<VXDOCUMENT",
// 2 when they hold "<FILES" (and not the first), else 0 (also for a file
// that cannot be read).
int32_t DetectHotFolderFileType(const std::u16string& FileName);

// Imports the loaded Record of FileName (kind 1 or 2) with the settings of
// hot folder FolderIndex: the claim, the queue record, the backup and the
// deletion of the files. Stamp is what the file was just before it was
// loaded; a claimed file that differs from it goes back for a later scan.
// True when the record was created. Raises what a backup raises (the
// scan's exception line reports it).
bool ImportHotFolderDocument(TDaemonContext& Context, TvxQueueTools& Tools, size_t FolderIndex, int32_t Kind,
                             TDocumentQueueRecord& Record, const std::u16string& FileName,
                             const THotFolderFileStamp& Stamp);

// Logs "loading document xml exception (" + Reason + ")" and renames the
// file to the first free name for FileName + ".error" (never replacing).
void RejectHotFolderFile(TDaemonContext& Context, const std::u16string& FileName, const std::u16string& Reason);

// Start-up, on the primary before the process queue is filled: every
// claimed file of an active hot folder is deleted with its referenced files
// (and a ZUV export's folder) when the record of the id in its name exists,
// else it gets its name back (a free name when that is taken). Under
// HotFolderLock; never raises.
void RecoverClaimedHotFolderFiles(TDaemonContext& Context);
