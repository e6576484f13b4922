// TvxConfigManager: node properties: loading a node, a subtree and a named
// group, writing a list back, the by-name operations on a list and the
// context help look-up (see vx_config_manager.h).
#include <algorithm>
#include <string>

#include "config/config_table.h"
#include "config/vx_config_manager.h"
#include "foundation/case_copy.h"
#include "foundation/vx_conversion.h"
#include "foundation/vx_tools.h"
#include "foundation/vx_types.h"
#include "platform/datetime/clock.h"
#include "platform/db/connection.h"
#include "platform/db/statement.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"

namespace {

using vx::kTree;
constexpr char16_t kBinary[] = u"BINARY";

// A whole number of a name: "12" 12, "3.0" 3, "12a" and "" 0.
uint32_t whole_number(const std::u16string& text) {
  return static_cast<uint32_t>(TvxConversion::StrToInt(text, 0));
}

}  // namespace

// Loads the values directly below one node in name order. ExtendList keeps the entries already in
// the list and, unless AllowDuplicates is set, overwrites an entry of the same name instead of
// adding a second one.
bool TvxConfigManager::GetNodeProperties(const std::u16string& Key, TProperties& Properties, bool WithValues,
                                         bool Raw, bool CanCreate, const std::u16string& PropertyPrefix,
                                         const std::string& ValueSeparator, bool ExtendList, bool WithBinaries,
                                         bool AllowDuplicates) {
  (void)ValueSeparator;  // takes part in no step
  set_message({});
  if (!ExtendList) Properties.clear();
  try {
    require_table();
    const std::u16string key = vx::convert_to_vis_key(Key);
    const TIdType id = GetParentTreeId(key, CanCreate, false);
    // Without CanCreate a missing node is a normal result with nothing to add; with it an empty id
    // means that no node could be made, and the call reports false.
    if (IsTIdStringEmpty(id)) return !CanCreate;
    std::lock_guard<std::recursive_mutex> db(DatabaseLock);
    // Tables of other structure types are read without the dimension, user and date columns, and
    // the loop below clears those fields instead of asking the rows for them.
    const bool v2 = TableStructureType == TST_V2;
    std::string sql = v2 ? (WithValues ? "SELECT ID,DATATYPE,KEYNAME,KEYVALUE,DIMENSION,CHANGEUSER,CHANGEDATE FROM "
                                       : "SELECT ID,DATATYPE,KEYNAME,DIMENSION,CHANGEUSER,CHANGEDATE FROM ")
                         : (WithValues ? "SELECT ID,DATATYPE,KEYNAME,KEYVALUE FROM " : "SELECT ID,DATATYPE,KEYNAME FROM ");
    // Binaries are filtered only when values are wanted; a call for names alone lists them even
    // with WithBinaries off.
    const bool skip_binaries = WithValues && !WithBinaries;
    // Nodes and values share one table, so the first DATATYPE condition keeps the child nodes out
    // of the result.
    sql += table() + (skip_binaries ? " WHERE PARENTID = :PARENTID AND NOT(DATATYPE = :DATATYPE) AND NOT(DATATYPE = "
                                      ":BINDATATYPE) AND KEYNAME LIKE :NAMEPREFIX ORDER BY KEYNAME"
                                    : " WHERE PARENTID = :PARENTID AND NOT(DATATYPE = :DATATYPE) AND KEYNAME LIKE "
                                      ":NAMEPREFIX ORDER BY KEYNAME");
    SqlParams params = {{"PARENTID", Variant(id.text())},
                        {"DATATYPE", Variant(kTree)},
                        {"NAMEPREFIX", Variant(PropertyPrefix + u"%")}};
    // Bound only when the statement contains the placeholder.
    if (skip_binaries) params.push_back({"BINDATATYPE", Variant(kBinary)});
    vx::ResultSet rows = query(sql, params);
    // The list grows by the full row count at once and next marks the first unused slot, so the
    // pointers taken below stay valid during the loop. With 2 entries and 3 rows, one of them a
    // known name, the size goes to 5, next ends at 4 and the final resize cuts the spare slot.
    size_t next = Properties.size();
    Properties.resize(Properties.size() + rows.row_count());
    for (size_t r = 0; r < rows.row_count(); ++r) {
      const std::u16string name = vx::trim_key(rows.text(r, "KEYNAME"));
      TProperty* target = nullptr;
      if (ExtendList && !AllowDuplicates)
        for (size_t i = 0; i < next && !target; ++i)
          if (Properties[i].Name == name) target = &Properties[i];
      if (!target) target = &Properties[next++];
      TProperty& p = *target;
      p.Name = name;
      // A reused entry may hold data of another node, so fields without a new value are cleared
      // and not skipped.
      p.SubName.clear();
      p.SORTL = UpperCaseCopy(name);
      p.SORTLN = whole_number(name);
      p.Id = TIdType(vx::trim_key(rows.text(r, "ID")));
      // Type names are cut to 8 characters here and in the in-memory operations below, so that
      // both give the same text.
      p.DataType = vx::trim_key(rows.text(r, "DATATYPE")).substr(0, 8);
      p.Values.clear();
      p.Path = key;
      if (v2) {
        p.User = vx::trim_key(rows.text(r, "CHANGEUSER"));
        // A program that wrote an empty text instead of NULL (SQLite keeps
        // it) left no date either.
        const Variant& changed = rows.value(r, "CHANGEDATE");
        const std::u16string* changed_text = changed.text();
        // NULL and blank text both become 0, which stands for no date.
        p.Changed = changed.is_null() || (changed_text && vx::trim_key(*changed_text).empty()) ? 0 : changed.to_date();
        p.Dimension = vx::trim_key(rows.text(r, "DIMENSION"));
      } else {
        p.User.clear();
        p.Changed = 0;
        p.Dimension.clear();
      }
      if (!WithValues)
        p.Value = Variant::Null();
      else if (Raw)
        p.Value = Variant(rows.text(r, "KEYVALUE"));
      else
        p.Value = TvxTypes::StrToVarExt(rows.text(r, "KEYVALUE"), rows.text(r, "DATATYPE"));
    }
    if (ExtendList) Properties.resize(next);
    return true;
  } catch (const std::exception& e) {
    fail(e);
    return false;
  }
}

