// The forwarder of library messages to the developer trace log (see
// library_message_log.h).
#include "imaging/library_message_log.h"

#include <memory>
#include <mutex>

#include "foundation/enumerations.h"
#include "platform/image/library_messages.h"
#include "platform/text/text_convert.h"
#include "platform/variant/variant.h"
#include "runtime/vx_dev_log.h"
#include "runtime/vx_velmo.h"

namespace vx::imaging {

namespace {

void forward_to_dev_log(const std::string& library, const std::string& text) {
  // A TvxDevLog is for one thread; each thread that logs keeps its own.
  thread_local std::unique_ptr<TvxDevLog> log;
  if (!log) {
    if (!TvxVelmo::IsDevModeActive()) return;
    log = std::make_unique<TvxDevLog>();
  }
  log->Add(Variant(vx::utf8_to_utf16(library + ": " + text)), vxLog_Trace);
}

}  // namespace

void install_library_message_log() {
  // A hook that a test set stays; an empty one (the start, or a test's
  // settings put back) gets the forwarder.
  static std::mutex mutex;
  std::lock_guard<std::mutex> guard(mutex);
  if (!vx::image::library_message_hook_setting().get())
    vx::image::library_message_hook_setting().set(forward_to_dev_log);
}

}  // namespace vx::imaging
