// TvxConfigManager: the node-id cache and the change marker (see
// vx_config_manager.h). Tick counts come from the clock seam and are
// compared in unsigned 32-bit arithmetic (they wrap after 49.7 days).
#include <string>

#include "config/vx_config_manager.h"
#include "platform/datetime/clock.h"

namespace {

constexpr char16_t kStatuses[] = u"/velmo/Classes/Statuses";
constexpr char16_t kChangeTicks[] = u"DatabaseChangeTicks";

}  // namespace

bool TvxConfigManager::InitCache() {
  std::lock_guard<std::recursive_mutex> cache(CacheLock);
  for (TConfigCacheRecord& entry : ConfigCache) entry = TConfigCacheRecord();
  return true;
}

bool TvxConfigManager::ResetCache() {
  InitCache();
  LoadClassKeyIds(false);
  return true;
}

bool TvxConfigManager::GetCacheKeyId(const std::u16string& Key, TIdType& KeyId, bool CheckState) {
  if (!CacheEnabled) return false;
  if (CheckState) CheckDatabaseChangeState();
  std::lock_guard<std::recursive_mutex> cache(CacheLock);
  KeyId = TIdType();
  const uint32_t now = vx::tick_count();
  for (TConfigCacheRecord& entry : ConfigCache) {
    if (!entry.Active || entry.Key != Key) continue;
    if (now - entry.Ticks < CacheLeaseTime) {
      KeyId = entry.KeyId;
      return true;
    }
    entry = TConfigCacheRecord();  // expired
  }
  return false;
}

bool TvxConfigManager::GetCacheKeyById(const TIdType& KeyId, std::u16string& Key) {
  if (!CacheEnabled) return false;
  CheckDatabaseChangeState();
  std::lock_guard<std::recursive_mutex> cache(CacheLock);
  Key.clear();
  const uint32_t now = vx::tick_count();
  for (TConfigCacheRecord& entry : ConfigCache) {
    if (!entry.Active || !(entry.KeyId == KeyId)) continue;
    if (now - entry.Ticks < CacheLeaseTime) {
      Key = entry.Key;
      return true;
    }
    entry = TConfigCacheRecord();
  }
  return false;
}

bool TvxConfigManager::SetCacheKeyId(const std::u16string& Key, const TIdType& KeyId) {
  if (!CacheEnabled || Key.empty() || IsTIdStringEmpty(KeyId)) return false;
  const std::u16string stored = vx::prepare_key(Key);
  TIdType existing;
  if (GetCacheKeyId(stored, existing, false)) return false;
  std::lock_guard<std::recursive_mutex> cache(CacheLock);
  for (TConfigCacheRecord& entry : ConfigCache) {
    if (entry.Active) continue;
    entry = TConfigCacheRecord{stored, KeyId, vx::tick_count(), true};
    return true;
  }
  return false;
}

bool TvxConfigManager::RemoveKeyFromCache(const std::u16string& Key) {
  const std::u16string stored = vx::prepare_key(Key);
  std::lock_guard<std::recursive_mutex> cache(CacheLock);
  for (TConfigCacheRecord& entry : ConfigCache)
    if (entry.Active && entry.Key.starts_with(stored)) entry = TConfigCacheRecord();
  return true;
}

bool TvxConfigManager::RemoveKeyIdFromCache(const TIdType& KeyId) {
  std::lock_guard<std::recursive_mutex> cache(CacheLock);
  // Every active entry: keys differing only in case are separate entries
  // of one node, and a stale one may stand before the active one.
  for (TConfigCacheRecord& entry : ConfigCache)
    if (entry.Active && entry.KeyId == KeyId) entry = TConfigCacheRecord();
  return true;
}

bool TvxConfigManager::SetDatabaseChangeState() {
  if (!v4Mode) return true;
  const uint32_t now = vx::tick_count();
  const bool written = SetConfigValue(kStatuses, kChangeTicks, Variant(now));
  LastDbChangeTicks = now;
  return written;
}

bool TvxConfigManager::CheckDatabaseChangeState() {
  LoadClassKeyIds(false);
  const uint32_t now = vx::tick_count();
  if (now - LastDbChangeTicksTest <= CacheCheckTime) return true;
  LastDbChangeTicksTest = now;
  const Variant marker = GetConfigValue(class_id(KId_ClassesStatus).text(), kChangeTicks, Variant(LastDbChangeTicks.load()), true);
  const uint32_t seen = static_cast<uint32_t>(marker.to_int64());
  if (seen == LastDbChangeTicks) return true;
  LastDbChangeTicks = seen;
  ResetCache();
  return false;
}

bool TvxConfigManager::SetSpecificDatabaseChangeState(const std::u16string& Flag) {
  return SetConfigValue(kStatuses, Flag, Variant(vx::tick_count()));
}

bool TvxConfigManager::CheckSpecificDatabaseChangeState(const std::u16string& Flag) {
  std::lock_guard<std::mutex> flags(flags_mutex_);  // one caller at a time changes DbChangeFlags
  uint32_t remembered = 0;
  TDbChangeFlag* known = nullptr;
  for (TDbChangeFlag& flag : DbChangeFlags)
    if (flag.Flag == Flag) {
      remembered = flag.Ticks;
      known = &flag;
      break;
    }
  if (vx::tick_count() - LastDbChangeTicksTest <= CacheCheckTime) return true;
  LoadClassKeyIds(false);
  const Variant value = GetConfigValue(class_id(KId_ClassesStatus).text(), Flag, Variant(int8_t(-1)), true);
  if (static_cast<uint32_t>(value.to_int64()) == remembered) return true;
  const uint32_t now = vx::tick_count();
  SetConfigValue(kStatuses, Flag, Variant(now));
  if (known)
    known->Ticks = now;
  else
    DbChangeFlags.push_back({Flag, now});
  return false;
}
