// TvxCloud: see community_client.h.
#include "daemon/community_client.h"

#include <exception>
#include <utility>

#include "config/vx_net.h"
#include "daemon/exception_text.h"
#include "foundation/case_copy.h"
#include "foundation/vx_conversion.h"
#include "foundation/vx_date_time.h"
#include "foundation/vx_strings.h"
#include "foundation/vx_tools.h"
#include "foundation/vx_types.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "runtime/config_tools.h"

namespace {

// Overwrites the texts it was given when it goes, on every way out of an
// operation: the copies of passwords an operation holds. Declared after
// the texts, so that it goes before them.
class CommunitySecretWipe {
 public:
  CommunitySecretWipe() = default;
  ~CommunitySecretWipe() {
    for (std::u16string* text : wide_) {
      // The overwrite has to come before clear(), which only sets the length to zero and can leave
      // the characters in the buffer.
      TvxStrings::ClearStringW(*text, 0);
      text->clear();
    }
    for (std::string* text : narrow_) {
      TvxStrings::ClearString(*text, 0);
      text->clear();
    }
  }
  // Not copyable: a copy would hold the same addresses and wipe the texts as soon as it went,
  // while the operation may still need them.
  CommunitySecretWipe(const CommunitySecretWipe&) = delete;
  CommunitySecretWipe& operator=(const CommunitySecretWipe&) = delete;

  // Keeps only the address. The text may be filled or changed later, but it must stay at its place
  // until the wipe runs, so a vector element is added only when the vector will not grow any more.
  void add(std::u16string& text) { wide_.push_back(&text); }
  void add(std::string& text) { narrow_.push_back(&text); }

 private:
  std::vector<std::u16string*> wide_;
  std::vector<std::string*> narrow_;
};

// Turns a body that is no config string into an exception, so that the catch block of the calling
// operation treats it like a refusal by the service.
void parse_community_answer(TvxConfigTools& answer, std::string& body) {
  std::u16string root;
  if (!answer.ParseConfigString(body, root, false)) throw Exception(answer.Message);
}

// A parameter that is absent reads as an empty text, so callers cannot tell it from one that was
// sent empty.
std::u16string community_text(TvxConfigTools& answer, const char16_t* name) {
  return TvxTypes::VarToStr(answer.GetConfigParam(name, Variant(std::u16string())));
}

// An answer without "Result" counts as refused, because the default is false.
bool community_result(TvxConfigTools& answer) { return answer.GetConfigParam(u"Result", Variant(false)).to_bool(); }

// Goes through the text and StrToBool, since the service may write a flag as a word: "yes", "X"
// and "ja" count as true, "no" as false.
bool community_flag(TvxConfigTools& answer, const char16_t* name) {
  return TvxConversion::StrToBool(community_text(answer, name));
}

// The reason of a refused join or login: the answer's "Message".
std::u16string community_refusal(TvxConfigTools& answer) {
  const std::u16string message = community_text(answer, u"Message");
  return message.empty() ? u"no reason given" : message;
}

// The index is the position in ConfigList. An absent attribute gives an empty text, from which the
// callers make an empty id or an unknown origin.
std::u16string community_attribute(TvxConfigTools& answer, int32_t index, const char16_t* name) {
  return TvxTypes::VarToStr(answer.GetAttribute(index, name, Variant(std::u16string()), true));
}

// Fills what both profile loads take from an answer.
void fill_common_profile(TvxConfigTools& answer, TvxQLTProfile& profile) {
  // The callers check "Result" first, so a refused answer leaves the record as it was. After a
  // good answer each field here is replaced, and one that the answer lacks becomes empty.
  // Password, LoggedIn, Author and Admin are left to the callers.
  profile.Id = TIdType(community_text(answer, u"Id"));
  profile.Username = community_text(answer, u"Username");
  profile.Trusted = community_flag(answer, u"Trusted");
  profile.Certified = community_flag(answer, u"Certified");
  profile.eMail = community_text(answer, u"eMail");
  profile.Forename = community_text(answer, u"Forename");
  profile.Surname = community_text(answer, u"Surname");
  profile.Company = community_text(answer, u"Company");
  profile.Website = community_text(answer, u"Website");
  profile.Phone = community_text(answer, u"Phone");
  profile.Country = community_text(answer, u"Country");
  profile.City = community_text(answer, u"City");
  profile.Language = community_text(answer, u"Language");
  // The pictures are bytes, not text: they are read as narrow strings and must not take the way
  // through UTF-16 that the other fields take.
  profile.Avatar100 = answer.GetConfigParam(u"Avatar100", Variant(std::string())).to_ansi_string();
  profile.Avatar40 = answer.GetConfigParam(u"Avatar40", Variant(std::string())).to_ansi_string();
  profile.About = community_text(answer, u"About");
}

}  // namespace

