// Fuzz target: the result archive of the document compiler (an outside
// program), read as the toolkit reads it (LoadDrevaDocCompilerZIP): the
// font table member and the page members of "Data", under the archive's
// extraction budget and the pages-per-document cap, both lowered here so
// that many runs a second fit. Nothing escapes, and no more pages than the
// cap are ever held.
#include "dreva/dreva_page_records.h"
#include "foundation/zip_limits.h"
#include "fuzz/dreva_fuzz_tools.h"
#include "fuzz/fuzz_target.h"
#include "platform/classes/string_list.h"
#include "platform/pdf/pdf_limits.h"
#include "platform/text/text_convert.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool configured = [] {
    vx::ZipLimits limits;
    limits.max_extracted_bytes = 16 << 20;
    limits.max_entries = 5000;
    vx::set_zip_limits(limits);
    vx::pdf::PdfLimits pdf_limits;
    pdf_limits.max_pages = 1000;
    vx::pdf::pdf_limits_setting().set(pdf_limits);
    return true;
  }();
  (void)configured;
  const std::u16string path = vx::utf8_to_utf16(fuzz_input_file("result.zip", data, size));
  TvxDrevaTools& tools = fuzz_dreva_tools();
  TvxDrevaPages pages;
  TStringList fonts;
  tools.LoadDrevaDocCompilerZIP(path, pages, fonts, false);
  fuzz_check(pages.size() <= 1000, "pages within the cap");
  return 0;
}
