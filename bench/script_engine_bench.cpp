// The script engine beside Lua 5.4 on the same programs, each in Pascal and
// in Basic beside its Lua twin. The set covers the constructs users write:
// sums in several forms, while and repeat loops, recursive Fibonacci three
// ways, a routine with a var parameter, an array's sum, a two-dimensional
// array, an insertion sort, mod and div, case, an if/else-if chain,
// conditions joined by and/or/not, a function of four parameters, real
// arithmetic, fields of a host record and of a bound object (beside a Lua
// userdata with C accessors, which does the same host-call work), method
// calls on a bound object, the main block's own variables, building a text
// and searching one.
//
// Each program is compiled and loaded (one untimed run on each side) before
// its repetitions; each repetition then times one run of ours and one run of
// its Lua twin right after it, so that both meet the same load of the shared
// machine, and checks both results. Per program the median of the
// repetitions' ratios (ours / Lua) is printed with their range, and per
// language the geometric mean of those medians, with and without the string
// programs (where Lua's string interning rather than the evaluator decides).
// The process runs with the daemon's heap policy, as the scripts of a
// scheme run do.
//
//   script_engine_bench [--repetitions=N] [--filter=TEXT]
//   script_engine_bench --only=pascal|basic|lua --program=NAME [--runs=N]
//     (one side alone, for instruction counts: valgrind --tool=callgrind
//      --toggle-collect='*EngineSide::run*' or '*LuaSide::run*' counts the
//      untimed first run and the N runs after it)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "platform/process/heap_policy.h"
#include "platform/script/engine.h"
#include "platform/script/sample_programs.h"

namespace {

using vx::script::Engine;
using vx::script::ScriptLanguage;

// ---- the Lua twins of the bound C++ objects ----------------------------------

// BenchCounter: a userdata holding the total, with Add and Total in its
// metatable's __index.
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

// A userdata of two integer fields read and written through C accessors
// (__index and __newindex), as BenchPoint and BenchAccount are through the
// engine's bindings.
struct TwoFields {
  lua_Integer first = 0;
  lua_Integer second = 0;
};
template <const char* Meta, const char* First, const char* Second>
struct FieldsTwin {
  static int make(lua_State* L) {
    ::new (lua_newuserdatauv(L, sizeof(TwoFields), 0)) TwoFields;
    luaL_setmetatable(L, Meta);
    return 1;
  }
  static lua_Integer* field(lua_State* L) {
    auto* self = static_cast<TwoFields*>(luaL_checkudata(L, 1, Meta));
    const char* key = luaL_checkstring(L, 2);
    if (std::strcmp(key, First) == 0) return &self->first;
    if (std::strcmp(key, Second) == 0) return &self->second;
    luaL_error(L, "unknown field %s", key);
    return nullptr;
  }
  static int get(lua_State* L) {
    lua_pushinteger(L, *field(L));
    return 1;
  }
  static int set(lua_State* L) {
    *field(L) = luaL_checkinteger(L, 3);
    return 0;
  }
  static void open(lua_State* L, const char* constructor) {
    luaL_newmetatable(L, Meta);
    lua_pushcfunction(L, get);
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, set);
    lua_setfield(L, -2, "__newindex");
    lua_pop(L, 1);
    lua_register(L, constructor, make);
  }
};
constexpr char kPointMeta[] = "BenchPoint", kX[] = "X", kY[] = "Y";
constexpr char kAccountMeta[] = "BenchAccount", kBalance[] = "Balance", kCount[] = "Count";

void open_twins(lua_State* L) {
  luaL_newmetatable(L, "BenchCounter");
  lua_newtable(L);
  lua_pushcfunction(L, counter_add);
  lua_setfield(L, -2, "Add");
  lua_pushcfunction(L, counter_total);
  lua_setfield(L, -2, "Total");
  lua_setfield(L, -2, "__index");
  lua_pop(L, 1);
  lua_register(L, "BenchCounter", counter_new);
  FieldsTwin<kPointMeta, kX, kY>::open(L, "BenchPoint");
  FieldsTwin<kAccountMeta, kBalance, kCount>::open(L, "BenchAccount");
}

// ---- the programs ------------------------------------------------------------

