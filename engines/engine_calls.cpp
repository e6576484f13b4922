// TvxEngineManager: loading and starting an engine library, one call into
// it and the recovery after a fault inside it (see vx_engine_manager.h).
#include <algorithm>
#include <climits>
#include <cstring>
#include <exception>
#include <string>

#include "config/vx_indy.h"
#include "engines/engine_internal.h"
#include "engines/library_file.h"
#include "engines/vx_engine_manager.h"
#include "foundation/case_copy.h"
#include "foundation/vx_conversion.h"
#include "platform/dynlib/call_fault.h"
#include "platform/dynlib/guarded_call.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "platform/text/trim.h"
#include "runtime/vx_console_tools.h"

// Starts engine libraries, passes calls to them and restarts an engine after a critical error.
// InitializeEngine loads the library and binds its entry point, then goes through
// ExecEngineFuncEx2 like every other call; that in turn uses call_entry, which does the raw call
// and reports a CallOutcome. Critical outcomes lead back into finalize and initialize, so both
// locks must be re-entrant, and InRecovery stops the circle. EngineCallLock is taken before
// EngineListLock and also protects the call buffers that all engines share. Message holds the text
// of the latest operation.
struct TvxEngineManager::CallOutcome {
  // "failed" means the engine returned a non-zero result or the value was too long to send;
  // "fault" means that the call did not return normally.
  enum Kind { ok, failed, fault };
  Kind kind = ok;
  int32_t result = 0;  // the engine's non-zero result, else -1 (not ok)
  std::u16string answer;
  std::u16string message;
  std::u16string class_name;  // of the error (not ok)
  std::u16string text;
};

namespace {

// Smallest data buffer in bytes. The same buffer carries the value in and the answer out, so even
// an empty value needs room for a long answer.
constexpr int32_t kMinDataSize = 100000;

using vx::engine_internal::error_text;
using vx::engine_internal::kMessageBufferSize;
using vx::engine_internal::number;

// The entry point's name for the engine's kind and text width; null for a
// kind that cannot be initialized.
const char* entry_name(TEngineType type, bool wide) {
  switch (type) {
    case vxET_ExportService: return wide ? "vxWideExport" : "vxExport";
    case vxET_ConversionEngine: return wide ? "vxWideConvert" : "vxConvert";
    case vxET_UserExit: return wide ? "vxWideUserexit" : "vxUserexit";
    case vxET_RecognitionEngine: return wide ? "vxWideRecoEngine" : "vxRecoEngine";
    default: return nullptr;
  }
}

// The text an engine wrote into a buffer: up to its first terminator inside
// the buffer, or the whole buffer when it wrote none.
std::u16string wide_text(const void* buffer, size_t bytes) {
  // The size is in bytes and a unit takes two, so 100001 bytes give 50000 units and the odd byte
  // is ignored.
  const std::u16string_view units(static_cast<const char16_t*>(buffer), bytes / 2);
  return std::u16string(units.substr(0, units.find(u'\0')));
}

std::u16string ansi_text(const void* buffer, size_t bytes) {
  const char* chars = static_cast<const char*>(buffer);
  // strnlen stops at the end of the buffer, which strlen would run past if the engine wrote no
  // terminator.
  return vx::ansi_to_utf16(std::string_view(chars, strnlen(chars, bytes)));
}

std::u16string without_line_breaks(std::u16string text) {
  // Pairs go first, so that "a\r\nb" becomes "a b" with one space; the single characters left over
  // are replaced afterwards.
  size_t at = 0;
  while ((at = text.find(u"\r\n", at)) != std::u16string::npos) text.replace(at, 2, u" ");
  std::replace(text.begin(), text.end(), u'\r', u' ');
  std::replace(text.begin(), text.end(), u'\n', u' ');
  return text;
}

// A platform fault inside a library, or an error whose text names one.
bool is_critical(const std::u16string& class_name, const std::u16string& message) {
  static const char16_t* const kWords[] = {u"EExternal", u"EAccessViolation", u"EControlC", u"EExternalException"};
  for (const char16_t* word : kWords) {
    // The message is searched too, so an engine that merely reports a text containing
    // "EAccessViolation" also counts as critical.
    if (class_name == word || message.find(word) != std::u16string::npos) return true;
  }
  return false;
}

// Sets a flag for a scope and puts the old value back.
class ScopedFlag {
 public:
  // Keeping the old value matters when scopes nest: a finalize inside a recovery must leave the
  // flag set when it ends.
  explicit ScopedFlag(bool& flag) : flag_(flag), old_(flag) { flag_ = true; }
  ~ScopedFlag() { flag_ = old_; }
  ScopedFlag(const ScopedFlag&) = delete;
  ScopedFlag& operator=(const ScopedFlag&) = delete;

