/*
 * Checks the community client against a fake HTTP service. The tests script an answer for a
 * command, call an operation and compare its return value, the records it filled, Message and the
 * request the service recorded; a command without a scripted answer gets one that counts as
 * success. The fixture begins with a logged-in profile and a clock moved by hand, so cache leases
 * run out without waiting. Scripted servers replace the fake service where the port must be closed
 * or the answer too large or too slow, and the origin codes need no server at all.
 */
#include "daemon/community_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/class_factory_environment_test_util.h"
#include "config/process_class_factory.h"
#include "daemon/community_service_test_util.h"
#include "platform/datetime/clock.h"
#include "platform/datetime/date_time.h"
#include "platform/http/loopback_test_util.h"
#include "platform/text/text_convert.h"
#include "runtime/key_ring_test_util.h"

namespace {

using vx::test::community_answer;
using vx::test::CommunityRequest;
using vx::test::FakeCommunityService;

// For messages and comparisons, as the client keeps its texts in UTF-16.
std::string community_u8(const std::u16string& text) { return vx::utf16_to_utf8(text); }

// A client of the fake service on a clock that moves only when the test
// moves it: joining and benchmarks go to /primary (its "/" is added by the
// client), everything else to /work/.
class CommunityClientTest : public ::testing::Test {
 protected:
  // Most operations under test need a login, so each test starts with one; a test that wants
  // another state changes it itself.
  void SetUp() override { log_in_profile(); }

  // Gives the client a logged-in profile without a request.
  void log_in_profile() {
    client_.QLTProfile.Id = TIdType("0123456789ABCDEF0123456789ABCDEF");
    client_.QLTProfile.Username = u"ada";
    // The word "secret" is part of each password used in the wire test, so that one search in the
    // query finds any of them.
    client_.QLTProfile.Password = u"old secret";
    client_.QLTProfile.Language = u"de";
    client_.QLTProfile.LoggedIn = true;
  }
  void wait_seconds(int64_t seconds) { clock_->advance_msecs(seconds * 1000); }