// Each Lua twin is a chunk giving a function of the size.
const char* const kLuaSum = "return function(n) local s = 0 for i = 1, n do s = s + i end return s end";
const char* const kLuaSumReversed = "return function(n) local s = 0 for i = 1, n do s = i + s end return s end";
const char* const kLuaSumShifted = "return function(n) local s = 0 for i = 1, n do s = s + (i - 1) end return s end";
const char* const kLuaSumWhile =
    "return function(n) local s, i = 0, 1 while i <= n do s = s + i i = i + 1 end return s end";
const char* const kLuaSumRepeat =
    "return function(n) local s, i = 0, 0 repeat i = i + 1 s = s + i until i >= n return s end";
const char* const kLuaFib =
    "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end "
    "return function(n) return fib(n) end";
const char* const kLuaFibLocals =
    "local function fib(n) if n < 2 then return n end local a = fib(n - 1) local b = fib(n - 2) return a + b end "
    "return function(n) return fib(n) end";
const char* const kLuaFibPlusZero =
    "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) + 0 end "
    "return function(n) return fib(n) end";
const char* const kLuaStrings =
    "return function(n) local t = {} for i = 1, n do t[#t+1] = tostring(i) .. \",\" end "
    "return #table.concat(t) end";
// Lua has no var parameters: the routine gives the new value back.
const char* const kLuaVarParameter =
    "local function add_to(s, i) return s + i end "
    "return function(n) local s = 0 for i = 1, n do s = add_to(s, i) end return s end";
const char* const kLuaArraySum =
    "return function(n) local a = {} for i = 1, n do a[i] = i end local s = 0 "
    "for i = 1, n do s = s + a[i] end return s end";
const char* const kLuaCounter =
    "return function(n) local c = BenchCounter() for i = 1, n do c:Add(i) end return c:Total() end";
const char* const kLuaModDiv =
    "return function(n) local s = 0 for i = 1, n do s = s + i % 7 + i // 3 end return s end";
const char* const kLuaMatrix =
    "return function(n) local a = {} for i = 1, n do a[i] = {} for j = 1, n do a[i][j] = (i * j) % 7 end end "
    "local s = 0 for i = 1, n do for j = 1, n do s = s + a[i][j] end end return s end";
const char* const kLuaInsertionSort =
    "return function(n) local a = {} local x = 1 for i = 1, n do x = (x * 75 + 74) % 65537 a[i] = x end "
    "for i = 2, n do local k = a[i] local j = i - 1 "
    "while j >= 1 and a[j] > k do a[j + 1] = a[j] j = j - 1 end a[j + 1] = k end "
    "local s = 0 for i = 1, n do s = s + a[i] * i end return s end";
const char* const kLuaCaseMod =
    "return function(n) local s = 0 for i = 1, n do local m = i % 6 "
    "if m == 0 then s = s + i elseif m == 1 then s = s - 1 elseif m == 2 then s = s + 2 "
    "elseif m == 3 then s = s + i // 2 elseif m == 4 then s = s - 3 elseif m == 5 then s = s + 1 end end "
    "return s end";
const char* const kLuaIfChain =
    "return function(n) local s = 0 for i = 1, n do local x = i % 100 "
    "if x < 10 then s = s + 1 elseif x < 30 then s = s + x elseif x < 60 then s = s - 2 else s = s + i % 3 end end "
    "return s end";
const char* const kLuaLogic =
    "return function(n) local s = 0 for i = 1, n do "
    "if (i % 3 == 0 or i % 5 == 0) and not (i % 7 == 0) then s = s + i end end return s end";
const char* const kLuaCallFour =
    "local function mix(a, b, c, d) return a * b + c - d end "
    "return function(n) local s = 0 for i = 1, n do s = s + mix(i, 3, i % 10, 7) end return s end";
const char* const kLuaReals =
    "return function(n) local x = 0.0 for i = 1, n do x = x + math.sqrt(i) / (i + 0.5) * 2.0 end "
    "return math.floor(x * 1000) end";
const char* const kLuaRecordFields =
    "return function(n) local p = BenchPoint() for i = 1, n do p.X = p.X + i p.Y = p.Y + p.X % 3 end "
    "return p.X + p.Y end";
const char* const kLuaHostFields =
    "return function(n) local a = BenchAccount() for i = 1, n do a.Balance = a.Balance + i % 10 "
    "a.Count = a.Count + 1 end return a.Balance + a.Count end";
