// The hooks of the imaging SDK's objects (see sdk_hooks.h).
#include "imaging/sdk_hooks.h"

#include <mutex>

#include "foundation/vx_files.h"
#include "imaging/library_message_log.h"
#include "platform/imaging_sdk/gd_picture_pdf.h"
#include "platform/text/text_convert.h"

namespace vx::imaging {

namespace {

std::string attachment_mime_type(const std::u16string& file_name) {
  return vx::utf16_to_utf8(TvxFiles::GetMIMEType(file_name, u"application/octet-stream"));
}

}  // namespace

void install_sdk_hooks() {
  install_library_message_log();
  static std::mutex mutex;
  std::lock_guard<std::mutex> guard(mutex);
  // The test and the set share one lock, so two threads making their first call together cannot
  // both find the lookup empty. The static mutex lasts across calls, which later ones need too.
  if (!vx::imaging_sdk::mime_type_lookup_setting().get())
    vx::imaging_sdk::mime_type_lookup_setting().set(attachment_mime_type);
}

}  // namespace vx::imaging
