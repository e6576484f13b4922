/*
 * Packs a script together with its password into one enciphered Base64 text and takes it apart
 * again. The plain text is the password, a '#' and the script, and the reading methods all
 * decipher it through unlock and split at the first '#'. They use the same key from the key ring
 * as LockScript, so a text locked under another key does not read back. Two further helpers
 * recognise a script by its first characters and find a line number in an error message.
 */
#include "runtime/script_tools.h"

#include "foundation/vx_base64.h"
#include "foundation/case_copy.h"
#include "platform/sysutils/number_convert.h"
#include "runtime/key_ring.h"
#include "runtime/vx_cipher.h"

namespace {

// Goes through the text once and does not search the inserted text again. `from` must not be
// empty, or the search would never advance.
std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  std::string out;
  size_t start = 0;
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, start)) {
    out.append(text, start, at - start);
    out += to;
    start = at + from.size();
  }
  out.append(text, start, std::string::npos);
  return out;
}

// The deciphered plain text of a locked text; raises when it does not
// decipher.
std::string unlock(const std::string& script) {
  return TvxCipher::DecodeString(TvxBase64::Base64ToStr(script), vx::key_ring()->script_lock_key);
}

}  // namespace

bool TvxScriptTools::IsV4Script(std::u16string& Script) {
  // A second slash would make it a "//" comment. Only CR LF counts as a line break here.
  return Script.size() > 2 && Script[0] == u'/' && Script[1] != u'/' && Script.find(u"\r\n") == std::u16string::npos;
}

std::string TvxScriptTools::LockScript(const std::string& Script, const std::string& Password) {
  // Escaping '#' in the password keeps the first '#' as the separator: "a#b" with script "x#y"
  // gives "a&num;b#x#y".
  std::string plain = replace_all(Password, "#", "&num;") + "#" + Script;
  return TvxBase64::StrToBase64(TvxCipher::EncodeString(plain, vx::key_ring()->script_lock_key), false);
}

std::string TvxScriptTools::UnlockScript(const std::string& Script, bool Secured) {
  if (!Secured || Script.empty()) return Script;
  try {
    std::string plain = unlock(Script);
    size_t hash = plain.find('#');
    return hash == std::string::npos ? plain : plain.substr(hash + 1);
  } catch (const std::exception&) {
    // A text that does not decipher is taken as plain Base64.
    return TvxBase64::Base64ToStr(Script);
  }
}

bool TvxScriptTools::VerifySecuredScript(const std::string& Script) {
  try {
    unlock(Script);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// Gives an empty text both for a script without a password and for one that does not decipher;
// VerifySecuredScript tells them apart.
std::string TvxScriptTools::GetScriptPassword(const std::string& Script) {
  try {
    std::string plain = unlock(Script);
    size_t hash = plain.find('#');
    if (hash == std::string::npos) return std::string();
    return replace_all(plain.substr(0, hash), "&num;", "#");
  } catch (const std::exception&) {
    return std::string();
  }
}

bool TvxScriptTools::IsScriptProtected(const std::string& Script) {
  try {
    std::string plain = unlock(Script);
    size_t hash = plain.find('#');
    // A '#' at position 0 means the script was locked with an empty password.
    return hash != std::string::npos && hash > 0;
  } catch (const std::exception&) {
    return false;
  }
}

int32_t TvxScriptTools::GetSourceLineFromException(const std::u16string& Msg) {
  static const std::u16string kPhrase = u"SOURCE POSITION";
  size_t at = UpperCaseCopy(Msg).find(kPhrase);
  if (at == std::u16string::npos) return -1;
  std::u16string rest = Msg.substr(at + kPhrase.size());
  size_t colon = rest.find(u':');
  // "Source position: 12,5" leaves " 12,5" here, then "12" before the comma. Without a comma the
  // result is -1.
  rest = colon == std::u16string::npos ? rest : rest.substr(colon + 1);
  size_t first = rest.find_first_not_of(u' ');
  rest = first == std::u16string::npos ? std::u16string() : rest.substr(first);
  size_t comma = rest.find(u',');
  if (comma == std::u16string::npos) return -1;
  int64_t line = 0;
  // The range is checked before the cast, so a larger number gives -1 and not a wrapped line.
  if (!TryStrToInt64(rest.substr(0, comma), line) || line < INT32_MIN || line > INT32_MAX) return -1;
  return static_cast<int32_t>(line);
}
