// Fuzz target: the ZUGFeRD 1.0 read of an e-invoice (root
// rsm:CrossIndustryDocument), from the safe load through the whole read
// pipeline (fuzz/einvoice_read_fuzz.h).
#include "einvoice/zugferd1_marshaller.h"
#include "fuzz/einvoice_read_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz_einvoice_read<TvxZUGFerdDocumentMashaller>(data, size);
}
