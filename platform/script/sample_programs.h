// The programs the engine benchmark times and the tests run at a reduced
// size (IntToStr and Length come from the run-time library). Header-only;
// stateless.
#pragma once

#include <cstdint>
#include <string>

#include "platform/script/engine.h"
#include "platform/script/script_binder.h"

namespace vx::script::samples {

// Sum of 1..Size in a function with locals.
inline const char16_t* const kSum =
    u"function Sum(N); var I, S; begin S := 0; for I := 1 to N do S := S + I; Result := S; end;\n"
    u"Result := Sum(Size);";

// Recursive Fibonacci of Size.
inline const char16_t* const kFib =
    u"function Fib(N); begin if N < 2 then Result := N else Result := Fib(N - 1) + Fib(N - 2); end;\n"
    u"Result := Fib(Size);";

// The Basic twins of kSum and kFib.
inline const char16_t* const kSumBasic =
    u"Function Sum(N)\n  Dim I, S\n  S = 0\n  For I = 1 To N\n    S = S + I\n  Next\n  Sum = S\nEnd Function\n"
    u"Result = Sum(Size)\n";
inline const char16_t* const kFibBasic =
    u"Function Fib(N)\n  If N < 2 Then\n    Fib = N\n  Else\n    Fib = Fib(N - 1) + Fib(N - 2)\n  End If\n"
    u"End Function\nResult = Fib(Size)\n";

// A text of the numbers 1..Size, each followed by ","; its length.
inline const char16_t* const kStrings =
    u"function Build(N); var I, S; begin S := ''; for I := 1 to N do S := S + IntToStr(I) + ','; "
    u"Result := Length(S); end;\n"
    u"Result := Build(Size);";

// Method calls on a bound C++ object: 1 + 2 + ... + Size through Add.
inline const char16_t* const kCounter =
    u"C := TBenchCounter.Create; for I := 1 to Size do C.Add(I); Result := C.Total; C.Free;";

// The object kCounter calls.
struct BenchCounter {
  int64_t total = 0;
  void Add(int64_t value) { total += value; }
  int64_t Total() { return total; }
};

inline void bind_counter(Engine& engine) {
  BindClass<BenchCounter>(engine, u"TBenchCounter")
      .Constructor()
      .Method(u"Add", &BenchCounter::Add)
      .Method(u"Total", &BenchCounter::Total);
}

}  // namespace vx::script::samples
