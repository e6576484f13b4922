// qpdf's input of an outside PDF, charged to the document's ParseBudget
// (pdf_parse_budget.h): what qpdf's tokenizer reads from the file or the
// bytes, and the objects of the object streams the cross-reference names,
// which qpdf parses from buffers of its own. Used by open_qpdf
// (pdf_document.cpp) only; one thread at a time per document.
#pragma once

#include <qpdf/InputSource.hh>
#include <qpdf/QPDF.hh>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/pdf/pdf_parse_budget.h"
#include "platform/rtl/unique_fd.h"

namespace vx::pdf::detail {

// An input of the first `size` bytes of `file` (closed with the input) or
// of `bytes` (kept alive by the caller) named `name`. Every token qpdf's
// tokenizer reads that opens an object is charged as it is read, and the
// entries a cross-reference stream's dictionary declares before qpdf reads
// its data; once the budget is spent, every read gives nothing (an end of
// file) so that qpdf parses no further.
std::shared_ptr<InputSource> budget_file_input(const std::string& name, UniqueFd file, uint64_t size,
                                               std::shared_ptr<ParseBudget> budget);
std::shared_ptr<InputSource> budget_bytes_input(const std::string& name, const std::string& bytes,
                                                std::shared_ptr<ParseBudget> budget);

// Charges the objects qpdf parses from the object streams that the
// cross-reference of `qpdf` (opened on a budget input) names, before any is
// resolved: each object stream's data decoded within the stream cap, and
// for each object qpdf would take from it, the objects at its offset.
// `input` is the budget input `qpdf` reads: an object stream whose
// dictionary leads (through references qpdf resolves while reading it)
// into another object stream has that one charged first. false when the
// budget is spent or an object stream decodes beyond the stream cap (the
// budget is then spent too).
bool charge_object_streams(QPDF& qpdf, InputSource& input, ParseBudget& budget);

}  // namespace vx::pdf::detail