const char* const kLuaTextSearch =
    "return function(n) local t = 'alpha beta gamma delta epsilon zeta eta theta iota kappa lambda' local s = 0 "
    "for i = 1, n do local k = i % 50 local w = string.sub(t, k + 1, k + 3) s = s + string.find(t, w, 1, true) end "
    "return s end";
const char* const kLuaBubbleRows =
    "return function(n) local a = {} local x = 7 for i = 1, n do x = (x * 31 + 11) % 1009 a[i] = {x, i} end "
    "for i = n - 1, 1, -1 do for j = 1, i do if a[j][1] > a[j + 1][1] then "
    "local t = a[j][1] a[j][1] = a[j + 1][1] a[j + 1][1] = t "
    "t = a[j][2] a[j][2] = a[j + 1][2] a[j + 1][2] = t end end end "
    "local s = 0 for i = 1, n do s = s + a[i][1] * i + a[i][2] % 7 end return s end";
const char* const kLuaMatrixProduct =
    "return function(n) local a, b, c = {}, {}, {} for i = 1, n do a[i], b[i], c[i] = {}, {}, {} "
    "for j = 1, n do a[i][j] = (i + j) % 5 b[i][j] = (i * j) % 3 end end "
    "for i = 1, n do for j = 1, n do local t = 0 for k = 1, n do t = t + a[i][k] * b[k][j] end c[i][j] = t end end "
    "local s = 0 for i = 1, n do for j = 1, n do s = s + c[i][j] * ((i + j) % 3 + 1) end end return s end";
const char* const kLuaDigitSums =
    "return function(n) local c, i = 0, 1 while i <= n do local k, d = i, 0 "
    "while k > 0 and d < 100 do d = d + k % 10 k = k // 10 end "
    "if d % 3 == 0 or (i % 7 == 3 and not (d % 2 == 0)) then c = c + d end i = i + 1 end return c end";
const char* const kLuaMainBlock = "return function(n) local s = 0 for i = 1, n do s = s + i % 3 * 2 end return s end";

// One program of the set: its Lua twin and its Pascal and Basic forms (no
// Basic form: nullptr). `text`: a string program.
struct Program {
  const char* name;
  const char* lua;
  const char16_t* pascal;
  const char16_t* basic;
  int size;
  int64_t expected;
  bool text = false;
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
    {"var_parameter", kLuaVarParameter, samples::kVarParameter, samples::kVarParameterBasic, 1000000, 500000500000},
    {"array_sum", kLuaArraySum, samples::kArraySum, samples::kArraySumBasic, 1000000, 500000500000},
    {"counter", kLuaCounter, samples::kCounter, nullptr, 1000000, 500000500000},
    {"mod_div", kLuaModDiv, samples::kModDiv, samples::kModDivBasic, 3000000, 1500008499997},
    {"matrix", kLuaMatrix, samples::kMatrix, samples::kMatrixBasic, 600, 928285},
    {"insertion_sort", kLuaInsertionSort, samples::kInsertionSort, samples::kInsertionSortBasic, 2000, 87505446140},
    {"case_mod", kLuaCaseMod, samples::kCaseMod, samples::kCaseModBasic, 3000000, 1125000750000},
    {"if_chain", kLuaIfChain, samples::kIfChain, samples::kIfChainBasic, 3000000, 11400000},
    {"logic", kLuaLogic, samples::kLogic, samples::kLogicBasic, 3000000, 1799999999992},
    {"call_four", kLuaCallFour, samples::kCallFour, samples::kCallFourBasic, 1000000, 1499999000000},
    {"reals", kLuaReals, samples::kReals, samples::kRealsBasic, 2000000, 5651801},
    {"record_fields", kLuaRecordFields, samples::kRecordFields, samples::kRecordFieldsBasic, 1000000, 500000833334},
    {"host_fields", kLuaHostFields, samples::kHostFields, samples::kHostFieldsBasic, 1000000, 5500000},
    {"main_block", kLuaMainBlock, samples::kMainBlock, samples::kMainBlockBasic, 3000000, 6000000},
    {"bubble_rows", kLuaBubbleRows, samples::kBubbleRows, samples::kBubbleRowsBasic, 1000, 336025445},
    {"matrix_product", kLuaMatrixProduct, samples::kMatrixProduct, samples::kMatrixProductBasic, 100, 2693539},
    {"digit_sums", kLuaDigitSums, samples::kDigitSums, samples::kDigitSumsBasic, 300000, 2685650},
    {"strings", kLuaStrings, samples::kStrings, samples::kStringsBasic, 200000, 1288895, true},
    {"text_search", kLuaTextSearch, samples::kTextSearch, samples::kTextSearchBasic, 1000000, 20640000, true},
};

