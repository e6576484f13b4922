// TvxConfigManager: nodes and trees: child, root and recursive listings,
// sorting, the existence tests and the deletion of values (see
// vx_config_manager.h).
#include <string>

#include "config/config_table.h"
#include "config/vx_config_manager.h"
#include "platform/db/connection.h"
#include "platform/db/statement.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"

namespace {

using vx::kTree;

}  // namespace

// One node per row (ID, KEYNAME) below the stored path base, each put
// into the cache (CacheLock inside DatabaseLock, the allowed order).
void TvxConfigManager::append_listed_nodes(const vx::ResultSet& rows, const std::u16string& base,
                                           TConfigNodes& NodeList) {
  for (size_t r = 0; r < rows.row_count(); ++r) {
    TConfigNode node;
    // Keys are joined from encoded names; a raw slash inside a name would read as a segment
    // border.
    node.Name = vx::encode_key_part(rows.text(r, "KEYNAME"));
    node.Key = base + node.Name + u"/";
    // The rows are direct children, so the relative key is the name alone. visit_nodes works out
    // longer ones for deeper levels.
    node.RelKey = node.Name;
    node.Id = TIdType(rows.text(r, "ID"));
    SetCacheKeyId(node.Key, node.Id);
    NodeList.push_back(std::move(node));
  }
}

// A key without an id is no error when Create is false: the result is true with an empty list.
// With Create true it is false, as the node should have been there by then. Either way the message
// is cleared.
bool TvxConfigManager::GetChildNodes(const std::u16string& Key, TConfigNodes& NodeList, bool Create) {
  NodeList.clear();
  try {
    require_table();
    const TIdType id = GetParentTreeId(Key, Create, false);
    if (IsTIdStringEmpty(id)) {
      set_message({});
      return !Create;
    }
    std::lock_guard<std::recursive_mutex> db(DatabaseLock);
    // Nodes and values share one table, and DATATYPE keeps the values out. CreateBackup relies on
    // the order by KEYNAME to delete from the oldest on.
    vx::ResultSet rows = query("SELECT ID,KEYNAME FROM " + table() +
                                   " WHERE PARENTID = :PARENTID AND DATATYPE = :DATATYPE ORDER BY KEYNAME",
                               {{"PARENTID", Variant(id.text())}, {"DATATYPE", Variant(kTree)}});
    append_listed_nodes(rows, vx::prepare_key(Key), NodeList);
    set_message({});
    return true;
  } catch (const std::exception& e) {
    fail(e);
    return false;
  }
}

bool TvxConfigManager::GetRootNodes(TConfigNodes& NodeList) {
  NodeList.clear();
  try {
    std::lock_guard<std::recursive_mutex> db(DatabaseLock);
    // Both forms of a missing parent are asked for. Oracle stores an empty string as NULL, so the
    // comparison alone would find no roots there.
    vx::ResultSet rows =
        query("SELECT ID,KEYNAME FROM " + table() +
                  " WHERE (PARENTID = :PARENTID OR PARENTID IS NULL) AND DATATYPE = :DATATYPE ORDER BY KEYNAME",
              {{"PARENTID", Variant(u"")}, {"DATATYPE", Variant(kTree)}});
    append_listed_nodes(rows, u"", NodeList);
    set_message({});
    return true;
  } catch (const std::exception& e) {
    fail(e);
    return false;
  }
}

// Walks depth first and adds a node before its children. The start call has an empty id, so the
// root is not added here. Take c1 and c2/d below the root: with both flags off only c2/d is added,
// AddRootNodes adds the childless c1 as well, and AddParentNodes gives c1, c2 and c2/d.
void TvxConfigManager::visit_nodes(const std::u16string& root, const std::u16string& key, const std::u16string& name,
                                   const TIdType& id, int level, bool AddParentNodes, bool AddRootNodes,
                                   TConfigNodes& NodeList) {
  TConfigNodes children;
  // Create is true, so a key that resolves to no id fails instead of counting as childless. The
  // exception leaves all levels at once and ends in GetRecursiveChildNodes.
  if (!GetChildNodes(key, children, true)) throw Exception(u"getchildnodes operation failed (" + message() + u")");
  if (!IsTIdStringEmpty(id) && (AddParentNodes || (children.empty() && (level > 1 || AddRootNodes)))) {
    if (NodeList.size() == NodeList.capacity()) NodeList.reserve(NodeList.capacity() * 2);
    // Child keys extend the key of their parent, so each one starts with root and can be cut at
    // its length: n/c2/d/ below n/ leaves c2/d/, listed as c2/d.
    NodeList.push_back({id, vx::encode_key_part(name), key, vx::convert_to_named_rel_key(key.substr(root.size()))});
  }
  for (const TConfigNode& child : children)
    visit_nodes(root, child.Key, child.Name, child.Id, level + 1, AddParentNodes, AddRootNodes, NodeList);
}

