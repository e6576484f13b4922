// TvxQueueManager: deleting documents with their blob files, state changes
// and the claim (see vx_queue_manager.h).
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <vector>

#include "foundation/vx_files.h"
#include "foundation/work_copy.h"
#include "platform/datetime/clock.h"
#include "platform/db/connection.h"
#include "platform/db/statement.h"
#include "platform/files/file_io.h"
#include "platform/rtl/test_seams.h"
#include "platform/text/case_fold.h"
#include "platform/text/trim.h"
#include "queue/queue_manager_internal.h"
#include "queue/queue_statements.h"
#include "queue/vx_queue_manager.h"
#include "runtime/vx_console_tools.h"

using namespace vx::queue_internal;

namespace {

// When a blob file came into the folder (its status-change time), in
// milliseconds since 1970.
int64_t unlinked_blob_came_in_msecs(const struct stat& st) {
  // Seconds and nanoseconds are joined into one count: 12 s and 345678901 ns give 12345. The cast
  // comes before the multiplication, so the product is formed in 64 bits.
  return static_cast<int64_t>(st.st_ctim.tv_sec) * 1000 + st.st_ctim.tv_nsec / 1000000;
}

// Appends `value` unless `list` holds it.
void add_once(std::vector<std::string>& list, const std::string& value) {
  // A query gives one row per SUBID, so the ids A, A, B come in and A, B stay, in the order first
  // seen. The callers rely on this to delete and audit each document once.
  for (const std::string& held : list)
    if (held == value) return;
  list.push_back(value);
}

}  // namespace

// Appends the full path of each stored blob file of one document to `files`, without clearing the
// list first. DeleteQueueRecord calls it before its DELETE, because the links are gone once the
// rows are.
bool TvxQueueManager::blob_files_of(const TIdType& id, std::vector<std::u16string>& files) {
  std::lock_guard<std::recursive_timed_mutex> lock(DatabaseLock);
  Message.clear();
  try {
    const vx::ResultSet rows =
        vx::Statement(*ADOConnection, "SELECT BLOBSIZE,BLOBLINK FROM " + table() + " WHERE ID = :JOBID ORDER BY SUBID")
            .bind("JOBID", id_value(id))
            .query();
    // No row at all means the id is unknown. A document whose rows link no file still gives true,
    // with nothing appended.
    if (rows.empty()) {
      Message = u"queue item with id " + id.text() + u" not found!";
      return false;
    }
    for (size_t row = 0; row < rows.row_count(); ++row) {
      // int_of reads NULL as 0, so a row without a size gives no file, just like one of size 0.
      if (int_of(rows, row, "BLOBSIZE") <= 0) continue;
      // Only the name part is used: "C:\other\x.pdf" becomes BlobPath + "x.pdf". BlobPath must end
      // with a separator, since none is added. An empty name is dropped, or the path would be that
      // of the folder itself.
      const std::u16string link = link_file_name(vx::trim_copy(rows.text(row, "BLOBLINK")));
      if (!link.empty()) files.push_back(BlobPath + link);
    }
    return true;
  } catch (const std::exception& e) {
    // The text ends with an open parenthesis because fail adds the exception text and the closing
    // one.
    fail(u"loading queue record exception (", e);
    return false;
  }
}

