// The member-table entries of the document operations and engine calls of
// "vxDocument" (see scripting_document_handler.h). Temporary: no entries
// yet, so scripts calling these members fail as on any unknown member.
#include "daemon/scripting_document_handler.h"
#include "platform/script/script_binder.h"

void AddDocumentOperationMembers(vx::script::ClassBinder<TvxScriptingDocumentHandler>&) {}
