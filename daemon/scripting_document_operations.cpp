// TvxScriptingDocumentHandler: Clone, Export and Log (see
// scripting_document_handler.h). Temporary bodies until the document
// operations are built; they fail without doing anything.
#include "daemon/scripting_document_handler.h"

bool TvxScriptingDocumentHandler::Clone(std::u16string&, const std::u16string&) { return false; }

bool TvxScriptingDocumentHandler::Export(const std::u16string&, bool, bool) { return false; }

bool TvxScriptingDocumentHandler::Log(const std::u16string&) { return false; }
