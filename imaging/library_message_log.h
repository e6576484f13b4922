// The messages of the image libraries (platform/image/library_messages.h)
// go to the developer trace log: each thread that receives one keeps a
// TvxDevLog, made on its first message while developer mode is on. Every
// operation of the imaging layer installs the forwarder before its first SDK
// object. Safe on any thread.
#pragma once

namespace vx::imaging {

// Sets the library message hook to the forwarder unless a hook is set.
void install_library_message_log();

}  // namespace vx::imaging