TvxCloud::TvxCloud(const std::u16string& PrimaryUrl, const std::u16string& WorkUrl, bool Available)
    : CloudServicesPrimaryUrl(PrimaryUrl), CloudServicesWorkUrl(WorkUrl), CloudServicesAvailable(Available) {}

// The string's own destructor would give the memory back with the password still in it.
TvxCloud::~TvxCloud() { TvxStrings::ClearStringW(QLTProfile.Password, 0); }

std::string TvxCloud::request(const std::u16string& BaseUrl, const std::u16string& Command,
                              const std::vector<std::u16string>& Parameters, std::string* Body) {
  std::string url;
  std::u16string wide_url;
  // Declared after both URLs, so it is destroyed before them. They are added while still empty;
  // because the wipe holds addresses, it covers what is assigned below, also when building the URL
  // or the request throws. The URL matters because it carries the parameters, passwords among
  // them.
  CommunitySecretWipe wipe;
  wipe.add(url);
  wipe.add(wide_url);
  url = TvxNet::BuildUrl(BaseUrl, Command, Parameters, vxENC_Service);
  wide_url = vx::ansi_to_utf16(url);
  int32_t code = 0;
  // A body selects PUT, a null pointer GET. Only the profile update and the writing of a post pass
  // one.
  std::string answer = Body ? TvxNet::HTTPPutBuffer(wide_url, *Body, code) : TvxNet::HTTPGet(wide_url, code);
  // Any status but 200 is a failure here, other 2xx codes included, so callers only ever see the
  // body of a 200.
  if (code != 200) throw Exception(GetExceptionResultMessage(answer));
  return answer;
}

std::string TvxCloud::cached_get(const std::u16string& Key, uint32_t Lease, const std::u16string& Command,
                                 const std::vector<std::u16string>& Parameters) {
  // An empty text stands for "not cached". The cache is asked even while HelpCacheActive is false;
  // that switch only stops entries from being added or renewed.
  std::string body = HelpCache.Get(Key, Variant(std::string())).to_ansi_string();
  // A failed request throws here, before anything is stored, so an error answer never enters the
  // cache.
  if (body.empty()) body = request(CloudServicesWorkUrl, Command, Parameters, nullptr);
  // Also an answer from the cache: a repeated request keeps it alive.
  if (HelpCacheActive) HelpCache.Add(Key, Variant(body), Lease);
  return body;
}

std::u16string TvxCloud::GetExceptionResultMessage(std::string& Response) {
  TvxConfigTools answer;
  std::u16string root;
  // An error body need not come from the service itself. When it cannot be parsed, or has no
  // "Message", the fixed text below is used.
  if (answer.ParseConfigString(Response, root, false)) {
    const std::u16string message = community_text(answer, u"Message");
    if (!message.empty()) return message;
  }
  // Used for each status other than 200, whatever the number in the text: a 503 with an HTML page
  // ends here too.
  return u"Unspecified internal server error (500)!";
}

TvxPostOrigin TvxCloud::GetPostOrigin(const std::u16string& Origin) {
  // The whole text is compared, not its first letter: "u" gives vxPO_User, but "uf" is unknown.
  const std::u16string code = UpperCaseCopy(Origin);
  if (code == u"U") return vxPO_User;
  if (code == u"F") return vxPO_Forum;
  if (code == u"E") return vxPO_ZEFT;
  return vxPO_Unknown;
}

void TvxCloud::QLT_InitProfile() {
  // Overwritten before the assignment, which may release the old buffer or reuse only part of it.
  TvxStrings::ClearStringW(QLTProfile.Password, 0);
  QLTProfile = TvxQLTProfile();
}

bool TvxCloud::QLT_Join(const std::u16string& Username, const std::u16string& eMail, bool ForgotPassword) {
  if (!CloudServicesAvailable) return false;
  try {
    std::string body = request(
        CloudServicesPrimaryUrl, u"vxjoinnetwork",
        {u"Username=" + Username, u"eMail=" + eMail, u"ForgotPassword=" + TvxConversion::BoolToStr(ForgotPassword)},
        nullptr);
    TvxConfigTools answer;
    parse_community_answer(answer, body);
    // Thrown and caught within this function, so that a refusal reaches Message the same way as a
    // transport error. The answer "name taken" becomes "QLT join exception (name taken)".
    if (!community_result(answer)) throw Exception(u"QLT join exception (" + community_refusal(answer) + u")");
    return true;
  } catch (const std::exception& error) {
    Message = ExceptionMessage(error);
    return false;
  }
}

