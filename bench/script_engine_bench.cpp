// The script engine beside Lua 5.4 on the same programs, each in Pascal and
// in Basic beside its Lua twin: sums written as users write them (S := S + I,
// S := I + S, S := S + (I - 1), while and repeat loops, a routine with a var
// parameter, an array's elements), recursive Fibonacci in three forms,
// building a text, and method calls on a bound C++ object (a Lua userdata
// with C functions in its metatable). Compilation and loading stay outside
// the timed loops; each case checks its result. The ratios against Lua are
// printed at the end, with their geometric mean per language. Each engine
// case also reports its time per repetition as a multiple of the median of
// Lua's repetitions ("x_lua"); the Basic programs and the sum loop with a
// debugger breakpoint that is never reached also as a multiple of the median
// of the Pascal program's ("x_pascal"). The process runs with the daemon's
// heap policy, as the scripts of a scheme run do: the million-element array
// freed at the end of one run is served from the heap to the next (Lua's
// table too) instead of being a fresh mapping faulted in page by page.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "bench/peer_ratio.h"
#include "platform/script/engine.h"
#include "platform/script/sample_programs.h"

namespace {

using vx::script::Engine;

double per_iteration(std::chrono::steady_clock::duration total, benchmark::State& state) {
  return std::chrono::duration<double>(total).count() / static_cast<double>(state.iterations());
}

// The Lua twin of BenchCounter: a userdata holding the total, with Add and
// Total in its metatable's __index.
int counter_new(lua_State* L) {
  auto* total = static_cast<lua_Integer*>(lua_newuserdatauv(L, sizeof(lua_Integer), 0));
  *total = 0;
  luaL_setmetatable(L, "BenchCounter");
  return 1;
}
int counter_add(lua_State* L) {
  auto* total = static_cast<lua_Integer*>(luaL_checkudata(L, 1, "BenchCounter"));
  *total += luaL_checkinteger(L, 2);
  return 0;
}
int counter_total(lua_State* L) {
  lua_pushinteger(L, *static_cast<lua_Integer*>(luaL_checkudata(L, 1, "BenchCounter")));
  return 1;
}
void open_counter(lua_State* L) {
  luaL_newmetatable(L, "BenchCounter");
  lua_newtable(L);
  lua_pushcfunction(L, counter_add);
  lua_setfield(L, -2, "Add");
  lua_pushcfunction(L, counter_total);
  lua_setfield(L, -2, "Total");
  lua_setfield(L, -2, "__index");
  lua_pop(L, 1);
  lua_register(L, "BenchCounter", counter_new);
}

void run_lua(benchmark::State& state, const std::string& name, const char* chunk, lua_Integer expected) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  open_counter(L);
  if (luaL_loadstring(L, chunk) != LUA_OK || lua_pcall(L, 0, 1, 0) != LUA_OK) {
    state.SkipWithError(lua_tostring(L, -1));
    lua_close(L);
    return;
  }
  int fn = luaL_ref(L, LUA_REGISTRYINDEX);
  auto total = std::chrono::steady_clock::duration::zero();
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    lua_rawgeti(L, LUA_REGISTRYINDEX, fn);
    lua_call(L, 0, 1);
    lua_Integer got = lua_tointeger(L, -1);
    lua_pop(L, 1);
    total += std::chrono::steady_clock::now() - start;
    if (got != expected) state.SkipWithError("wrong result");
  }
  lua_close(L);
  vx::bench::record_repetition("lua/" + name, per_iteration(total, state));
}

struct Variation {
  vx::script::ScriptLanguage language = vx::script::ScriptLanguage::Pascal;
  bool breakpoint = false;  // one breakpoint on a line without statements
  bool pascal_twin = false;  // also compared with the Pascal run of the program
};

void run_engine(benchmark::State& state, const std::string& name, const char16_t* source, int size,
                int64_t expected, const Variation& variation = {}) {
  Engine engine;
  engine.DefaultLanguage = variation.language;
  if (variation.breakpoint) engine.ToggleBreakpoint(u"", 1000);
  vx::script::samples::bind_counter(engine);
  engine.AddConstant(u"Size", Variant(size));
  engine.SetSourceCode(source);
  engine.Compile();
  engine.Execute();  // links and loads outside the timed loop
  auto total = std::chrono::steady_clock::duration::zero();
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    Variant got = engine.Execute();
    total += std::chrono::steady_clock::now() - start;
    if (got.to_int64() != expected) state.SkipWithError("wrong result");
  }
  const double seconds = per_iteration(total, state);
  if (const double lua = vx::bench::repetitions_median("lua/" + name); lua > 0) state.counters["x_lua"] = seconds / lua;
  if (!variation.pascal_twin && !variation.breakpoint && variation.language == vx::script::ScriptLanguage::Pascal)
    vx::bench::record_repetition("pascal/" + name, seconds);
  if (const double pascal = vx::bench::repetitions_median("pascal/" + name); variation.pascal_twin && pascal > 0)
    state.counters["x_pascal"] = seconds / pascal;
}

const char* const kLuaSum =
    "return function() local s = 0 for i = 1, 10000000 do s = s + i end return s end";
