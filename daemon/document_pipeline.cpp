#include "daemon/document_pipeline.h"

// Replaced by the pipeline itself; until then an entry is left untouched.
void ProcessJobRecord(TDaemonContext&, TProcessQueueEntry&, int32_t) {}