// Reads the file links, deletes the rows, then removes the files, trying again when a step throws.
// An unknown id or a failed read of the links returns at once, without a retry and without an
// audit entry.
bool TvxQueueManager::DeleteQueueRecord(const std::string& Id, const std::u16string& UserName) {
  std::vector<std::u16string> files;
  if (!blob_files_of(TIdType(Id), files)) return false;
  // Held over all attempts and the pauses between them, so another thread that needs DatabaseLock
  // can wait 25 seconds or more while a delete keeps failing.
  std::lock_guard<std::recursive_timed_mutex> lock(DatabaseLock);
  Message.clear();
  const std::u16string id = vx::ansi_to_utf16(Id);
  for (int attempt = 0; attempt < 100; ++attempt) {
    try {
      // No SUBID condition, so the header row and the other rows of the document go in one
      // statement.
      vx::Statement(*ADOConnection, "DELETE FROM " + table() + " WHERE ID = :KEYNAME")
          .bind("KEYNAME", ansi_value(Id))
          .execute();
      // At this point the rows are gone and the files still exist, the state a test needs to hold
      // the deletion in.
      vx::test_pause_point("pipeline.in_delete");
      // Files go after the rows: a failed DELETE leaves a document that still has its blobs. If
      // work stops in between, the files are left without a link, and DeleteUnlinkedBlobFiles can
      // collect them later.
      for (const std::u16string& file : files) vx::remove_work_file(file);
      audit(vxLog_Delete, u"document deleted from processing queue", Id, "", u"localhost", UserName, u"", {});
      return true;
    } catch (const std::exception& e) {
      // Each failure overwrites the text of the one before, so the audit entry after the loop
      // reports the last one.
      Message = u"error deleting queue record with id " + id + u" (" + vx::utf8_to_utf16(e.what()) + u")";
      // The pause follows the last failure as well, so 100 failed attempts take 100 * 250 = 25000
      // ms. The connection is checked after the pause, just before the next attempt uses it.
      vx::sleep_msecs(250);
      CheckADOConnection();
    }
  }
  audit(vxLog_Error, u"cannot delete document from processing queue (" + Message + u")", Id, "", u"localhost",
        UserName, u"", {});
  return false;
}

// Deletes every document that matches both the stack id and the key hash. It makes one attempt,
// unlike the deletion by id, and finding no match counts as success.
bool TvxQueueManager::DeleteQueueRecord(const std::string& StackId, const std::string& KeyHash,
                                        const std::u16string& UserName) {
  std::lock_guard<std::recursive_timed_mutex> lock(DatabaseLock);
  Message.clear();
  try {
    const std::string& tbl = table();
    // The inner query finds the ids through the rows that carry both values. The outer one then
    // fetches every row of those ids, so files linked by rows that do not match themselves are
    // found too.
    const vx::ResultSet rows =
        vx::Statement(*ADOConnection, "SELECT ID,BLOBLINK FROM " + tbl + " WHERE ID IN (SELECT ID FROM " + tbl +
                                          " WHERE STACKID = :STACKID AND KEYHASH = :KEYHASH)")
            .bind("STACKID", ansi_value(StackId))
            .bind("KEYHASH", ansi_value(KeyHash))
            .query();
    std::vector<std::string> ids;
    std::vector<std::u16string> files;
    for (size_t row = 0; row < rows.row_count(); ++row) {
      // Any non-empty link counts here; BLOBSIZE is not read, unlike in blob_files_of.
      const std::u16string link = link_file_name(vx::trim_copy(rows.text(row, "BLOBLINK")));
      if (!link.empty()) files.push_back(BlobPath + link);
      add_once(ids, ansi_of(rows, row, "ID"));
    }
    // One statement serves all ids; each round only binds a new value.
    vx::Statement remove(*ADOConnection, "DELETE FROM " + tbl + " WHERE ID = :ID");
    for (const std::string& id : ids) {
      remove.bind("ID", ansi_value(id)).execute();
      audit(vxLog_Delete, u"document deleted from processing queue", id, "", u"localhost", UserName, u"", {});
    }
    // Runs after the last DELETE. If one of them throws, this loop is not reached and no file is
    // removed.
    for (const std::u16string& file : files) vx::remove_work_file(file);
    return true;
  } catch (const std::exception& e) {
    fail(u"error deleting queue records with stackid " + vx::ansi_to_utf16(StackId) + u" and keyhash " +
             vx::ansi_to_utf16(KeyHash) + u" (",
         e);
    return false;
  }
}