// Both credentials come by value, so that the wipe overwrites this operation's own copies and not
// the strings of the caller.
bool TvxCloud::QLT_Login(std::u16string Username, std::u16string Password) {
  std::vector<std::u16string> parameters;
  CommunitySecretWipe wipe;
  wipe.add(Username);
  wipe.add(Password);
  // Tested only after the copies are registered, so that they are wiped on this early return as
  // well. The login state does not change here.
  if (!CloudServicesAvailable) return false;
  parameters.push_back(u"Username=" + Username);
  parameters.push_back(u"Password=" + Password);
  // Added after the last push_back: growth of the vector would move the element and leave the wipe
  // with a dead address.
  wipe.add(parameters.back());
  try {
    std::string body = request(CloudServicesWorkUrl, u"vxlogin", parameters, nullptr);
    TvxConfigTools answer;
    parse_community_answer(answer, body);
    if (!community_result(answer)) throw Exception(u"Login denied: " + community_refusal(answer));
    QLTProfile.Id = TIdType(community_text(answer, u"Id"));
    // The name is the one given by the caller, not one from the answer. QLT_LoadProfile and
    // QLT_UpdateProfile send it later.
    QLTProfile.Username = Username;
    // The old password is overwritten before the new one replaces it, since a longer one may bring
    // a new buffer.
    TvxStrings::ClearStringW(QLTProfile.Password, 0);
    QLTProfile.Password = Password;
    QLTProfile.LoggedIn = true;
    return true;
  } catch (const std::exception& error) {
    // A failed attempt also ends an earlier login, and posts, searches and post items then return
    // false until the next successful one. Id, name and password of the profile stay.
    QLTProfile.LoggedIn = false;
    Message = ExceptionMessage(error);
    return false;
  }
}

bool TvxCloud::QLT_LoadProfile() {
  if (!CloudServicesAvailable) return false;
  try {
    std::string body = request(CloudServicesWorkUrl, u"vxgetuserinfo", {u"Username=" + QLTProfile.Username}, nullptr);
    TvxConfigTools answer;
    parse_community_answer(answer, body);
    // Unlike join and login, the loads pass on the service's text without a prefix.
    if (!community_result(answer)) throw Exception(community_text(answer, u"Message"));
    fill_common_profile(answer, QLTProfile);
    // Only the own profile takes these two flags from the answer; the overload for other users
    // leaves them alone.
    QLTProfile.Author = community_flag(answer, u"Author");
    QLTProfile.Admin = community_flag(answer, u"Admin");
    return true;
  } catch (const std::exception& error) {
    Message = ExceptionMessage(error);
    return false;
  }
}

bool TvxCloud::QLT_LoadProfile(const std::u16string& Username, TvxQLTProfile& Profile) {
  if (!CloudServicesAvailable) return false;
  try {
    std::string body = request(CloudServicesWorkUrl, u"vxgetuserinfo", {u"Username=" + Username}, nullptr);
    TvxConfigTools answer;
    parse_community_answer(answer, body);
    if (!community_result(answer)) throw Exception(community_text(answer, u"Message"));
    // Reached only after the answer was accepted, so a refusal leaves the caller's record
    // untouched.
    fill_common_profile(answer, Profile);
    Profile.LoggedIn = true;
    return true;
  } catch (const std::exception& error) {
    Message = ExceptionMessage(error);
    return false;
  }
}

