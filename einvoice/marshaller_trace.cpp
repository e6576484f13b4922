#include "einvoice/marshaller_trace.h"

#include <atomic>

namespace vx {
namespace {
std::atomic<EInvoiceTraceSink> g_sink{nullptr};
}  // namespace

void einvoice_trace(TvxDevLog* log, const std::u16string& text) {
  if (log == nullptr) return;
  if (EInvoiceTraceSink sink = g_sink.load()) sink(log, text);
}

void set_einvoice_trace_sink(EInvoiceTraceSink sink) { g_sink.store(sink); }

}  // namespace vx
