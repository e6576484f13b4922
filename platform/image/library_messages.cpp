// The library message hook and its caps (see library_messages.h).
#include "platform/image/library_messages.h"

#include <leptonica/allheaders.h>
#include <tiffio.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "platform/image/image_limits.h"

namespace vx::image {

namespace {

std::atomic<uint64_t> messages_passed{0};
std::atomic<uint64_t> messages_dropped{0};
thread_local int scope_depth = 0;
thread_local uint32_t messages_this_call = 0;
// The per-call cap, read when the outermost scope opens: a damaged PDF can
// make a parser report a hundred thousand lines in one call, and each
// dropped line then costs a comparison only.
thread_local uint32_t cap_this_call = 0;

void leptonica_message(const char* text) { report_library_message("leptonica", text ? text : ""); }

// libtiff's process-wide handlers: messages of handles opened without our
// per-handle handlers, and of TIFFOpen failures before a handle exists.
void libtiff_global_message(const char* module, const char* format, va_list args) {
  char text[1024];
  std::vsnprintf(text, sizeof text, format, args);
  report_library_message("libtiff", module ? std::string(module) + ": " + text : std::string(text));
}

}  // namespace

ProcessSetting<LibraryMessageHook>& library_message_hook_setting() {
  static ProcessSetting<LibraryMessageHook> setting;
  return setting;
}

LibraryMessageScope::LibraryMessageScope() {
  if (scope_depth++ == 0) {
    messages_this_call = 0;
    cap_this_call = image_limits().max_messages_per_call;
  }
}

LibraryMessageScope::~LibraryMessageScope() { --scope_depth; }

void report_library_message(const char* library, std::string text) {
  if (scope_depth > 0 && messages_this_call >= cap_this_call) {
    ++messages_dropped;
    return;
  }
  const ImageLimits limits = image_limits();
  if (messages_passed.fetch_add(1) >= limits.max_messages_per_process) {
    --messages_passed;
    ++messages_dropped;
    return;
  }
  ++messages_this_call;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  const LibraryMessageHook hook = library_message_hook_setting().get();
  if (hook) hook(library, text);
}

uint64_t library_messages_passed() { return messages_passed.load(); }
uint64_t library_messages_dropped() { return messages_dropped.load(); }

void install_library_message_handlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    leptSetStderrHandler(leptonica_message);
    setMsgSeverity(L_SEVERITY_WARNING);
    TIFFSetErrorHandler(libtiff_global_message);
    TIFFSetWarningHandler(libtiff_global_message);
  });
}

}  // namespace vx::image
