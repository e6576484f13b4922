/*
 * Binds a script method to the log of the daemon context.
 */
#include "daemon/kesp_script_functions.h"

#include "daemon/daemon_context.h"
#include "platform/script/engine.h"
#include "runtime/vx_console_tools.h"

void TvxKespScriptFunctions::Init(vx::script::Engine& engine) {
  // The callback captures the context, not this object, so the context must outlive it.
  TDaemonContext* context = &context_;
  engine.DefineClass().DefineMethod(
      u"WriteLog", 1, vx::script::ResultKind::Boolean, nullptr, [context](vx::script::CallContext& call) {
        // Without console tools the text is dropped, yet the script still gets true.
        if (context->ConsoleTools)
          context->ConsoleTools->Log(u"userlog", call.GetInputArgAsString(0), u"localhost", 0, vxLOT_System);
        call.ReturnOutputArg(Variant(true));
      });
}
