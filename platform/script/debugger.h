// The debugging state of one engine: pause, halt and step requests,
// breakpoints, the position of the statement about to run and the watch
// list. Written from any thread (atomics, a mutex for breakpoints and
// watches, a condition variable for the paused engine's wait); the engine's
// thread reads it at its statement points. Internal to the engine.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/script/compiled_unit.h"

namespace vx::script {

struct Watch {
  bool Enabled = true;
  std::u16string Expression;
  std::u16string LastResult;
};

// Breakpoint flags of one linked unit, by line; read by the engine without
// a lock.
struct BreakLines {
  std::unique_ptr<std::atomic<uint8_t>[]> lines;
  size_t size = 0;
  bool at(int line) const {
    return line >= 0 && static_cast<size_t>(line) < size && lines[static_cast<size_t>(line)].load(std::memory_order_relaxed);
  }
};

struct DebugState {
  // Bits of `attention`: something for the next statement point to look at.
  static constexpr uint32_t kPause = 1, kHalt = 2, kStep = 4, kBreak = 8;
  enum class Step : uint8_t { None, Into, Over, Out };

  std::atomic<uint32_t> attention{0};
  std::atomic<const Stmt*> position{nullptr};
  std::atomic<const CompiledUnit*> position_unit{nullptr};
  std::atomic<bool> running{false};
  std::atomic<std::thread::id> thread{};  // the thread of the current run
  std::atomic<bool> paused{false};
  std::atomic<bool> halt{false};
  std::atomic<Step> step{Step::None};
  std::atomic<int> step_depth{0};
  std::atomic<int> paused_depth{0};

  std::mutex mutex;  // breakpoints, live units, watches; the pause wait
  std::condition_variable wake;
  std::map<std::u16string, std::set<int>> breakpoints;  // unit key -> lines
  // The linked units' flags (unit key -> flags); replaced when the engine links.
  std::map<std::u16string, BreakLines*> live;
  std::vector<CompiledUnitHandle> live_code;
  std::vector<Watch> watches;

  void set_bit(uint32_t bit, bool on) {
    if (on) attention.fetch_or(bit, std::memory_order_release);
    else attention.fetch_and(~bit, std::memory_order_release);
  }
  void update_break_bit() {  // under mutex
    bool any = false;
    for (const auto& [key, lines] : breakpoints) any = any || !lines.empty();
    set_bit(kBreak, any);
  }
};

}  // namespace vx::script