bool TvxCloud::QLT_UpdateProfile(std::u16string NewPassword) {
  std::vector<std::u16string> parameters;
  CommunitySecretWipe wipe;
  wipe.add(NewPassword);
  if (!CloudServicesAvailable) return false;
  const TvxQLTProfile& p = QLTProfile;
  // Room for exactly the thirteen entries below, so the vector never reallocates while they are
  // pushed and no password text is moved on the way. Adjust the number when an entry is added.
  parameters.reserve(13);
  parameters.push_back(u"UserId=" + p.Id.text());
  parameters.push_back(u"Username=" + p.Username);
  parameters.push_back(u"eMail=" + p.eMail);
  parameters.push_back(u"Password=" + p.Password);
  parameters.push_back(u"Forename=" + p.Forename);
  parameters.push_back(u"Surname=" + p.Surname);
  parameters.push_back(u"Company=" + p.Company);
  parameters.push_back(u"Website=" + p.Website);
  parameters.push_back(u"Phone=" + p.Phone);
  parameters.push_back(u"City=" + p.City);
  parameters.push_back(u"Language=" + p.Language);
  parameters.push_back(u"About=" + p.About);
  parameters.push_back(u"NewPassword=" + NewPassword);
  // Index 3 is the "Password=" entry, the fourth one pushed, and back() is "NewPassword=". The
  // order above and these two lines must change together, or a password stays unwiped.
  wipe.add(parameters[3]);
  wipe.add(parameters.back());
  try {
    TvxConfigTools pictures;
    // The pictures travel in the PUT body, apart from the text fields, which go into the URL.
    pictures.AddConfigParam(u"Avatar100", Variant(p.Avatar100), true, false);
    pictures.AddConfigParam(u"Avatar40", Variant(p.Avatar40), true, false);
    std::string body = pictures.BuiltConfigString(u"vxQLTProfile", false, false, false);
    std::string reply = request(CloudServicesWorkUrl, u"vxupdateprofile", parameters, &body);
    // Reached only after a 200, as request() throws for anything else. The stored password changes
    // before "Result" is read, so a refused update returns false with the new password already in
    // place.
    TvxStrings::ClearStringW(QLTProfile.Password, 0);
    QLTProfile.Password = NewPassword;
    TvxConfigTools answer;
    parse_community_answer(answer, reply);
    if (!community_result(answer)) throw Exception(u"Profile update exception: " + community_text(answer, u"Message"));
    return true;
  } catch (const std::exception& error) {
    Message = ExceptionMessage(error);
    return false;
  }
}

bool TvxCloud::QLT_Post(const std::u16string& Tag, const std::u16string& Subject, const std::u16string& Text,
                        const std::u16string& SearchTags, const std::u16string& Language, const TIdType& PostId,
                        const TIdType& ParentId) {
  if (!CloudServicesAvailable || !QLTProfile.LoggedIn) return false;
  try {
    const std::u16string language = Language.empty() ? QLTProfile.Language : Language;
    const std::u16string tag = UpperCaseCopy(Tag);
    // These are the keys QLT_GetPostItems builds from its Id. A post with tag "news" and PostId P1
    // drops VXGPINEWS and VXGPIP1. This happens before the request, so the entries are gone even
    // if the post then fails.
    HelpCache.Delete(u"VXGPI" + tag);
    HelpCache.Delete(u"VXGPI" + PostId.text());
    TvxConfigTools post;
    post.AddConfigParam(u"Language", Variant(language), false, false);
    post.AddConfigParam(u"Subject", Variant(Subject), false, false);
    post.AddConfigParam(u"Text", Variant(Text), false, false);
    post.AddConfigParam(u"SearchTags", Variant(SearchTags), false, false);
    std::string body = post.BuiltConfigString(u"vxPost", false, false, false);
    // The answer body is not looked at: a status of 200 alone counts as success, and request()
    // throws for any other.
    request(
        CloudServicesWorkUrl, u"vxpost",
        {u"UserId=" + QLTProfile.Id.text(), u"Tag=" + tag, u"PostId=" + PostId.text(), u"ParentId=" + ParentId.text()},
        &body);
    return true;
  } catch (const std::exception& error) {
    Message = ExceptionMessage(error);
    return false;
  }
}

bool TvxCloud::QLT_SearchPosts(const std::u16string& Query, TvxSearchResults& Results) {
  // Emptied before the checks, so a false return never leaves the results of an earlier search
  // behind.
  Results.clear();
  if (!CloudServicesAvailable || !QLTProfile.LoggedIn) return false;
  try {
    // Cut before the key is built, so two queries that agree in their first 100 characters share
    // one cache entry.
    const std::u16string query = Query.substr(0, kMaxQueryLength);
    std::string body = cached_get(u"VXQRY" + query, kSearchLeaseMsecs, u"vxsearchposts",
                                  {u"Query=" + query, u"UserId=" + QLTProfile.Id.text()});
    TvxConfigTools answer;
    parse_community_answer(answer, body);
    // Collected apart and moved over at the end: an exception halfway leaves Results empty rather
    // than half filled.
    TvxSearchResults found;
    for (size_t i = 0; i < answer.ConfigList.size(); ++i) {
      if (!answer.ConfigList[i].Active) continue;
      // Skipped entries still count, because GetAttribute wants the position in ConfigList and not
      // the number of results found so far.
      const auto index = static_cast<int32_t>(i);
      TvxSearchResult result;
      result.ItemId = TIdType(community_attribute(answer, index, u"Id"));
      result.ParentId = TIdType(community_attribute(answer, index, u"PId"));
      result.Language = community_attribute(answer, index, u"LId");
      result.Origin = GetPostOrigin(community_attribute(answer, index, u"OId"));
      result.Subject = TvxTypes::VarToStr(answer.ConfigList[i].Value);
      found.push_back(std::move(result));
    }
    Results = std::move(found);
    return true;
  } catch (const std::exception& error) {
    Message = ExceptionMessage(error);
    return false;
  }
}

