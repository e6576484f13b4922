// TvxScriptingDocumentHandler: the engine calls of scripts (see
// scripting_document_handler.h). Each hands the object's field list, table
// and blob list (and the record's engine buffer) to the shared engine
// manager, which works on them in place and serialises its calls itself.
// They never raise into the script: a failure returns false, and exports
// and recognitions log the manager's message.
#include <exception>
#include <string>

#include "daemon/exception_text.h"
#include "daemon/scripting_document_handler.h"
#include "engines/vx_engine_manager.h"
#include "runtime/vx_console_tools.h"

namespace {

// Runs one call of the engine manager. An exception (the by-name forms
// raise when the engine cannot be had) becomes false, its text the
// manager's Message of this thread.
template <class Call>
bool engine_call(TvxEngineManager* manager, Call call) {
  if (!manager) return false;
  try {
    return call(*manager);
  } catch (const std::exception& error) {
    manager->Message = ExceptionMessage(error);
    return false;
  }
}

// The error line of a failed export or recognition.
bool logged(bool result, TvxConsoleTools* tools, TvxEngineManager* manager, const char16_t* what) {
  if (!result && tools && manager)
    tools->Log(vxLog_Error, std::u16string(what) + u" exception (" + manager->Message.get() + u")!", u"localhost", 0,
               vxLOT_System);
  return result;
}

}  // namespace

bool TvxScriptingDocumentHandler::ExecuteConversion(const std::u16string& EngineName, bool RetainOriginal) {
  return engine_call(EngineManager, [&](TvxEngineManager& m) {
    return m.ExecuteConversion(EngineName, ProcIndexList, Document.MetaTableData, ProcBlobList, RetainOriginal, false,
                               false, AllowNoBlobsConversion);
  });
}

bool TvxScriptingDocumentHandler::ExecuteConversionScheme(const std::u16string& SchemeName) {
  return engine_call(EngineManager, [&](TvxEngineManager& m) {
    return m.ExecuteConversionScheme(SchemeName, ProcIndexList, Document.MetaTableData, ProcBlobList, false, false,
                                     AllowNoBlobsConversion);
  });
}

bool TvxScriptingDocumentHandler::ExecuteExport(const std::u16string& EngineName) {
  return ExecuteExport2(EngineName, Document.Destination, Document.Subject);
}

bool TvxScriptingDocumentHandler::ExecuteExport2(const std::u16string& EngineName, const std::u16string& Destination,
                                                 const std::u16string& Subject) {
  const bool result = engine_call(EngineManager, [&](TvxEngineManager& m) {
    return m.ExecuteExport(EngineName, ProcIndexList, Document.MetaTableData, ProcBlobList, Document.EngineBuffer,
                           Destination, Subject);
  });
  return logged(result, ConsoleTools, EngineManager, u"export");
}

bool TvxScriptingDocumentHandler::ExecuteExportScheme(const std::u16string& SchemeName, std::u16string& Step) {
  const bool result = engine_call(EngineManager, [&](TvxEngineManager& m) {
    return m.ExecuteExportScheme(SchemeName, Step, ProcIndexList, Document.MetaTableData, ProcBlobList,
                                 Document.EngineBuffer, Document.Destination, Document.Subject);
  });
  return logged(result, ConsoleTools, EngineManager, u"export");
}

bool TvxScriptingDocumentHandler::ExecuteExportScheme2(const std::u16string& SchemeName,
                                                       const std::u16string& Destination, const std::u16string& Subject,
                                                       std::u16string& Step) {
  // A buffer of the call's own: the record's engine buffer stays as it is.
  std::u16string engine_buffer;
  const bool result = engine_call(EngineManager, [&](TvxEngineManager& m) {
    return m.ExecuteExportScheme(SchemeName, Step, ProcIndexList, Document.MetaTableData, ProcBlobList, engine_buffer,
                                 Destination, Subject);
  });
  return logged(result, ConsoleTools, EngineManager, u"export");
}

bool TvxScriptingDocumentHandler::ExecuteRecognition(const std::u16string& EngineName, const std::u16string& ImageFile,
                                                     int32_t Left, int32_t Top, int32_t Right, int32_t Bottom,
                                                     std::u16string& Result, TvxLengthUnit LengthUnit) {
  const TRect area{Left, Top, Right, Bottom};
  const bool result = engine_call(EngineManager, [&](TvxEngineManager& m) {
    return m.ExecuteRecognition(EngineName, ImageFile, area, LengthUnit, Result);
  });
  return logged(result, ConsoleTools, EngineManager, u"recognition");
}

bool TvxScriptingDocumentHandler::ExecuteRecognition2(const std::u16string& EngineName, const std::u16string& ImageFile,
                                                      std::u16string& Result) {
  return ExecuteRecognition(EngineName, ImageFile, 0, 0, 0, 0, Result, vxLU_Pixel);
}