// Lists the whole table, then deletes id by id instead of emptying it with one statement. Each
// document so gets its own audit entry, and a document that another program adds after the listing
// keeps its rows. An empty table gives true.
bool TvxQueueManager::DeleteAllQueueRecords(const std::u16string& UserName) {
  std::lock_guard<std::recursive_timed_mutex> lock(DatabaseLock);
  Message.clear();
  try {
    const std::string& tbl = table();
    const vx::ResultSet rows = vx::Statement(*ADOConnection, "SELECT ID,BLOBLINK FROM " + tbl).query();
    std::vector<std::string> ids;
    for (size_t row = 0; row < rows.row_count(); ++row) {
      // Only files of the blob folder: a stored link never names a path elsewhere.
      const std::u16string link = link_file_name(vx::trim_copy(rows.text(row, "BLOBLINK")));
      // The check passes over a file that is already gone, for example because an earlier row
      // linked the same name.
      if (!link.empty() && TvxFiles::FileExists(BlobPath + link)) TvxFiles::ForceDeleteFile(BlobPath + link);
      add_once(ids, ansi_of(rows, row, "ID"));
    }
    vx::Statement remove(*ADOConnection, "DELETE FROM " + tbl + " WHERE ID = :DOCID");
    for (const std::string& id : ids) {
      remove.bind("DOCID", ansi_value(id)).execute();
      audit(vxLog_Delete, u"document deleted from processing queue", id, "", u"localhost", UserName, u"", {});
    }
    return true;
  } catch (const std::exception& e) {
    fail(u"error deleting all queue records (", e);
    return false;
  }
}