const char* const kLuaSumReversed =
    "return function() local s = 0 for i = 1, 10000000 do s = i + s end return s end";
const char* const kLuaSumShifted =
    "return function() local s = 0 for i = 1, 10000000 do s = s + (i - 1) end return s end";
const char* const kLuaSumWhile =
    "return function() local s, i = 0, 1 while i <= 10000000 do s = s + i i = i + 1 end return s end";
const char* const kLuaSumRepeat =
    "return function() local s, i = 0, 0 repeat i = i + 1 s = s + i until i >= 10000000 return s end";
const char* const kLuaFib =
    "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end "
    "return function() return fib(27) end";
const char* const kLuaFibLocals =
    "local function fib(n) if n < 2 then return n end local a = fib(n - 1) local b = fib(n - 2) return a + b end "
    "return function() return fib(27) end";
const char* const kLuaFibPlusZero =
    "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) + 0 end "
    "return function() return fib(27) end";
const char* const kLuaStrings =
    "return function() local t = {} for i = 1, 200000 do t[#t+1] = tostring(i) .. \",\" end "
    "return #table.concat(t) end";
// Lua has no var parameters: the routine gives the new value back.
const char* const kLuaVarParameter =
    "local function add_to(s, i) return s + i end "
    "return function() local s = 0 for i = 1, 1000000 do s = add_to(s, i) end return s end";
const char* const kLuaArraySum =
    "return function() local a = {} for i = 1, 1000000 do a[i] = i end local s = 0 "
    "for i = 1, 1000000 do s = s + a[i] end return s end";
const char* const kLuaCounter =
    "return function() local c = BenchCounter() for i = 1, 1000000 do c:Add(i) end return c:Total() end";

// One program of the set: its Lua twin and its Pascal and Basic forms
// (no Basic form: nullptr).
struct Program {
  const char* name;
  const char* lua;
  const char16_t* pascal;
  const char16_t* basic;
  int size;
  int64_t expected;
};

namespace samples = vx::script::samples;
const Program kPrograms[] = {
    {"sum", kLuaSum, samples::kSum, samples::kSumBasic, 10000000, 50000005000000},
    {"sum_reversed", kLuaSumReversed, samples::kSumReversed, samples::kSumReversedBasic, 10000000, 50000005000000},
    {"sum_shifted", kLuaSumShifted, samples::kSumShifted, samples::kSumShiftedBasic, 10000000, 49999995000000},
    {"sum_while", kLuaSumWhile, samples::kSumWhile, samples::kSumWhileBasic, 10000000, 50000005000000},
    {"sum_repeat", kLuaSumRepeat, samples::kSumRepeat, samples::kSumRepeatBasic, 10000000, 50000005000000},
    {"fib", kLuaFib, samples::kFib, samples::kFibBasic, 27, 196418},
    {"fib_locals", kLuaFibLocals, samples::kFibLocals, samples::kFibLocalsBasic, 27, 196418},
    {"fib_plus_zero", kLuaFibPlusZero, samples::kFibPlusZero, samples::kFibPlusZeroBasic, 27, 196418},
    {"strings", kLuaStrings, samples::kStrings, samples::kStringsBasic, 200000, 1288895},
    {"var_parameter", kLuaVarParameter, samples::kVarParameter, samples::kVarParameterBasic, 1000000,
     500000500000},
    {"array_sum", kLuaArraySum, samples::kArraySum, samples::kArraySumBasic, 1000000, 500000500000},
    {"counter", kLuaCounter, samples::kCounter, nullptr, 1000000, 500000500000},
};

// Each program's Lua run first (the engine runs' counters divide by it),
// then the Pascal and the Basic run.
[[maybe_unused]] const bool kRegistered = [] {
  using vx::script::ScriptLanguage;
  for (const Program& p : kPrograms) {
    benchmark::RegisterBenchmark((std::string("BM_Lua/") + p.name).c_str(), [p](benchmark::State& s) {
      run_lua(s, p.name, p.lua, p.expected);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("BM_Pascal/") + p.name).c_str(), [p](benchmark::State& s) {
      run_engine(s, p.name, p.pascal, p.size, p.expected);
    })->Unit(benchmark::kMillisecond);
    if (std::string(p.name) == "sum")
      benchmark::RegisterBenchmark("BM_PascalBreakpoint/sum", [p](benchmark::State& s) {
        run_engine(s, p.name, p.pascal, p.size, p.expected, {.breakpoint = true, .pascal_twin = true});
      })->Unit(benchmark::kMillisecond);
    if (p.basic)
      benchmark::RegisterBenchmark((std::string("BM_Basic/") + p.name).c_str(), [p](benchmark::State& s) {
        run_engine(s, p.name, p.basic, p.size, p.expected, {.language = ScriptLanguage::Basic, .pascal_twin = true});
      })->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace

VX_BENCH_PEER_GEOMEAN(BM_Pascal, BM_Lua);
VX_BENCH_PEER_GEOMEAN(BM_Basic, BM_Lua);
VX_BENCH_PEER(BM_PascalBreakpoint, BM_Lua);
VX_BENCH_MAIN_WITH_RATIOS_AS_THE_DAEMON_RUNS()
