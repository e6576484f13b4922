// DaemonMain: one run of the daemon: start-up, main loop until a stop is
// requested (a signal, or the shutdown command), shutdown. The program
// calls it with an empty options record; tests run it inside their own
// process on a context they prepared (options, seams, test cycle bodies)
// and read the context afterwards.
// Runs on the calling thread, which acts as the main thread of the run.
#pragma once

#include "daemon/daemon_options.h"

class TDaemonContext;

// The exit code: 1 for a failure before logging works (the class factory,
// its options, the console tools, the port, the first start; the message
// goes to standard error), else 0, also after "initialization failed" and
// after a server exception.
int DaemonMain(const TDaemonOptions& Options);
int DaemonMain(TDaemonContext& Context);