// ---- the two sides -------------------------------------------------------------

class LuaSide {
 public:
  LuaSide(const Program& p) : L_(luaL_newstate()), size_(p.size) {
    luaL_openlibs(L_);
    open_twins(L_);
    if (luaL_loadstring(L_, p.lua) != LUA_OK || lua_pcall(L_, 0, 1, 0) != LUA_OK) {
      error_ = lua_tostring(L_, -1);
      return;
    }
    fn_ = luaL_ref(L_, LUA_REGISTRYINDEX);
  }
  ~LuaSide() { lua_close(L_); }
  LuaSide(const LuaSide&) = delete;
  LuaSide& operator=(const LuaSide&) = delete;

  const std::string& error() const { return error_; }
  // Out of line, so that instruction counts can be taken of the runs alone
  // (valgrind --tool=callgrind --toggle-collect='*LuaSide::run*').
  [[gnu::noinline]] int64_t run() {
    lua_rawgeti(L_, LUA_REGISTRYINDEX, fn_);
    lua_pushinteger(L_, size_);
    if (lua_pcall(L_, 1, 1, 0) != LUA_OK) {
      error_ = lua_tostring(L_, -1);
      lua_pop(L_, 1);
      return -1;
    }
    lua_Integer got = lua_tointeger(L_, -1);
    lua_pop(L_, 1);
    return got;
  }

 private:
  lua_State* L_;
  int size_;
  int fn_ = LUA_NOREF;
  std::string error_;
};

class EngineSide {
 public:
  EngineSide(const Program& p, ScriptLanguage language, bool breakpoint) {
    engine_.DefaultLanguage = language;
    if (breakpoint) engine_.ToggleBreakpoint(u"", 1000);  // a line without statements
    samples::bind_counter(engine_);
    engine_.AddConstant(u"Size", Variant(p.size));
    engine_.SetSourceCode(language == ScriptLanguage::Pascal ? p.pascal : p.basic);
    engine_.Compile();
  }
  [[gnu::noinline]] int64_t run() { return engine_.Execute().to_int64(); }

 private:
  Engine engine_;
};

