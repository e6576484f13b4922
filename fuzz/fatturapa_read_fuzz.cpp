// Fuzz target: the FatturaPA read of an e-invoice, from the safe load through the
// whole read pipeline (fuzz/einvoice_read_fuzz.h).
#include "einvoice/fatturapa_marshaller.h"
#include "fuzz/einvoice_read_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz_einvoice_read<TvxFatturaPADocumentMarshaller>(data, size);
}
