/*
 * Turns a JSON setting file into a validated KeyRing and keeps the outcome for the whole process.
 * key_ring() looks in the process setting first; with nothing read yet it takes the path from
 * key_ring_path(), read_key_ring_file() checks and loads that file, and parse_key_ring() validates
 * the bytes. Failed checks end in unavailable(), whose Exception key_ring() catches and stores as
 * text, so a failed read is remembered just like a good one. A changed file or VX_KEYRING
 * therefore takes effect only after reload_key_ring() has cleared that state.
 */
#include "runtime/key_ring.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/bson/bson_value.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/unique_fd.h"
#include "platform/text/text_convert.h"
#include "runtime/key_ring_location.h"

namespace vx {
namespace {

// 1048576 bytes; a file of exactly this size still passes, as both checks compare with ">".
constexpr int64_t kMaxRingFileSize = 1 << 20;

// Callers rely on this not returning: the code after a failed check uses the value as if the check
// had held.
[[noreturn]] void unavailable(const std::string& reason) {
  throw Exception("key ring not available (" + reason + ")");
}

// True for an empty text, so a caller that needs at least one character tests for that itself, as
// digits() does.
bool all_of(std::string_view s, bool (*pred)(char)) {
  for (char c : s)
    if (!pred(c)) return false;
  return true;
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_lower_or_digit(char c) { return is_digit(c) || (c >= 'a' && c <= 'z'); }
// Bytes of multi-byte UTF-8 characters fall outside this range whether char is signed or not.
// Where a text passes, its size() in bytes is therefore also its number of characters.
bool is_printable(char c) { return c >= 0x20 && c <= 0x7E; }

// Null counts as missing. `name` is the key inside `doc`, while `path` is the full name for the
// message, such as "pass_keys.mega" for "mega". The result is a reference obtained from `doc`, so
// use it only while `doc` lives.
const TgoBsonValue& member(const TgoBsonDocument& doc, std::u16string_view name, const std::string& path) {
  const TgoBsonValue& v = doc[name];
  if (v.IsNull()) unavailable(path + " missing");
  return v;
}

std::string text(const TgoBsonDocument& doc, std::u16string_view name, const std::string& path) {
  const TgoBsonValue& v = member(doc, name, path);
  if (!v.IsString()) unavailable(path + " is not a text");
  return utf16_to_utf8(v.AsString());
}

TgoBsonDocument object(const TgoBsonDocument& doc, std::u16string_view name, const std::string& path) {
  const TgoBsonValue& v = member(doc, name, path);
  if (!v.IsBsonDocument()) unavailable(path + " is not an object");
  return v.AsBsonDocument();
}

std::vector<std::string> texts(const TgoBsonDocument& doc, std::u16string_view name, const std::string& path) {
  const TgoBsonValue& v = member(doc, name, path);
  if (!v.IsBsonArray()) unavailable(path + " is not a list");
  std::vector<std::string> out;
  for (const TgoBsonValue& item : v.AsBsonArray()) {
    if (!item.IsString()) unavailable(path + " holds a value that is not a text");
    out.push_back(utf16_to_utf8(item.AsString()));
  }
  return out;
}

int64_t seconds(const TgoBsonDocument& doc, std::u16string_view name, const std::string& path) {
  const TgoBsonValue& v = member(doc, name, path);
  // The type is tested before the conversion, so a text such as "60" is refused rather than
  // converted. Zero passes the test below.
  if (!v.IsInt32() && !v.IsInt64()) unavailable(path + " is not a whole number");
  int64_t n = v.ToInt64(-1);
  if (n < 0) unavailable(path + " is negative");
  return n;
}

void require(bool ok, const std::string& path, const std::string& rule) {
  if (!ok) unavailable(path + " must be " + rule);
}

// The value has to be a JSON text: 4441 without quotes already fails in text(). Staying a text, it
// keeps any leading zeros.
std::string digits(const TgoBsonDocument& doc, std::u16string_view name, const std::string& path) {
  std::string s = text(doc, name, path);
  require(!s.empty() && all_of(s, is_digit), path, "decimal digits");
  return s;
}

bool is_dotted_decimal(std::string_view s) {
  if (s.empty() || s.front() == '.' || s.back() == '.') return false;
  for (size_t i = 0; i < s.size(); ++i) {
    // The test of front() above keeps s[i - 1] in range, as a dot cannot be at index 0. "1..3"
    // fails at index 2, where a dot follows a dot; "1.3.6" passes, and so does a single number
    // without dots.
    if (s[i] == '.' ? s[i - 1] == '.' : !is_digit(s[i])) return false;
  }
  return true;
}

}  // namespace

KeyRing parse_key_ring(std::string_view json) {
  TgoBsonDocument doc;
  // Only the parser runs inside the try, so the messages of the field checks below do not get the
  // "invalid JSON" prefix.
  try {
    doc = TgoBsonDocument::Parse(json);
  } catch (const Exception& e) {
    unavailable(std::string("invalid JSON: ") + e.what());
  }
  KeyRing ring;
  // The checks run in order and the first one that fails ends the parse, so a message names one
  // field. Format and version come before the fields whose layout they stand for.
  require(text(doc, u"format", "format") == "vxkesp-keyring", "format", "\"vxkesp-keyring\"");
  require(member(doc, u"version", "version").ToInt64(0) == 1, "version", "1");

  ring.fixed_identifier = text(doc, u"fixed_identifier", "fixed_identifier");
  require(ring.fixed_identifier.size() == 67 && all_of(ring.fixed_identifier, is_lower_or_digit), "fixed_identifier",
          "67 lower-case letters and digits");
  ring.logon_key = digits(doc, u"logon_key", "logon_key");
  ring.private_key_prefix = text(doc, u"private_key_prefix", "private_key_prefix");
  {
    const std::string& p = ring.private_key_prefix;
    size_t minus = p.find('-');
    // Exactly one minus sign, with digits on both sides of it: "77-1" splits at index 2 into "77"
    // and "1". Because all_of() accepts an empty part, the size test is what refuses a lone "-".
    require(minus != std::string::npos && p.find('-', minus + 1) == std::string::npos && p.size() > 1 &&
                all_of(std::string_view(p).substr(0, minus), is_digit) &&
                all_of(std::string_view(p).substr(minus + 1), is_digit),
            "private_key_prefix", "decimal digits and one minus sign");
  }
  ring.common_encryption_key = text(doc, u"common_encryption_key", "common_encryption_key");
  require(ring.common_encryption_key.size() == 16 && all_of(ring.common_encryption_key, is_printable),
          "common_encryption_key", "16 printable characters");
  ring.common_security_key = text(doc, u"common_security_key", "common_security_key");
  require(ring.common_security_key.size() == 67 && all_of(ring.common_security_key, is_printable),
          "common_security_key", "67 printable characters");

  TgoBsonDocument pass = object(doc, u"pass_keys", "pass_keys");
  ring.mega_pass_key = digits(pass, u"mega", "pass_keys.mega");
  ring.service_pass_key = digits(pass, u"service", "pass_keys.service");
  ring.internal_pass_key = digits(pass, u"internal", "pass_keys.internal");
  ring.script_lock_key = digits(doc, u"script_lock_key", "script_lock_key");
  ring.change_protection_salt = digits(doc, u"change_protection_salt", "change_protection_salt");
  require(ring.change_protection_salt.size() == 45, "change_protection_salt", "45 decimal digits");
  ring.script_password_salt = text(doc, u"script_password_salt", "script_password_salt");
  require(ring.script_password_salt.size() == 54 && all_of(ring.script_password_salt, is_lower_or_digit),
          "script_password_salt", "54 lower-case letters and digits");

  TgoBsonDocument dcw = object(doc, u"dcw", "dcw");
  ring.dcw_cipher_symbols = text(dcw, u"cipher_symbols", "dcw.cipher_symbols");
  {
    const std::string& s = ring.dcw_cipher_symbols;
    bool distinct = true;
    // Looks for each symbol again behind its own position; "AAC" fails at index 0. On the last
    // symbol the search starts at the end of the text and finds nothing.
    for (size_t i = 0; i < s.size(); ++i)
      if (s.find(s[i], i + 1) != std::string::npos) distinct = false;
    require(s.size() == 71 && all_of(s, is_printable) && distinct, "dcw.cipher_symbols",
            "71 distinct printable characters");
  }
  ring.dcw_plain_entries = texts(dcw, u"plain_entries", "dcw.plain_entries");
  // Count and contents go into one flag, so a list of 70 entries and a list with an empty entry
  // give the same message.
  bool entries_ok = ring.dcw_plain_entries.size() == 71;
  for (const std::string& e : ring.dcw_plain_entries) entries_ok = entries_ok && !e.empty();
  require(entries_ok, "dcw.plain_entries", "71 non-empty texts");
  ring.dcw_key_rows = texts(dcw, u"key_rows", "dcw.key_rows");
  bool rows_ok = ring.dcw_key_rows.size() == 10;
  // Rows may differ in length as long as each has 8 digits: "31415927" passes, "3141592" does not.
  for (const std::string& r : ring.dcw_key_rows) rows_ok = rows_ok && r.size() >= 8 && all_of(r, is_digit);
  require(rows_ok, "dcw.key_rows", "10 rows of at least 8 decimal digits");

  TgoBsonDocument snmp = object(doc, u"snmp", "snmp");
  ring.snmp_community = text(snmp, u"community", "snmp.community");
  require(!ring.snmp_community.empty() && all_of(ring.snmp_community, is_printable), "snmp.community",
          "printable characters");
  ring.snmp_enterprise_oid = text(snmp, u"enterprise_oid", "snmp.enterprise_oid");
  require(is_dotted_decimal(ring.snmp_enterprise_oid), "snmp.enterprise_oid", "a dotted decimal object id");

  TgoBsonDocument ages = object(doc, u"max_age_seconds", "max_age_seconds");
  ring.mega_max_age_seconds = seconds(ages, u"mega", "max_age_seconds.mega");
  ring.service_max_age_seconds = seconds(ages, u"service", "max_age_seconds.service");
  ring.internal_max_age_seconds = seconds(ages, u"internal", "max_age_seconds.internal");
  return ring;
}

KeyRing read_key_ring_file(const std::string& path) {
  if (path.empty()) unavailable("no key ring file");
  // The descriptor is opened first and then examined, so the checks below apply to the very file
  // that is read, even if the path is replaced meanwhile. UniqueFd closes it when a check raises.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (!fd.valid()) unavailable(path + ": " + std::strerror(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) unavailable(path + ": " + std::strerror(errno));
  // A folder can be opened read-only too, so it gets past open() and is turned away here.
  if (!S_ISREG(st.st_mode)) unavailable(path + " is not a regular file");
  // Any single bit for group or others is enough: 0640 leaves 040 under the mask and is refused,
  // while 0600 and 0400 leave 0.
  if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0) unavailable(path + " is accessible by group or others");
  if (st.st_size > kMaxRingFileSize) unavailable(path + " is too large");
  std::string data;
  char buf[4096];
  while (true) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    // A signal interrupted the read before any data arrived; the same read is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) unavailable(path + ": " + std::strerror(errno));
    if (n == 0) break;
    data.append(buf, static_cast<size_t>(n));
    // The size from fstat() is only a snapshot. Counting the bytes as they arrive also bounds a
    // file that grows while it is read.
    if (static_cast<int64_t>(data.size()) > kMaxRingFileSize) unavailable(path + " is too large");
  }
  return parse_key_ring(data);
}

