// The log lines of the hot-folder import: through the context's console
// tools with the address "localhost", origin system; the second form writes
// the type text "hot folder". Nothing is logged without console tools.
// Safe on any thread (the console tools lock themselves).
#pragma once

#include <string>

#include "foundation/enumerations.h"

class TDaemonContext;

void LogHotFolder(TDaemonContext& Context, TvxLogInfoType Type, const std::u16string& Text);
void LogHotFolder(TDaemonContext& Context, const std::u16string& Text);
