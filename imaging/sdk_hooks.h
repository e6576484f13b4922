// What the imaging layer hands the SDK objects of platform/imaging_sdk
// before it makes its first one: the forwarder of the image libraries'
// messages to the developer trace log (library_message_log.h) and
// TvxFiles::GetMIMEType as the MIME type the PDF object gives an
// attachment. Every operation of the layer calls it. Safe on any thread.
#pragma once

namespace vx::imaging {

// Installs each hook that is not set (a hook a test set stays).
void install_sdk_hooks();

}  // namespace vx::imaging