// Collects the values of the node and everything below it. Duplicates are allowed because the same
// name may occur in several nodes. The list is extended and not cleared, so a caller who wants
// this subtree alone passes an empty one.
bool TvxConfigManager::GetRecursiveNodeProperties(const std::u16string& Key, TProperties& Properties, bool WithValues,
                                                  bool AddRelativePaths) {
  TConfigNodes nodes;
  GetRecursiveChildNodes(Key, nodes, true, true, true);
  for (const TConfigNode& node : nodes)
    GetNodeProperties(node.Key, Properties, WithValues, false, true, u"", "", true, true, true);
  if (AddRelativePaths) {
    const std::u16string root = vx::convert_to_vis_key(Key);
    // With the root "/src" the path "/src/x" becomes "/x" and "/src" itself becomes empty. The
    // length test keeps substr from throwing on a path shorter than the root.
    for (TProperty& p : Properties) p.Path = p.Path.size() >= root.size() ? p.Path.substr(root.size()) : u"";
  }
  return true;
}

// Loads the names that start with the prefix and keeps those that form a numbered or named group,
// with the part after the prefix in SubName. The work list leaves Properties untouched when
// loading fails.
bool TvxConfigManager::GetNodeSubProperties(const std::u16string& Key, TProperties& Properties,
                                            const std::u16string& PropertyPrefix, bool WithValues, bool NumSort) {
  try {
    TProperties work;
    if (!GetNodeProperties(Key, work, WithValues, false, false, PropertyPrefix, "", false, true, false)) return false;
    Properties.clear();
    const size_t n = PropertyPrefix.size();
    for (const TProperty& entry : work) {
      // Drops the bare prefix, and it makes the access to the character after the prefix valid.
      if (entry.Name.size() <= n) continue;
      const char16_t c = entry.Name[n];
      std::u16string rest = vx::trim_key(entry.Name.substr(n));
      const bool digits = !rest.empty() && std::all_of(rest.begin(), rest.end(), [](char16_t d) {
        return d >= u'0' && d <= u'9';
      });
      // An empty prefix lets all remaining names through. Otherwise a space, an underscore or
      // nothing but digits must follow: with "Field", the names "Field 2", "Field_x" and "Field10"
      // stay, while "FieldX" and "Field1a" go.
      if (!(n == 0 || (!rest.empty() && (c == u' ' || c == u'_' || digits)))) continue;
      if (c == u' ' || c == u'_') rest = vx::trim_key(entry.Name.substr(n + 1));
      TProperty copy = entry;
      copy.SubName = rest;
      copy.SORTL = UpperCaseCopy(entry.Name);
      // Replaces the number of the whole name by that of the rest: "Field10" had 0 and now sorts
      // as 10.
      copy.SORTLN = whole_number(rest);
      Properties.push_back(std::move(copy));
    }
    const bool numbered =
        std::any_of(Properties.begin(), Properties.end(), [](const TProperty& p) { return p.SORTLN != 0; });
    // Without any number the name order of the query stays. The sort is stable, so entries with
    // equal numbers keep that order too, and those without a number come first.
    if (NumSort && Properties.size() > 1 && numbered)
      std::stable_sort(Properties.begin(), Properties.end(),
                       [](const TProperty& a, const TProperty& b) { return a.SORTLN < b.SORTLN; });
    return true;
  } catch (const std::exception& e) {
    set_message(error_text(e));
    RaiseException(message());
    return false;
  }
}

