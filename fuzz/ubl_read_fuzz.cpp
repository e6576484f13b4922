// Fuzz target: the UBL (invoices and credit notes) read of an e-invoice, from the safe load through the
// whole read pipeline (fuzz/einvoice_read_fuzz.h).
#include "einvoice/ubl_reader.h"
#include "fuzz/einvoice_read_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz_einvoice_read<TvxUBLMashaller>(data, size);
}
