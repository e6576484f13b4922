/*
 * Holds one stop-word list per language id in a single shared instance. SetListForLanguage builds
 * a list from text, GetListForLanguage hands out a pointer to it, and RemoveListForLanguage takes
 * it out again. One mutex guards the map during these calls but not the later use of a list, which
 * stays the property of the cache.
 */
#include "foundation/vx_stopword_cache.h"

#include <memory>

#include "platform/text/trim.h"

TvxStopwordCache::TvxStopwordCache() : StopWordLists(false) {}

TvxStopwordCache::~TvxStopwordCache() {
  // The lists belong to the cache: let the key list free them.
  StopWordLists.SetOwnObjects(true);
  StopWordLists.Clear();
}

TvxStopwordCache* TvxStopwordCache::GetInstance() {
  // Created once, on first use, also when several threads ask at once.
  static TvxStopwordCache instance;
  return &instance;
}

TStringList* TvxStopwordCache::GetListForLanguage(const std::u16string& LanguageID) {
  std::lock_guard<std::mutex> guard(lock_);
  return static_cast<TStringList*>(StopWordLists.Get(LanguageID));
}

bool TvxStopwordCache::IsInCache(const std::u16string& LanguageID) {
  std::lock_guard<std::mutex> guard(lock_);
  return StopWordLists.Contains(LanguageID);
}

bool TvxStopwordCache::SetListForLanguage(const std::u16string& ListAsStringCRLFSeperated,
                                          const std::u16string& LanguageId) {
  if (vx::trim_view(ListAsStringCRLFSeperated).empty()) return false;
  auto list = std::make_unique<TStringList>();
  list->SetText(ListAsStringCRLFSeperated);
  std::lock_guard<std::mutex> guard(lock_);
  // The first list for a language stays; the new one is freed by the unique_ptr.
  if (StopWordLists.Contains(LanguageId)) return false;
  StopWordLists.Put(LanguageId, list.release(), false);
  return true;
}

bool TvxStopwordCache::RemoveListForLanguage(const std::u16string& LanguageID) {
  std::lock_guard<std::mutex> guard(lock_);
  // Ownership has to be on before Remove, so that the list is freed with its entry.
  StopWordLists.SetOwnObjects(true);
  StopWordLists.Remove(LanguageID);
  return true;
}
