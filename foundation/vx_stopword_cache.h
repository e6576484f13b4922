// TvxStopwordCache: the process-wide stop-word lists per language code that
// TvxStrings::StemStringUseCacheW and the cached DeleteStopWords read. Filled
// only through SetListForLanguage. GetInstance creates the one object on
// first use (thread-safe); the key list is guarded by an internal lock, but a
// list handed out by GetListForLanguage must not be used while another
// thread removes it.
#pragma once

#include <mutex>
#include <string>

#include "foundation/vx_hash_lists.h"
#include "platform/classes/object.h"
#include "platform/classes/string_list.h"

class TvxStopwordCache : public TObject {
 public:
  TvxStopwordCache(const TvxStopwordCache&) = delete;
  TvxStopwordCache& operator=(const TvxStopwordCache&) = delete;

  // The one cache of the process; it lives until the process ends.
  static TvxStopwordCache* GetInstance();

  // The cached list of the language (its key compared ignoring case), or
  // nullptr. The list belongs to the cache.
  TStringList* GetListForLanguage(const std::u16string& LanguageID);
  bool IsInCache(const std::u16string& LanguageID);
  // Stores the lines of the text as the language's list. False when the
  // language has a list already (it is never replaced) or the text is empty
  // after trimming.
  bool SetListForLanguage(const std::u16string& ListAsStringCRLFSeperated, const std::u16string& LanguageId);
  // Removes and frees the language's list, if any; always true.
  bool RemoveListForLanguage(const std::u16string& LanguageID);

 private:
  TvxStopwordCache();
  ~TvxStopwordCache() override;

  std::mutex lock_;
  TvxObjectHashList StopWordLists;
};