// Writes the entries one by one in list order. An exception ends the loop and is raised again with
// its message; no step here takes back the entries written before it.
bool TvxConfigManager::SaveNodeProperties(const std::u16string& Key, TProperties& Properties, bool ForceDataType,
                                          bool UsePropertyPath, const TProgressCallBackProc& CallBack) {
  set_message({});
  const std::u16string key = vx::convert_to_vis_key(Key);
  try {
    for (const TProperty& p : Properties) {
      // Property paths are joined to the key as they stand, so they should be relative ones:
      // "/dst" and "/x" give "/dst/x". With an empty key the path is the whole target.
      const std::u16string target = UsePropertyPath ? (key.empty() ? p.Path : key + p.Path) : key;
      if (CallBack) CallBack(target + u"/" + p.Name);
      if (ForceDataType)
        SetConfigValue(target, p.Name, p.Value, p.DataType);
      else
        SetConfigValue(target, p.Name, p.Value);
    }
    return true;
  } catch (const std::exception& e) {
    set_message(error_text(e));
    RaiseException(message());
    return false;
  }
}

// Compares with SORTL, not Name, so letter case is ignored and an entry is found only if its SORTL
// was filled in upper case. Of several matches the first counts; -1 means none.
int32_t TvxConfigManager::GetPropertyIdByName(const std::u16string& Name, TProperties& Properties) {
  const std::u16string wanted = UpperCaseCopy(Name);
  for (size_t i = 0; i < Properties.size(); ++i)
    if (Properties[i].SORTL == wanted) return static_cast<int32_t>(i);
  return -1;
}

// With Extend a missing name is added to the list with the default, so a later look-up finds it.
// Only the list changes; nothing is stored in the table.
Variant TvxConfigManager::GetPropertyValueByName(const std::u16string& Name, const Variant& Default,
                                                 TProperties& Properties, bool Extend) {
  const int32_t index = GetPropertyIdByName(Name, Properties);
  if (index >= 0) return Properties[static_cast<size_t>(index)].Value;
  if (Extend) {
    TProperty p;
    p.Id = TvxTools::CreateId();
    p.Name = Name;
    p.SORTL = UpperCaseCopy(Name);
    p.SORTLN = whole_number(p.SORTL);
    p.Value = Default;
    p.DataType = TvxTypes::GetVarTypeStr(Default.VarType()).substr(0, 8);
    p.User = Username;
    p.Changed = Now();
    Properties.push_back(std::move(p));
  }
  return Default;
}

// The first list wins over the defaults, and Default is used when neither has the name. Neither
// list is changed.
Variant TvxConfigManager::GetPropertyValueByName(const std::u16string& Name, const Variant& Default,
                                                 TProperties& Properties, TProperties& DefaultProperties) {
  int32_t index = GetPropertyIdByName(Name, Properties);
  if (index >= 0) return Properties[static_cast<size_t>(index)].Value;
  index = GetPropertyIdByName(Name, DefaultProperties);
  if (index >= 0) return DefaultProperties[static_cast<size_t>(index)].Value;
  return Default;
}

// Returns true when an existing entry was changed and false when one was added, so false is no
// failure. An existing entry keeps its Id and Path.
bool TvxConfigManager::SetPropertyValueByName(const std::u16string& Name, const std::u16string& SubName,
                                              const Variant& Value, TProperties& Properties) {
  const int32_t index = GetPropertyIdByName(Name, Properties);
  if (index < 0) Properties.push_back(TProperty());
  // Taken after the push_back, which may move the elements and would invalidate an earlier
  // reference.
  TProperty& p = index < 0 ? Properties.back() : Properties[static_cast<size_t>(index)];
  p.Name = Name;
  p.SubName = SubName;
  p.SORTL = UpperCaseCopy(Name);
  p.Value = Value;
  p.DataType = TvxTypes::GetVarTypeStr(Value.VarType()).substr(0, 8);
  p.User = Username;
  p.Changed = Now();
  return index >= 0;
}

bool TvxConfigManager::SetPropertyValueByName(const std::u16string& Name, const Variant& Value,
                                              TProperties& Properties) {
  // The empty SubName also replaces one that an existing entry had.
  return SetPropertyValueByName(Name, u"", Value, Properties);
}

bool TvxConfigManager::DeletePropertyValueByName(const std::u16string& Name, TProperties& Properties) {
  const int32_t index = GetPropertyIdByName(Name, Properties);
  if (index < 0) return false;
  Properties.erase(Properties.begin() + index);
  return true;
}

// Looks in the system area first and in the customer area only if that gave no text; an empty text
// counts as no help. An exception is not raised again but ends in false, an empty buffer and the
// message.
bool TvxConfigManager::Check4ContextHelp(const std::u16string& Key, std::u16string& HelpBuffer,
                                         TContextHelpArea& CHArea) {
  CHArea = CH_None;
  try {
    // Has to run before class_id, which supplies the nodes of the two areas.
    LoadClassKeyIds(false);
    const Variant none{std::u16string()};
    HelpBuffer = GetConfigValue(class_id(KId_ClassesContextHelpSys).text(), Key, none, false).to_string();
    if (!HelpBuffer.empty()) {
      CHArea = CH_System;
    } else {
      HelpBuffer = GetConfigValue(class_id(KId_ClassesContextHelpCus).text(), Key, none, false).to_string();
      if (!HelpBuffer.empty()) CHArea = CH_Customer;
    }
    return !HelpBuffer.empty();
  } catch (const std::exception& e) {
    set_message(error_text(e));
    HelpBuffer.clear();
    return false;
  }
}
