// The trace of the e-invoice marshallers: one line of text to a developer
// log at the trace log type. Every marshaller trace goes through
// einvoice_trace, the one place that knows how the log is written.
// Used by einvoice/marshaller* and the format readers. The sink setting is
// process-wide and meant for tests; tracing itself is as thread-safe as
// the log given.
#pragma once
#include <string>

class TvxDevLog;

namespace vx {

// Adds text to log at the trace log type; nothing when log is null.
void einvoice_trace(TvxDevLog* log, const std::u16string& text);

// Where einvoice_trace sends its lines until the developer log is linked
// in; tests record the lines through it. Null restores the default (the
// line is dropped).
using EInvoiceTraceSink = void (*)(TvxDevLog* log, const std::u16string& text);
void set_einvoice_trace_sink(EInvoiceTraceSink sink);

}  // namespace vx
