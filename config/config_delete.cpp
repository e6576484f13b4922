// TvxConfigManager: deleting a node with its subtree and the values of a
// node, each after a backup export (see vx_config_manager.h).
#include <string>
#include <vector>

#include "config/config_table.h"
#include "config/vx_config_manager.h"
#include "foundation/vx_date_time.h"
#include "foundation/vx_files.h"
#include "platform/db/connection.h"
#include "platform/db/statement.h"
#include "platform/rtl/exception.h"
#include "platform/text/trim.h"
#include "runtime/vx_velmo.h"

namespace {

using vx::kTree;

}  // namespace

bool TvxConfigManager::DeleteConfigTree(const std::u16string& Key) {
  try {
    require_table();
    if (BackupChanges && NodeExists(Key, false)) {
      const std::u16string file = TvxVelmo::GetBackupPath() + u"v4backup_" + TvxFiles::ConvertToFileName(Key) +
                                  u"." + TvxDateTime::CreateTimeStampStr() + u".xml";
      bool saved = false;
      try {
        saved = Export(Key, file, true, false, u"", u"", u"", false, vxCE_UTF8, nullptr, nullptr, vxPDT_PlainText,
                       false, "", false, u"", vxEFV_V1_5);
      } catch (const std::exception&) {
        // Message holds the reason
      }
      if (!saved) throw Exception(u"backup failed (" + message() + u")!");
    }
    const TIdType id = GetParentTreeId(Key, false, false);
    if (IsTIdStringEmpty(id)) {
      set_message({});
      return false;
    }
    RemoveKeyFromCache(Key);
    SetDatabaseChangeState();
    // Depth first: each node's rows follow it, so deleting from the end
    // removes every row before its parent.
    std::vector<TIdType> ids{id};
    std::vector<TIdType> pending{id};  // a stack: the next node to read last
    while (!pending.empty()) {
      const TIdType parent = pending.back();
      pending.pop_back();
      std::vector<TIdType> children;
      {
        std::lock_guard<std::recursive_mutex> db(DatabaseLock);
        vx::ResultSet rows = query("SELECT ID,PARENTID,DATATYPE,KEYNAME FROM " + table() + " WHERE PARENTID = :PARENTID",
                                   {{"PARENTID", Variant(parent.text())}});
        for (size_t r = 0; r < rows.row_count(); ++r) {
          ids.push_back(TIdType(vx::trim_copy(rows.text(r, "ID"))));
          if (vx::trim_copy(rows.text(r, "DATATYPE")) == kTree) children.push_back(ids.back());
        }
      }
      pending.insert(pending.end(), children.rbegin(), children.rend());
    }
    for (size_t i = ids.size(); i-- > 0;) {
      std::lock_guard<std::recursive_mutex> db(DatabaseLock);
      execute("DELETE FROM " + table() + " WHERE ID = :ID", {{"ID", Variant(ids[i].text())}});
    }
    set_message({});
    return true;
  } catch (const std::exception& e) {
    fail(e);
    return false;
  }
}

bool TvxConfigManager::DeleteNodeProperties(const std::u16string& Key) {
  try {
    set_message({});
    if (BackupChanges) {
      // The program's own folder is read-only here: the backup goes where
      // DeleteConfigTree writes its own.
      const std::u16string file =
          TvxVelmo::GetBackupPath() + u"v4backup." + TvxDateTime::CreateTimeStampStr() + u".xml";
      try {
        Export(Key, file, false, false, u"", u"", u"", false, vxCE_UTF8, nullptr, nullptr, vxPDT_PlainText, false, "",
               false, u"", vxEFV_V1_5);
      } catch (const std::exception&) {
        // Message holds the reason
      }
      if (!message().empty()) throw Exception("backup failed!");
    }
    const TIdType id = GetParentTreeId(Key, true, false);
    std::lock_guard<std::recursive_mutex> db(DatabaseLock);
    execute("DELETE FROM " + table() + " WHERE PARENTID = :PARENTID AND NOT(DATATYPE = :DATATYPE)",
            {{"PARENTID", Variant(id.text())}, {"DATATYPE", Variant(kTree)}});
    return true;
  } catch (const std::exception& e) {
    fail(e);
    return false;
  }
}