// Removes regular files of the blob folder that have reached their minimum age and that no row
// links. `Deleted` is set to 0 first and counts files actually removed, so it is meaningful even
// when false is returned.
bool TvxQueueManager::DeleteUnlinkedBlobFiles(int64_t MinAgeSecs, int64_t TempMinAgeMsecs, int32_t& Deleted) {
  namespace fs = std::filesystem;
  Deleted = 0;
  std::lock_guard<std::recursive_timed_mutex> lock(DatabaseLock);
  Message.clear();
  try {
    // The old enough files first, then the links: a file copied for an
    // import that commits meanwhile is too young to be listed. A file's age
    // is the time since it came into the folder: its status changes when it
    // is created, written or renamed there, and a copy, which keeps its
    // source's last-write time, cannot set that back.
    const int64_t now = vx::now_unix_msecs();
    std::vector<fs::path> candidates;
    std::error_code error;
    // With the error code, a folder that cannot be opened does not throw but gives an empty loop;
    // the check after the loop tells this apart from an empty folder.
    for (const fs::directory_entry& entry : fs::directory_iterator(vx::utf16_to_utf8(BlobPath), error)) {
      struct stat st {};
      // lstat does not follow symbolic links, so links, directories and other special entries are
      // left alone. A file that vanished since it was listed is skipped too.
      if (::lstat(entry.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
      const bool write_temp = vx::is_write_temp_name(entry.path().filename().string());
      const int64_t age_msecs = now - unlinked_blob_came_in_msecs(st);
      // With MinAgeSecs 3600 and TempMinAgeMsecs 60000 an ordinary file must be 3600000 ms old and
      // a write-temp file 60000 ms. With MinAgeSecs 30 both need 30000 ms: the minimum keeps a
      // temp file from waiting longer than an ordinary one.
      if (age_msecs >= (write_temp ? std::min(MinAgeSecs * 1000, TempMinAgeMsecs) : MinAgeSecs * 1000))
        candidates.push_back(entry.path());
    }
    // Must stand before the test for no candidates, which would otherwise report an unreadable
    // folder as success.
    if (error) throw Exception(u"cannot list " + BlobPath + u" (" + vx::utf8_to_utf16(error.message()) + u")");
    if (candidates.empty()) return true;
    // Compared without regard to case: a name that differs only in case
    // from a link is kept.
    std::set<std::u16string> linked;
    // The comparison also leaves out NULL links, as NULL <> '' is not true in SQL.
    const vx::ResultSet rows =
        vx::Statement(*ADOConnection, "SELECT BLOBLINK FROM " + table() + " WHERE BLOBLINK <> ''").query();
    for (size_t row = 0; row < rows.row_count(); ++row) {
      const std::u16string link = link_file_name(vx::trim_copy(rows.text(row, "BLOBLINK")));
      if (!link.empty()) linked.insert(vx::upper_copy(link));
    }
    for (const fs::path& file : candidates) {
      // Both sides are upper-cased, so the file "scan1.pdf" is kept for the link "Scan1.PDF". A
      // linked file is kept however old it is.
      if (linked.count(vx::upper_copy(vx::utf8_to_utf16(file.filename().string())))) continue;
      std::error_code remove_error;
      // A file that cannot be removed, or is already gone, is not counted and does not stop the
      // others; the method still returns true.
      if (fs::remove(file, remove_error)) ++Deleted;
    }
    return true;
  } catch (const std::exception& e) {
    fail(u"error deleting unlinked blob files (", e);
    return false;
  }
}

// The common path of the state changes. `sql` is put straight after the table name, so it must
// begin with a space, and `failure` must end with an open parenthesis. Values travel in `params`
// and are bound by name, so their order is free.
bool TvxQueueManager::change_state(const std::u16string& failure, const std::string& sql,
                                   const std::initializer_list<std::pair<const char*, Variant>>& params) {
  std::lock_guard<std::recursive_timed_mutex> lock(DatabaseLock);
  Message.clear();
  try {
    vx::Statement update(*ADOConnection, "UPDATE " + table() + sql);
    for (const auto& [name, value] : params) update.bind(name, value);
    // The number of changed rows is not looked at: an id that matches nothing also gives true.
    update.execute();
    return true;
  } catch (const std::exception& e) {
    fail(failure, e);
    return false;
  }
}

bool TvxQueueManager::ResetAllQueueRecords(const std::u16string&) {
  // Read once, so that RETRYDATE and CHANGEDATE get the same value.
  const TDateTime now = Now();
  // Documents in PROCESSING or POSTSCRIPT are under way and keep their state and retry count.
  // SUBID = 0 limits the change to the header row, the one whose state the lists and counts read.
  return change_state(u"error resetting all queue records (",
                      " SET STATE = :STATE, RETRIES = :RETRIES, RETRYDATE = :RETRYDATE, CHANGEDATE = :CHANGEDATE "
                      "WHERE NOT STATE IN (:PROCSTATE, :POSTSTATE) AND SUBID = 0",
                      {{"STATE", Variant(u"IDLE")},
                       {"RETRIES", Variant(int64_t(0))},
                       {"PROCSTATE", Variant(u"PROCESSING")},
                       {"POSTSTATE", Variant(u"POSTSCRIPT")},
                       {"RETRYDATE", queue_date(now)},
                       {"CHANGEDATE", queue_date(now)}});
}

// Skips the same two states as the reset of all. RETRIES and RETRYDATE stay as they are, whereas
// suspending a single document sets both.
bool TvxQueueManager::SuspendAllQueueRecords(const std::u16string&) {
  return change_state(u"error suspending all queue records (",
                      " SET STATE = :STATE, CHANGEDATE = :CHANGEDATE WHERE NOT STATE IN (:PROCSTATE, :POSTSTATE) AND SUBID = 0",
                      {{"STATE", Variant(u"ONHOLD")},
                       {"PROCSTATE", Variant(u"PROCESSING")},
                       {"POSTSTATE", Variant(u"POSTSCRIPT")},
                       {"CHANGEDATE", queue_date(Now())}});
}

namespace {
// Shared by the reset and the suspension of one document, which differ in the values they bind.
// Both must bind all five parameters. There is no condition on the current state, so a document in
// PROCESSING is changed too.
constexpr char kResetOne[] =
    " SET STATE = :STATE, RETRIES = :RETRIES, RETRYDATE = :RETRYDATE, CHANGEDATE = :CHANGEDATE WHERE ID = :KEYNAME "
    "AND SUBID = 0";
}  // namespace

bool TvxQueueManager::ResetQueueRecord(const std::string& Id, const std::u16string& UserName) {
  const TDateTime now = Now();
  if (!change_state(u"error reseting queue record with id " + vx::ansi_to_utf16(Id) + u" (", kResetOne,
                    {{"KEYNAME", ansi_value(Id)},
                     {"RETRIES", Variant(int64_t(0))},
                     {"STATE", Variant(u"IDLE")},
                     {"RETRYDATE", queue_date(now)},
                     {"CHANGEDATE", queue_date(now)}}))
    return false;
  // The state is already changed here, so a failing log entry is swallowed and does not turn the
  // result into false.
  try {
    ConsoleTools->DocLog(u"reset", u"document state resetted", Id, "", u"localhost", UserName, u"", {}, vxLog_Unknown);
  } catch (...) {
  }
  return true;
}

bool TvxQueueManager::SuspendQueueRecord(const std::string& Id, int32_t Days, const std::u16string& UserName) {
  const TDateTime now = Now();
  // A TDateTime counts in days, so now + 3 is the same time of day three days later, and 0 days
  // gives the present moment. The retry count starts again at 0.
  if (!change_state(u"error suspending queue record with id " + vx::ansi_to_utf16(Id) + u" (", kResetOne,
                    {{"KEYNAME", ansi_value(Id)},
                     {"RETRIES", Variant(int64_t(0))},
                     {"STATE", Variant(u"ONHOLD")},
                     {"RETRYDATE", queue_date(now + Days)},
                     {"CHANGEDATE", queue_date(now)}}))
    return false;
  try {
    ConsoleTools->DocLog(u"suspend", u"document suspended", Id, "", u"localhost", UserName, u"", {}, vxLog_Unknown);
  } catch (...) {
  }
  return true;
}

// Writes the state alone: the retry count and the dates stay, and so do the states in the
// document's other rows.
bool TvxQueueManager::SetQueueRecordState(const std::string& Id, TvxQueueState State) {
  const std::string state = QueueStateToStr(State);
  return change_state(u"error setting queue state \"" + vx::ansi_to_utf16(state) + u"\" for record with id " +
                          vx::ansi_to_utf16(Id) + u" (",
                      " SET STATE = :STATE WHERE ID = :KEYNAME AND SUBID = 0",
                      {{"KEYNAME", ansi_value(Id)}, {"STATE", ansi_value(state)}});
}

// Works like SetQueueRecordState but selects by stack id, so one call can change several
// documents.
bool TvxQueueManager::SetStackRecordsState(const std::string& StackId, TvxQueueState State) {
  const std::string state = QueueStateToStr(State);
  return change_state(u"error setting stack state \"" + vx::ansi_to_utf16(state) + u"\" for records with stackid " +
                          vx::ansi_to_utf16(StackId) + u" (",
                      " SET STATE = :STATE WHERE STACKID = :KEYNAME AND SUBID = 0",
                      {{"KEYNAME", ansi_value(StackId)}, {"STATE", ansi_value(state)}});
}

// False has two meanings that Message tells apart: it is empty when the claim itself answered
// false, and holds the error when the claim threw.
bool TvxQueueManager::ClaimQueueRecord(const TIdType& Id, int32_t MaxRetries) {
  std::lock_guard<std::recursive_timed_mutex> lock(DatabaseLock);
  Message.clear();
  try {
    return vx::claim_queue_record(*ADOConnection, QueueTableName, Id, MaxRetries);
  } catch (const std::exception& e) {
    fail(u"error claiming queue record with id " + Id.text() + u" (", e);
    return false;
  }
}
