// The trace of the e-invoice marshallers: one line of text to a developer
// log at the trace log type (written only in developer mode). Every
// marshaller trace goes through einvoice_trace. Used by einvoice/marshaller*
// and the format readers; as thread-safe as the log given.
#pragma once
#include <string>

class TvxDevLog;

namespace vx {

// Adds text to log at vxLog_Trace; nothing when log is null.
void einvoice_trace(TvxDevLog* log, const std::u16string& text);

}  // namespace vx
