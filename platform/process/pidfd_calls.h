// The C library's pidfd calls (pidfd_open, pidfd_send_signal). Debian 12's
// <sys/pidfd.h> lacks the C-linkage guards, so it is included through here.
// Used by the sources of this folder only.
#pragma once

#include <signal.h>

extern "C" {
#include <sys/pidfd.h>
}
