// The detection of an invoice XML embedded in a PDF, shared by the
// marshallers of PDF-embedded invoices (pdf_invoice_marshaller.h): the
// first of the given embedded-file names that the PDF holds is extracted
// into a new file of the installation's temporary folder (32 random
// hexadecimal digits and ".xml", created exclusively with mode 0600, never
// through a symbolic link), tested after a pause and removed again. The
// pause is a process-wide setting (internally locked; 1000 ms unless set);
// tests set it to 0. Safe on any thread: each detection has its own file.
// The script proxy's load extracts into such a file too, and keeps it.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "platform/rtl/process_setting.h"

class TvxDevLog;

namespace vx {

struct EInvoicePdfDetection {
  // The wait between the extraction and the test of the extracted XML.
  int32_t pause_msecs = 1000;
};

// The process-wide setting itself (get, set, scoped).
ProcessSetting<EInvoicePdfDetection>& einvoice_pdf_detection_setting();

// A new path for an extracted invoice XML: the installation's temporary
// folder (created when missing), 32 random hexadecimal digits and ".xml".
std::u16string new_extracted_invoice_path();
// Creates the empty file at path exclusively, with mode 0600 and never
// through a symbolic link; raises EFCreateError when that fails (a name
// that exists already included).
void create_extracted_invoice_file(const std::u16string& path);

// One embedded-file name to ask for and the trace line before the question.
struct EmbeddedInvoiceName {
  const char16_t* file_name;
  const char16_t* trace;
};

// True when path ends in ".pdf" (case and surrounding blanks ignored), the
// PDF embeds one of names (asked in order, names compared trimmed and
// without case), and xml_test accepts the extracted first match. Traces to
// log (when given) the steps, starting with start_trace. Raises
// EFCreateError when the temporary file cannot be created; the file is
// removed on every way out, also when the extraction fails or a step raises.
bool pdf_embeds_invoice(const std::u16string& path, TvxDevLog* log, const std::u16string& start_trace,
                        std::initializer_list<EmbeddedInvoiceName> names,
                        bool (*xml_test)(const std::u16string& Path, TvxDevLog* DevLog));

}  // namespace vx