 private:
  bool& flag_;
  bool old_;
};

}  // namespace

void TvxEngineManager::log_debug(const std::u16string& text) {
  if (ConsoleTools) ConsoleTools->Log(vxLog_Debug, text, u"localhost", 0, vxLOT_System);
}

std::vector<std::u16string> TvxEngineManager::GetLibraryExportNames(const std::u16string& LibPath) {
  std::vector<std::u16string> names;
  for (const std::string& name : vx::library_export_names(LibPath)) names.push_back(vx::utf8_to_utf16(name));
  return names;
}

bool TvxEngineManager::SupportsStdCall(const std::u16string& LibPath) {
  for (const std::string& name : vx::library_export_names(LibPath)) {
    // The export is matched in any letter case; its presence alone selects the calling convention.
    if (UpperCaseCopy(vx::utf8_to_utf16(name)) == u"VXSTDCALLSUPPORT") return true;
  }
  return false;
}

void TvxEngineManager::bind_entry(TEngine& engine) {
  const char* name = entry_name(engine.EngineType, engine.UnicodeSupport);
  if (!name) throw Exception("unknown enginetype");
  // Set before the lookup, so that FinalizeEngine still unloads a library whose entry point was
  // not found.
  engine.Loaded = true;
  void* address = engine.LibHandle->Bind(name);
  if (!address) throw Exception("cannot load library function");
  // One of four pointers is filled, chosen by text width and calling convention. call_entry
  // chooses by the same two fields, so they must not change while the engine is bound.
  const bool stdcall = engine.DllInterfaceType == vxEIT_STDCALL;
  if (engine.UnicodeSupport) {
    (stdcall ? engine.WSTDCALLLibFunction : engine.WLibFunction) = reinterpret_cast<TWEngineFunc>(address);
  } else {
    (stdcall ? engine.ASTDCALLLibFunction : engine.ALibFunction) = reinterpret_cast<TAEngineFunc>(address);
  }
}

