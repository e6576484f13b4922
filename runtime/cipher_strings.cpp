// TvxCipher: the string ciphers, logon strings, the dcw decoder and the key
// generators.
#include "platform/text/trim.h"
#include "runtime/des.h"
#include "runtime/key_ring.h"
#include "runtime/vx_cipher.h"

namespace {

// Put in front of a logon text before enciphering, so that DecodeLogon can tell a real logon
// string from a text that merely happened to decipher.
constexpr char kLogonMarker[] = "$$$";

// Both directions set up DES here, so they agree on mode and key. ECB takes no initialisation
// vector: text and key alone decide the result.
void prepare(TDES& des, const std::string& key) {
  des.SetCipherMode(TCipherMode::ECB);
  des.SetStringMode(smEncode);
  des.InitialiseString(key);
}

// The key for the fixed identifier, else the empty text.
std::string key_for(const std::string& secu_id, std::string vx::KeyRing::*key) {
  // The shared pointer is held for the whole lookup, so identifier and key come from the same
  // ring.
  std::shared_ptr<const vx::KeyRing> ring = vx::key_ring();
  return secu_id == ring->fixed_identifier ? (*ring).*key : std::string();
}

std::string logon_key() { return TvxCipher::GenPassKeyLogon(vx::key_ring()->fixed_identifier); }

}  // namespace

std::string TvxCipher::EncodeString(const std::string& EncString, const std::string& PassKey) {
  if (EncString.empty() || PassKey.empty()) return std::string();
  TDES des;
  prepare(des, PassKey);
  std::string out;
  des.EncString(EncString, out);
  return out;
}

std::string TvxCipher::DecodeString(const std::string& EncString, const std::string& PassKey) {
  if (EncString.empty() || PassKey.empty()) return std::string();
  TDES des;
  prepare(des, PassKey);
  std::string out;
  des.DecString(EncString, out);
  return out;
}

std::string TvxCipher::EncodePrivateString(const std::string& EncString, const std::string& PassKey) {
  // Tested before the prefix is added, since a prefixed key would no longer look empty to
  // EncodeString.
  if (PassKey.empty()) return std::string();
  return EncodeString(EncString, vx::key_ring()->private_key_prefix + PassKey);
}

std::string TvxCipher::DecodePrivateString(const std::string& EncString, const std::string& PassKey) {
  if (PassKey.empty()) return std::string();
  return DecodeString(EncString, vx::key_ring()->private_key_prefix + PassKey);
}

std::string TvxCipher::EncodeLogon(const std::string& EncString) {
  if (EncString.empty()) return std::string();
  return EncodeString(kLogonMarker + EncString, logon_key());
}

std::string TvxCipher::DecodeLogon(const std::string& EncString) {
  // The key is fetched inside the try as well, so a cipher error and an unavailable key ring both
  // end as the empty text.
  try {
    std::string plain = DecodeString(EncString, logon_key());
    // A text that deciphers without the marker is returned as it was stored, which lets a plain
    // password through. A result shorter than the marker just compares unequal.
    if (plain.compare(0, 3, kLogonMarker) == 0) return plain.substr(3);
    return EncString;
  } catch (const std::exception&) {
    return std::string();
  }
}

std::string TvxCipher::DCWEncDecoder(const std::string& Value) {
  std::string value = vx::trim_copy(Value);
  if (value.empty()) return std::string();
  std::shared_ptr<const vx::KeyRing> ring = vx::key_ring();
  const std::string& symbols = ring->dcw_cipher_symbols;
  const std::vector<std::string>& plain = ring->dcw_plain_entries;
  const int n = static_cast<int>(symbols.size());

  size_t row = 0;
  // The last character chooses the key row: when its plain entry at the same table position is a
  // single digit, that digit is the row number, otherwise row 0 is used.
  if (size_t at = symbols.find(value.back()); at != std::string::npos) {
    const std::string& entry = plain[at];
    if (entry.size() == 1 && entry[0] >= '0' && entry[0] <= '9') row = static_cast<size_t>(entry[0] - '0');
  }
  const std::string& key_row = ring->dcw_key_rows[row];

  std::string out;
  size_t counter = 0;
  for (char c : value) {
    size_t at = symbols.find(c);
    // A dropped character does not advance the counter, so the symbols after it keep their key
    // digits.
    if (at == std::string::npos) continue;
    int k = static_cast<int>(at) + 1;
    int d = key_row[counter % 8] - '0';
    ++counter;
    // Positions count from 1, so a difference of 0 or less wraps to the end of the table: with 71
    // symbols, 2 - 3 = -1 becomes 70.
    int p = k - d;
    if (p <= 0) p += n;
    out += plain[static_cast<size_t>(p - 1)];
  }
  return out;
}

// The generators differ only in the ring member they name. An identifier other than the ring's
// gives an empty key, for which EncodeString and DecodeString return the empty text.
std::string TvxCipher::GenPassKeyLogon(const std::string& SecuID) { return key_for(SecuID, &vx::KeyRing::logon_key); }

std::string TvxCipher::GenerateCommonEncryptionKey(const std::string& SecuID) {
  return key_for(SecuID, &vx::KeyRing::common_encryption_key);
}

std::string TvxCipher::GenerateCommonSecurityKey(const std::string& SecuID) {
  return key_for(SecuID, &vx::KeyRing::common_security_key);
}

std::string TvxCipher::GenPassKeyMega(const std::string& SecuID) { return key_for(SecuID, &vx::KeyRing::mega_pass_key); }

std::string TvxCipher::GenPassKeyService(const std::string& SecuID) {
  return key_for(SecuID, &vx::KeyRing::service_pass_key);
}

std::string TvxCipher::GenPassKeyInternal(const std::string& SecuID) {
  return key_for(SecuID, &vx::KeyRing::internal_pass_key);
}