bool TvxConfigManager::GetRecursiveChildNodes(const std::u16string& RootKey, TConfigNodes& NodeList,
                                              bool AddParentNodes, bool AddRootNodes, bool AddRootKey) {
  const std::u16string root = vx::prepare_key(RootKey);
  NodeList.clear();
  NodeList.reserve(100);
  try {
    // The root entry comes first, with empty name and relative key. Its id is looked up without
    // creation and may be empty.
    if (AddRootKey) NodeList.push_back({GetParentTreeId(root, false, false), u"", root, u""});
    visit_nodes(root, root, u"", TIdType(), 0, AddParentNodes, AddRootNodes, NodeList);
    NodeList.shrink_to_fit();
    set_message({});
    return true;
  } catch (const std::exception& e) {
    // The message is stored and the partial list dropped before the raise, so whoever catches it
    // finds no half-filled list. Unlike GetChildNodes, a failure is raised here, not just
    // returned.
    set_message(error_text(e));
    NodeList.clear();
    RaiseException(message());
    return false;
  }
}

bool TvxConfigManager::SortNodes(TConfigNodes& NodeList) {
  // Adjacent exchanges until a pass exchanges nothing: stable, by code units.
  for (bool swapped = true; swapped;) {
    swapped = false;
    // Starting at 1 leaves lists of none or one alone. The strict comparison matters: with <= two
    // equal names would be exchanged in every pass and the loop would not end.
    for (size_t i = 1; i < NodeList.size(); ++i)
      if (NodeList[i].Name < NodeList[i - 1].Name) {
        std::swap(NodeList[i], NodeList[i - 1]);
        swapped = true;
      }
  }
  return true;
}

// One row is enough to answer, so each engine gets its own form of row limit. Both callers run
// this inside a try block, which takes up the exception for an unknown type.
bool TvxConfigManager::first_child_exists(const TIdType& ParentId) {
  std::lock_guard<std::recursive_mutex> db(DatabaseLock);  // the type and the dialect follow a rebuild
  std::string sql;
  switch (DatabaseType) {
    case vxDBT_MSSQL:
      sql = "SELECT TOP 1 ID FROM " + table() + " WHERE PARENTID = :PARENTID AND DATATYPE = :DATATYPE";
      break;
    case vxDBT_MySQL:
      sql = "SELECT ID FROM " + table() + " WHERE PARENTID = :PARENTID AND DATATYPE = :DATATYPE LIMIT 0,1";
      break;
    case vxDBT_Oracle:
      sql = "SELECT ID FROM " + table() + " WHERE PARENTID = :PARENTID AND DATATYPE = :DATATYPE AND ROWNUM <= 1";
      break;
    case vxDBT_SQLite:
    case vxDBT_PostgreSQL:
      sql = ADOConnection->dialect().first_row("SELECT ID FROM " + table() +
                                               " WHERE PARENTID = :PARENTID AND DATATYPE = :DATATYPE");
      break;
    default:
      throw Exception("unsupported database type");
  }
  return !query(sql, {{"PARENTID", Variant(ParentId.text())}, {"DATATYPE", Variant(kTree)}}).empty();
}

bool TvxConfigManager::ChildNodesExists(const std::u16string& Key) {
  try {
    require_table();
    // Resolved with creation allowed, unlike a NodeExists call with CanCreate false.
    const TIdType id = GetParentTreeId(Key, true, false);
    if (IsTIdStringEmpty(id)) return false;
    const bool found = first_child_exists(id);
    set_message({});
    return found;
  } catch (const std::exception& e) {
    fail(e);
    return false;
  }
}

