// TvxCloud: the client of the product family's community network: joining,
// logging in, loading and updating profiles, writing, searching and reading
// posts, and posting a benchmark score for a ranking. Each operation is one
// HTTP request to the community service, its parameters enciphered in the
// service encoding (the password too), its answer a config string; search
// and post answers stay a while in the help cache. Nothing in the daemon
// calls it. Operations return false and keep the reason in Message; they
// never raise, and no URL or query reaches Message or a log.
// One thread at a time per object (the help cache is internally locked).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "daemon/community_records.h"
#include "daemon/object_cache.h"
#include "foundation/records_basic.h"
#include "platform/classes/object.h"

class TvxCloud : public TObject {
 public:
  // The leases of the help cache's entries.
  static constexpr uint32_t kSearchLeaseMsecs = 30000;
  static constexpr uint32_t kPostItemsLeaseMsecs = 600000;
  // The longest search query sent (and cached).
  static constexpr size_t kMaxQueryLength = 100;

  // A client of the services at these base URLs: joining and benchmarks go
  // to PrimaryUrl, everything else to WorkUrl; while Available is false
  // every operation returns false at once.
  TvxCloud(const std::u16string& PrimaryUrl, const std::u16string& WorkUrl, bool Available);
  // Wipes the stored password.
  ~TvxCloud() override;
  TvxCloud(const TvxCloud&) = delete;
  TvxCloud& operator=(const TvxCloud&) = delete;

  TvxCache HelpCache{1000};
  std::u16string Message;
  std::u16string CloudServicesPrimaryUrl;
  std::u16string CloudServicesWorkUrl;
  bool CloudServicesAvailable = false;
  TvxQLTProfile QLTProfile;
  // Answers of searches and post items are cached only while it is true.
  bool HelpCacheActive = true;

  // The "Message" of a failed request's answer, else "Unspecified internal
  // server error (500)!".
  std::u16string GetExceptionResultMessage(std::string& Response);
  // "U", "F", "E" in any case; vxPO_Unknown for anything else.
  TvxPostOrigin GetPostOrigin(const std::u16string& Origin);
  // Empties the profile, the stored password overwritten first.
  void QLT_InitProfile();

  // Joins the network, or with ForgotPassword asks for a new password.
  bool QLT_Join(const std::u16string& Username, const std::u16string& eMail, bool ForgotPassword);
  // On success the profile takes the answer's id and these credentials and
  // is logged in; any failure logs it out. The copies given are wiped.
  bool QLT_Login(std::u16string Username, std::u16string Password);
  // The logged-in user's profile into QLTProfile (password and login state
  // stay).
  bool QLT_LoadProfile();
  // Another user's profile into the given record (its Author, Admin and
  // Password stay; LoggedIn becomes true).
  bool QLT_LoadProfile(const std::u16string& Username, TvxQLTProfile& Profile);
  // Sends QLTProfile (not its country) with the stored and the new
  // password; after an answer 200 the stored password is the new one, also
  // when the service then refuses the update. The copy given is wiped.
  bool QLT_UpdateProfile(std::u16string NewPassword);
  // Writes a post (logged in only); the language is the profile's when
  // empty. Drops the cached post items of the tag and of PostId.
  bool QLT_Post(const std::u16string& Tag, const std::u16string& Subject, const std::u16string& Text,
                const std::u16string& SearchTags, const std::u16string& Language, const TIdType& PostId,
                const TIdType& ParentId);
  // Full-text search (logged in only) with the query's first 100
  // characters; an answer of the last 30 s comes from the help cache.
  bool QLT_SearchPosts(const std::u16string& Query, TvxSearchResults& Results);
  // The items of a post (logged in only); an answer of the last 10 minutes
  // comes from the help cache.
  bool QLT_GetPostItems(const std::u16string& Id, TvxPostItems& PostItems, bool UpdateClicks);
  // Posts Score (two decimals) with the program's CPU platform and reads the
  // ranking. Rank and Competitors are 0 unless it succeeds; the three
  // scores change only when it succeeds.
  bool PostBenchmarkResult(double Score, int32_t& Rank, int32_t& Competitors, double& MaxScore, double& MinScore,
                           double& AvgScore);

 private:
  // The answer body of a GET or PUT of Command; raises with the answer's
  // message for a status other than 200.
  std::string request(const std::u16string& BaseUrl, const std::u16string& Command,
                      const std::vector<std::u16string>& Parameters, std::string* Body);
  // The cached answer of Key when there is one, else the answer of the
  // GET; kept under Key for Lease ms while HelpCacheActive.
  std::string cached_get(const std::u16string& Key, uint32_t Lease, const std::u16string& Command,
                         const std::vector<std::u16string>& Parameters);
};
