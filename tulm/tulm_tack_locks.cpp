// TvxTULMManager: the in-memory document locks and the stack-id counter
// (see vx_tulm_manager.h).
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "config/vx_config_manager.h"
#include "foundation/vx_strings.h"
#include "platform/datetime/clock.h"
#include "platform/rtl/exception.h"
#include "tulm/vx_tulm_manager.h"

namespace {

// Node of the configuration store under which GetStackId saves its counter.
constexpr char16_t kStackBasicsNode[] = u"/velmo/Software/velmo tulm daemon/Basics";
constexpr int64_t kTackLockExpiryMsecs = 1200000;  // 20 minutes

// Milliseconds of the steady clock: the clock seam's time since start when
// a test installed a clock, else the system's steady clock.
uint64_t tack_lock_msecs() {
  // With an installed clock, tests can move lock ages forward without waiting.
  if (const std::shared_ptr<const vx::Clock> clock = vx::installed_clock()) return clock->boot_msecs();
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

// Scans from the lowest index, so among several matches the lowest entry is returned. The field to
// compare is passed as a member pointer, which lets one loop serve document and session ids. The
// caller must hold FTackLock for as long as it uses the pointer.
TvxTackLock* first_active_tack_lock(TvxTackLocks& locks, TIdType TvxTackLock::*field, const TIdType& id) {
  for (TvxTackLock& lock : locks)
    if (lock.Active && lock.*field == id) return &lock;
  return nullptr;
}

}  // namespace

// The check for an existing lock and the taking of an entry happen under one exclusive hold;
// otherwise two sessions could both find the document free.
bool TvxTULMManager::LockTack(const TIdType& QueueId, const TIdType& TackId, const TIdType& SessionId) {
  std::unique_lock<std::shared_mutex> hold(FTackLock);
  if (first_active_tack_lock(FTackLocks, &TvxTackLock::TackId, TackId)) return false;
  TvxTackLock* entry = nullptr;
  for (TvxTackLock& lock : FTackLocks)
    if (!lock.Active) {
      entry = &lock;
      break;
    }
  if (!entry) {
    const size_t old_size = FTackLocks.size();
    // Doubles the table, from 100 entries to 200 for instance, and an empty one grows to 1. The
    // entry is addressed after the resize, which may move the elements.
    FTackLocks.resize(old_size == 0 ? 1 : old_size * 2);
    entry = &FTackLocks[old_size];
  }
  entry->Active = true;
  entry->QueueId = QueueId;
  entry->TackId = TackId;
  entry->SessionId = SessionId;
  entry->HeartBeat = tack_lock_msecs();
  return true;
}

void TvxTULMManager::UnlockTack(const TIdType& TackId) {
  std::unique_lock<std::shared_mutex> hold(FTackLock);
  // Overwriting with a fresh record frees the entry and clears its ids and heartbeat as well. An
  // unknown document changes nothing.
  if (TvxTackLock* lock = first_active_tack_lock(FTackLocks, &TvxTackLock::TackId, TackId)) *lock = TvxTackLock();
}

void TvxTULMManager::UnlockSessionTacks(const TIdType& SessionId) {
  std::unique_lock<std::shared_mutex> hold(FTackLock);
  if (TvxTackLock* lock = first_active_tack_lock(FTackLocks, &TvxTackLock::SessionId, SessionId)) *lock = TvxTackLock();
}

void TvxTULMManager::UpdateTackLock(const TIdType& SessionId) {
  std::unique_lock<std::shared_mutex> hold(FTackLock);
  if (TvxTackLock* lock = first_active_tack_lock(FTackLocks, &TvxTackLock::SessionId, SessionId))
    lock->HeartBeat = tack_lock_msecs();
}

void TvxTULMManager::CheckTackLocks() {
  TvxTackLock released;
  {
    std::unique_lock<std::shared_mutex> hold(FTackLock);
    const uint64_t now = tack_lock_msecs();
    for (TvxTackLock& lock : FTackLocks) {
      // The unsigned difference is read as signed, so a heartbeat 5 ms ahead of now gives -5 and a
      // distance of 5, not a huge age. A distance of exactly 1200000 is still kept.
      if (!lock.Active || std::llabs(static_cast<int64_t>(now - lock.HeartBeat)) <= kTackLockExpiryMsecs) continue;
      // Copied before the entry is cleared, since the log line needs the ids.
      released = lock;
      lock = TvxTackLock();
      break;
    }
  }
  // The line is written after the table is free again.
  if (released.Active)
    Log(vxLog_Warning,
        u"tack lock of " + released.TackId.text() + u" released (sessionid " + released.SessionId.text() + u")",
        u"localhost", 0, vxLOT_System);
}

TvxTackLocks TvxTULMManager::TackLockSnapshot() const {
  std::shared_lock<std::shared_mutex> hold(FTackLock);
  // The copy is made while the shared hold lasts, so the caller gets a consistent table that later
  // changes do not touch.
  return FTackLocks;
}

std::u16string TvxTULMManager::GetStackId() {
  // Held through the store write, so numbers reach the store in the order they were given out.
  std::lock_guard<std::mutex> job(FJobLock);
  // Past the largest number the counter wraps instead of overflowing.
  FStackIdCounter = static_cast<int32_t>(static_cast<uint32_t>(FStackIdCounter) + 1u);
  // A failed write raises (the store raises its errors); the number stays
  // counted in memory, so this manager skips it.
  if (!FConfigManager->SetConfigValue(kStackBasicsNode, u"StackIdCounter", Variant(FStackIdCounter)))
    throw Exception(FConfigManager->Message);
  const std::u16string number = TvxStrings::FillIntNullW(FStackIdCounter, FStackIdNumLength);
  std::u16string id = FStackIdTemplate;
  constexpr std::u16string_view kPlaceholder = u"%stacknum";
  // The search resumes behind the inserted number: in "S-%stacknum-%stacknum" the first hit is at
  // 2, and after "000001" the next is found at 9.
  for (size_t at = id.find(kPlaceholder); at != std::u16string::npos; at = id.find(kPlaceholder, at + number.size()))
    id.replace(at, kPlaceholder.size(), number);
  return TvxStrings::CheckDefaultPlaceHolders(id, u"", u"");
}
