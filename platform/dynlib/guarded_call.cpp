#include "platform/dynlib/guarded_call.h"

#include <setjmp.h>
#include <signal.h>
#include <pthread.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <mutex>

namespace vx::dynlib {

namespace {

constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};

// The handlers that were installed before ours, by signal number. Written
// once before our handler is installed, then only read (by the handler).
struct sigaction g_previous[NSIG];

// The guarded section the thread is in: the handler reads it, so it uses the
// initial-exec model (a fixed offset from the thread pointer, never allocated
// lazily inside the handler).
struct GuardState {
  sigjmp_buf* jump;
  int signal;
  std::uintptr_t address;
};
[[gnu::tls_model("initial-exec")]] thread_local GuardState t_guard = {nullptr, 0, 0};

// The thread's alternate signal stack, made at its first guarded call when
// the thread has none yet, and freed when the thread ends.
class AltStack {
 public:
  ~AltStack() {
    if (memory_ == nullptr) return;
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && current.ss_sp == usable()) {
      stack_t off{};
      off.ss_flags = SS_DISABLE;
      sigaltstack(&off, nullptr);
    }
    munmap(memory_, size_);
  }

  void Prepare() {
    if (checked_) return;
    checked_ = true;
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0) return;
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t wanted = std::max<size_t>(64 * 1024, 4 * static_cast<size_t>(SIGSTKSZ));
    size_ = (wanted + page - 1) / page * page + page;
    void* memory = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return;
    memory_ = memory;
    mprotect(memory_, page, PROT_NONE);  // the lowest page guards the stack's end
    stack_t ours{};
    ours.ss_sp = usable();
    ours.ss_size = size_ - page;
    if (sigaltstack(&ours, nullptr) != 0) {
      munmap(memory_, size_);
      memory_ = nullptr;
    }
  }

 private:
  void* usable() const { return static_cast<char*>(memory_) + sysconf(_SC_PAGESIZE); }

  bool checked_ = false;
  void* memory_ = nullptr;
  size_t size_ = 0;
};
thread_local AltStack t_alt_stack;

// Hands a fault outside every guarded section to the handler installed
// before ours. For the default action the signal's default is restored: a
// fault of the program then repeats when this handler returns and ends the
// process, and a signal sent from outside is raised again.
void pass_on(int signal, siginfo_t* info, void* context) {
  const struct sigaction& previous = g_previous[signal];
  if ((previous.sa_flags & SA_SIGINFO) != 0) {
    if (previous.sa_sigaction != nullptr) previous.sa_sigaction(signal, info, context);
    return;
  }
  if (previous.sa_handler == SIG_IGN) return;
  if (previous.sa_handler != SIG_DFL) {
    previous.sa_handler(signal);
    return;
  }
  struct sigaction fallback{};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  if (info == nullptr || info->si_code <= 0) raise(signal);
}

void on_fault(int signal, siginfo_t* info, void* context) {
  GuardState& state = t_guard;
  if (sigjmp_buf* jump = state.jump) {
    state.jump = nullptr;
    state.signal = signal;
    state.address = info != nullptr ? reinterpret_cast<std::uintptr_t>(info->si_addr) : 0;
    // Our handler blocks nothing, but a wrapper around it may have (the
    // thread sanitizer blocks every signal while it runs a handler): the
    // jump back restores the mask of the interrupted code, so that the next
    // fault is not blocked.
    if (context != nullptr) pthread_sigmask(SIG_SETMASK, &static_cast<ucontext_t*>(context)->uc_sigmask, nullptr);
    siglongjmp(*jump, 1);
  }
  pass_on(signal, info, context);
}

// Out of line: no string of it may live in the frame that holds the jump buffer.
[[gnu::noinline]] CallFault describe_signal(int signal, std::uintptr_t address) {
  CallFault fault;
  fault.signal = signal;
  fault.address = address;
  const char* what = "fault";
  switch (signal) {
    case SIGSEGV: what = "access violation (SIGSEGV)"; break;
    case SIGBUS: what = "bus error (SIGBUS)"; break;
    case SIGFPE: what = "arithmetic fault (SIGFPE)"; break;
    case SIGILL: what = "illegal instruction (SIGILL)"; break;
  }
  fault.class_name = signal == SIGSEGV || signal == SIGBUS ? "EAccessViolation" : "EExternalException";
  char text[96];
  std::snprintf(text, sizeof text, "%s at address %016llX", what, static_cast<unsigned long long>(address));
  fault.text = text;
  return fault;
}

// The body itself, with the escaped exceptions caught; kept out of line so
// that its unwinding frames are not part of the frame holding the jump buffer.
[[gnu::noinline]] void report_signal(const GuardState& state, CallFault& fault) {
  fault = describe_signal(state.signal, state.address);
}

[[gnu::noinline]] bool run_catching(void (*body)(void*), void* context, CallFault& fault) {
  try {
    body(context);
    return true;
  } catch (const std::exception& e) {
    fault = CallFault{0, 0, "EExternalException", e.what()};
  } catch (...) {
    fault = CallFault{0, 0, "EExternalException", "external exception"};
  }
  return false;
}

}  // namespace

void InstallFaultHandlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (int signal : kFaultSignals) {
      sigaction(signal, nullptr, &g_previous[signal]);
      struct sigaction ours{};
      ours.sa_sigaction = on_fault;
      sigemptyset(&ours.sa_mask);
      ours.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
      sigaction(signal, &ours, nullptr);
    }
  });
}

bool RunGuarded(void (*body)(void*), void* context, CallFault& fault) {
  InstallFaultHandlers();
  t_alt_stack.Prepare();
  GuardState& state = t_guard;
  sigjmp_buf* const outer = state.jump;
  sigjmp_buf jump;
  // The handler restores the signal mask before it jumps back, so the jump
  // buffer need not save it (which would cost a system call per call).
  if (sigsetjmp(jump, 0) != 0) {
    state.jump = outer;
    report_signal(state, fault);
    return false;
  }
  state.jump = &jump;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  const bool returned = run_catching(body, context, fault);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  state.jump = outer;
  return returned;
}

CallFault NullEntryFault() { return describe_signal(SIGSEGV, 0); }

}  // namespace vx::dynlib