double seconds_of(auto&& f, int64_t& result) {
  auto start = std::chrono::steady_clock::now();
  result = f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Options {
  int repetitions = 5;
  std::string filter;
  std::string only;  // pascal, basic or lua: that side alone
  std::string program;
  int runs = 1;
};

bool option(const char* arg, const char* name, std::string& out) {
  size_t n = std::strlen(name);
  if (std::strncmp(arg, name, n) != 0 || arg[n] != '=') return false;
  out = arg + n + 1;
  return true;
}

// One side alone, `runs` times after its untimed first run.
int run_alone(const Options& o) {
  for (const Program& p : kPrograms) {
    if (o.program != p.name) continue;
    int64_t got = 0;
    if (o.only == "lua") {
      LuaSide lua(p);
      for (int i = 0; i <= o.runs; ++i) got = lua.run();
      if (!lua.error().empty()) std::printf("lua: %s\n", lua.error().c_str());
    } else {
      ScriptLanguage language = o.only == "basic" ? ScriptLanguage::Basic : ScriptLanguage::Pascal;
      if (language == ScriptLanguage::Basic && !p.basic) return 2;
      EngineSide ours(p, language, false);
      for (int i = 0; i <= o.runs; ++i) got = ours.run();
    }
    std::printf("%s %s: %lld (%s)\n", o.only.c_str(), p.name, static_cast<long long>(got),
                got == p.expected ? "right" : "WRONG");
    return got == p.expected ? 0 : 1;
  }
  std::printf("no program %s\n", o.program.c_str());
  return 2;
}

struct Row {
  std::string name;
  bool text;
  double ratio, low, high, ours_ms, lua_ms;
};

// The repetitions of one program in one language, alternating with Lua.
bool measure(const Program& p, ScriptLanguage language, bool breakpoint, int repetitions, Row& row) {
  EngineSide ours(p, language, breakpoint);
  LuaSide lua(p);
  int64_t got_ours = ours.run(), got_lua = lua.run();  // compiles, links and loads outside the timing
  std::vector<double> ratios, ours_s, lua_s;
  bool right = true;
  for (int r = 0; r < repetitions; ++r) {
    double t_ours = seconds_of([&] { return ours.run(); }, got_ours);
    double t_lua = seconds_of([&] { return lua.run(); }, got_lua);
    right = right && got_ours == p.expected && got_lua == p.expected;
    ratios.push_back(t_ours / t_lua);
    ours_s.push_back(t_ours);
    lua_s.push_back(t_lua);
  }
  if (!right) {
    std::printf("%-32s WRONG RESULT: ours %lld, Lua %lld, expected %lld %s\n", row.name.c_str(),
                static_cast<long long>(got_ours), static_cast<long long>(got_lua),
                static_cast<long long>(p.expected), lua.error().c_str());
    return false;
  }
  row.text = p.text;
  row.ratio = median(ratios);
  row.low = *std::min_element(ratios.begin(), ratios.end());
  row.high = *std::max_element(ratios.begin(), ratios.end());
  row.ours_ms = median(ours_s) * 1e3;
  row.lua_ms = median(lua_s) * 1e3;
  std::printf("%-32s %9.2f ms %9.2f ms %7.2fx (%.2f-%.2f)\n", row.name.c_str(), row.ours_ms, row.lua_ms, row.ratio,
              row.low, row.high);
  std::fflush(stdout);
  return true;
}

void print_means(const char* language, const std::vector<Row>& rows) {
  double all = 0, plain = 0;
  int n_all = 0, n_plain = 0;
  double worst = 0;
  std::string worst_name;
  for (const Row& r : rows) {
    all += std::log(r.ratio);
    ++n_all;
    if (!r.text) {
      plain += std::log(r.ratio);
      ++n_plain;
    }
    if (r.ratio > worst) {
      worst = r.ratio;
      worst_name = r.name;
    }
  }
  if (n_all == 0) return;
  std::printf("%s: geometric mean %.2fx (all %d programs), %.2fx (without the string programs, %d); highest %.2fx (%s)\n",
              language, std::exp(all / n_all), n_all, n_plain ? std::exp(plain / n_plain) : 0.0, n_plain, worst,
              worst_name.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string value;
    if (option(argv[i], "--repetitions", value)) o.repetitions = std::max(1, std::atoi(value.c_str()));
    else if (option(argv[i], "--filter", value)) o.filter = value;
    else if (option(argv[i], "--only", value)) o.only = value;
    else if (option(argv[i], "--program", value)) o.program = value;
    else if (option(argv[i], "--runs", value)) o.runs = std::max(0, std::atoi(value.c_str()));
    else {
      std::printf("unknown argument %s\n", argv[i]);
      return 2;
    }
  }
  if (!vx::keep_freed_heap_for_reuse()) {
    std::printf("the C library refused the heap policy\n");
    return 1;
  }
  if (!o.only.empty()) return run_alone(o);
  std::printf("%-32s %12s %12s %8s (range of %d repetitions)\n", "program", "ours", "Lua", "ratio", o.repetitions);
  std::vector<Row> pascal, basic;
  bool right = true;
  for (const Program& p : kPrograms) {
    struct Case {
      ScriptLanguage language;
      bool breakpoint;
      std::string name;
      std::vector<Row>* rows;
    };
    std::vector<Case> cases = {{ScriptLanguage::Pascal, false, std::string("pascal/") + p.name, &pascal}};
    if (std::string(p.name) == "sum") cases.push_back({ScriptLanguage::Pascal, true, "pascal/sum (breakpoint elsewhere)", nullptr});
    if (p.basic) cases.push_back({ScriptLanguage::Basic, false, std::string("basic/") + p.name, &basic});
    for (const Case& c : cases) {
      if (!o.filter.empty() && c.name.find(o.filter) == std::string::npos) continue;
      Row row;
      row.name = c.name;
      if (!measure(p, c.language, c.breakpoint, o.repetitions, row)) {
        right = false;
        continue;
      }
      if (c.rows) c.rows->push_back(row);
    }
  }
  print_means("Pascal", pascal);
  print_means("Basic", basic);
  return right ? 0 : 1;
}