bool TvxCloud::QLT_GetPostItems(const std::u16string& Id, TvxPostItems& PostItems, bool UpdateClicks) {
  PostItems.clear();
  if (!CloudServicesAvailable || !QLTProfile.LoggedIn) return false;
  try {
    // UpdateClicks is not part of the key. An answer from the cache sends nothing, so the flag
    // reaches the service only when the items are really fetched.
    std::string body = cached_get(u"VXGPI" + Id, kPostItemsLeaseMsecs, u"vxgetpostitems",
                                  {u"Id=" + Id, u"UpdateClicks=" + TvxConversion::BoolToStr(UpdateClicks)});
    TvxConfigTools answer;
    parse_community_answer(answer, body);
    TvxPostItems found;
    for (size_t i = 0; i < answer.ConfigList.size(); ++i) {
      if (!answer.ConfigList[i].Active) continue;
      const auto index = static_cast<int32_t>(i);
      TvxPostItem item;
      // The text is the value of the entry; all other fields are its attributes.
      item.Text = TvxTypes::VarToStr(answer.ConfigList[i].Value);
      item.ItemId = TIdType(community_attribute(answer, index, u"Id"));
      item.ParentId = TIdType(community_attribute(answer, index, u"ParentId"));
      item.ExtId = answer.GetAttribute(index, u"ExtId", Variant(std::string()), true).to_ansi_string();
      item.User = community_attribute(answer, index, u"User");
      item.UserId = TIdType(community_attribute(answer, index, u"UserId"));
      // Only the form yyyy-mm-dd is read, as in 2024-03-05. A missing or unreadable date becomes 0
      // and does not fail the call.
      item.Creation = TvxDateTime::StrToDateExt(community_attribute(answer, index, u"Creation"),
                                                std::vector<std::u16string>{u"yyyy-mm-dd"}, 0);
      item.Subject = community_attribute(answer, index, u"Subject");
      item.Tag = community_attribute(answer, index, u"Tag");
      item.SearchTags = community_attribute(answer, index, u"SearchTags");
      item.Language = community_attribute(answer, index, u"Language");
      item.Origin = GetPostOrigin(community_attribute(answer, index, u"Origin"));
      item.Locked = TvxConversion::StrToBool(community_attribute(answer, index, u"Locked"));
      found.push_back(std::move(item));
    }
    PostItems = std::move(found);
    return true;
  } catch (const std::exception& error) {
    Message = ExceptionMessage(error);
    return false;
  }
}

bool TvxCloud::PostBenchmarkResult(double Score, int32_t& Rank, int32_t& Competitors, double& MaxScore,
                                   double& MinScore, double& AvgScore) {
  // Set before the availability test, so that these two are 0 on each way out that returns false.
  Rank = 0;
  Competitors = 0;
  if (!CloudServicesAvailable) return false;
  try {
    // The platform is that of the program's own executable file, which need not be that of the
    // machine.
    const std::u16string platform =
        TvxTypes::GetCPUPlatformStr(TvxTools::GetExecutableCPUPlatform(TvxTools::GetModuleFileName()));
    std::string body = request(
        CloudServicesPrimaryUrl, u"vxgetbenchmarkrank",
        {u"Score=" + vx::ansi_to_utf16(TvxConversion::RealToStr(Score, 2)), u"CPUPlatform=" + platform}, nullptr);
    TvxConfigTools answer;
    parse_community_answer(answer, body);
    // All five values are read into locals first. A conversion that throws then leaves the
    // caller's variables as they were, not a mix of old and new. A value missing from the answer
    // reads as 0.
    const int32_t rank = answer.GetConfigParam(u"Rank", Variant(int32_t{0})).to_int32();
    const int32_t competitors = answer.GetConfigParam(u"Competitors", Variant(int32_t{0})).to_int32();
    const double max_score = answer.GetConfigParam(u"MaxScore", Variant(0.0)).to_double();
    const double min_score = answer.GetConfigParam(u"MinScore", Variant(0.0)).to_double();
    const double avg_score = answer.GetConfigParam(u"AvgScore", Variant(0.0)).to_double();
    Rank = rank;
    Competitors = competitors;
    MaxScore = max_score;
    MinScore = min_score;
    AvgScore = avg_score;
    return true;
  } catch (const std::exception& error) {
    Message = ExceptionMessage(error);
    return false;
  }
}
