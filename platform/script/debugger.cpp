// Debugging: stops at statement points, the paused engine's wait, stepping,
// breakpoints and the engine's debugging members.
#include <chrono>

#include "platform/script/engine.h"
#include "platform/script/lexer.h"
#include "platform/script/runtime.h"

namespace vx::script {

using Step = DebugState::Step;

// ---- the engine's thread -----------------------------------------------------

void Runtime::on_attention(const Stmt& s, const Stmt* prev) {
  // One snapshot serves every check below. The acquire load pairs with the release in set_bit, so
  // data stored before a bit was raised is visible here.
  uint32_t a = debug.attention.load(std::memory_order_acquire);
  if (a & DebugState::kHalt) throw HaltSignal{};
  // A breakpoint stops at the first statement that starts on its line.
  bool at_break = (a & DebugState::kBreak) && frame_.unit->breaks.at(s.line) && !(prev && prev->line == s.line);
  bool step_stop = false;
  if (a & DebugState::kStep) {
    // Depths are compared with the one where the engine paused. With d = 2, Over runs through a
    // call at depth 3 and stops at 2 or 1; Out runs on until depth 1.
    int d = debug.step_depth.load(std::memory_order_relaxed);
    switch (debug.step.load(std::memory_order_relaxed)) {
      case Step::Into: step_stop = true; break;
      case Step::Over: step_stop = depth_ <= d; break;
      case Step::Out: step_stop = depth_ < d; break;
      case Step::None: break;
    }
  }
  // The argument is true only if the breakpoint is the sole reason, so a step that lands on a
  // breakpoint line reports OnSingleDebugHook instead.
  if (at_break || step_stop || (a & DebugState::kPause)) pause_here(at_break && !step_stop && !(a & DebugState::kPause));
}

// Blocks the engine's thread until paused is cleared, or throws HaltSignal. The old step is
// consumed before the events, so a step requested by a handler is not wiped.
void Runtime::pause_here(bool breakpoint) {
  debug.step.store(Step::None, std::memory_order_relaxed);
  debug.set_bit(DebugState::kStep, false);
  debug.paused_depth.store(depth_, std::memory_order_relaxed);
  debug.paused.store(true);
  debug.set_bit(DebugState::kPause, true);
  // One event per stop, then the pause change.
  if (breakpoint) {
    // Handlers run before the mutex is taken, since SetPaused, Halt and the watch methods lock it
    // themselves. If one resumes here, the wait loop is not entered.
    if (engine_.OnBreakpointStop) engine_.OnBreakpointStop();
  } else if (engine_.OnSingleDebugHook) {
    engine_.OnSingleDebugHook();
  }
  if (engine_.OnPauseChanged) engine_.OnPauseChanged();
  std::unique_lock lock(debug.mutex);
  while (debug.paused.load() && !debug.halt.load()) {
    // The timeout keeps OnDebugHook called about every 100 ms without a notify. The mutex is
    // released around the hook so that it can resume or halt.
    debug.wake.wait_for(lock, std::chrono::milliseconds(100));
    lock.unlock();
    if (engine_.OnDebugHook) engine_.OnDebugHook();
    lock.lock();
  }
  lock.unlock();
  if (debug.halt.load()) throw HaltSignal{};
  if (engine_.OnPauseChanged) engine_.OnPauseChanged();
}

void Runtime::set_running(bool running) {
  if (running) {
    debug.halt.store(false);
    debug.set_bit(DebugState::kHalt, false);
  }
  // Stored before running, so a thread that sees running as true also finds the id that
  // EvaluateWatches compares.
  if (running) debug.thread.store(std::this_thread::get_id());
  debug.running.store(running);
  if (engine_.OnRunningChanged) engine_.OnRunningChanged();
}

// Gives every linked unit its breakpoint flags (on linking).
void Runtime::attach_breakpoints() {
  // The live pointers belong to the previous link; they are replaced under the same lock that
  // ToggleBreakpoint holds while writing through them.
  std::lock_guard lock(debug.mutex);
  debug.live.clear();
  debug.live_code.clear();
  auto attach = [&](LoadedUnit& u) {
    const CompiledUnit& code = *u.code;
    // Flags are indexed by 1-based line, so a last statement line of 8 needs size 9. Without
    // statements the size is 0 and BreakLines::at returns false.
    size_t size = code.statement_lines.empty() ? 0 : static_cast<size_t>(code.statement_lines.back()) + 1;
    u.breaks.lines = std::make_unique<std::atomic<uint8_t>[]>(size);
    u.breaks.size = size;
    if (auto it = debug.breakpoints.find(code.UnitKey); it != debug.breakpoints.end())
      for (int line : it->second)
        if (line >= 0 && static_cast<size_t>(line) < size) u.breaks.lines[static_cast<size_t>(line)].store(1);
    debug.live[code.UnitKey] = &u.breaks;
    debug.live_code.push_back(u.code);
  };
  for (auto& u : units_) attach(*u);
  if (main_) attach(*main_);
}

// ---- Engine ------------------------------------------------------------------

bool Engine::Running() const { return rt_->debug.running.load(); }
bool Engine::Paused() const { return rt_->debug.paused.load(); }

// The mutex keeps a resume from slipping between the wait loop's check and its wait. Pausing only
// leaves a request for the next statement point, though Paused() is true at once.
void Engine::SetPaused(bool paused) {
  DebugState& d = rt_->debug;
  std::lock_guard lock(d.mutex);
  d.paused.store(paused);
  d.set_bit(DebugState::kPause, paused);
  if (!paused) d.wake.notify_all();
}

void Engine::Halt() {
  DebugState& d = rt_->debug;
  std::lock_guard lock(d.mutex);
  d.halt.store(true);
  d.set_bit(DebugState::kHalt, true);
  d.wake.notify_all();
}

bool Engine::ToggleBreakpoint(const std::u16string& unit, int line) {
  DebugState& d = rt_->debug;
  std::lock_guard lock(d.mutex);
  std::u16string key = name_key(unit);
  auto& lines = d.breakpoints[key];
  bool set = lines.insert(line).second;
  if (!set) lines.erase(line);
  // Linked flags change in place, so a toggle works during a run. A line past the last statement
  // stays in breakpoints but has no flag.
  if (auto it = d.live.find(key); it != d.live.end() && line >= 0 && static_cast<size_t>(line) < it->second->size)
    it->second->lines[static_cast<size_t>(line)].store(set ? 1 : 0);
  d.update_break_bit();
  return set;
}

void Engine::ClearBreakpoints() {
  DebugState& d = rt_->debug;
  std::lock_guard lock(d.mutex);
  d.breakpoints.clear();
  for (auto& [key, lines] : d.live)
    for (size_t i = 0; i < lines->size; ++i) lines->lines[i].store(0);
  d.update_break_bit();
}

namespace {
void step_request(Engine& engine, DebugState& d, Step step) {
  if (!d.paused.load()) {
    engine.SetPaused(true);  // running: the listener's pause
    return;
  }
  // Depth and kind must be in place before the resume, which lets the engine's thread go on and
  // read them.
  d.step_depth.store(d.paused_depth.load());
  d.step.store(step);
  d.set_bit(DebugState::kStep, true);
  engine.SetPaused(false);
}
}  // namespace

void Engine::TraceInto() { step_request(*this, rt_->debug, Step::Into); }
void Engine::StepOver() { step_request(*this, rt_->debug, Step::Over); }
void Engine::RunUntilReturn() { step_request(*this, rt_->debug, Step::Out); }

int Engine::CurrentLine() const {
  const Stmt* s = rt_->debug.position.load(std::memory_order_relaxed);
  return s ? s->line : 0;
}

const CompiledUnit* Engine::CurrentUnit() const { return rt_->debug.position_unit.load(std::memory_order_relaxed); }

int Engine::LastInstructionRow(const std::u16string& unit) {
  std::u16string key = name_key(unit);
  auto row = [](const CompiledUnit& code) { return code.statement_lines.empty() ? -1 : code.statement_lines.back() - 1; };
  {
    std::lock_guard lock(rt_->debug.mutex);
    for (const auto& code : rt_->debug.live_code)
      if (code->UnitKey == key) return row(*code);
  }
  // The lookups below use main_ and Scripts, so during a run a unit that is not linked yields -1.
  if (Running()) return -1;
  if (key.empty()) {
    main_.Language = DefaultLanguage;
    return row(*main_.Code());
  }
  for (Script& s : Scripts)
    if (name_key(s.UnitName) == key) return row(*s.Code());
  return -1;
}

void Engine::AddWatch(const std::u16string& expression) {
  std::lock_guard lock(rt_->debug.mutex);
  rt_->debug.watches.push_back(Watch{true, expression, {}});
}

std::vector<Watch> Engine::Watches() const {
  std::lock_guard lock(rt_->debug.mutex);
  return rt_->debug.watches;
}

void Engine::ClearWatches() {
  std::lock_guard lock(rt_->debug.mutex);
  rt_->debug.watches.clear();
}

void Engine::EvaluateWatches() {
  if (Running() && rt_->debug.thread.load() != std::this_thread::get_id())
    throw EScriptError("watches are evaluated on the engine's thread");
  rt_->evaluate_watches();
}

}  // namespace vx::script
