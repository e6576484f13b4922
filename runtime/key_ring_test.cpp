/*
 * Checks the key ring from its JSON text up to the keys that TvxCipher gives out. The
 * KeyRingDefaults tests call the parser directly, once with the default file and then with copies
 * of a good ring that each have one spot changed. The KeyRingTest tests go through VX_KEYRING and
 * the process-wide ring, so after a change of file or variable they must reload before the change
 * shows. Expected keys end in 1 because the fixture writes its ring with seed 1.
 */
#include "runtime/key_ring.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "runtime/key_ring_test_util.h"
#include "runtime/vx_cipher.h"

namespace {

using vx::test::error_of;
using vx::test::KeyRingTest;
using vx::test::test_key_ring_json;

// The path is relative, so the test has to run from the folder that contains runtime/. A file that
// cannot be opened gives an empty text, which the caller asserts against.
std::string default_ring_text() {
  std::ifstream f("runtime/defaults/vxkeyring.json");
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

TEST(KeyRingDefaults, DefaultFilePassesValidation) {
  std::string text = default_ring_text();
  ASSERT_FALSE(text.empty());
  vx::KeyRing ring = vx::parse_key_ring(text);
  EXPECT_EQ(ring.fixed_identifier.size(), 67u);
  EXPECT_EQ(ring.change_protection_salt.size(), 45u);
  EXPECT_EQ(ring.script_password_salt.size(), 54u);
  EXPECT_EQ(ring.snmp_community, "public");
  EXPECT_EQ(ring.snmp_enterprise_oid, "1.3.6.1.4.1.32473");
  EXPECT_EQ(ring.internal_max_age_seconds, 86400);
  EXPECT_EQ(ring.mega_max_age_seconds, 0);
  EXPECT_EQ(ring.service_max_age_seconds, 0);
}

TEST(KeyRingDefaults, InvalidValuesAreRefusedWithTheirField) {
  // The unchanged ring has to parse first; otherwise a refusal below could come from something
  // other than the replaced spot.
  const std::string good = test_key_ring_json(1);
  ASSERT_NO_THROW(vx::parse_key_ring(good));
  struct Case {
    std::string from, to, field;
  };
  // Each entry breaks one rule and leaves the others intact. Turning "AB" into "AA" keeps 71
  // symbols and only repeats one; dropping "a" leaves 70 plain entries; dropping the first
  // character of the identifier leaves 66.
  const Case cases[] = {
      {"\"fixed_identifier\": \"1", "\"fixed_identifier\": \"X", "fixed_identifier"},
      {"\"fixed_identifier\": \"1", "\"fixed_identifier\": \"", "fixed_identifier"},
      {"\"logon_key\": \"12341\"", "\"logon_key\": \"12a41\"", "logon_key"},
      {"\"private_key_prefix\": \"77-1\"", "\"private_key_prefix\": \"77-1-\"", "private_key_prefix"},
      {"\"private_key_prefix\": \"77-1\"", "\"private_key_prefix\": \"771\"", "private_key_prefix"},
      {"\"ABCDEFGHIJKLMNO1\"", "\"ABCDEFGHIJKLMN1\"", "common_encryption_key"},
      {"\"mega\": \"1111\"", "\"mega\": \"\"", "pass_keys.mega"},
      {"\"script_lock_key\": \"4441\"", "\"script_lock_key\": 4441", "script_lock_key"},
      {"\"change_protection_salt\": \"5", "\"change_protection_salt\": \"", "change_protection_salt"},
      {"\"script_password_salt\": \"p", "\"script_password_salt\": \"", "script_password_salt"},
      {"\"script_password_salt\": \"p", "\"script_password_salt\": \"P", "script_password_salt"},
      {"\"cipher_symbols\": \"AB", "\"cipher_symbols\": \"AA", "dcw.cipher_symbols"},
      {"\"plain_entries\": [\"a\", ", "\"plain_entries\": [", "dcw.plain_entries"},
      {"\"plain_entries\": [\"a\"", "\"plain_entries\": [\"\"", "dcw.plain_entries"},
      {"\"31415927\"", "\"3141592\"", "dcw.key_rows"},
      {"\"enterprise_oid\": \"1.3", "\"enterprise_oid\": \".1.3", "snmp.enterprise_oid"},
      {"\"internal\": 86400", "\"internal\": -1", "max_age_seconds.internal"},
      {"\"snmp\"", "\"snmp_\"", "snmp missing"},
      {"{\"format\"", "[{\"format\"", "invalid JSON"},
  };
  for (const Case& c : cases) {
    std::string json = good;
    size_t at = json.find(c.from);
    // A pattern that no longer occurs in the ring stops the test here, instead of parsing an
    // unchanged ring.
    ASSERT_NE(at, std::string::npos) << c.from;
    json.replace(at, c.from.size(), c.to);
    std::string message = error_of([&] { vx::parse_key_ring(json); });
    // rfind() from position 0 finds only a match at the very start, so this tests the prefix.
    // error_of() gives an empty text when nothing is raised, which fails here too.
    EXPECT_EQ(message.rfind("key ring not available (", 0), 0u) << c.from << ": " << message;
    EXPECT_NE(message.find(c.field), std::string::npos) << c.from << ": " << message;
  }
}

// The refusal comes from the mode bits and not from a failed open, so the test gives the same
// result when run as root. One read or write bit is enough, and a ring its owner can only read is
// accepted.
TEST_F(KeyRingTest, RingReadableByGroupOrOthersIsRefused) {
  for (mode_t mode : {mode_t{0640}, mode_t{0604}, mode_t{0620}}) {
    use_ring(test_key_ring_json(1), mode);
    std::string message = error_of([] { vx::key_ring(); });
    EXPECT_EQ(message.rfind("key ring not available (", 0), 0u) << std::oct << mode << ": " << message;
    EXPECT_NE(message.find("group or others"), std::string::npos) << message;
  }
  use_ring(test_key_ring_json(1), 0400);
  EXPECT_NO_THROW(vx::key_ring());
}

TEST_F(KeyRingTest, MissingRingOrFolderIsRefusedOnEveryUse) {
  setenv("VX_KEYRING", (dir_ + "missing.json").c_str(), 1);
  vx::reload_key_ring();
  std::string first = error_of([] { vx::key_ring(); });
  EXPECT_EQ(first.rfind("key ring not available (", 0), 0u) << first;
  // The second call gets the stored text of the first failure.
  EXPECT_EQ(error_of([] { vx::key_ring(); }), first);
  // Opening a folder for reading succeeds, so this reaches the file type check, which comes before
  // the permission check.
  setenv("VX_KEYRING", dir_.c_str(), 1);
  vx::reload_key_ring();
  EXPECT_NE(error_of([] { vx::key_ring(); }).find("not a regular file"), std::string::npos);
}

TEST_F(KeyRingTest, RingIsReadOnceUntilReloaded) {
  std::string id = vx::key_ring()->fixed_identifier;
  // With the file gone, the next call can only succeed from the ring kept in memory.
  std::filesystem::remove(dir_ + "vxkeyring.json");
  EXPECT_EQ(vx::key_ring()->fixed_identifier, id);
  vx::reload_key_ring();
  EXPECT_THROW(vx::key_ring(), Exception);
}

TEST_F(KeyRingTest, GeneratorsGiveTheirKeyOnlyForTheFixedIdentifier) {
  const std::string id = vx::key_ring()->fixed_identifier;
  EXPECT_EQ(TvxCipher::GenPassKeyLogon(id), "12341");
  EXPECT_EQ(TvxCipher::GenPassKeyMega(id), "1111");
  EXPECT_EQ(TvxCipher::GenPassKeyService(id), "2221");
  EXPECT_EQ(TvxCipher::GenPassKeyInternal(id), "3331");
  EXPECT_EQ(TvxCipher::GenerateCommonEncryptionKey(id), "ABCDEFGHIJKLMNO1");
  EXPECT_EQ(TvxCipher::GenerateCommonSecurityKey(id).size(), 67u);
  // No text, one character short (66) and one too many (68): only an exact match yields a key,
  // anything else an empty text.
  for (const std::string& other : {std::string(), id.substr(1), id + "a"}) {
    EXPECT_EQ(TvxCipher::GenPassKeyLogon(other), "");
    EXPECT_EQ(TvxCipher::GenPassKeyMega(other), "");
    EXPECT_EQ(TvxCipher::GenPassKeyService(other), "");
    EXPECT_EQ(TvxCipher::GenPassKeyInternal(other), "");
    EXPECT_EQ(TvxCipher::GenerateCommonEncryptionKey(other), "");
    EXPECT_EQ(TvxCipher::GenerateCommonSecurityKey(other), "");
  }
}

}  // namespace
