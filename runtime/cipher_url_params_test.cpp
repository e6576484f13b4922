/*
 * Runs URL parameter lists through encoding and decoding, compared with literal queries or as
 * round trips. The encoder writes the "encoding" parameter first and the decoder keeps it as a
 * record, so the indexes and counts below include it. Enciphered kinds depend on the key ring for
 * key and age limit and on the clock for the build time; their cases therefore build a query,
 * change ring or clock, and only then decode.
 */
#include <gtest/gtest.h>

#include "foundation/vx_base64.h"
#include "platform/datetime/clock.h"
#include "runtime/key_ring_test_util.h"
#include "runtime/url_percent.h"
#include "runtime/vx_cipher.h"

namespace {

using vx::test::error_of;
using vx::test::KeyRingTest;
using Params = std::vector<std::u16string>;

TvxCipherUrlParams decode(const std::string& query, TvxCipherEncoding& kind) {
  // Reset first, because decoding an empty text does not write the kind and an earlier result
  // would remain.
  kind = vxCIPHENC_None;
  return TvxCipher::DecodeUrlParams(query, kind);
}

const TvxCipherUrlParam* find(const TvxCipherUrlParams& params, const std::u16string& name) {
  for (const auto& p : params)
    if (p.Param == name) return &p;
  return nullptr;
}

TEST(UrlPercent, TableEncodingAndOrderedDecoding) {
  // A blank becomes "%20", not "+". Other escaped characters go byte by byte, so one two-byte
  // UTF-8 letter gives "%C3%A4".
  EXPECT_EQ(vx::url_encode_table("a b%*-._~/+=&\xC3\xA4"), "a%20b%25*-._%7E%2F%2B%3D%26%C3%A4");
  struct Case {
    std::string in, out;
  };
  // "%2521" becomes "%21" and then "!", while "%2541" stops at "%41". Escapes with lower-case hex
  // digits and incomplete ones stay as they are.
  const Case cases[] = {
      {"%2521", "!"}, {"%2541", "%41"}, {"%41%42", "AB"}, {"%4a", "%4a"}, {"%zz%", "%zz%"}, {"%C3%A4", "\xC3\xA4"},
  };
  for (const Case& c : cases) EXPECT_EQ(vx::url_decode_all(c.in), c.out) << c.in;
}

TEST_F(KeyRingTest, PlainAndPerValueEncodings) {
  struct Case {
    Params params;
    TvxCipherEncoding kind;
    std::string query;
  };
  // "ab" is "YWI=" in base64, and the padding sign is escaped to "%3D" while the "=" after the
  // name stays plain. Without parameters even dcw returns its prefix; it raises only once there is
  // one to encode.
  const Case cases[] = {
      {{u"a=1", u"b"}, vxCIPHENC_None, "a=1&b"},
      {{u"q=a b"}, vxCIPHENC_None, "q=a%20b"},
      {{u"x="}, vxCIPHENC_Base64, "encoding=base64&x="},
      {{u"x=ab"}, vxCIPHENC_Base64, "encoding=base64&x=YWI%3D"},
      {{}, vxCIPHENC_None, ""},
      {{}, vxCIPHENC_Base64, "encoding=base64"},
      {{}, vxCIPHENC_DCW, "encoding=dcw"},
  };
  for (const Case& c : cases) EXPECT_EQ(TvxCipher::EncodeUrlParams(c.params, c.kind), c.query) << c.query;
  EXPECT_EQ(error_of([] { TvxCipher::EncodeUrlParams({u"a=1"}, vxCIPHENC_DCW); }), "unsupported encoding");
}

TEST_F(KeyRingTest, EveryKindRoundTripsValues) {
  // The values contain the separators "=" and "&", a literal "+" and "%", and letters outside
  // ASCII; the last two elements tell a missing value from an empty one.
  const Params params = {u"AuthCode=tok=en&x", u"text=a b ä € !?#%+", u"flag", u"empty="};
  // Dcw is left out, as it cannot be encoded.
  for (TvxCipherEncoding kind : {vxCIPHENC_None, vxCIPHENC_Base64, vxCIPHENC_Strong, vxCIPHENC_Mega,
                                 vxCIPHENC_Service, vxCIPHENC_Internal}) {
    std::string query = TvxCipher::EncodeUrlParams(params, kind);
    TvxCipherEncoding got;
    TvxCipherUrlParams decoded = decode(query, got);
    EXPECT_EQ(got, kind) << query;
    const TvxCipherUrlParam* auth = find(decoded, u"AUTHCODE");
    ASSERT_NE(auth, nullptr) << query;
    EXPECT_TRUE(auth->Value == u"tok=en&x") << query;
    const TvxCipherUrlParam* text = find(decoded, u"TEXT");
    ASSERT_NE(text, nullptr) << query;
    EXPECT_TRUE(text->Value == u"a b ä € !?#%+") << query;
    EXPECT_NE(find(decoded, u"FLAG"), nullptr) << query;
    const TvxCipherUrlParam* empty = find(decoded, u"EMPTY");
    ASSERT_NE(empty, nullptr) << query;
    EXPECT_TRUE(empty->Value.empty()) << query;
    // The list inside "data" is base64 for all three kinds, so each record reports base64 while
    // the call reports the outer kind. The parameter names must not be readable in the query.
    if (kind == vxCIPHENC_Mega || kind == vxCIPHENC_Service || kind == vxCIPHENC_Internal) {
      EXPECT_EQ(query.find("AuthCode"), std::string::npos) << query;
      EXPECT_NE(find(decoded, u"BUILDTIME"), nullptr);
      EXPECT_EQ(auth->Encoding, vxCIPHENC_Base64);
    } else {
      EXPECT_EQ(auth->Encoding, kind);
    }
  }
}

TEST_F(KeyRingTest, DecodingSplitsDecodesAndTrims) {
  TvxCipherEncoding kind;
  // "+%20+" is three blanks, kept in RawValue and trimmed from Value. The doubled "&" adds a
  // nameless fifth record, and "n" is the sixth.
  TvxCipherUrlParams p = decode("AuthCode=a+b&v=%2521&w=%2541&blank=+%20+&&n", kind);
  EXPECT_EQ(kind, vxCIPHENC_None);
  ASSERT_EQ(p.size(), 6u);
  EXPECT_TRUE(p[0].Param == u"AUTHCODE" && p[0].Value == u"a b");
  EXPECT_TRUE(p[1].Value == u"!");
  EXPECT_TRUE(p[2].Value == u"%41");
  EXPECT_TRUE(p[3].Value.empty());
  EXPECT_EQ(p[3].RawValue, "   ");
  EXPECT_TRUE(p[4].Param.empty());
  EXPECT_TRUE(p[5].Param == u"N" && p[5].Value.empty());
  // The empty text leaves the kind as it was.
  kind = vxCIPHENC_Strong;
  EXPECT_TRUE(TvxCipher::DecodeUrlParams("", kind).empty());
  EXPECT_EQ(kind, vxCIPHENC_Strong);
}

TEST_F(KeyRingTest, EncipheredKindsHideTheListInData) {
  std::string query = TvxCipher::EncodeUrlParams({}, vxCIPHENC_Mega);
  ASSERT_EQ(query.rfind("encoding=mega&data=", 0), 0u) << query;
  // An empty list still encloses its own encoding and build time, so "data" has content.
  EXPECT_GT(query.size(), std::string("encoding=mega&data=").size());
  TvxCipherEncoding kind;
  TvxCipherUrlParams p = decode(query, kind);
  EXPECT_EQ(kind, vxCIPHENC_Mega);
  ASSERT_EQ(p.size(), 2u);
  EXPECT_TRUE(p[0].Param == u"ENCODING" && p[0].Value == u"base64");
  EXPECT_TRUE(p[1].Param == u"BUILDTIME");
  // Only the "encoding" parameter: nothing to decipher.
  p = decode("encoding=mega", kind);
  EXPECT_EQ(kind, vxCIPHENC_Mega);
  ASSERT_EQ(p.size(), 1u);
  EXPECT_TRUE(p[0].Param == u"ENCODING" && p[0].Value == u"mega");
  // The outer base64 is valid here; the error comes from the text inside it, whose blanks cannot
  // belong to a cipher text.
  const std::string no_cipher = vx::url_encode_table(TvxBase64::StrToBase64("no cipher text", false));
  EXPECT_EQ(error_of([&] { decode("encoding=mega&data=" + no_cipher, kind); }),
            "DES: Error converting from Base64 - invalid character");
  // "QUJD" is base64 of "ABC": valid characters, but too few for a cipher block.
  EXPECT_EQ(error_of([&] { decode("encoding=mega&data=QUJD", kind); }), "DES: Input not valid - too short");
}

TEST_F(KeyRingTest, EncipheredListDoesNotDecodeUnderAnotherRing) {
  std::string query = TvxCipher::EncodeUrlParams({u"secret=value"}, vxCIPHENC_Mega);
  use_ring(vx::test::test_key_ring_json(2));
  TvxCipherEncoding kind;
  // A different key may raise or produce other bytes. Both outcomes pass; only the original value
  // must not appear.
  try {
    TvxCipherUrlParams p = decode(query, kind);
    const TvxCipherUrlParam* secret = find(p, u"SECRET");
    EXPECT_TRUE(secret == nullptr || secret->Value != u"value");
  } catch (const Exception&) {
  }
}

TEST_F(KeyRingTest, InternalListsExpireAfterOneDay) {
  const int64_t built = 1'700'000'000'000;
  auto clock = std::make_shared<vx::FixedClock>(built);
  // Replaces the clock before the query is built, because the encoder stamps the list with Now().
  vx::ScopedClock scoped(clock);
  std::string query = TvxCipher::EncodeUrlParams({u"a=1"}, vxCIPHENC_Internal);
  const int64_t hour = 3'600'000;
  struct Case {
    int64_t offset;
    bool expired;
  };
  // One millisecond short of 24 hours is accepted, exactly 24 hours is not. The negative offset
  // puts the clock before the build time, which passes.
  for (Case c : {Case{23 * hour, false}, Case{24 * hour - 1, false}, Case{24 * hour, true}, Case{-5 * hour, false}}) {
    clock->set_unix_msecs(built + c.offset);
    TvxCipherEncoding kind;
    EXPECT_EQ(error_of([&] { decode(query, kind); }), c.expired ? "url expired" : "") << c.offset;
  }
  // Mega and service lists are unchecked unless the ring gives them an age.
  std::string mega = TvxCipher::EncodeUrlParams({u"a=1"}, vxCIPHENC_Mega);
  clock->set_unix_msecs(built + 1000 * 24 * hour);
  TvxCipherEncoding kind;
  // The three records are "encoding", "a" and "buildtime"; after 1000 days the list still decodes,
  // as this ring sets no limit for mega.
  EXPECT_EQ(decode(mega, kind).size(), 3u);
  // Under this ring mega lists live 60 seconds, so the list is built again at the original time
  // and read at 59 and at 60 seconds.
  use_ring(vx::test::test_key_ring_json(1, "86400", "60"));
  clock->set_unix_msecs(built);
  mega = TvxCipher::EncodeUrlParams({u"a=1"}, vxCIPHENC_Mega);
  clock->set_unix_msecs(built + 59'000);
  EXPECT_EQ(decode(mega, kind).size(), 3u);
  clock->set_unix_msecs(built + 60'000);
  EXPECT_EQ(error_of([&] { decode(mega, kind); }), "url expired");
}

TEST_F(KeyRingTest, StrongValuesThatAreNoLogonStrings) {
  TvxCipherEncoding kind;
  // Base64 of "abc" is no logon string: read as the empty text; eleven
  // letters and digits are taken as a plain password.
  TvxCipherUrlParams p = decode("encoding=strong&a=YWJj&b=YWJjREVGMTIzNDU%3D", kind);
  EXPECT_EQ(kind, vxCIPHENC_Strong);
  ASSERT_EQ(p.size(), 3u);
  EXPECT_TRUE(p[1].Value.empty());
  EXPECT_TRUE(p[2].Value == u"abcDEF12345");
  // The "encoding" record is not decoded and keeps vxCIPHENC_None; the records after it carry the
  // list's kind.
  EXPECT_EQ(p[0].Encoding, vxCIPHENC_None);
  EXPECT_EQ(p[1].Encoding, vxCIPHENC_Strong);
}

TEST_F(KeyRingTest, DcwValuesAreDecodedAndB64IsBase64) {
  TvxCipherEncoding kind;
  TvxCipherUrlParams p = decode("encoding=dcw&v=EFG", kind);
  EXPECT_EQ(kind, vxCIPHENC_DCW);
  // Index 0 is the "encoding" parameter itself, so the value under test is at index 1.
  EXPECT_TRUE(p[1].Value == u"bec");
  // The piece is split at its first "=", so the unescaped padding sign stays with the value
  // "YWI=".
  p = decode("encoding=B64&v=YWI=", kind);
  EXPECT_EQ(kind, vxCIPHENC_Base64);
  EXPECT_TRUE(p[1].Value == u"ab");
}

TEST_F(KeyRingTest, EncipheredKindsNeedTheRing) {
  setenv("VX_KEYRING", (dir_ + "missing.json").c_str(), 1);
  vx::reload_key_ring();
  EXPECT_EQ(error_of([] { TvxCipher::EncodeUrlParams({u"a=1"}, vxCIPHENC_Mega); }).rfind("key ring not available (", 0),
            0u);
  // Base64 takes no key, so it works without a ring; "1" gives "MQ==" with both padding signs
  // escaped.
  EXPECT_EQ(TvxCipher::EncodeUrlParams({u"a=1"}, vxCIPHENC_Base64), "encoding=base64&a=MQ%3D%3D");
}

}  // namespace