bool TvxEngineManager::InitializeEngine(int32_t Id, const std::u16string& InitString) {
  std::lock_guard call(EngineCallLock);
  std::lock_guard list(EngineListLock);
  try {
    if (!valid_id(Id)) throw Exception("bad engineid selected");
    TEngine& engine = Engines[Id];
    // Stored before the checks, because ReInitializeEngine starts the engine with this string. An
    // engine that is already running keeps the new string for its next restart.
    engine.InitString = InitString;
    if (!engine.Registered) throw Exception("engine is unregistered and not available");
    if (engine.Initialized) {
      Message = u"engine already initialized";
      return true;
    }
    engine.DllInterfaceType = SupportsStdCall(engine.LibraryPath) ? vxEIT_STDCALL : vxEIT_PASCAL;
    // A library left loaded by a failed start is used again, as a second
    // load of a loaded library gives the same one.
    if (!engine.LibHandle || !engine.LibHandle->Loaded()) {
      engine.LibHandle = LibraryFactory();
      std::string error;
      if (!engine.LibHandle->Load(vx::utf16_to_utf8(engine.LibraryPath), error))
        throw Exception("load library exception - libhandle is null");
    }
    bind_entry(engine);

    std::u16string answer, message;
    // The start codes run in the order 100, 101, 105, 110. ExecEngineFuncEx2 does not ask for
    // Initialized, which lets them run before the flag is set. Message still holds the engine's
    // error here and is copied into the exception before the handler overwrites it.
    if (ExecEngineFuncEx2(Id, 100, InitString, answer, message) != 0)
      throw Exception(u"engine library returned an error during initialize (100 - " + Message.get() + u")");
    if (ExecEngineFuncEx2(Id, 101, u"", answer, message) != 0)
      throw Exception(u"engine library returned an error during get interface version (101 - " + Message.get() + u")");
    engine.InterfaceVersion = static_cast<int32_t>(TvxConversion::StrToInt(answer, 1));
    // The result is not checked: a failed call leaves the answer empty, and the version becomes
    // "none" without stopping the start.
    ExecEngineFuncEx2(Id, 105, u"", answer, message);
    engine.Version = answer.empty() ? u"none" : answer;
    if (ExecEngineFuncEx2(Id, 110, engine.Config, answer, message) != 0)
      throw Exception(u"engine library returned an error during set config (110 - " + Message.get() + u")");
    Message = engine.UnicodeSupport
                  ? u"unicode engine successfully initialized - version " + engine.Version
                  : u"non unicode engine " + engine.Name + u" successfully initialized (version " + engine.Version + u")";
    log_debug(Message);
    // Set only once the required calls have succeeded. After a failed call the library stays
    // loaded, for the next attempt to use or FinalizeEngine to unload.
    engine.Initialized = true;
    return true;
  } catch (const std::exception& error) {
    Message = u"engine initialization exception (" + error_text(error) + u")";
    return false;
  }
}

bool TvxEngineManager::FinalizeEngine(int32_t Id, bool ShutDown) {
  bool result = true;
  {
    // The inner block releases this method's locks before the SSL step below; a caller may still
    // hold the call lock.
    std::lock_guard call(EngineCallLock);
    std::lock_guard list(EngineListLock);
    try {
      if (!valid_id(Id)) throw Exception("bad engineid selected");
      TEngine& engine = Engines[Id];
      if (engine.Registered) {
        // Code 900 goes only to an engine that completed its start, and its result is ignored: the
        // unload follows in either case. An engine that is unregistered or not loaded is left
        // alone and counts as success.
        if (engine.Initialized) {
          // A fault while the engine finalizes ends in the unload below.
          ScopedFlag no_recovery(engine.InRecovery);
          std::u16string answer, message;
          ExecEngineFuncEx2(Id, 900, u"", answer, message);
        }
        if (engine.Loaded) {
          // The pointers are cleared before the unload, so that none is left pointing into a freed
          // library. A later call then ends as a null entry fault.
          engine.WLibFunction = nullptr;
          engine.ALibFunction = nullptr;
          engine.WSTDCALLLibFunction = nullptr;
          engine.ASTDCALLLibFunction = nullptr;
          engine.Initialized = false;
          engine.Loaded = false;
          if (engine.LibHandle) engine.LibHandle->Unload();
        }
      }
      Message = u"";
    } catch (const std::exception& error) {
      Message = u"error during engine finalize operation (" + error_text(error) + u")";
      result = false;
    }
  }
  if (!ShutDown) TvxIndy::ReInitializeSSL();
  return result;
}

bool TvxEngineManager::FinalizeEngines(bool ShutDown) {
  std::lock_guard call(EngineCallLock);
  bool result = true;
  std::u16string failure;
  for (size_t i = 0; i < Engines.size(); ++i) {
    // A failure does not stop the loop. Each FinalizeEngine overwrites Message, so the first
    // failure is put aside: if engines 1 and 3 fail, the text of engine 1 is reported.
    if (!FinalizeEngine(static_cast<int32_t>(i), ShutDown) && result) {
      result = false;
      failure = Message;
    }
  }
  Message = failure;
  return result;
}

