/*
 * Checks script locking on the fixture's key ring, and two plain text parsers that run without the
 * fixture. The locking tests lock a script and read it back through the four other methods that
 * take locked text. They then feed those methods text that was never locked, and a lock whose key
 * ring is gone. The parser tests are tables of inputs with their expected results.
 */
#include "runtime/script_tools.h"

#include <gtest/gtest.h>

#include "foundation/vx_base64.h"
#include "runtime/key_ring_test_util.h"

namespace {

using vx::test::KeyRingTest;

TEST_F(KeyRingTest, LockedScriptsUnlockAndKeepTheirPassword) {
  struct Case {
    std::string script, password, read_password;
  };
  // One row reads back a password other than the one given: "a&num;b" returns as "a#b", while a
  // plain "#" in a script or password survives. The last row has an empty password, so its text
  // must verify as a lock yet not count as protected.
  const Case cases[] = {
      {"begin end.", "pw", "pw"},
      {"x := '#'; // #", "p#w", "p#w"},
      {"s", "a&num;b", "a#b"},
      {"multi\r\nline\r\n", "", ""},
  };
  for (const Case& c : cases) {
    std::string locked = TvxScriptTools::LockScript(c.script, c.password);
    EXPECT_EQ(locked.find(c.script), std::string::npos);
    EXPECT_EQ(TvxScriptTools::UnlockScript(locked, true), c.script);
    EXPECT_EQ(TvxScriptTools::UnlockScript(locked, false), locked);
    EXPECT_EQ(TvxScriptTools::GetScriptPassword(locked), c.read_password);
    EXPECT_TRUE(TvxScriptTools::VerifySecuredScript(locked));
    EXPECT_EQ(TvxScriptTools::IsScriptProtected(locked), !c.password.empty());
  }
  EXPECT_EQ(TvxScriptTools::UnlockScript("", true), "");
}

TEST_F(KeyRingTest, TextsThatAreNotLockedScripts) {
  // Base64 of a text that deciphers to nothing sensible: not a lock.
  std::string not_locked = TvxBase64::StrToBase64("plain script", false);
  EXPECT_EQ(TvxScriptTools::UnlockScript(not_locked, true), "plain script");
  EXPECT_FALSE(TvxScriptTools::VerifySecuredScript(not_locked));
  EXPECT_EQ(TvxScriptTools::GetScriptPassword(not_locked), "");
  EXPECT_FALSE(TvxScriptTools::IsScriptProtected(not_locked));
  // Without the ring a locked script does not unlock, and nothing locks.
  std::string locked = TvxScriptTools::LockScript("script", "pw");
  // The lock above is made first because LockScript raises once the ring is gone. The reload makes
  // the missing path take effect for the calls below.
  setenv("VX_KEYRING", (dir_ + "missing.json").c_str(), 1);
  vx::reload_key_ring();
  EXPECT_EQ(TvxScriptTools::UnlockScript(locked, true), TvxBase64::Base64ToStr(locked));
  EXPECT_FALSE(TvxScriptTools::VerifySecuredScript(locked));
  EXPECT_THROW(TvxScriptTools::LockScript("script", "pw"), Exception);
}

TEST(ScriptTools, IsV4Script) {
  struct Case {
    std::u16string script;
    bool expected;
  };
  // "/ab" is the shortest text accepted; "/a" has only two characters.
  const Case cases[] = {
      {u"/velmo/Scripts/Import", true}, {u"/ab", true},   {u"//comment", false}, {u"/a", false},
      {u"/", false},                     {u"ab", false},   {u"", false},          {u"/a/b\r\nx", false},
      {u"velmo/Scripts", false},
  };
  // Each case is copied because IsV4Script takes a non-const reference, which a const element
  // cannot bind to.
  for (Case c : cases) EXPECT_EQ(TvxScriptTools::IsV4Script(c.script), c.expected);
}

TEST(ScriptTools, GetSourceLineFromException) {
  struct Case {
    std::u16string msg;
    int32_t line;
  };
  // The third row has a number but no "," after it, so it gives -1 just as a text without the
  // marker does.
  const Case cases[] = {
      {u"Error in script. Source Position: 12, 5 (unknown identifier)", 12},
      {u"SOURCE POSITION:   7,1", 7},
      {u"source position: 12", -1},
      {u"Source Position: x, 5", -1},
      {u"unknown identifier", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(TvxScriptTools::GetSourceLineFromException(c.msg), c.line);
}

}  // namespace