bool TvxConfigManager::ChildNodesExistsFast(const TIdType& ParentId) {
  // Root nodes are stored with an empty parent, so an empty id passed on could answer for the
  // roots.
  if (IsTIdStringEmpty(ParentId)) return false;
  try {
    bool cached_child = false;
    {
      // This block ends before first_child_exists takes DatabaseLock. Holding CacheLock while
      // waiting for it would reverse the allowed order and could deadlock with a thread that is
      // filling the cache.
      std::lock_guard<std::recursive_mutex> cache(CacheLock);
      std::u16string path;
      // The cache is keyed by path, so the id is first turned into one. A path left empty means
      // the id is not cached, and the query decides. The query also decides when no child is
      // cached, since that does not prove there is none.
      for (const TConfigCacheRecord& entry : ConfigCache)
        if (entry.Active && entry.KeyId == ParentId) {
          path = entry.Key;
          break;
        }
      if (!path.empty())
        for (const TConfigCacheRecord& entry : ConfigCache)
          if (entry.Active && entry.Key.size() > path.size() && entry.Key.find(path) != std::u16string::npos) {
            cached_child = true;
            break;
          }
    }
    // The message is set under DatabaseLock, never inside CacheLock.
    const bool found = cached_child || first_child_exists(ParentId);
    set_message({});
    return found;
  } catch (const std::exception& e) {
    fail(e);
    return false;
  }
}

bool TvxConfigManager::NodeExists(const std::u16string& Key, bool CanCreate) {
  return !IsTIdStringEmpty(GetParentTreeId(Key, CanCreate, false));
}

// Empty means without values: child nodes are not counted, so a node that only has children is
// empty too. True is also the result for a missing node and after a caught error.
bool TvxConfigManager::IsNodeEmpty(const std::u16string& Key) {
  set_message({});
  bool result = true;
  try {
    const TIdType id = GetParentTreeId(vx::convert_to_vis_key(Key), false, false);
    if (IsTIdStringEmpty(id)) return true;
    vx::ResultSet rows = query("SELECT COUNT(*) AS PROPCOUNT FROM " + table() +
                                   " WHERE PARENTID = :PARENTID AND NOT(DATATYPE = :TREEDATATYPE)",
                               {{"PARENTID", Variant(id.text())}, {"TREEDATATYPE", Variant(kTree)}});
    // COUNT(*) without grouping gives one row even when nothing matches, so row 0 can be read
    // unchecked.
    result = rows.value(0, "PROPCOUNT").to_int64() == 0;
  } catch (const std::exception& e) {
    fail(e);
  }
  return result;
}

// True means the statement ran, not that a value was found. False with a cleared message means the
// node does not exist.
bool TvxConfigManager::DeleteConfigValue(const std::u16string& Key, const std::u16string& VarName, bool DeleteAlike) {
  const std::u16string name = vx::trim_key(VarName);
  try {
    require_table();
    const TIdType id = GetParentTreeId(Key, false, false);
    if (IsTIdStringEmpty(id)) {
      set_message({});
      return false;
    }
    // Node rows stay: deleting one would orphan its subtree.
    const std::string sql = "DELETE FROM " + table() +
                            (DeleteAlike ? " WHERE KEYNAME like :KEYNAME AND PARENTID = :PARENTID"
                                         : " WHERE KEYNAME = :KEYNAME AND PARENTID = :PARENTID") +
                            " AND NOT DATATYPE = :TREEDATATYPE";
    // With DeleteAlike the name is a prefix: Col also removes Col1 and Color, and an empty name
    // matches all values of the node.
    execute(sql, {{"KEYNAME", Variant(DeleteAlike ? name + u"%" : name)},
                  {"PARENTID", Variant(id.text())},
                  {"TREEDATATYPE", Variant(kTree)}});
    set_message({});
    return true;
  } catch (const std::exception& e) {
    fail(e);
    return false;
  }
}

// PropertyId must belong to a value. There is no DATATYPE condition here, so the id of a node
// would delete its row and orphan the subtree. An id without a row still gives true.
bool TvxConfigManager::DeleteConfigValueById(const TIdType& PropertyId) {
  try {
    execute("DELETE FROM " + table() + " WHERE ID = :ID", {{"ID", Variant(PropertyId.text())}});
    set_message({});
    return true;
  } catch (const std::exception& e) {
    fail(e);
    return false;
  }
}