bool TvxEngineManager::ReInitializeEngine(int32_t Id) {
  std::lock_guard call(EngineCallLock);
  Message = u"";
  try {
    // A bad id already fails here, so the index below is valid, and the message of FinalizeEngine
    // is left for the caller.
    if (!FinalizeEngine(Id, false)) return false;
    std::u16string init_string;
    {
      std::lock_guard list(EngineListLock);
      // Copied under the list lock, which is then released before InitializeEngine takes it for
      // itself.
      init_string = Engines[Id].InitString;
    }
    return InitializeEngine(Id, init_string);
  } catch (const std::exception& error) {
    Message = u"error during engine reinitialization (" + error_text(error) + u")";
    return false;
  }
}

TvxEngineManager::CallOutcome TvxEngineManager::call_entry(TEngine& engine, int32_t code,
                                                           const std::u16string& value) {
  CallOutcome outcome;
  outcome.result = -1;
  // Keeps the size calculation within int32: the longest accepted value, 1073741822 units, gives
  // 2147483645 bytes.
  if (value.size() > static_cast<size_t>(INT32_MAX / 2 - 1)) {
    outcome.kind = CallOutcome::failed;
    outcome.class_name = u"Exception";
    outcome.text = u"value too long for an engine call";
    return outcome;
  }
  const bool wide = engine.UnicodeSupport;
  // A short value gets 100000 bytes, one of 60000 units gets 120001. The engine is told this size,
  // without the extra byte of the wide buffer.
  const int32_t size = std::max<int32_t>(kMinDataSize, static_cast<int32_t>(2 * value.size() + 1));
  void* message = nullptr;
  if (wide) {
    // One byte more, so that a long value fits with its two-byte terminator.
    data_.Reset(static_cast<size_t>(size) + 1);
    std::memcpy(data_.data(), value.data(), value.size() * 2);
    // The message buffer is reused between calls; ending it at the start keeps an engine that
    // writes no message from appearing to repeat the previous one.
    std::memset(wide_message_.data(), 0, 2);
    message = wide_message_.data();
  } else {
    const std::string bytes = vx::utf16_to_ansi(value);
    data_.Reset(static_cast<size_t>(size));
    // The converted text can be longer than the size worked out from its units, so the copy is cut
    // to leave the last byte free.
    std::memcpy(data_.data(), bytes.data(), std::min(bytes.size(), static_cast<size_t>(size) - 1));
    *static_cast<char*>(ansi_message_.data()) = '\0';
    message = ansi_message_.data();
  }
  const bool stdcall = engine.DllInterfaceType == vxEIT_STDCALL;
  void* entry = wide ? reinterpret_cast<void*>(stdcall ? engine.WSTDCALLLibFunction : engine.WLibFunction)
                     : reinterpret_cast<void*>(stdcall ? engine.ASTDCALLLibFunction : engine.ALibFunction);
  int32_t result = 0;
  vx::dynlib::CallFault fault;
  // An engine without a bound entry point is not called: it fails as the
  // call of a null entry point would.
  bool returned = false;
  if (entry && engine.LibHandle) {
    returned = engine.LibHandle->Call(reinterpret_cast<vx::dynlib::EntryPoint>(entry), code, data_.data(), size,
                                      message, result, fault);
  } else {
    fault = vx::dynlib::NullEntryFault();
  }
  if (!returned) {
    // The result stays at the -1 set at the top, as no engine result exists after a fault.
    outcome.kind = CallOutcome::fault;
    outcome.class_name = vx::utf8_to_utf16(fault.class_name);
    outcome.text = vx::utf8_to_utf16(fault.text);
    return outcome;
  }
  const std::u16string message_text =
      wide ? wide_text(message, kMessageBufferSize) : ansi_text(message, kMessageBufferSize);
  if (result != 0) {
    outcome.kind = CallOutcome::failed;
    // The engine's own code is passed on unchanged. The class name is a plain "Exception", so only
    // the text can make this outcome critical.
    outcome.result = result;
    outcome.class_name = u"Exception";
    outcome.text = u"engine library returned an error (" + number(code) + u" - " + message_text + u")";
    return outcome;
  }
  outcome.result = 0;
  // The answer is read from the buffer that held the value, so an engine that leaves the buffer
  // untouched returns its input as the answer.
  outcome.answer = wide ? wide_text(data_.data(), static_cast<size_t>(size) + 1) : ansi_text(data_.data(), size);
  outcome.message = vx::trim_copy(message_text);
  return outcome;
}

