// TvxConsoleTools: start parameters with their INI defaults, named mutexes
// and the console operations (see vx_console_tools.h).
#include <exception>

#include "foundation/command_line_args.h"
#include "foundation/profile_text.h"
#include "foundation/vx_files.h"
#include "foundation/vx_registry.h"
#include "foundation/vx_tools.h"
#include "foundation/vx_types.h"
#include "platform/console/terminal.h"
#include "platform/datetime/clock.h"
#include "platform/process/named_mutex.h"
#include "platform/registry/registry.h"
#include "platform/text/case_fold.h"
#include "platform/text/control_chars.h"
#include "platform/text/text_convert.h"
#include "runtime/vx_console_tools.h"

namespace {

// Decides which defaults make ini_parameter read the INI text as a number; varBoolean is left out
// because it has a branch of its own there.
bool is_integer_type(uint16_t type) {
  return type == varSmallint || type == varInteger || type == varShortInt || type == varByte || type == varWord ||
         type == varLongWord || type == varInt64 || type == varUInt64;
}

// The profile reader's integer: decimal or "0x" hexadecimal, else the default.
int32_t profile_integer(const std::u16string& text, int32_t fallback) {
  std::string digits = vx::utf16_to_utf8(text);
  int base = 10;
  // The length test leaves a bare "0x" to the decimal reading, which stops at the "x" and so gives
  // the fallback. "0x1F" becomes "1F" in base 16, which is 31.
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    digits = digits.substr(2);
    base = 16;
  }
  if (digits.empty()) return fallback;
  try {
    size_t used = 0;
    const long long value = std::stoll(digits, &used, base);
    // stoll stops quietly at the first character it cannot use, so "12ab" is caught by comparing
    // the used length with the whole. Values outside 32 bits give the fallback instead of being
    // cut.
    if (used != digits.size() || value < INT32_MIN || value > INT32_MAX) return fallback;
    return static_cast<int32_t>(value);
  } catch (const std::exception&) {
    // stoll throws when there is no number at all or when it does not fit a long long.
    return fallback;
  }
}

// The default of a parameter from section "Parameters" of the INI file, typed
// by the default's kind; empty when the file or the key is missing.
std::optional<Variant> ini_parameter(const std::u16string& ini, const std::u16string& name, const Variant& fallback) {
  if (ini.empty() || !TvxFiles::FileExists(ini)) return std::nullopt;
  const std::optional<std::u16string> text =
      vx::find_profile_value(vx::read_profile_file(vx::utf16_to_utf8(ini)), u"Parameters", name);
  if (!text) return std::nullopt;
  const uint16_t type = fallback.VarType();
  if (is_integer_type(type)) return Variant(profile_integer(*text, fallback.to_int32()));
  // Any integer but 0 is true. Text that is no integer, such as "yes", keeps the default.
  if (type == varBoolean) return Variant(profile_integer(*text, fallback.to_bool() ? 1 : 0) != 0);
  return Variant(*text);
}

std::string mutex_name(const std::u16string& name) { return vx::utf16_to_utf8(name); }

}  // namespace

// Looks for the value in three places: the first matching argument, then the INI file, then
// Default. An exception on the way ends the search; its text goes to Message and Default is
// returned. Message is emptied at the start, so it speaks of this call only.
Variant TvxConsoleTools::GetStartParameter(const std::u16string& Name, const Variant& Default,
                                           const std::string& ParamPrefix, const std::string& ParamValueSeparator) {
  Variant result = Default;
  Message.clear();
  try {
    // The name is compared in upper case on both sides, so with the prefix "--" both --port and
    // --PORT match.
    const std::u16string full_name = vx::ansi_to_utf16(ParamPrefix) + vx::upper_copy(Name);
    const std::u16string separator = vx::ansi_to_utf16(ParamValueSeparator);
    const std::vector<std::u16string> args = vx::command_line_arguments();
    for (size_t i = 1; i < args.size(); ++i) {
      // An empty separator would be found at position 0 of any argument, so it is taken as "not
      // found" and the search moves on to the INI file.
      const size_t at = separator.empty() ? std::u16string::npos : args[i].find(separator);
      if (at == std::u16string::npos || vx::upper_copy(args[i].substr(0, at)) != full_name) continue;
      // The value is cut from the text without quotes. Dropping quotes shifts positions, so the
      // separator has to be looked up again there and `at` cannot be reused.
      const std::u16string shown = ParamStrW(static_cast<int32_t>(i));
      const size_t shown_at = shown.find(separator);
      const std::u16string value = shown_at == std::u16string::npos ? u"" : shown.substr(shown_at + separator.size());
      // Ends at the first match, so a later argument of the same name is ignored. The value is
      // everything after the first separator: "--port=1=2" gives "1=2", which is then converted to
      // the kind of Default.
      return TvxTypes::StrToVarExt(value, Default.VarType());
    }
    if (std::optional<Variant> from_ini = ini_parameter(DefaultStartParamIni, Name, Default)) result = *from_ini;
  } catch (const std::exception& e) {
    Message = vx::utf8_to_utf16(e.what());
  }
  return result;
}