// An empty VX_KEYRING counts as unset. With no configuration folder either, the result is empty,
// which read_key_ring_file() reports as "no key ring file". The folder must end with "/", as the
// file name is appended directly.
std::string key_ring_path() {
  if (const char* env = std::getenv("VX_KEYRING"); env != nullptr && env[0] != '\0') return env;
  std::string folder = key_ring_config_folder();
  return folder.empty() ? std::string() : folder + "vxkeyring.json";
}

// A function-local static is constructed on the first call, so the setting is ready even for code
// that runs during static initialization.
ProcessSetting<KeyRingState>& key_ring_setting() {
  static ProcessSetting<KeyRingState> setting;
  return setting;
}

std::shared_ptr<const KeyRing> key_ring() {
  KeyRingState state = key_ring_setting().get();
  if (!state.loaded) {
    // Two threads that meet here both read the same file; either result stands.
    state.loaded = true;
    // `loaded` is already true here, so a failure is stored as well and later calls raise its text
    // again without touching the file.
    try {
      state.ring = std::make_shared<const KeyRing>(read_key_ring_file(key_ring_path()));
    } catch (const Exception& e) {
      state.error = e.what();
    }
    key_ring_setting().set(state);
  }
  // The state is either a ring or an error text, so a null ring means that `error` holds the
  // reason.
  if (!state.ring) throw Exception(state.error);
  return state.ring;
}

// Pointers handed out earlier keep their old ring alive; only later calls of key_ring() see the
// new one.
void reload_key_ring() { key_ring_setting().set(KeyRingState()); }

}  // namespace vx
