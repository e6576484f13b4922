// The common script library's process, registry and system routines:
// starting programs (waiting or not, directly or through the desktop's
// opener), pauses, the environment, computer and user names, the registry
// by the library's root ids and by predefined-key handles, and the message
// boxes, which show nothing here (there is no window system).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/vx_registry.h"
#include "foundation/vx_tools.h"
#include "platform/datetime/clock.h"
#include "platform/files/file_search.h"
#include "platform/registry/registry.h"
#include "platform/rtl/exception.h"
#include "platform/script/engine.h"
#include "platform/text/text_convert.h"
#include "scripting/common_script_args.h"
#include "scripting/common_script_handlers.h"

namespace vx::common_script {

namespace {

constexpr uint16_t kShowWindow = 5;  // SW_SHOW

uint16_t window_state(Ctx& c, int i) { return static_cast<uint16_t>(c.GetInputArgAsInteger(i)); }

// A file of that name, not a folder, exists (links followed; hidden files
// count).
bool file_exists(const std::u16string& name) {
  vx::FileSearchEntry entry;
  return !name.empty() && vx::stat_entry(vx::utf16_to_utf8(name), entry) && !entry.is_folder();
}

// Argument 1 as one of the library's root-key ids, turned into the
// registry's predefined key.
HKEY root_of(Ctx& c) {
  switch (c.GetInputArg(0).to_int32()) {
    case 1: return HKEY_CLASSES_ROOT;
    case 2: return HKEY_LOCAL_MACHINE;
    case 4: return HKEY_CURRENT_USER;
    case 8: return HKEY_USERS;
    case 15: return HKEY_CURRENT_CONFIG;
  }
  throw Exception("invalid internal HKEY id");
}

// A 64-bit key handle as the platform passes predefined keys: their 32-bit
// codes sign-extended (HKEY_LOCAL_MACHINE is -2147483646). Any other value,
// the library's root ids among them, names no root.
std::optional<HKEY> predefined_key(uint64_t handle) {
  constexpr uint64_t kFirst = 0xFFFFFFFF80000000u;  // HKEY_CLASSES_ROOT
  constexpr uint64_t kLast = 0xFFFFFFFF80000005u;   // HKEY_CURRENT_CONFIG
  if (handle < kFirst || handle > kLast) return std::nullopt;
  return static_cast<HKEY>(handle & 0xFFFFFFFFu);
}

void pause(Ctx& c) {
  int32_t msecs = c.GetInputArgAsInteger(0);
  if (msecs > 0) vx::sleep_msecs(static_cast<uint32_t>(msecs));
  ret(c, Variant(true));
}

}  // namespace

// --- Programs ------------------------------------------------------------------

void Execute(Ctx& c) {
  std::u16string program = text(c, 0);
  if (!file_exists(program)) return ret(c, Variant(false));
  const int count = c.InputArgCount();
  if (count < 1 || count > 4) throw Exception("invalid parameter count");
  std::u16string params = count >= 2 ? text(c, 1) : std::u16string();
  uint16_t state = count >= 3 ? window_state(c, 2) : kShowWindow;
  std::u16string folder = count >= 4 ? text(c, 3) : std::u16string();
  ret(c, Variant(TvxTools::ExecAndWait(program, params, state, folder)));
}

void ExecuteExt(Ctx& c) {
  std::u16string program = text(c, 0);
  if (!file_exists(program)) return ret(c, Variant(false));
  uint32_t exit_code = 0;
  bool started = TvxTools::ExecAndWait(program, text(c, 1), window_state(c, 2), exit_code, text(c, 3));
  c.SetInputArg(4, Variant(exit_code));
  ret(c, Variant(started));
}

void ShellExecute(Ctx& c) { ret(c, Variant(TvxTools::ShellExecute(text(c, 0), kShowWindow, false, true))); }

void ShellExecuteExt(Ctx& c) {
  ret(c, Variant(TvxTools::ExecProcess(text(c, 0), text(c, 1), window_state(c, 2), std::u16string())));
}

// A negative time pauses not at all (it would otherwise read as some
// 49 days).
void Delay(Ctx& c) { pause(c); }
void Sleep(Ctx& c) { pause(c); }

// --- Environment and names -------------------------------------------------------

void GetEnvironmentVar(Ctx& c) { ret(c, Variant(TvxTools::GetEnvironmentString(text(c, 0)))); }
void GetComputerName(Ctx& c) { ret(c, Variant(TvxTools::GetComputerName())); }
void GetUserName(Ctx& c) { ret(c, Variant(TvxTools::GetUserName())); }

void GetComputerNameEx(Ctx& c) {
  ret(c, Variant(TvxTools::GetComputerNameEx(static_cast<uint32_t>(c.GetInputArgAsInteger(0)))));
}

void GetUserNameEx(Ctx& c) {
  ret(c, Variant(TvxTools::GetUserNameEx(static_cast<uint32_t>(c.GetInputArgAsInteger(0)))));
}

// --- Registry --------------------------------------------------------------------

void GetRegistryValue(Ctx& c) {
  HKEY root = root_of(c);
  Variant fallback(std::u16string{});
  ret(c, TvxRegistry::GetValue(root, text(c, 1), text(c, 2), fallback, false));
}

void GetRegistryValueInt(Ctx& c) {
  HKEY root = root_of(c);
  Variant fallback(int32_t{0});
  ret(c, TvxRegistry::GetValue(root, text(c, 1), text(c, 2), fallback, false));
}

void SetRegistryValue(Ctx& c) {
  HKEY root = root_of(c);
  Variant value(text(c, 3));
  ret(c, Variant(TvxRegistry::SetValue(root, text(c, 1), text(c, 2), value, false)));
}

void SetRegistryValueInt(Ctx& c) {
  HKEY root = root_of(c);
  Variant value(c.GetInputArgAsInteger(3));
  ret(c, Variant(TvxRegistry::SetValue(root, text(c, 1), text(c, 2), value, false)));
}

void DeleteRegistryValue(Ctx& c) {
  HKEY root = root_of(c);
  ret(c, Variant(TvxRegistry::DeleteValue(root, text(c, 1), text(c, 2), false)));
}

void DeleteRegistryKey(Ctx& c) {
  HKEY root = root_of(c);
  ret(c, Variant(TvxRegistry::DeleteKey(root, text(c, 1))));
}

void RegistryKeyExists(Ctx& c) {
  HKEY root = root_of(c);
  ret(c, Variant(TvxRegistry::KeyExists(root, text(c, 1))));
}

void RegistryValueExists(Ctx& c) {
  HKEY root = root_of(c);
  ret(c, Variant(TvxRegistry::ValueExists(root, text(c, 1), text(c, 2))));
}

// The value names of the key, each followed by CR LF; the empty text when
// the handle names no root or the key is missing.
void GetRegistryValueNames(Ctx& c) {
  std::optional<HKEY> root = predefined_key(static_cast<uint64_t>(c.GetInputArg(0).to_int64()));
  std::u16string key = text(c, 1);
  std::u16string names;
  if (root) {
    TRegistry registry;
    registry.SetRootKey(*root);
    if (registry.KeyExists(key) && registry.OpenKeyReadOnly(key)) {
      std::vector<std::u16string> list;
      registry.GetValueNames(list);
      for (const std::u16string& name : list) names += name + u"\r\n";
    }
  }
  ret(c, Variant(std::move(names)));
}

// --- Message boxes -----------------------------------------------------------------

// No window system: both give what they give in a service, nothing shown
// and no value.
void ShowMessage(Ctx&) {}
void ShowMessageExt(Ctx&) {}

}  // namespace vx::common_script