int32_t TvxEngineManager::ExecEngineFuncEx2(int32_t EngineId, int32_t fCode, const std::u16string& Value,
                                            std::u16string& fResult, std::u16string& fMsg) {
  std::lock_guard call(EngineCallLock);
  // Both outputs are emptied first, so after any failure the caller finds empty strings and no
  // remains of an earlier call.
  fResult.clear();
  fMsg.clear();
  if (!valid_id(EngineId)) {
    Message = u"Exception - bad engineid selected";
    return -1;
  }
  TEngine& engine = Engines[EngineId];
  CallOutcome outcome = call_entry(engine, fCode, Value);
  if (outcome.kind == CallOutcome::ok) {
    fResult = std::move(outcome.answer);
    fMsg = std::move(outcome.message);
    // Message gets the single-line form, while the caller's fMsg keeps its line breaks.
    Message = without_line_breaks(fMsg);
    return 0;
  }
  // Kept in a local because the restart below overwrites Message. A typical text is "Exception -
  // engine library returned an error (800 - ...)".
  const std::u16string message = without_line_breaks(outcome.class_name + u" - " + outcome.text);
  Message = message;
  // The restart calls this method again for its own codes. Without the InRecovery test, an engine
  // that faults on every start would recurse without end.
  if (is_critical(outcome.class_name, message) && !engine.InRecovery) {
    ScopedFlag recovering(engine.InRecovery);
    // A library that faulted is freed without the finalize code, which
    // could fault or hang on its broken state; one that only reported a
    // critical word is intact and finalizes as usual.
    if (outcome.kind == CallOutcome::fault) {
      std::lock_guard list(EngineListLock);
      // With the flag cleared, FinalizeEngine skips code 900 and goes straight to the unload.
      engine.Initialized = false;
    }
    if (ReInitializeEngine(EngineId))
      Message = u"critical exception trapped and engine successfully reinitialized (" + message + u")!";
    else
      Message = u"critical exception trapped and reinitialization failed (" + message + u")";
  }
  // The failed call is not repeated after a successful restart: the caller still gets the error
  // and decides whether to try again.
  return outcome.result;
}

bool TvxEngineManager::ExecEngineFuncEx(int32_t EngineId, int32_t fCode, const std::u16string& Value,
                                        std::u16string& fResult, std::u16string& fMsg) {
  return ExecEngineFuncEx2(EngineId, fCode, Value, fResult, fMsg) == 0;
}

bool TvxEngineManager::ExecEngineFunc(int32_t EngineId, int32_t fCode, const std::u16string& Value,
                                      std::u16string& fResult) {
  std::u16string message;
  // The engine's message is dropped for this caller, but its single-line form remains in Message.
  return ExecEngineFuncEx2(EngineId, fCode, Value, fResult, message) == 0;
}

std::u16string TvxEngineManager::ConfigureEngine(int32_t EngineId) {
  std::lock_guard call(EngineCallLock);
  // Unlike the start and finalize methods, this one reports failures by throwing, so callers must
  // be ready to catch.
  if (!valid_id(EngineId)) throw Exception("bad engineid selected");
  TEngine& engine = Engines[EngineId];
  if (!engine.Registered) throw Exception("engine is not registered");
  if (!engine.Initialized) throw Exception("engine is not initialized");
  std::u16string answer, message;
  // Code 110 hands over the current configuration before 800 and 850 run. Each call overwrites the
  // answer, so the one from 850 is what gets stored.
  for (int32_t code : {110, 800, 850}) {
    if (ExecEngineFuncEx2(EngineId, code, code == 110 ? engine.Config : u"", answer, message) != 0)
      throw Exception(u"library returned an error (" + number(code) + u") - " + Message.get());
  }
  // Reached only when all three calls succeeded, so a failure leaves the old configuration in
  // place. The next InitializeEngine sends the new one with code 110.
  std::lock_guard list(EngineListLock);
  engine.Config = answer;
  return answer;
}
