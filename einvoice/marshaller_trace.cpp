/*
 * Wraps the text in a Variant and adds it to the log as a trace entry.
 */
#include "einvoice/marshaller_trace.h"

#include "foundation/enumerations.h"
#include "platform/variant/variant.h"
#include "runtime/vx_dev_log.h"

namespace vx {

void einvoice_trace(TvxDevLog* log, const std::u16string& text) {
  if (log != nullptr) log->Add(Variant(text), vxLog_Trace);
}

}  // namespace vx
