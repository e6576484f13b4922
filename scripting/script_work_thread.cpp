#include "scripting/script_work_thread.h"

#include <cxxabi.h>

#include <cstdlib>
#include <system_error>
#include <typeinfo>

#include "foundation/thread_priority.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/os_error.h"
#include "platform/script/engine.h"
#include "platform/script/script_error.h"
#include "platform/text/text_convert.h"
#include "runtime/script_tools.h"
#include "scripting/shared_script_manager.h"
#include "scripting/vx_script_manager.h"
#include "scripting/vx_scripter.h"

namespace vxScriptThread {

namespace {

// The class name of an error of the engine or the system: the engine's
// errors carry the script's class name, others their C++ class name.
std::u16string class_name_of(const Exception& e) {
  if (const auto* script = dynamic_cast<const vx::script::ScriptError*>(&e)) return script->ClassName;
  int status = 0;
  char* name = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
  std::string text = status == 0 && name ? name : "Exception";
  std::free(name);
  const size_t colon = text.rfind("::");
  return vx::utf8_to_utf16(colon == std::string::npos ? text : text.substr(colon + 2));
}

}  // namespace

TvxWorkThread::TvxWorkThread(TThreadPriority Priority, const std::u16string& Script)
    : Script(Script), priority_(Priority) {}

TvxWorkThread::~TvxWorkThread() { WaitFor(); }

void TvxWorkThread::Start() {
  if (started_) throw EThread("Cannot call Start on a running or suspended thread");
  try {
    thread_ = std::thread([this] { Execute(); });
  } catch (const std::system_error& e) {
    RaiseLastOSError(e.code().value());
  }
  started_ = true;
}

void TvxWorkThread::WaitFor() {
  if (thread_.joinable()) thread_.join();
}

void TvxWorkThread::Execute() {
  (void)vx::apply_thread_priority(priority_);
  Result = false;
  ErrorMessage.clear();
  try {
    run_script();
  } catch (const vx::script::ScriptError& e) {
    // A raised value that is no Exception object leaves no text.
    if (e.DerivedFromException) ErrorMessage = class_name_of(e) + u" - " + vx::utf8_to_utf16(e.what());
  } catch (const Exception& e) {
    ErrorMessage = class_name_of(e) + u" - " + vx::utf8_to_utf16(e.what());
  } catch (const std::exception& e) {
    ErrorMessage = u"Exception - " + vx::utf8_to_utf16(e.what());
  } catch (...) {
    ErrorMessage = u"Exception - unknown error";
  }
}

void TvxWorkThread::run_script() {
  // The runner's own engine, which starts from the libraries registered
  // once (an engine given to the runner would get them row by row).
  TvxScripter runner(true);
  vx::script::Engine& engine = *runner.Scripter();
  runner.SetApplicationTag("SCRIPTTHREAD");
  runner.SetPreCompiling(true);
  // Nothing changes Parameters while the thread runs, so the bindings
  // stay valid; a name bound twice keeps the later binding.
  for (TvxVariantField& parameter : Parameters) engine.AddVariable(parameter.Name, parameter.Value);

  std::u16string script = Script;
  if (TvxScriptTools::IsV4Script(script)) {
    TvxScriptManager* manager = vx::shared_script_manager();
    if (!manager) throw Exception("scriptmanager not assigned - cannot execute v4 scripts");
    if (!manager->LoadScript(Script, false, u"", 0))
      throw Exception(u"script load exception (" + manager->Message() + u")");
    const int32_t id = manager->GetScriptIntId(Script);
    if (id < 0) throw Exception(u"script select exception (" + manager->Message() + u")");
    runner.ScriptManager = manager;
    runner.SetScriptId(id);
  } else {
    runner.SetSourceCode(Script);
  }
  SubResult = runner.ExecuteSubroutine(u"vxThread");
  Result = true;
}

}  // namespace vxScriptThread
