// ExecuteScriptScheme (see script_scheme_runner.h).
#include "daemon/script_scheme_runner.h"

#include <exception>
#include <memory>
#include <string>

#include "daemon/daemon_context.h"
#include "daemon/daemon_log.h"
#include "daemon/exception_text.h"
#include "daemon/kesp_script_functions.h"
#include "daemon/scripting_document_handler.h"
#include "daemon/tulm_interface.h"
#include "einvoice/proxy_script_binding.h"
#include "engines/vx_engine_manager.h"
#include "platform/datetime/clock.h"
#include "platform/rtl/exception.h"
#include "platform/script/engine.h"
#include "platform/sysutils/multi_read_sync.h"
#include "platform/text/text_convert.h"
#include "runtime/vx_console_tools.h"
#include "scripting/vx_script_engine_handler.h"
#include "scripting/vx_script_manager.h"
#include "scripting/vx_scripter.h"

namespace {

// What one step needs of its script, copied under the script manager's
// ScriptLock (the runner takes that lock itself while it runs the step).
struct StepScript {
  std::u16string Name;
  TScriptLanguage Language = slPascal;
  vx::SharedScriptResourcesHandle Resources;
  std::u16string Info;
};

StepScript step_script(TvxScriptManager& manager, int32_t script_id) {
  TReadLockHold hold(manager.ScriptLock);
  if (script_id < 0 || static_cast<size_t>(script_id) >= manager.Scripts.size())
    throw Exception("invalid internal script id " + std::to_string(script_id));
  const TvxScript& script = manager.Scripts[static_cast<size_t>(script_id)];
  return StepScript{script.Name, script.Language, script.Resources, script.Info};
}

using vx::daemon_internal::log_line_if_console;

}  // namespace

void SchemeRunClasses(vx::script::Engine& engine) {
  RegisterTvxScriptingDocumentHandlerClass(engine);
  DefineEInvoiceProxyClass(engine);
}

namespace {

// Steps 4 to 11 of a run whose scheme is loaded (index scheme_id); raises
// on any failure. The caller's values change only at the hand-back.
void run_loaded_scheme(TDaemonContext& context, int32_t scheme_id, const std::u16string& scheme_name,
                       const std::string& stack_id, int32_t job_doc_count, int32_t job_doc_step,
                       TDocumentQueueRecord& record, TvxDocumentFields& fields, TvxDocumentBlobs& blobs,
                       bool& allow_processing, bool& delete_from_queue, bool& retries_changed, bool& retry_date_changed,
                       std::u16string& message) {
  TvxScriptManager& manager = *context.ScriptManager;
  TvxEngineManager& engines = *context.EngineManager;
  const auto settings = context.Settings.Get();
  const uint32_t start = vx::tick_count();

  // The runner's own engine is the run's engine: one engine per run, freed
  // with the runner. The document object and the run context are declared
  // first, so they outlive the engine that points to them.
  auto document = std::make_unique<TvxScriptingDocumentHandler>();
  auto run_context = std::make_unique<TvxScriptEngineHandler>();
  // The engine options as the settings were last loaded (at start and at
  // every refresh), not read from the registry per run.
  auto runner = std::make_unique<TvxScripter>(settings->ScripterOptions, &SchemeRunClasses);
  runner->SetApplicationTag("KESP");
  runner->ScriptManager = &manager;
  runner->SetPreCompiling(settings->ScriptPreCompiling);
  vx::script::Engine& engine = *runner->Scripter();
  run_context->ConsoleTools = context.ConsoleTools.get();
  run_context->Scripter = &engine;
  run_context->Init();

  {
    // Held from here to the end of the run, also when a step fails: no
    // reload of the scheme while its steps run.
    TReadLockHold scheme_hold(manager.SchemeLock);

    document->ConsoleTools = context.ConsoleTools.get();
    document->EngineManager = &engines;
    document->TULMManager = context.TULMManager.get();
    document->PrimaryDrevaUrl = settings->DrevaUrl;
    document->AllowNoBlobsConversion = settings->AllowNoBlobsConversion;
    TvxKespScriptFunctions library(context);
    engine.AddLibrary(library);

    engines.CondenseBlobList(blobs);
    document->HandOver(fields, blobs, record, stack_id, job_doc_count, job_doc_step, scheme_name);

    // Besides the run context, the document object; its class and the
    // e-invoice classes come with the runner's engine (SchemeRunClasses).
    PublishScriptingDocument(engine, *document);

    const TvxScriptScheme& scheme = manager.Schemes[static_cast<size_t>(scheme_id)];
    for (const TvxScriptSchemePart& step : scheme.Steps) {
      const StepScript script = step_script(manager, step.ScriptIntId);
      log_line_if_console(context, vxLog_Debug,
                          u"processing script scheme step " + step.Name + u" (" + script.Name + u")");
      run_context->ScriptResources = script.Resources;
      run_context->SchemeResources = scheme.Resources;
      run_context->ScriptName = script.Name;
      run_context->SchemeName = scheme_name;
      run_context->ScriptInfo = script.Info;
      run_context->AppName = u"KESP";
      engine.DefaultLanguage = vx::engine_language(script.Language);
      runner->SetScriptId(step.ScriptIntId);
      runner->Execute();
      engines.CondenseBlobList(document->ProcBlobList);
    }

    document->HandBack(record, fields, blobs, allow_processing, delete_from_queue, retries_changed, retry_date_changed,
                       message);
  }
  runner.reset();
  run_context.reset();
  document.reset();
  log_line_if_console(
      context, vxLog_Debug,
      u"script scheme successfully processed (" + vx::utf8_to_utf16(std::to_string(vx::tick_count() - start)) + u"ms)");
}

}  // namespace

bool ExecuteScriptScheme(TDaemonContext& Context, const std::u16string& SchemeName, const std::string& StackId,
                         int32_t JobDocCount, int32_t JobDocStep, TDocumentQueueRecord& Record,
                         TvxDocumentFields& Fields, TvxDocumentBlobs& Blobs, bool& AllowProcessing,
                         bool& DeleteFromQueue, bool& RetriesChanged, bool& RetryDateChanged, std::u16string& Message,
                         std::u16string& ErrorMessage) {
  if (SchemeName.empty()) return false;
  try {
    TvxScriptManager& manager = *Context.ScriptManager;
    if (!manager.LoadScheme(SchemeName)) throw Exception(u"load script scheme exception (" + manager.Message() + u")");
    const int32_t scheme_id = manager.GetSchemeIntId(SchemeName);
    if (scheme_id < 0) throw Exception(u"scheme " + SchemeName + u" not found in internal table");
    run_loaded_scheme(Context, scheme_id, SchemeName, StackId, JobDocCount, JobDocStep, Record, Fields, Blobs,
                      AllowProcessing, DeleteFromQueue, RetriesChanged, RetryDateChanged, Message);
    return true;
  } catch (const std::exception& error) {
    ErrorMessage = u"script processing exception (" + ExceptionMessage(error) + u")";
    log_line_if_console(Context, vxLog_Error, ErrorMessage);
    return false;
  }
}
