// Test support for everything that reads the key ring: writes a ring of its
// own (values other than the defaults, varied by a seed) into a temporary
// folder, points VX_KEYRING at it and reloads the process's ring; removes
// it all afterwards. Used by the tests of runtime/ and config/.
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "platform/rtl/exception.h"
#include "runtime/key_ring.h"
#include "testing/basic_test_util.h"

namespace vx::test {

// A valid ring JSON; `seed` varies every key (0 to 9).
inline std::string test_key_ring_json(int seed, const std::string& internal_max_age = "86400",
                                      const std::string& mega_max_age = "0") {
  const char d = static_cast<char>('0' + seed % 10);
  std::string id(67, 'a');
  id[0] = d;
  std::string symbols = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~!*()$";
  std::string plain;
  for (char c : std::string("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .-_@:/,+")) {
    plain += plain.empty() ? "\"" : ", \"";
    plain += c;
    plain += '"';
  }
  std::string rows;
  for (int r = 0; r < 10; ++r) rows += std::string(r ? ", " : "") + "\"" + std::to_string(31415926 + r * 1111 + seed) + "\"";
  return std::string("{\"format\": \"vxkesp-keyring\", \"version\": 1, ") + "\"fixed_identifier\": \"" + id +
         "\", \"logon_key\": \"1234" + d + "\", \"private_key_prefix\": \"77-" + d +
         "\", \"common_encryption_key\": \"ABCDEFGHIJKLMNO" + d + "\", \"common_security_key\": \"" +
         std::string(66, 'S') + d + "\", \"pass_keys\": {\"mega\": \"111" + d + "\", \"service\": \"222" + d +
         "\", \"internal\": \"333" + d + "\"}, \"script_lock_key\": \"444" + d +
         "\", \"change_protection_salt\": \"" + std::string(44, '5') + d +
         "\", \"script_password_salt\": \"" + std::string(53, 'p') + d +
         "\", \"dcw\": {\"cipher_symbols\": \"" + symbols + "\", \"plain_entries\": [" + plain +
         "], \"key_rows\": [" + rows + "]}, \"snmp\": {\"community\": \"test\", \"enterprise_oid\": \"1.3.6.1.4.1.99\"}, " +
         "\"max_age_seconds\": {\"mega\": " + mega_max_age + ", \"service\": 0, \"internal\": " + internal_max_age + "}}";
}

// The message of what `f` raises; the empty text when it raises nothing.
inline std::string error_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// Every test gets its own folder with a ring file named by VX_KEYRING.
// A test ring for the lifetime of the object (VX_KEYRING), for fixtures
// that are no KeyRingTest.
class ScopedTestKeyRing {
 public:
  explicit ScopedTestKeyRing(int seed = 1) {
    const std::string path = temp_.folder() + "vxkeyring.json";
    vx::test::write_file(path, test_key_ring_json(seed));
    chmod(path.c_str(), 0600);
    setenv("VX_KEYRING", path.c_str(), 1);
    vx::reload_key_ring();
  }
  ~ScopedTestKeyRing() {
    unsetenv("VX_KEYRING");
    vx::reload_key_ring();
  }
  ScopedTestKeyRing(const ScopedTestKeyRing&) = delete;
  ScopedTestKeyRing& operator=(const ScopedTestKeyRing&) = delete;

 private:
  vx::test::TempDir temp_{"vx_keyring_"};
};

class KeyRingTest : public ::testing::Test {
 protected:
  void SetUp() override { use_ring(test_key_ring_json(1)); }
  void TearDown() override {
    unsetenv("VX_KEYRING");
    vx::reload_key_ring();
  }
  // Writes `json` as the ring (mode 0600 unless given) and reloads it.
  void use_ring(const std::string& json, mode_t mode = 0600) {
    std::string path = dir_ + "vxkeyring.json";
    std::filesystem::remove(path);
    vx::test::write_file(path, json);
    chmod(path.c_str(), mode);
    setenv("VX_KEYRING", path.c_str(), 1);
    vx::reload_key_ring();
  }
  vx::test::TempDir temp_{"vx_keyring_"};
  std::string dir_ = temp_.folder();
};

}  // namespace vx::test
