// TvxConfigManager: renaming a node, the text search over names and values
// and the format settings kept in the store (see vx_config_manager.h).
#include <string>

#include "config/config_table.h"
#include "config/vx_config_manager.h"
#include "foundation/case_copy.h"
#include "foundation/vx_types.h"
#include "platform/db/connection.h"
#include "platform/db/statement.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "platform/text/trim.h"

namespace {

using vx::kTree;

// The value shown for a hit: its start, or the 50 characters from 20
// before the match when the match lies further in.
std::u16string excerpt(const std::u16string& value, const std::u16string& word) {
  // The index found in the upper-cased copy is applied to value itself, so upper-casing must keep
  // the length. p is that index plus one, and 0 stands for no match.
  const size_t found = word.empty() ? std::u16string::npos : UpperCaseCopy(value).find(UpperCaseCopy(word));
  const size_t p = found == std::u16string::npos ? 0 : found + 1;
  // A match at index 0 to 49 shows the start: in 60 characters with the match at 9, p is 10 and
  // the first 50 come back with dots behind them.
  if (p < 51) return value.size() < 51 ? value : value.substr(0, 50) + u"...";
  return u"..." + value.substr(p - 21, 50) + u"...";
}

}  // namespace

// Drops the cached paths before it looks for siblings of the same name, so a refused duplicate has
// already lost its cache entries. Only KEYNAME is updated: the id stays, and the rows below keep
// pointing at it through PARENTID.
bool TvxConfigManager::RenameKeyById(const TIdType& KeyId, const std::u16string& NewName) {
  try {
    require_table();
    if (vx::trim_copy(NewName).empty()) throw Exception("empty node names not allowed here!");
    const std::u16string name = vx::decode_key_part(NewName);
    // The paths below the node carry its old name too.
    const std::u16string old_path = GetKeyNameByNodeId(KeyId);
    // Looking up the path can itself fill the cache, so both removals come after it.
    if (!old_path.empty()) RemoveKeyFromCache(old_path);
    RemoveKeyIdFromCache(KeyId);
    SetDatabaseChangeState();
    std::lock_guard<std::recursive_mutex> db(DatabaseLock);
    // A NULL PARENTID compares equal to nothing, so for such a row the count is 0 and the name
    // counts as free.
    vx::ResultSet rows = query("SELECT COUNT(*) AS KEYNAMECOUNT FROM " + table() +
                                   " WHERE PARENTID = (SELECT PARENTID FROM " + table() +
                                   " WHERE ID = :ID) AND KEYNAME = :KEYNAME",
                               {{"ID", Variant(KeyId.text())}, {"KEYNAME", Variant(name)}});
    if (rows.value(0, "KEYNAMECOUNT").to_int64() != 0) {
      set_message(u"configuration node with name " + name + u" already exists!");
      return false;
    }
    execute("UPDATE " + table() + " SET KEYNAME = :KEYNAME WHERE ID = :ID",
            {{"KEYNAME", Variant(name)}, {"ID", Variant(KeyId.text())}});
    set_message({});
    return true;
  } catch (const std::exception& e) {
    // With RaiseExceptions set this call throws, and the caller gets false only when it is off.
    fail(e);
    return false;
  }
}

bool TvxConfigManager::RenameKey(const std::u16string& Key, const std::u16string& NewName) {
  const TIdType id = GetParentTreeId(Key, false, false);
  if (IsTIdStringEmpty(id)) return false;
  return RenameKeyById(id, NewName);
}

bool TvxConfigManager::Search(const std::u16string& Value, int32_t MaxHits, TSearchResults& Results) {
  try {
    std::u16string pattern = Value;
    for (char16_t& c : pattern)
      if (c == u'*') c = u'%';
    if (pattern.empty()) pattern = u"%";
    // abc becomes %abc% and matches anywhere, while ab* is already ab% here and matches only from
    // the start.
    if (pattern.find(u'%') == std::u16string::npos) pattern = u"%" + pattern + u"%";
    std::u16string word;
    // The bare text is what excerpt looks for. From a*b it is ab, which the matching value a-b
    // does not contain, so that hit shows the start of its value.
    for (char16_t c : pattern)
      if (c != u'%') word += c;
    Results.clear();
    {
      std::lock_guard<std::recursive_mutex> db(DatabaseLock);
      vx::ResultSet rows = query("SELECT ID,KEYNAME,KEYVALUE,DATATYPE FROM " + table() +
                                     " WHERE (KEYNAME LIKE :QUERYVAL1 OR KEYVALUE LIKE :QUERYVAL2) AND (DATATYPE <> "
                                     ":DATATYPEVAL) ORDER BY KEYNAME",
                                 {{"QUERYVAL1", Variant(pattern)},
                                  {"QUERYVAL2", Variant(pattern)},
                                  {"DATATYPEVAL", Variant(u"BINARY")}});
      for (size_t r = 0; r < rows.row_count(); ++r) {
        TSearchResult hit;
        hit.Id = TIdType(vx::trim_copy(rows.text(r, "ID")));
        // An empty Name marks the hit as a node, and the loop over Results below relies on that.
        if (vx::trim_copy(rows.text(r, "DATATYPE")) != kTree) hit.Name = rows.text(r, "KEYNAME");
        hit.Value = excerpt(rows.text(r, "KEYVALUE"), word);
        Results.push_back(std::move(hit));
        // A MaxHits of 0 or less sets no limit. Since the rows come ordered by KEYNAME, a limit
        // keeps the first names.
        if (MaxHits > 0 && Results.size() >= static_cast<size_t>(MaxHits)) break;
      }
    }
    for (TSearchResult& hit : Results) {
      hit.Key = vx::convert_to_vis_key(GetKeyNameByNodeId(hit.Id));
      // The path of a property row is its node's: the cache must not
      // answer that path with the property's id.
      if (!hit.Name.empty()) RemoveKeyIdFromCache(hit.Id);
    }
    set_message({});
    return true;
  } catch (const std::exception& e) {
    fail(e);
    return false;
  }
}

TFormatSettings TvxConfigManager::GetV4FormatSettings() {
  LoadClassKeyIds(false);
  TFormatSettings settings = *DefaultFormatSettings();
  const std::u16string node = class_id(KId_ClassesLocale).text();
  // The last argument makes GetConfigValue store the given default when the value is missing. The
  // first call so fixes the process's settings in the store, and later calls return them even
  // after the process default has changed.
  const auto text = [&](const char16_t* name, const std::u16string& current) {
    return TvxTypes::VarToStr(GetConfigValue(node, name, Variant(current), true));
  };
  const auto format = [&](const char16_t* name, std::u16string& field) {
    field = vx::ansi_to_utf16(vx::utf16_to_ansi(text(name, field)));
  };
  // Only the first character counts, and an empty stored value leaves the default in place.
  const auto separator = [&](const char16_t* name, char16_t& field) {
    const std::u16string value = text(name, std::u16string(1, field));
    if (!value.empty()) field = value[0];
  };
  format(u"ShortDateFormat", settings.ShortDateFormat);
  format(u"LongDateFormat", settings.LongDateFormat);
  format(u"ShortTimeFormat", settings.ShortTimeFormat);
  format(u"LongTimeFormat", settings.LongTimeFormat);
  separator(u"DecimalSeparator", settings.DecimalSeparator);
  separator(u"ThousandSeparator", settings.ThousandSeparator);
  separator(u"DateSeparator", settings.DateSeparator);
  separator(u"TimeSeparator", settings.TimeSeparator);
  return settings;
}
