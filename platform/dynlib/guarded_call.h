// The guarded call: runs a function so that a crash inside it (SIGSEGV,
// SIGBUS, SIGFPE, SIGILL) or a C++ exception escaping it ends only the call,
// with a fault record, instead of the process. Used for the entry points of
// engine plug-ins. Safe on any thread; each thread gets its own alternate
// signal stack at its first guarded call, so a stack overflow is caught too.
//
// The handlers are process-wide and installed once, at the first guarded
// call. A fault outside every guarded section goes on to the handler that was
// installed before ours (the sanitizers' or the default one), so every other
// crash stays a crash. What the function did before it faulted (locks held,
// memory broken) is not undone.
#pragma once

#include "platform/dynlib/call_fault.h"

namespace vx::dynlib {

// Runs body(context) inside a guarded section. True when it returned; false
// with `fault` filled when a fault signal or an escaped exception ended it.
// `body` must not hold objects with destructors across the point where it may
// fault: a fault leaves its frames without unwinding them.
bool RunGuarded(void (*body)(void*), void* context, CallFault& fault);

// The record of an access violation at address 0: what a call through a
// missing entry point gives, reported without making the call.
CallFault NullEntryFault();

// Installs the process-wide fault handlers now (RunGuarded does it at its
// first call); repeated calls do nothing.
void InstallFaultHandlers();

}  // namespace vx::dynlib
