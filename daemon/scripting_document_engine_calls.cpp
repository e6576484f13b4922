// TvxScriptingDocumentHandler: the engine calls of scripts (see
// scripting_document_handler.h). Temporary bodies until the engine calls
// are built; they fail without calling an engine.
#include "daemon/scripting_document_handler.h"

bool TvxScriptingDocumentHandler::ExecuteConversion(const std::u16string&, bool) { return false; }

bool TvxScriptingDocumentHandler::ExecuteConversionScheme(const std::u16string&) { return false; }

bool TvxScriptingDocumentHandler::ExecuteExport(const std::u16string&) { return false; }

bool TvxScriptingDocumentHandler::ExecuteExport2(const std::u16string&, const std::u16string&, const std::u16string&) {
  return false;
}

bool TvxScriptingDocumentHandler::ExecuteExportScheme(const std::u16string&, std::u16string&) { return false; }

bool TvxScriptingDocumentHandler::ExecuteExportScheme2(const std::u16string&, const std::u16string&,
                                                       const std::u16string&, std::u16string&) {
  return false;
}

bool TvxScriptingDocumentHandler::ExecuteRecognition(const std::u16string&, const std::u16string&, int32_t, int32_t,
                                                     int32_t, int32_t, std::u16string&, TvxLengthUnit) {
  return false;
}

bool TvxScriptingDocumentHandler::ExecuteRecognition2(const std::u16string&, const std::u16string&, std::u16string&) {
  return false;
}
