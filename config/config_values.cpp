// TvxConfigManager: values: reading, existence, the user-change test and
// the five forms of writing (see vx_config_manager.h). Every value, id and
// name is bound as a parameter.
#include <string>

#include "config/config_table.h"
#include "config/vx_config_manager.h"
#include "foundation/case_copy.h"
#include "foundation/vx_tools.h"
#include "foundation/vx_types.h"
#include "platform/datetime/clock.h"
#include "platform/db/connection.h"
#include "platform/db/statement.h"
#include "platform/rtl/exception.h"

namespace {

using vx::kTree;

bool has_slash(const std::u16string& key) { return key.find(u'/') != std::u16string::npos; }

// The value of a row: KEYVALUE read by DATATYPE.
Variant row_value(const vx::ResultSet& rows) {
  return TvxTypes::StrToVarExt(rows.text(0, "KEYVALUE"), rows.text(0, "DATATYPE"));
}

// The plain text of a value as the data layer converts it.
std::u16string plain_text(const Variant& value) {
  // A null or empty value gives the empty text, and so does one whose conversion raises, so
  // write_value can compare and store the result without an error path of its own.
  try {
    return value.is_null() || value.is_empty() ? std::u16string() : value.to_string();
  } catch (const std::exception&) {
    return {};
  }
}

std::u16string derived_type(const Variant& value) {
  return TvxTypes::GetVarTypeStr(value.VarType()).substr(0, 8);
}

}  // namespace

// A node id: the path resolved (Create as given), or a Key without "/" as
// the id itself.
TIdType TvxConfigManager::node_id_of(const std::u16string& Key, bool Create) {
  if (has_slash(Key)) return GetParentTreeId(Key, Create, false);
  return TIdType(Key);
}

Variant TvxConfigManager::GetConfigValue(const std::u16string& Key, const std::u16string& VarName,
                                         const Variant& Default, bool Create) {
  const std::u16string name = vx::trim_key(VarName);
  try {
    require_table();
    const TIdType node = node_id_of(Key, Create);
    if (IsTIdStringEmpty(node)) return Default;
    // Held from the look-up to the insert: otherwise two threads sharing this lock could both find
    // the value missing and both insert it. The mutex is recursive, so a method called in between
    // may take it again.
    std::lock_guard<std::recursive_mutex> db(DatabaseLock);
    vx::ResultSet rows = query("SELECT * FROM " + table() + " WHERE KEYNAME = :KEYNAME AND PARENTID = :PARENTID",
                               {{"KEYNAME", Variant(name)}, {"PARENTID", Variant(node.text())}});
    Variant result = Default;
    if (!rows.empty()) {
      result = row_value(rows);
    } else if (Create) {
      // The missing value is written with the type and text of Default, so a later call finds a
      // row. This call still returns Default itself, not what was stored.
      TvxConfigRowChange change;
      ExtendRecord(change);
      insert_row(TvxTools::CreateId(), node, name, derived_type(Default), Variant(TvxTypes::VarToStrExt(Default)), change);
    }
    set_message({});
    return result;
  } catch (const std::exception& e) {
    fail(e);
    // A failure gives an empty Variant, not Default, so a caller with a non-empty Default can tell
    // it from a missing value; read_doc_log_settings_from_store then puts in its own fallback.
    return Variant();
  }
}

Variant TvxConfigManager::GetConfigValueById(const TIdType& Id, const Variant& Default, bool Raw) {
  try {
    vx::ResultSet rows = query("SELECT * FROM " + table() + " WHERE ID = :ID", {{"ID", Variant(Id.text())}});
    set_message({});
    if (rows.empty()) return Default;
    return Raw ? Variant(rows.text(0, "KEYVALUE")) : row_value(rows);
  } catch (const std::exception& e) {
    fail(e);
    return Variant();
  }
}

// Answers false for a failure as well as for a missing node or row. The path is not created, since
// node_id_of gets Create off.
bool TvxConfigManager::ConfigValueExists(const std::u16string& Key, const std::u16string& VarName) {
  const std::u16string name = vx::trim_key(VarName);
  try {
    require_table();
    const TIdType node = node_id_of(Key, false);
    if (IsTIdStringEmpty(node)) return false;
    vx::ResultSet rows = query("SELECT * FROM " + table() + " WHERE KEYNAME = :KEYNAME AND PARENTID = :PARENTID",
                               {{"KEYNAME", Variant(name)}, {"PARENTID", Variant(node.text())}});
    set_message({});
    return !rows.empty();
  } catch (const std::exception& e) {
    fail(e);
    return false;
  }
}

bool TvxConfigManager::ConfigValueChangedByUser(const std::u16string& Key, const std::u16string& VarName) {
  const std::u16string name = vx::trim_key(VarName);
  // The first table generation has no CHANGEUSER column for the query below to select, so there
  // the answer is that no user changed the value.
  if (TableStructureType != TST_V2) return false;
  try {
    require_table();
    const TIdType node = node_id_of(Key, false);
    if (IsTIdStringEmpty(node)) return false;
    vx::ResultSet rows =
        query("SELECT CHANGEUSER FROM " + table() + " WHERE KEYNAME = :KEYNAME AND PARENTID = :PARENTID",
              {{"KEYNAME", Variant(name)}, {"PARENTID", Variant(node.text())}});
    set_message({});
    return !rows.empty() && !rows.text(0, "CHANGEUSER").empty();
  } catch (const std::exception& e) {
    fail(e);
    return false;
  }
}

