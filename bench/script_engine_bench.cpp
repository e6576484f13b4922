// The script engine beside Lua 5.4 on the same programs: a sum loop,
// recursive Fibonacci, building a text and method calls on a bound C++
// object (a Lua userdata with C functions in its metatable). Compilation and loading stay
// outside the timed loops; each case checks its result. Each engine case
// reports its time as a multiple of Lua's ("x_lua"); the Basic twins and the
// sum loop with a debugger breakpoint that is never reached also as a
// multiple of the Pascal program's time ("x_pascal").
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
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

std::map<std::string, double>& lua_seconds() {
  static std::map<std::string, double> times;
  return times;
}
std::map<std::string, double>& script_seconds() {
  static std::map<std::string, double> times;
  return times;
}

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
  lua_seconds()[name] = per_iteration(total, state);
}

struct Variation {
  vx::script::ScriptLanguage language = vx::script::ScriptLanguage::Pascal;
  bool breakpoint = false;  // one breakpoint on a line without statements
  std::string pascal_twin;  // the Pascal run this one is compared with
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
  double seconds = per_iteration(total, state);
  auto it = lua_seconds().find(name);
  if (it != lua_seconds().end() && it->second > 0) state.counters["x_lua"] = seconds / it->second;
  if (variation.pascal_twin.empty()) {
    script_seconds()[name] = seconds;
  } else if (auto twin = script_seconds().find(variation.pascal_twin); twin != script_seconds().end()) {
    state.counters["x_pascal"] = seconds / twin->second;
  }
}

const char* const kLuaSum =
    "return function() local s = 0 for i = 1, 10000000 do s = s + i end return s end";
const char* const kLuaFib =
    "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end "
    "return function() return fib(27) end";
const char* const kLuaStrings =
    "return function() local t = {} for i = 1, 200000 do t[#t+1] = tostring(i) .. \",\" end "
    "return #table.concat(t) end";

const char* const kLuaCounter =
    "return function() local c = BenchCounter() for i = 1, 1000000 do c:Add(i) end return c:Total() end";

void BM_Lua_Sum(benchmark::State& s) { run_lua(s, "sum", kLuaSum, 50000005000000); }
void BM_Script_Sum(benchmark::State& s) { run_engine(s, "sum", vx::script::samples::kSum, 10000000, 50000005000000); }
void BM_Lua_Fib(benchmark::State& s) { run_lua(s, "fib", kLuaFib, 196418); }
void BM_Script_Fib(benchmark::State& s) { run_engine(s, "fib", vx::script::samples::kFib, 27, 196418); }
void BM_Lua_Strings(benchmark::State& s) { run_lua(s, "strings", kLuaStrings, 1288895); }
void BM_Script_Strings(benchmark::State& s) {
  run_engine(s, "strings", vx::script::samples::kStrings, 200000, 1288895);
}

void BM_Lua_Counter(benchmark::State& s) { run_lua(s, "counter", kLuaCounter, 500000500000); }
void BM_Script_Counter(benchmark::State& s) {
  run_engine(s, "counter", vx::script::samples::kCounter, 1000000, 500000500000);
}

void BM_Script_SumWithBreakpoint(benchmark::State& s) {
  run_engine(s, "sum", vx::script::samples::kSum, 10000000, 50000005000000, {.breakpoint = true, .pascal_twin = "sum"});
}
void BM_Script_SumBasic(benchmark::State& s) {
  run_engine(s, "sum", vx::script::samples::kSumBasic, 10000000, 50000005000000,
             {.language = vx::script::ScriptLanguage::Basic, .pascal_twin = "sum"});
}
void BM_Script_FibBasic(benchmark::State& s) {
  run_engine(s, "fib", vx::script::samples::kFibBasic, 27, 196418,
             {.language = vx::script::ScriptLanguage::Basic, .pascal_twin = "fib"});
}

BENCHMARK(BM_Lua_Sum)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Script_Sum)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Script_SumWithBreakpoint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Script_SumBasic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lua_Fib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Script_Fib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Script_FibBasic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lua_Strings)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Script_Strings)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lua_Counter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Script_Counter)->Unit(benchmark::kMillisecond);

}  // namespace

VX_BENCH_PEER(BM_Script_Sum, BM_Lua_Sum);
VX_BENCH_PEER(BM_Script_SumWithBreakpoint, BM_Lua_Sum);
VX_BENCH_PEER(BM_Script_SumBasic, BM_Lua_Sum);
VX_BENCH_PEER(BM_Script_Fib, BM_Lua_Fib);
VX_BENCH_PEER(BM_Script_FibBasic, BM_Lua_Fib);
VX_BENCH_PEER(BM_Script_Strings, BM_Lua_Strings);
VX_BENCH_PEER(BM_Script_Counter, BM_Lua_Counter);
VX_BENCH_MAIN_WITH_RATIOS()
