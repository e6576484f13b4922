// The key ring: the keys, identifiers, salt and tables that the ciphers and
// URL encodings (vx_cipher.h), script locking and the digests of script
// passwords, the change protection of config strings and the SNMP sender
// build on. They live in one setting file
// and nowhere in the sources, so that every program of an installation uses
// the same values and an installation can replace them. The default file is
// runtime/defaults/vxkeyring.json; the daemon's first start copies it into
// a new installation's configuration folder (mode 0600).
//
// The ring protects texts against readers of the store, export files and
// URLs; anyone who can read the ring can decipher them.
//
// The process's ring is read once, on first use, under a lock; safe on any
// thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/process_setting.h"

namespace vx {

struct KeyRing {
  std::string fixed_identifier;       // 67 lower-case letters and digits
  std::string logon_key;              // digits
  std::string private_key_prefix;     // digits and one "-"
  std::string common_encryption_key;  // 16 printable characters
  std::string common_security_key;    // 67 printable characters
  std::string mega_pass_key;          // digits
  std::string service_pass_key;       // digits
  std::string internal_pass_key;      // digits
  std::string script_lock_key;        // digits
  std::string change_protection_salt;  // 45 digits
  std::string script_password_salt;    // 54 lower-case letters and digits (script password digests)
  std::string dcw_cipher_symbols;     // 71 distinct printable characters
  std::vector<std::string> dcw_plain_entries;  // 71 non-empty texts (UTF-8)
  std::vector<std::string> dcw_key_rows;       // 10 rows of at least 8 digits
  std::string snmp_community;
  std::string snmp_enterprise_oid;    // dotted decimal
  // Oldest enciphered URL parameter list accepted, per kind; 0 = unchecked.
  int64_t mega_max_age_seconds = 0;
  int64_t service_max_age_seconds = 0;
  int64_t internal_max_age_seconds = 86400;
};

// The ring of a JSON text, validated (lengths, character classes, table
// sizes). Raises Exception "key ring not available (" + reason + ")".
KeyRing parse_key_ring(std::string_view json);

// The ring of a file: a regular file without group or other permissions
// (checked on the descriptor it is read through), at most 1 MiB. Raises as
// parse_key_ring.
KeyRing read_key_ring_file(const std::string& path);

// The file the process reads: the environment variable VX_KEYRING when set,
// else "vxkeyring.json" in the installation's configuration folder.
std::string key_ring_path();

// The process's ring, read from key_ring_path() on first use. A missing,
// unreadable or invalid ring raises "key ring not available (...)" on this
// and every later call until reload_key_ring().
std::shared_ptr<const KeyRing> key_ring();

// What the process has read: nothing yet, a ring, or the failure's text.
struct KeyRingState {
  bool loaded = false;
  std::shared_ptr<const KeyRing> ring;
  std::string error;
};
// The process-wide setting itself (get, set, scoped).
ProcessSetting<KeyRingState>& key_ring_setting();

// Test seam: forgets the ring (or the failure) read so far; the next
// key_ring() reads key_ring_path() again.
void reload_key_ring();

}  // namespace vx
