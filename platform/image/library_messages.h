// The one way messages of the image libraries (leptonica, libtiff, libpng,
// libjpeg, openjpeg, and later the PDF libraries) leave the layer: each
// handler passes its text here, and the process-wide hook receives it within
// a per-call and a per-process cap; nothing goes to stderr. imaging/ sets the
// hook to the developer trace log; tests set their own (the hook is a process
// setting). Internally locked; safe on any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/rtl/process_setting.h"

namespace vx::image {

// Takes the library's name ("libtiff", "leptonica", ...) and one message.
using LibraryMessageHook = std::function<void(const std::string& library, const std::string& text)>;
ProcessSetting<LibraryMessageHook>& library_message_hook_setting();

// One call of the layer on this thread: the per-call cap counts the
// messages from the outermost scope on. Every entry point of the layer
// opens one.
class LibraryMessageScope {
 public:
  LibraryMessageScope();
  ~LibraryMessageScope();
  LibraryMessageScope(const LibraryMessageScope&) = delete;
  LibraryMessageScope& operator=(const LibraryMessageScope&) = delete;
};

// Passes a message to the hook unless a cap is reached (then it is counted
// as dropped). Trailing line breaks are removed.
void report_library_message(const char* library, std::string text);

// Messages passed to the hook and dropped by the caps since the process began.
uint64_t library_messages_passed();
uint64_t library_messages_dropped();

// Installs the process-wide handlers of leptonica and libtiff (once; every
// entry point of the layer calls it).
void install_library_message_handlers();

}  // namespace vx::image