// One write. DataType null: the derived form; else the form with a type
// name, user and date.
bool TvxConfigManager::write_value(const std::u16string& Key, const std::u16string& VarName, const Variant& Value,
                                   const std::u16string* DataType, const std::u16string& User, TDateTime Date,
                                   bool ForceTrackChanges) {
  try {
    require_table();
    // A Key without "/" is resolved as a one-level path too.
    const TIdType node = GetParentTreeId(Key, true, false);
    const std::u16string name = vx::trim_key(VarName);
    // An empty name writes nothing and still reports success, although the path has by then been
    // resolved with creation on.
    if (IsTIdStringEmpty(node) || name.empty()) return true;
    std::lock_guard<std::recursive_mutex> db(DatabaseLock);
    const bool typed = DataType && !DataType->empty();
    // A given name is put in upper case and cut to 8 characters: "WideString" is stored as
    // "WIDESTRI", and "bool" becomes "BOOL" and then "BOOLEAN". An empty name derives the type
    // from Value, but User and Date are still used below.
    std::u16string type = typed ? UpperCaseCopy(*DataType).substr(0, 8) : derived_type(Value);
    if (type == u"BOOL") type = u"BOOLEAN";
    // TREE rows are left out so that a child node with the value's name is not overwritten; the
    // value then gets a row of its own under the same parent.
    vx::ResultSet rows = query("SELECT * FROM " + table() +
                                   " WHERE KEYNAME = :KEYNAME AND PARENTID = :PARENTID AND NOT DATATYPE = :TREEDATATYPE",
                               {{"KEYNAME", Variant(name)}, {"PARENTID", Variant(node.text())},
                                {"TREEDATATYPE", Variant(kTree)}});
    // With a type name given the value goes to the text column as it is:
    // a text unchanged, bytes as bytes, anything else in its plain text.
    const Variant stored = !typed         ? Variant(TvxTypes::VarToStrExt(Value))
                           : Value.bytes() ? Value
                                           : Variant(plain_text(Value));
    TvxConfigRowChange change;
    if (DataType)
      ExtendRecord(change, User, Date, ForceTrackChanges);
    else
      ExtendRecord(change);
    if (!rows.empty()) {
      std::u16string old_text, old_type;
      // For "BINARY" the old text and type stay empty, so the test below cannot match and an
      // existing row is rewritten on each call.
      if (!DataType || *DataType != u"BINARY") {
        old_text = rows.text(0, "KEYVALUE");
        old_type = rows.text(0, "DATATYPE");
      }
      const std::u16string compare_type = DataType ? *DataType : type;
      // The same text and type skip the update, which also leaves the row's change columns as they
      // were. With the type name "INTEGER", writing 30 over a row "30" of type "INTEGER" touches
      // nothing, while 31 updates it.
      if (!(old_text == plain_text(Value) && old_type == compare_type))
        update_row(rows.text(0, "ID"), {{"KEYNAME", Variant(name)}, {"DATATYPE", Variant(type)}, {"KEYVALUE", stored}},
                   change);
    } else {
      insert_row(TvxTools::CreateId(), node, name, type, stored, change);
    }
    set_message({});
    return true;
  } catch (const std::exception& e) {
    fail(e);
    return false;
  }
}

bool TvxConfigManager::SetConfigValue(const std::u16string& Key, const std::u16string& VarName, const Variant& Value) {
  // The null type selects the derived form; write_value then does not read the user, date and flag
  // that follow it.
  return write_value(Key, VarName, Value, nullptr, std::u16string(), 0, false);
}

bool TvxConfigManager::SetConfigValue(const std::u16string& Key, const std::u16string& VarName, const Variant& Value,
                                      bool KeepUserContent) {
  // A value changed by a user is kept and the call reports success. ConfigValueChangedByUser
  // answers false on a first-generation table or after a failure, so in those cases the write goes
  // ahead.
  if (KeepUserContent && ConfigValueChangedByUser(Key, VarName)) return true;
  return SetConfigValue(Key, VarName, Value);
}

bool TvxConfigManager::SetConfigValue(const std::u16string& Key, const std::u16string& VarName, const Variant& Value,
                                      const std::u16string& DataType) {
  return SetConfigValue(Key, VarName, Value, DataType, Username, Now(), false);
}

bool TvxConfigManager::SetConfigValue(const std::u16string& Key, const std::u16string& VarName, const Variant& Value,
                                      const std::u16string& DataType, bool KeepUserContent) {
  if (KeepUserContent && ConfigValueChangedByUser(Key, VarName)) return true;
  return SetConfigValue(Key, VarName, Value, DataType);
}

bool TvxConfigManager::SetConfigValue(const std::u16string& Key, const std::u16string& VarName, const Variant& Value,
                                      const std::u16string& DataType, const std::u16string& User, TDateTime Date,
                                      bool ForceTrackChanges) {
  // Passing the address, even of an empty name, makes write_value hand User, Date and
  // ForceTrackChanges to ExtendRecord.
  return write_value(Key, VarName, Value, &DataType, User, Date, ForceTrackChanges);
}