bool TvxConsoleTools::GetStartParameters(const std::u16string& Name, TStringList*& Values,
                                         const std::string& Prefix) {
  try {
    GetStartParams(Name, Values, Prefix);
  } catch (...) {
    // The values found so far stay; the result is true whatever happened.
  }
  return true;
}

// The instance id is added only when it is above 0. Control characters are blanked before the text
// goes to the terminal, as ServerName may hold any character.
bool TvxConsoleTools::SetConsoleTitle() {
  std::u16string title = ServerName;
  if (InstanceId > 0) title += u" (instance id " + vx::utf8_to_utf16(std::to_string(InstanceId)) + u")";
  return vx::set_terminal_title(vx::utf16_to_utf8(vx::blank_control_characters(title)));
}

bool TvxConsoleTools::RegisterConsoleSettings() {
  try {
    std::u16string path = TvxTools::GetModuleFileName();
    // A backslash would split the path into nested registry keys; with underscores the whole path
    // is one key name below "Console".
    for (char16_t& c : path)
      if (c == u'\\' || c == u'/') c = u'_';
    const std::u16string key = u"Console\\" + path;
    struct Setting {
      const char16_t* name;
      Variant value;
    } settings[] = {
        {u"FaceName", Variant(std::u16string(u"Consolas"))},
        {u"CodePage", Variant(int32_t(65001))},
        {u"FontSize", Variant(int32_t(917510))},
        {u"HistoryNoDup", Variant(int32_t(1))},
        {u"ScreenBufferSize", Variant(int32_t(65536150))},
        {u"ScreenColors", Variant(int32_t(15))},
        {u"WindowSize", Variant(int32_t(2162838))},
    };
    bool ok = true;
    // SetValue stands left of &&, so a failed value does not keep the remaining ones from being
    // written; ok stays true only if every one succeeded.
    for (Setting& s : settings) ok = TvxRegistry::SetValue(HKEY_CURRENT_USER, key, s.name, s.value, false) && ok;
    return ok;
  } catch (...) {
    return false;
  }
}

bool TvxConsoleTools::RegisterMutex(const std::u16string& MutexName) {
  try {
    return vx::acquire_named_lock(mutex_name(MutexName));
  } catch (...) {
    return false;
  }
}

bool TvxConsoleTools::IsMutexActive(const std::u16string& MutexName) {
  try {
    return vx::named_lock_held(mutex_name(MutexName));
  } catch (...) {
    return false;
  }
}

// True means only that the wait ended without an exception: the lock was free at once, was
// released, or the time ran out. A caller who needs it free has to ask IsMutexActive afterwards.
bool TvxConsoleTools::WaitForMutex(const std::u16string& MutexName, int32_t Wait) {
  try {
    const std::string name = mutex_name(MutexName);
    if (!vx::named_lock_held(name)) return true;
    vx::wait_named_lock(name, Wait);  // a time-out is no failure
    return true;
  } catch (...) {
    return false;
  }
}

bool TvxConsoleTools::CloseMutex(const std::u16string& MutexName) {
  try {
    const std::string name = mutex_name(MutexName);
    // Releases first, then asks. When this process had nothing to release, the result is still
    // true if the lock is held elsewhere, and false if nobody holds it.
    return vx::release_named_lock(name) || vx::named_lock_held(name);
  } catch (...) {
    return false;
  }
}

bool TvxConsoleTools::KeyPressed() { return vx::poll_key_pressed(); }

// Returns true both for a key and for the end of the time, so the result does not tell them apart.
// With WaitSeconds below 1 only a key ends the loop. The first look at the keyboard comes after
// 500 ms.
bool TvxConsoleTools::WaitForKeypressed(int32_t WaitSeconds) {
  int64_t slept_msecs = 0;
  for (;;) {
    vx::sleep_msecs(500);
    slept_msecs += 500;
    if (KeyPressed()) return true;
    // The comparison is strict, so 2 seconds take five sleeps: 2000 is not above 2000, 2500 is.
    // The product is formed in 64 bits because a large WaitSeconds times 1000 would overflow 32.
    if (WaitSeconds >= 1 && slept_msecs > static_cast<int64_t>(WaitSeconds) * 1000) return true;
  }
}

bool TvxConsoleTools::ClsConsole() {
  try {
    return vx::clear_terminal();
  } catch (...) {
    return false;
  }
}
