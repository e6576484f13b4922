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

// The same arithmetic written as users write it. Each gives the sum of
// 1..Size (kSumShifted: of 0..Size-1, kArraySum: of an array holding
// 1..Size) or Fib(Size).
inline const char16_t* const kSumReversed =
    u"function Sum(N); var I, S; begin S := 0; for I := 1 to N do S := I + S; Result := S; end;\n"
    u"Result := Sum(Size);";
inline const char16_t* const kSumShifted =
    u"function Sum(N); var I, S; begin S := 0; for I := 1 to N do S := S + (I - 1); Result := S; end;\n"
    u"Result := Sum(Size);";
inline const char16_t* const kSumWhile =
    u"function Sum(N); var I, S; begin S := 0; I := 1; while I <= N do begin S := S + I; I := I + 1; end; "
    u"Result := S; end;\n"
    u"Result := Sum(Size);";
inline const char16_t* const kSumRepeat =
    u"function Sum(N); var I, S; begin S := 0; I := 0; repeat I := I + 1; S := S + I; until I >= N; "
    u"Result := S; end;\n"
    u"Result := Sum(Size);";
inline const char16_t* const kFibLocals =
    u"function Fib(N); var A, B; begin if N < 2 then Result := N else begin A := Fib(N - 1); B := Fib(N - 2); "
    u"Result := A + B; end; end;\n"
    u"Result := Fib(Size);";
inline const char16_t* const kFibPlusZero =
    u"function Fib(N); begin if N < 2 then Result := N else Result := Fib(N - 1) + Fib(N - 2) + 0; end;\n"
    u"Result := Fib(Size);";
inline const char16_t* const kVarParameter =
    u"procedure AddTo(var S; I); begin S := S + I; end;\n"
    u"function Sum(N); var I, S; begin S := 0; for I := 1 to N do AddTo(S, I); Result := S; end;\n"
    u"Result := Sum(Size);";
inline const char16_t* const kArraySum =
    u"function ArraySum(N); var I, S; A: array[1..Size] of Integer; begin for I := 1 to N do A[I] := I; "
    u"S := 0; for I := 1 to N do S := S + A[I]; Result := S; end;\n"
    u"Result := ArraySum(Size);";

inline const char16_t* const kSumReversedBasic =
    u"Function Sum(N)\n  Dim I, S\n  S = 0\n  For I = 1 To N\n    S = I + S\n  Next\n  Sum = S\nEnd Function\n"
    u"Result = Sum(Size)\n";
inline const char16_t* const kSumShiftedBasic =
    u"Function Sum(N)\n  Dim I, S\n  S = 0\n  For I = 1 To N\n    S = S + (I - 1)\n  Next\n  Sum = S\nEnd Function\n"
    u"Result = Sum(Size)\n";
inline const char16_t* const kSumWhileBasic =
    u"Function Sum(N)\n  Dim I, S\n  S = 0\n  I = 1\n  Do While I <= N\n    S = S + I\n    I = I + 1\n  Loop\n"
    u"  Sum = S\nEnd Function\n"
    u"Result = Sum(Size)\n";
inline const char16_t* const kSumRepeatBasic =
    u"Function Sum(N)\n  Dim I, S\n  S = 0\n  I = 0\n  Do\n    I = I + 1\n    S = S + I\n  Loop Until I >= N\n"
    u"  Sum = S\nEnd Function\n"
    u"Result = Sum(Size)\n";
inline const char16_t* const kFibLocalsBasic =
    u"Function Fib(N)\n  Dim A, B\n  If N < 2 Then\n    Fib = N\n  Else\n    A = Fib(N - 1)\n    B = Fib(N - 2)\n"
    u"    Fib = A + B\n  End If\nEnd Function\n"
    u"Result = Fib(Size)\n";
inline const char16_t* const kFibPlusZeroBasic =
    u"Function Fib(N)\n  If N < 2 Then\n    Fib = N\n  Else\n    Fib = Fib(N - 1) + Fib(N - 2) + 0\n  End If\n"
    u"End Function\nResult = Fib(Size)\n";
inline const char16_t* const kStringsBasic =
    u"Function Build(N)\n  Dim I, S\n  S = \"\"\n  For I = 1 To N\n    S = S & I & \",\"\n  Next\n"
    u"  Build = Length(S)\nEnd Function\n"
    u"Result = Build(Size)\n";
inline const char16_t* const kVarParameterBasic =
    u"Sub AddTo(ByRef S, I)\n  S = S + I\nEnd Sub\n"
    u"Function Sum(N)\n  Dim I, S\n  S = 0\n  For I = 1 To N\n    AddTo S, I\n  Next\n  Sum = S\nEnd Function\n"
    u"Result = Sum(Size)\n";
inline const char16_t* const kArraySumBasic =
    u"Function ArraySum(N)\n  Dim I, S\n  Dim A(Size)\n  For I = 1 To N\n    A(I) = I\n  Next\n  S = 0\n"
    u"  For I = 1 To N\n    S = S + A(I)\n  Next\n  ArraySum = S\nEnd Function\n"
    u"Result = ArraySum(Size)\n";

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
