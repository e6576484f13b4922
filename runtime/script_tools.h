// TvxScriptTools: locking stored scripts with a password (the locked text is
// Base64 of the script and its password enciphered under the script lock
// key of the key ring), reading the password back, recognising a script
// text that only names a stored script, and the source line of a script
// error message. Used by the script storage, the configuration export and
// the script threads.
//
// Locking hides a script from readers of the configuration store and of
// export files; it does not protect against anyone who holds the key ring:
// the script store itself unlocks without the password.
//
// Class methods only; safe on any thread.
#pragma once

#include <cstdint>
#include <string>

class TvxScriptTools {
 public:
  // True for a one-line text longer than two characters that begins with a
  // single "/" (the node path of a stored script).
  static bool IsV4Script(std::u16string& Script);
  // The locked text of the script; raises "key ring not available (...)"
  // without a key ring.
  static std::string LockScript(const std::string& Script, const std::string& Password);
  // The script of a locked text; Script itself when Secured is false or it
  // is empty; the Base64-decoded text when it does not decipher.
  static std::string UnlockScript(const std::string& Script, bool Secured);
  // True when the locked text deciphers; the password is not checked.
  static bool VerifySecuredScript(const std::string& Script);
  // The password of a locked text; the empty text when it does not decipher.
  static std::string GetScriptPassword(const std::string& Script);
  // True when the locked text holds a non-empty password.
  static bool IsScriptProtected(const std::string& Script);
  // The line number after "Source Position:" in a script error message (any
  // case), read up to the next ","; -1 when there is none.
  static int32_t GetSourceLineFromException(const std::u16string& Msg);
};