  vx::test::ScopedTestKeyRing key_ring_;
  // The date itself does not matter to the tests; only the distance covered by wait_seconds does.
  std::shared_ptr<vx::FixedClock> clock_ = vx::FixedClock::at_utc(EncodeDateTime(2025, 6, 2, 9, 30, 0, 0));
  // Members are built in this order and destroyed in reverse. The clock is installed before the
  // client creates its cache, and service_ must stand before client_, whose initializer asks it
  // for the URLs.
  vx::ScopedClock scoped_clock_{clock_};
  FakeCommunityService service_;
  TvxCloud client_{service_.url("/primary"), service_.url("/work/"), true};
};

TEST_F(CommunityClientTest, EveryRequestGoesToItsServiceWithItsParametersEnciphered) {
  // One row for each operation: the call, then the path, method and parameter names the service
  // must have seen. The names are expected in upper case and in the order in which the client
  // pushes them.
  struct Case {
    const char* command;
    std::function<bool(TvxCloud&)> call;
    const char* path;
    const char* method;
    std::vector<std::string> params;
  };
  // These variables only receive output. The lambdas below capture them by reference, so they have
  // to outlive the loop.
  int32_t rank = 0, competitors = 0;
  double max_score = 0, min_score = 0, avg_score = 0;
  TvxQLTProfile other;
  TvxSearchResults results;
  TvxPostItems items;
  const Case cases[] = {
      {"vxjoinnetwork",
       [](TvxCloud& c) { return c.QLT_Join(u"ada", u"ada@example.org", true); },
       "/primary/vxjoinnetwork",
       "GET",
       {"USERNAME", "EMAIL", "FORGOTPASSWORD"}},
      {"vxlogin",
       [](TvxCloud& c) { return c.QLT_Login(u"ada", u"secret"); },
       "/work/vxlogin",
       "GET",
       {"USERNAME", "PASSWORD"}},
      {"vxgetuserinfo", [](TvxCloud& c) { return c.QLT_LoadProfile(); }, "/work/vxgetuserinfo", "GET", {"USERNAME"}},
      {"vxgetuserinfo",
       [&](TvxCloud& c) { return c.QLT_LoadProfile(u"bob", other); },
       "/work/vxgetuserinfo",
       "GET",
       {"USERNAME"}},
      {"vxupdateprofile",
       [](TvxCloud& c) { return c.QLT_UpdateProfile(u"new secret"); },
       "/work/vxupdateprofile",
       "PUT",
       {"USERID", "USERNAME", "EMAIL", "PASSWORD", "FORENAME", "SURNAME", "COMPANY", "WEBSITE", "PHONE", "CITY",
        "LANGUAGE", "ABOUT", "NEWPASSWORD"}},
      {"vxpost",
       [](TvxCloud& c) { return c.QLT_Post(u"news", u"s", u"t", u"", u"", TIdType("P1"), TIdType("P0")); },
       "/work/vxpost",
       "PUT",
       {"USERID", "TAG", "POSTID", "PARENTID"}},
      {"vxsearchposts",
       [&](TvxCloud& c) { return c.QLT_SearchPosts(u"invoice", results); },
       "/work/vxsearchposts",
       "GET",
       {"QUERY", "USERID"}},
      {"vxgetpostitems",
       [&](TvxCloud& c) { return c.QLT_GetPostItems(u"P1", items, false); },
       "/work/vxgetpostitems",
       "GET",
       {"ID", "UPDATECLICKS"}},
      {"vxgetbenchmarkrank",
       [&](TvxCloud& c) { return c.PostBenchmarkResult(1, rank, competitors, max_score, min_score, avg_score); },
       "/primary/vxgetbenchmarkrank",
       "GET",
       {"SCORE", "CPUPLATFORM"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    // Needed for each row, because the rows change the profile: the login replaces id and
    // password, and loading the own profile overwrites the name. Posts, searches and post items
    // would send nothing without a login.
    log_in_profile();
    // The service has no scripted answers here, so its standard answer must satisfy each
    // operation.
    ASSERT_TRUE(c.call(client_)) << community_u8(client_.Message);
    const CommunityRequest sent = service_.last();
    EXPECT_EQ(sent.path, c.path);
    EXPECT_EQ(sent.method, c.method);
    EXPECT_EQ(sent.encoding, vxENC_Service);
    // Compares the whole list, so a missing, additional or reordered parameter fails the row.
    EXPECT_EQ(sent.param_names(), c.params);
    // Nothing readable on the wire: the list travels enciphered.
    EXPECT_EQ(sent.query.rfind("encoding=", 0), 0u) << sent.query;
    // Covers "old secret", "secret" and "new secret" alike.
    EXPECT_EQ(sent.query.find("secret"), std::string::npos) << sent.query;
  }
  // One request for each of the nine rows: no operation asks twice, and none is answered from the
  // cache.
  EXPECT_EQ(service_.requests().size(), std::size(cases));
}

TEST_F(CommunityClientTest, WhileTheServicesAreUnavailableNothingIsSentAndNothingChanges) {
  client_.CloudServicesAvailable = false;
  // A text set beforehand shows that the early returns do not touch Message, which an empty one
  // could not.
  client_.Message = u"earlier";
  // Values other than 0, so that the reset of rank and competitors becomes visible, while the
  // three scores below must keep theirs.
  int32_t rank = 5, competitors = 6;
  double max_score = 1.5, min_score = 0.5, avg_score = 1.0;
  TvxQLTProfile other;
  // Two empty records each, to show that the lists are cleared although nothing is sent.
  TvxSearchResults results(2);
  TvxPostItems items(2);
  EXPECT_FALSE(client_.QLT_Join(u"ada", u"a@example.org", false));
  EXPECT_FALSE(client_.QLT_Login(u"ada", u"secret"));
  EXPECT_FALSE(client_.QLT_LoadProfile());
  EXPECT_FALSE(client_.QLT_LoadProfile(u"bob", other));
  EXPECT_FALSE(client_.QLT_UpdateProfile(u"new"));
  EXPECT_FALSE(client_.QLT_Post(u"news", u"s", u"t", u"", u"", TIdType("P1"), TIdType()));
  EXPECT_FALSE(client_.QLT_SearchPosts(u"x", results));
  EXPECT_FALSE(client_.QLT_GetPostItems(u"P1", items, false));
  EXPECT_FALSE(client_.PostBenchmarkResult(99.5, rank, competitors, max_score, min_score, avg_score));
  EXPECT_EQ(rank, 0);
  EXPECT_EQ(competitors, 0);
  EXPECT_EQ(max_score, 1.5);
  EXPECT_EQ(min_score, 0.5);
  EXPECT_EQ(avg_score, 1.0);
  EXPECT_TRUE(results.empty());
  EXPECT_TRUE(items.empty());
  // The refused login above must not log the profile out: only an attempt that was really made
  // does that.
  EXPECT_TRUE(client_.QLTProfile.LoggedIn);
  EXPECT_EQ(client_.QLTProfile.Password, u"old secret");
  EXPECT_EQ(client_.Message, u"earlier");
  EXPECT_TRUE(service_.requests().empty());

  // Logged out, the services available: posts, searches and post items
  // send nothing either.
  client_.CloudServicesAvailable = true;
  // The second guard on its own. Only these three operations test LoggedIn; the others would send
  // a request now.
  client_.QLTProfile.LoggedIn = false;
  EXPECT_FALSE(client_.QLT_Post(u"news", u"s", u"t", u"", u"", TIdType("P1"), TIdType()));
  EXPECT_FALSE(client_.QLT_SearchPosts(u"x", results));
  EXPECT_FALSE(client_.QLT_GetPostItems(u"P1", items, false));
  EXPECT_EQ(client_.Message, u"earlier");
  EXPECT_TRUE(service_.requests().empty());
}

TEST_F(CommunityClientTest, LoginFillsTheProfileAndAnyFailureLogsOut) {
  // Starts from an empty profile, so that the values checked below can only come from the login.
  client_.QLT_InitProfile();
  // "Result" comes as a text, as a service would write it, and must still be read as true.
  service_.answer("vxlogin", 200, community_answer({{u"Result", Variant(u"True")}, {u"Id", Variant(u"U42")}}));
  ASSERT_TRUE(client_.QLT_Login(u"ada", u"secret"));
  EXPECT_EQ(service_.last().param(u"Username"), "ada");
  EXPECT_EQ(service_.last().param(u"Password"), "secret");
  // The id is the answer's; name and password are the ones passed in.
  EXPECT_EQ(client_.QLTProfile.Id.str(), "U42");
  EXPECT_EQ(client_.QLTProfile.Username, u"ada");
  EXPECT_EQ(client_.QLTProfile.Password, u"secret");
  EXPECT_TRUE(client_.QLTProfile.LoggedIn);

  // A status and a body as the service sends them, and the exact Message they must lead to.
  struct Case {
    const char* name;
    int32_t code;
    std::string body;
    const char16_t* message;
  };
  // The first three rows are answers with status 200 that do not grant the login; an id alone is
  // not enough. The others fail by their status, where the text comes from the body if it has one.
  // The fixed text names 500 even for the 503.
  const Case cases[] = {
      {"refused", 200, community_answer({{u"Result", Variant(u"False")}, {u"Message", Variant(u"wrong password")}}),
       u"Login denied: wrong password"},
      {"refused without a reason", 200, community_answer({{u"Result", Variant(u"False")}}),
       u"Login denied: no reason given"},
      {"no result", 200, community_answer({{u"Id", Variant(u"U42")}}), u"Login denied: no reason given"},
      {"server error", 500, community_answer({{u"Message", Variant(u"database down")}}), u"database down"},
      {"server error without a message", 500, community_answer({{u"Other", Variant(u"x")}}),
       u"Unspecified internal server error (500)!"},
      {"server error that is no config string", 503, "<html>busy</html>", u"Unspecified internal server error (500)!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous row has logged the profile out. Without this the check below would hold even if
    // the client did nothing.
    client_.QLTProfile.LoggedIn = true;
    service_.answer("vxlogin", c.code, c.body);
    EXPECT_FALSE(client_.QLT_Login(u"ada", u"secret"));
    EXPECT_FALSE(client_.QLTProfile.LoggedIn);
    EXPECT_EQ(client_.Message, c.message);
  }
}

TEST_F(CommunityClientTest, ATransportFailureKeepsTheClientsTextAndNeverTheUrlOrPassword) {
  std::u16string closed_url;
  {
    // The server is needed only for a port number that was free a moment ago. It closes at the end
    // of the block, so connecting to that port fails.
    vx::test::ScriptedServer probe([](int) {});  // bound, then closed: nothing listens there
    closed_url = vx::utf8_to_utf16("http://127.0.0.1:" + std::to_string(probe.port()) + "/");
  }
  // A client of its own, since the one in the fixture points to the running service.
  TvxCloud client(closed_url, closed_url, true);
  EXPECT_FALSE(client.QLT_Login(u"ada", u"secret"));
  // rfind with position 0 asks whether the text begins with the prefix. The code after it is left
  // open.
  EXPECT_EQ(client.Message.rfind(u"internet open url exception code ", 0), 0u) << community_u8(client.Message);
  EXPECT_EQ(client.Message.find(u"secret"), std::u16string::npos);
  EXPECT_EQ(client.Message.find(u"127.0.0.1"), std::u16string::npos);
  // The failed login has stored nothing, so a password is set here to see whether the update
  // changes it.
  client.QLTProfile.Password = u"stored";
  EXPECT_FALSE(client.QLT_UpdateProfile(u"secret"));
  // A PUT has another prefix than the GET above.
  EXPECT_EQ(client.Message.rfind(u"http send request exception code ", 0), 0u) << community_u8(client.Message);
  // No answer with status 200 arrived, so the stored password remains the old one.
  EXPECT_EQ(client.QLTProfile.Password, u"stored");
}

// An answer beyond the factory's answer size, and one that trickles past
// its call time-out, fail the call with the client's usual failure and the
// limit that cut it; the call is over within the limit.
TEST_F(CommunityClientTest, AnOversizedOrTricklingAnswerFailsTheCallAtItsLimit) {
  auto factory = std::make_shared<TvxClassFactory>();
  // 1 << 20 is 1048576, the number of bytes the first message below must name.
  factory->HttpClientOptions.MaxAnswerSize = 1 << 20;
  factory->HttpClientOptions.CallTimeout = 1500;
  // Replaces the process-wide factory until the end of the test. It must be in place before the
  // clients send anything, because the limits are taken from there and not from TvxCloud.
  vx::ProcessSetting<std::shared_ptr<const TvxClassFactory>>::Scoped scoped(vx::process_class_factory_setting(),
                                                                            factory);
  // Paired with the services by position: first the answer that is too large, then the one that is
  // too slow. A further misbehaving service needs its message here, or the loop would read past
  // the end.
  const std::u16string messages[] = {u"internet open url exception code 63 (answer larger than 1048576 bytes)",
                                     u"internet open url exception code 28 (no complete answer within 1500 ms)"};
  const std::vector<vx::test::MisbehavingService> services = vx::test::misbehaving_services();
  for (size_t i = 0; i < services.size(); ++i) {
    const vx::test::MisbehavingService& c = services[i];
    // A new server and client for each round, so that nothing of a broken connection carries over.
    vx::test::ScriptedServer service(c.answer);
    const std::u16string url = vx::utf8_to_utf16(service.url("/"));
    TvxCloud client(url, url, true);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(client.QLT_Login(u"ada", u"secret")) << c.name;
    EXPECT_EQ(client.Message, messages[i]) << c.name;
    // Eight times the call time-out of 1500 ms: generous for a slow machine, yet it catches a call
    // that goes on as long as bytes trickle in.
    EXPECT_LT(vx::test::elapsed_ms(start), 12000) << c.name;
  }
}

TEST_F(CommunityClientTest, JoinTakesTheAnswersResult) {
  // Answered by the standard answer of the fake service, which counts as success.
  ASSERT_TRUE(client_.QLT_Join(u"ada", u"ada@example.org", false));
  EXPECT_EQ(service_.last().param(u"eMail"), "ada@example.org");
  // The flag travels as the word "False" or "True", not as 0 or 1.
  EXPECT_EQ(service_.last().param(u"ForgotPassword"), "False");
  service_.answer("vxjoinnetwork", 200,
                  community_answer({{u"Result", Variant(u"False")}, {u"Message", Variant(u"name taken")}}));
  EXPECT_FALSE(client_.QLT_Join(u"ada", u"ada@example.org", true));
  EXPECT_EQ(service_.last().param(u"ForgotPassword"), "True");
  // The service's reason stands in brackets after the client's own prefix.
  EXPECT_EQ(client_.Message, u"QLT join exception (name taken)");
}

TEST_F(CommunityClientTest, ProfilesLoadIntoTheirRecords) {
  // The length is given because the ninth byte is a zero, at which a plain literal would end.
  // Together with the bytes above 127 this shows that the picture is not treated as text.
  const std::string avatar("\x89PNG\r\n\x1a\n\0\xff", 10);
  // The flags come in several spellings, "yes", "X" and "ja" for true and "no" for false. The id
  // has four characters more than the 32 that TIdType keeps.
  service_.answer("vxgetuserinfo", 200,
                  community_answer({{u"Result", Variant(u"True")},
                                    {u"Id", Variant(u"0123456789ABCDEF0123456789ABCDEF-cut")},
                                    {u"Username", Variant(u"bob")},
                                    {u"Trusted", Variant(u"yes")},
                                    {u"Certified", Variant(u"X")},
                                    {u"Author", Variant(u"ja")},
                                    {u"Admin", Variant(u"no")},
                                    {u"eMail", Variant(u"bob@example.org")},
                                    {u"Forename", Variant(u"Bob")},
                                    {u"Surname", Variant(u"Baker")},
                                    {u"Company", Variant(u"B & Co")},
                                    {u"Website", Variant(u"https://b.example")},
                                    {u"Phone", Variant(u"+49 1")},
                                    {u"Country", Variant(u"DE")},
                                    {u"City", Variant(u"Köln")},
                                    {u"Language", Variant(u"en")},
                                    {u"About", Variant(u"About bob")},
                                    {u"Avatar100", Variant(avatar), {}, true},
                                    {u"Avatar40", Variant(std::string("small")), {}, true}}));

  // Another user's profile: Author, Admin and Password of the record stay.
  TvxQLTProfile other;
  // Set against the answer, which says "no" for Admin: the record keeps true, so the flag was not
  // taken over.
  other.Author = true;
  other.Admin = true;
  other.Password = u"kept";
  ASSERT_TRUE(client_.QLT_LoadProfile(u"bob", other)) << community_u8(client_.Message);
  EXPECT_EQ(service_.last().param(u"Username"), "bob");
  // The tail "-cut" is gone.
  EXPECT_EQ(other.Id.str(), "0123456789ABCDEF0123456789ABCDEF");
  EXPECT_EQ(other.Username, u"bob");
  EXPECT_TRUE(other.Trusted);
  EXPECT_TRUE(other.Certified);
  EXPECT_TRUE(other.Author);
  EXPECT_TRUE(other.Admin);
  EXPECT_EQ(other.Password, u"kept");
  // A record filled for another user is marked as logged in, although no login took place.
  EXPECT_TRUE(other.LoggedIn);
  EXPECT_EQ(other.Company, u"B & Co");
  EXPECT_EQ(other.Country, u"DE");
  EXPECT_EQ(other.City, u"Köln");
  EXPECT_EQ(other.About, u"About bob");
  EXPECT_EQ(other.Avatar100, avatar);
  EXPECT_EQ(other.Avatar40, "small");

  // The own profile: Author and Admin from the answer, password and login stay.
  ASSERT_TRUE(client_.QLT_LoadProfile()) << community_u8(client_.Message);
  // Asked for under the old name; the answer is still bob's, so the own profile is called bob
  // afterwards.
  EXPECT_EQ(service_.last().param(u"Username"), "ada");
  // A reference, so that the checks after the next load see the current state of the profile and
  // not a copy.
  const TvxQLTProfile& own = client_.QLTProfile;
  EXPECT_EQ(own.Username, u"bob");
  EXPECT_TRUE(own.Author);
  // Here the "no" of the answer does count, unlike in the other user's record.
  EXPECT_FALSE(own.Admin);
  EXPECT_EQ(own.Password, u"old secret");
  EXPECT_TRUE(own.LoggedIn);
  EXPECT_EQ(own.eMail, u"bob@example.org");
  EXPECT_EQ(own.Avatar100, avatar);

  service_.answer("vxgetuserinfo", 200,
                  community_answer({{u"Result", Variant(u"False")}, {u"Message", Variant(u"unknown user")}}));
  EXPECT_FALSE(client_.QLT_LoadProfile());
  EXPECT_EQ(client_.Message, u"unknown user");
  // A refused load changes nothing: the name is still the one from the load before.
  EXPECT_EQ(own.Username, u"bob");
}

TEST_F(CommunityClientTest, UpdateProfileSendsBothPasswordsAndTheAvatarsAndKeepsTheNewPassword) {
  // Filled only to show further down that the country is not sent.
  client_.QLTProfile.Country = u"DE";
  client_.QLTProfile.City = u"Bonn";
  // Four bytes with a zero among them, which must come through the config string unchanged.
  client_.QLTProfile.Avatar100 = std::string("\x01\x02\0\xfe", 4);
  client_.QLTProfile.Avatar40 = "small";
  ASSERT_TRUE(client_.QLT_UpdateProfile(u"new secret")) << community_u8(client_.Message);
  const CommunityRequest sent = service_.last();
  // The service gets the old password to check and the new one to store, so both must be told
  // apart by their names.
  EXPECT_EQ(sent.param(u"Password"), "old secret");
  EXPECT_EQ(sent.param(u"NewPassword"), "new secret");
  EXPECT_EQ(sent.param(u"City"), "Bonn");
  // The fake service reports "-" for a parameter that was not in the request.
  EXPECT_EQ(sent.param(u"Country"), "-");
  EXPECT_EQ(sent.param(u"UserId"), "0123456789ABCDEF0123456789ABCDEF");
  TvxConfigTools body;
  // A copy, because ParseConfigString wants a string it may modify and sent is const.
  std::string text = sent.body;
  std::u16string root;
  ASSERT_TRUE(body.ParseConfigString(text, root, false)) << sent.body;
  EXPECT_EQ(root, u"vxQLTProfile");
  EXPECT_EQ(body.GetConfigParam(u"Avatar100").to_ansi_string(), std::string("\x01\x02\0\xfe", 4));
  EXPECT_EQ(body.GetConfigParam(u"Avatar40").to_ansi_string(), "small");
  EXPECT_EQ(client_.QLTProfile.Password, u"new secret");

  // Refused after an answer 200: the stored password has changed already.
  service_.answer("vxupdateprofile", 200,
                  community_answer({{u"Result", Variant(u"False")}, {u"Message", Variant(u"too short")}}));
  EXPECT_FALSE(client_.QLT_UpdateProfile(u"x"));
  EXPECT_EQ(client_.Message, u"Profile update exception: too short");
  // The call returned false and the password is "x" all the same, because the status was 200.
  EXPECT_EQ(client_.QLTProfile.Password, u"x");
  // Any other status leaves it.
  service_.answer("vxupdateprofile", 500, community_answer({{u"Message", Variant(u"later")}}));
  // The 500 makes the request throw before the password is replaced, so "y" is never stored.
  EXPECT_FALSE(client_.QLT_UpdateProfile(u"y"));
  EXPECT_EQ(client_.Message, u"later");
  EXPECT_EQ(client_.QLTProfile.Password, u"x");

  // Emptying the profile also ends the login and drops the pictures, not only the password.
  client_.QLT_InitProfile();
  EXPECT_TRUE(client_.QLTProfile.Password.empty());
  EXPECT_TRUE(client_.QLTProfile.Id.empty());
  EXPECT_TRUE(client_.QLTProfile.Avatar100.empty());
  EXPECT_TRUE(client_.QLTProfile.Language.empty());
  EXPECT_FALSE(client_.QLTProfile.LoggedIn);
}

TEST_F(CommunityClientTest, SearchesAreCutToAHundredCharactersAndCachedForThirtySecondsFromTheLastUse) {
  // The first post has its origin in lower case, the second has neither parent nor language: both
  // must still become results.
  service_.answer(
      "vxsearchposts", 200,
      community_answer(
          {{u"Post", Variant(u"First subject"), {{u"Id", u"I1"}, {u"PId", u"P1"}, {u"LId", u"de"}, {u"OId", u"u"}}},
           {u"Post", Variant(u"Second"), {{u"Id", u"I2"}, {u"OId", u"F"}}}}));
  // 99 + 1 + 50 characters. The cut at 100 falls directly behind the x, so being off by one would
  // show in the text sent.
  const std::u16string query = std::u16string(99, u'q') + u"x" + std::u16string(50, u'y');
  const std::u16string sent_query = query.substr(0, 100);
  TvxSearchResults results;
  ASSERT_TRUE(client_.QLT_SearchPosts(query, results)) << community_u8(client_.Message);
  EXPECT_EQ(service_.last().param(u"Query"), community_u8(sent_query));
  EXPECT_EQ(service_.last().param(u"UserId"), "0123456789ABCDEF0123456789ABCDEF");
  // The key holds the shortened query; the full one must not appear in the cache.
  EXPECT_TRUE(client_.HelpCache.Exists(u"VXQRY" + sent_query));
  EXPECT_FALSE(client_.HelpCache.Exists(u"VXQRY" + query));
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].ItemId.str(), "I1");
  EXPECT_EQ(results[0].ParentId.str(), "P1");
  EXPECT_EQ(results[0].Language, u"de");
  EXPECT_EQ(results[0].Origin, vxPO_User);
  // The subject is the value of the entry, while everything else comes from its attributes.
  EXPECT_EQ(results[0].Subject, u"First subject");
  EXPECT_EQ(results[1].ItemId.str(), "I2");
  EXPECT_EQ(results[1].Origin, vxPO_Forum);

  // At 20 s and 45 s from the cache, each use renewing the lease; at 80 s
  // (35 s after the last use) from the service again.
  for (int64_t at : {20, 45, 80}) {
    // The waits of 20, 25 and 35 s add up to the times in the loop. At 45 s the first answer is
    // older than the lease of 30 s, and only the renewal at 20 s keeps it alive.
    wait_seconds(at == 20 ? 20 : at == 45 ? 25 : 35);
    results.clear();
    ASSERT_TRUE(client_.QLT_SearchPosts(query, results)) << at;
    EXPECT_EQ(results.size(), 2u) << at;
    // The count tells the cache from the service, as the results are the same either way.
    EXPECT_EQ(service_.count("vxsearchposts"), at == 80 ? 2u : 1u) << at;
  }

  // Without the help cache every search asks.
  client_.HelpCacheActive = false;
  // Twice the same query: the second would be a hit if the first had been stored.
  ASSERT_TRUE(client_.QLT_SearchPosts(u"other", results));
  ASSERT_TRUE(client_.QLT_SearchPosts(u"other", results));
  // Two requests from the loop above and two from here.
  EXPECT_EQ(service_.count("vxsearchposts"), 4u);

  // A failed search leaves no results.
  service_.answer("vxsearchposts", 500, "");
  // A query not used before, so that it cannot be answered from the cache. The results of the
  // previous search are still in the list and must vanish.
  EXPECT_FALSE(client_.QLT_SearchPosts(u"third", results));
  EXPECT_TRUE(results.empty());
  EXPECT_EQ(client_.Message, u"Unspecified internal server error (500)!");
}

TEST_F(CommunityClientTest, PostItemsAreReadWithTheirAttributesAndCachedForTenMinutes) {
  // The first item has each attribute the client reads, the second only an id and an unreadable
  // date, to show what the missing ones become.
  service_.answer("vxgetpostitems", 200,
                  community_answer({{u"Item",
                                     Variant(u"The text"),
                                     {{u"Id", u"I1"},
                                      {u"ParentId", u"P1"},
                                      {u"ExtId", u"EXT-7"},
                                      {u"User", u"ada"},
                                      {u"UserId", u"U42"},
                                      {u"Creation", u"2024-03-05"},
                                      {u"Subject", u"Subj"},
                                      {u"Tag", u"NEWS"},
                                      {u"SearchTags", u"a b"},
                                      {u"Language", u"de"},
                                      {u"Origin", u"e"},
                                      {u"Locked", u"yes"}}},
                                    {u"Item", Variant(u"Reply"), {{u"Id", u"I2"}, {u"Creation", u"no date"}}}}));
  TvxPostItems items;
  ASSERT_TRUE(client_.QLT_GetPostItems(u"P1", items, true)) << community_u8(client_.Message);
  EXPECT_EQ(service_.last().param(u"Id"), "P1");
  EXPECT_EQ(service_.last().param(u"UpdateClicks"), "True");
  ASSERT_EQ(items.size(), 2u);
  const TvxPostItem& first = items[0];
  EXPECT_EQ(first.Text, u"The text");
  EXPECT_EQ(first.ItemId.str(), "I1");
  EXPECT_EQ(first.ParentId.str(), "P1");
  EXPECT_EQ(first.ExtId, "EXT-7");
  EXPECT_EQ(first.User, u"ada");
  EXPECT_EQ(first.UserId.str(), "U42");
  EXPECT_EQ(first.Creation, EncodeDate(2024, 3, 5));
  EXPECT_EQ(first.Subject, u"Subj");
  EXPECT_EQ(first.Tag, u"NEWS");
  EXPECT_EQ(first.SearchTags, u"a b");
  EXPECT_EQ(first.Language, u"de");
  // From a lower-case "e".
  EXPECT_EQ(first.Origin, vxPO_ZEFT);
  EXPECT_TRUE(first.Locked);
  EXPECT_EQ(items[1].Text, u"Reply");
  // The text "no date" gives 0 and the item is kept.
  EXPECT_EQ(items[1].Creation, 0);
  EXPECT_EQ(items[1].Origin, vxPO_Unknown);
  EXPECT_FALSE(items[1].Locked);

  // One second within the lease of 600 s. The hit renews the lease, so it takes another 601 s, not
  // 2, until the service is asked again.
  wait_seconds(599);
  ASSERT_TRUE(client_.QLT_GetPostItems(u"P1", items, false));
  EXPECT_EQ(items.size(), 2u);
  // The first call passed true for UpdateClicks and this one false; the entry is shared all the
  // same.
  EXPECT_EQ(service_.count("vxgetpostitems"), 1u);
  wait_seconds(601);
  ASSERT_TRUE(client_.QLT_GetPostItems(u"P1", items, false));
  EXPECT_EQ(service_.count("vxgetpostitems"), 2u);
}

TEST_F(CommunityClientTest, APostDropsTheStaleCacheEntriesAndSendsTheUpperCasedTag) {
  // Placed in the cache directly, under the keys QLT_GetPostItems would use, so that no service
  // answers are needed. The third belongs to neither the tag nor the post.
  client_.HelpCache.Add(u"VXGPINEWS", Variant(std::string("cached")), 0);
  client_.HelpCache.Add(u"VXGPIP1", Variant(std::string("cached")), 0);
  client_.HelpCache.Add(u"VXGPIOTHER", Variant(std::string("cached")), 0);
  // The tag is given in lower case, the language left empty, and the text holds characters that
  // need escaping in the body.
  ASSERT_TRUE(client_.QLT_Post(u"news", u"Subject", u"Text <&>", u"tag1 tag2", u"", TIdType("P1"), TIdType("P0")))
      << community_u8(client_.Message);
  EXPECT_FALSE(client_.HelpCache.Exists(u"VXGPINEWS"));
  EXPECT_FALSE(client_.HelpCache.Exists(u"VXGPIP1"));
  // Only the two matching entries go; the cache is not emptied as a whole.
  EXPECT_TRUE(client_.HelpCache.Exists(u"VXGPIOTHER"));
  CommunityRequest sent = service_.last();
  EXPECT_EQ(sent.param(u"Tag"), "NEWS");
  EXPECT_EQ(sent.param(u"PostId"), "P1");
  EXPECT_EQ(sent.param(u"ParentId"), "P0");
  EXPECT_EQ(sent.param(u"UserId"), "0123456789ABCDEF0123456789ABCDEF");
  // Takes the request by reference to non-const, as ParseConfigString needs a string it may
  // modify. The check inside is an EXPECT because ASSERT cannot be used in a function that returns
  // a value.
  auto body_of = [](CommunityRequest& request, const char16_t* name) {
    TvxConfigTools body;
    std::u16string root;
    EXPECT_TRUE(body.ParseConfigString(request.body, root, false)) << request.body;
    EXPECT_EQ(root, u"vxPost");
    return community_u8(body.GetConfigParam(name).to_string());
  };
  EXPECT_EQ(body_of(sent, u"Language"), "de");  // the profile's
  EXPECT_EQ(body_of(sent, u"Subject"), "Subject");
  // The special characters arrive as they were written.
  EXPECT_EQ(body_of(sent, u"Text"), "Text <&>");
  EXPECT_EQ(body_of(sent, u"SearchTags"), "tag1 tag2");

  ASSERT_TRUE(client_.QLT_Post(u"News", u"S", u"T", u"", u"en", TIdType("P2"), TIdType()));
  sent = service_.last();
  // A language passed in wins over the "de" of the profile.
  EXPECT_EQ(body_of(sent, u"Language"), "en");

  // A status that is neither 200 nor 500 fails in the same way and still delivers the service's
  // text.
  service_.answer("vxpost", 403, community_answer({{u"Message", Variant(u"locked")}}));
  EXPECT_FALSE(client_.QLT_Post(u"news", u"S", u"T", u"", u"", TIdType("P3"), TIdType()));
  EXPECT_EQ(client_.Message, u"locked");
}

TEST_F(CommunityClientTest, BenchmarkResultsFillTheRankingOnlyOnSuccess) {
  // The numbers come as texts, with and without decimals, and must be converted.
  service_.answer("vxgetbenchmarkrank", 200,
                  community_answer({{u"Rank", Variant(u"3")},
                                    {u"Competitors", Variant(u"120")},
                                    {u"MaxScore", Variant(u"99.5")},
                                    {u"MinScore", Variant(u"1.25")},
                                    {u"AvgScore", Variant(u"40")}}));
  // Start values that no answer here contains, so that an output left unset would be noticed.
  int32_t rank = -1, competitors = -1;
  double max_score = -1, min_score = -1, avg_score = -1;
  ASSERT_TRUE(client_.PostBenchmarkResult(12.5, rank, competitors, max_score, min_score, avg_score))
      << community_u8(client_.Message);
  // Always two decimals: 12.5 is sent as 12.50.
  EXPECT_EQ(service_.last().param(u"Score"), "12.50");
  // Holds for a test program built for x64; a build for another platform sends another name.
  EXPECT_EQ(service_.last().param(u"CPUPlatform"), "x64");
  EXPECT_EQ(rank, 3);
  EXPECT_EQ(competitors, 120);
  EXPECT_EQ(max_score, 99.5);
  EXPECT_EQ(min_score, 1.25);
  EXPECT_EQ(avg_score, 40);

  service_.answer("vxgetbenchmarkrank", 500, "");
  EXPECT_FALSE(client_.PostBenchmarkResult(12.5, rank, competitors, max_score, min_score, avg_score));
  // The failure sets these two back to 0, while the scores below are still those of the first
  // call.
  EXPECT_EQ(rank, 0);
  EXPECT_EQ(competitors, 0);
  EXPECT_EQ(max_score, 99.5);
  EXPECT_EQ(min_score, 1.25);
  EXPECT_EQ(avg_score, 40);
}

TEST(CommunityClientOrigins, OriginCodesInAnyCase) {
  // Needs neither the fixture nor a service: the client is marked unavailable, and translating a
  // code sends nothing.
  TvxCloud client(u"http://127.0.0.1:1/", u"http://127.0.0.1:1/", false);
  struct Case {
    const char16_t* code;
    TvxPostOrigin origin;
  };
  // Besides the known letters in both cases, an empty code, two known letters together and a
  // foreign letter, all three of which must be unknown.
  for (const Case& c : {Case{u"u", vxPO_User}, Case{u"U", vxPO_User}, Case{u"f", vxPO_Forum}, Case{u"E", vxPO_ZEFT},
                        Case{u"", vxPO_Unknown}, Case{u"UF", vxPO_Unknown}, Case{u"x", vxPO_Unknown}})
    EXPECT_EQ(client.GetPostOrigin(c.code), c.origin) << community_u8(c.code);
}

}  // namespace
