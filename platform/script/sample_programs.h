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
// Assigning to Fib sets the return value, while Fib with an argument is a new call. N below 2
// returns itself and ends the recursion, so Size 10 gives 55.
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
// The shift drops Size from the sum and adds 0 instead: Size 10 gives 45, not 55.
inline const char16_t* const kSumShifted =
    u"function Sum(N); var I, S; begin S := 0; for I := 1 to N do S := S + (I - 1); Result := S; end;\n"
    u"Result := Sum(Size);";
// The test precedes the body, so Size 0 gives 0.
inline const char16_t* const kSumWhile =
    u"function Sum(N); var I, S; begin S := 0; I := 1; while I <= N do begin S := S + I; I := I + 1; end; "
    u"Result := S; end;\n"
    u"Result := Sum(Size);";
inline const char16_t* const kSumRepeat =
    u"function Sum(N); var I, S; begin S := 0; I := 0; repeat I := I + 1; S := S + I; until I >= N; "
    u"Result := S; end;\n"
    u"Result := Sum(Size);";
// Every call needs its own A and B: the value in A has to survive the second recursive call.
inline const char16_t* const kFibLocals =
    u"function Fib(N); var A, B; begin if N < 2 then Result := N else begin A := Fib(N - 1); B := Fib(N - 2); "
    u"Result := A + B; end; end;\n"
    u"Result := Fib(Size);";
// Adding 0 leaves the value unchanged but puts one more operation into each recursive step.
inline const char16_t* const kFibPlusZero =
    u"function Fib(N); begin if N < 2 then Result := N else Result := Fib(N - 1) + Fib(N - 2) + 0; end;\n"
    u"Result := Fib(Size);";
// The var keyword makes AddTo change the S of Sum. Passed by value, S would stay 0 and so would
// the result.
inline const char16_t* const kVarParameter =
    u"procedure AddTo(var S; I); begin S := S + I; end;\n"
    u"function Sum(N); var I, S; begin S := 0; for I := 1 to N do AddTo(S, I); Result := S; end;\n"
    u"Result := Sum(Size);";
// The array bound reads the program's Size while the loops use N, so the function must not be
// called with an N above Size.
inline const char16_t* const kArraySum =
    u"function ArraySum(N); var I, S; A: array[1..Size] of Integer; begin for I := 1 to N do A[I] := I; "
    u"S := 0; for I := 1 to N do S := S + A[I]; Result := S; end;\n"
    u"Result := ArraySum(Size);";

// Only the operand order differs from kSumBasic, so both must give the same sum.
inline const char16_t* const kSumReversedBasic =
    u"Function Sum(N)\n  Dim I, S\n  S = 0\n  For I = 1 To N\n    S = I + S\n  Next\n  Sum = S\nEnd Function\n"
    u"Result = Sum(Size)\n";
// Size 10 adds 0 to 9 and gives 45.
inline const char16_t* const kSumShiftedBasic =
    u"Function Sum(N)\n  Dim I, S\n  S = 0\n  For I = 1 To N\n    S = S + (I - 1)\n  Next\n  Sum = S\nEnd Function\n"
    u"Result = Sum(Size)\n";
inline const char16_t* const kSumWhileBasic =
    u"Function Sum(N)\n  Dim I, S\n  S = 0\n  I = 1\n  Do While I <= N\n    S = S + I\n    I = I + 1\n  Loop\n"
    u"  Sum = S\nEnd Function\n"
    u"Result = Sum(Size)\n";
// Loop Until tests after the body, so this one also needs a Size of at least 1.
inline const char16_t* const kSumRepeatBasic =
    u"Function Sum(N)\n  Dim I, S\n  S = 0\n  I = 0\n  Do\n    I = I + 1\n    S = S + I\n  Loop Until I >= N\n"
    u"  Sum = S\nEnd Function\n"
    u"Result = Sum(Size)\n";
// A and B are declared with Dim inside the function, which keeps them separate for each level of
// the recursion.
inline const char16_t* const kFibLocalsBasic =
    u"Function Fib(N)\n  Dim A, B\n  If N < 2 Then\n    Fib = N\n  Else\n    A = Fib(N - 1)\n    B = Fib(N - 2)\n"
    u"    Fib = A + B\n  End If\nEnd Function\n"
    u"Result = Fib(Size)\n";
inline const char16_t* const kFibPlusZeroBasic =
    u"Function Fib(N)\n  If N < 2 Then\n    Fib = N\n  Else\n    Fib = Fib(N - 1) + Fib(N - 2) + 0\n  End If\n"
    u"End Function\nResult = Fib(Size)\n";
// The & operator joins the number to the text without IntToStr. Size 10 gives 21: eleven digits
// and ten commas.
inline const char16_t* const kStringsBasic =
    u"Function Build(N)\n  Dim I, S\n  S = \"\"\n  For I = 1 To N\n    S = S & I & \",\"\n  Next\n"
    u"  Build = Length(S)\nEnd Function\n"
    u"Result = Build(Size)\n";
inline const char16_t* const kVarParameterBasic =
    u"Sub AddTo(ByRef S, I)\n  S = S + I\nEnd Sub\n"
    u"Function Sum(N)\n  Dim I, S\n  S = 0\n  For I = 1 To N\n    AddTo S, I\n  Next\n  Sum = S\nEnd Function\n"
    u"Result = Sum(Size)\n";
// The loops touch elements 1 to Size only, so the result does not depend on whether the array has
// an element 0.
inline const char16_t* const kArraySumBasic =
    u"Function ArraySum(N)\n  Dim I, S\n  Dim A(Size)\n  For I = 1 To N\n    A(I) = I\n  Next\n  S = 0\n"
    u"  For I = 1 To N\n    S = S + A(I)\n  Next\n  ArraySum = S\nEnd Function\n"
    u"Result = ArraySum(Size)\n";

// Programs written as users of the dialects write them, one construct each:
// mod and div; a two-dimensional array; an insertion sort; case on I mod 6;
// an if/else-if chain; conditions joined by and, or and not; a function of
// four parameters; real arithmetic; fields of a host record and of a bound
// object; searching a text; the main block's own variables.
inline const char16_t* const kModDiv =
    u"function F(N); var I, S; begin S := 0; for I := 1 to N do S := S + I mod 7 + I div 3; Result := S; end;\n"
    u"Result := F(Size);";
// The backslash is integer division. Size 10 gives 42: the remainders by 7 add up to 27 and the
// quotients by 3 to 15.
inline const char16_t* const kModDivBasic =
    u"Function F(N)\n  Dim I, S\n  S = 0\n  For I = 1 To N\n    S = S + I Mod 7 + I \\ 3\n  Next\n  F = S\n"
    u"End Function\nResult = F(Size)\n";
// The array has Size times Size elements, so time and memory grow with the square of Size. Size 3
// gives 6 + 12 + 11 = 29 over its rows.
inline const char16_t* const kMatrix =
    u"function M(N); var I, J, S; A: array[1..Size, 1..Size] of Integer;\n"
    u"begin\n  for I := 1 to N do\n    for J := 1 to N do\n      A[I, J] := (I * J) mod 7;\n  S := 0;\n"
    u"  for I := 1 to N do\n    for J := 1 to N do\n      S := S + A[I, J];\n  Result := S;\nend;\n"
    u"Result := M(Size);";
// The product is in parentheses so that the remainder is taken of I * J as a whole.
inline const char16_t* const kMatrixBasic =
    u"Function M(N)\n  Dim I, J, S\n  Dim A(Size, Size)\n  For I = 1 To N\n    For J = 1 To N\n"
    u"      A(I, J) = (I * J) Mod 7\n    Next\n  Next\n  S = 0\n  For I = 1 To N\n    For J = 1 To N\n"
    u"      S = S + A(I, J)\n    Next\n  Next\n  M = S\nEnd Function\nResult = M(Size)\n";
// The values come from a fixed recurrence, so every run sorts the same data: 149, 11249, 57305,
// 38044 for Size 4. Multiplying by the position makes the result depend on the order; sorted,
// these give 365999. The test J >= 1 must stop the evaluation when J reaches 0, since A[0] lies
// below the declared range.
inline const char16_t* const kInsertionSort =
    u"function SortSum(N); var I, J, K, X, S; A: array[1..Size] of Integer;\n"
    u"begin\n  X := 1;\n  for I := 1 to N do begin X := (X * 75 + 74) mod 65537; A[I] := X; end;\n"
    u"  for I := 2 to N do begin\n    K := A[I];\n    J := I - 1;\n"
    u"    while (J >= 1) and (A[J] > K) do begin A[J + 1] := A[J]; J := J - 1; end;\n"
    u"    A[J + 1] := K;\n  end;\n  S := 0;\n  for I := 1 to N do S := S + A[I] * I;\n  Result := S;\nend;\n"
    u"Result := SortSum(Size);";
// When J reaches 0 the first comparison is False, so the loop ends whatever the second one yields.
// K then goes to A(1).
inline const char16_t* const kInsertionSortBasic =
    u"Function SortSum(N)\n  Dim I, J, K, X, S\n  Dim A(Size)\n  X = 1\n  For I = 1 To N\n"
    u"    X = (X * 75 + 74) Mod 65537\n    A(I) = X\n  Next\n  For I = 2 To N\n    K = A(I)\n    J = I - 1\n"
    u"    Do While J >= 1 And A(J) > K\n      A(J + 1) = A(J)\n      J = J - 1\n    Loop\n    A(J + 1) = K\n"
    u"  Next\n  S = 0\n  For I = 1 To N\n    S = S + A(I) * I\n  Next\n  SortSum = S\nEnd Function\n"
    u"Result = SortSum(Size)\n";
// The six labels cover every remainder of a positive I, so no else branch is needed. Size 6 gives
// -1 + 2 + 1 - 3 + 1 + 6 = 6.
inline const char16_t* const kCaseMod =
    u"function F(N); var I, S;\nbegin\n  S := 0;\n  for I := 1 to N do\n    case I mod 6 of\n"
    u"      0: S := S + I;\n      1: S := S - 1;\n      2: S := S + 2;\n      3: S := S + I div 2;\n"
    u"      4: S := S - 3;\n      5: S := S + 1;\n    end;\n  Result := S;\nend;\nResult := F(Size);";
// Size 12 gives 21: the first six steps add 6 and the next six add -1 + 2 + 4 - 3 + 1 + 12 = 15.
inline const char16_t* const kCaseModBasic =
    u"Function F(N)\n  Dim I, S\n  S = 0\n  For I = 1 To N\n    Select Case I Mod 6\n"
    u"      Case 0\n        S = S + I\n      Case 1\n        S = S - 1\n      Case 2\n        S = S + 2\n"
    u"      Case 3\n        S = S + I \\ 2\n      Case 4\n        S = S - 3\n      Case 5\n        S = S + 1\n"
    u"    End Select\n  Next\n  F = S\nEnd Function\nResult = F(Size)\n";
// The order of the tests sets the ranges: X < 30 means 10 to 29 only because smaller values were
// taken before. Size 100 gives 10 + 390 - 60 + 39 = 379.
inline const char16_t* const kIfChain =
    u"function F(N); var I, X, S;\nbegin\n  S := 0;\n  for I := 1 to N do begin\n    X := I mod 100;\n"
    u"    if X < 10 then S := S + 1\n    else if X < 30 then S := S + X\n    else if X < 60 then S := S - 2\n"
    u"    else S := S + I mod 3;\n  end;\n  Result := S;\nend;\nResult := F(Size);";
// Size 30 reaches three of the four branches: 9 for 1 to 9, 390 for 10 to 29 and -2 for 30,
// together 397.
inline const char16_t* const kIfChainBasic =
    u"Function F(N)\n  Dim I, X, S\n  S = 0\n  For I = 1 To N\n    X = I Mod 100\n    If X < 10 Then\n"
    u"      S = S + 1\n    ElseIf X < 30 Then\n      S = S + X\n    ElseIf X < 60 Then\n      S = S - 2\n"
    u"    Else\n      S = S + I Mod 3\n    End If\n  Next\n  F = S\nEnd Function\nResult = F(Size)\n";
// In this dialect and, or and not bind tighter than =, so each comparison needs its parentheses.
// Size 21 adds 3, 5, 6, 9, 10, 12, 15, 18 and 20 and gives 98; 21 itself is left out as a multiple
// of 7.
inline const char16_t* const kLogic =
    u"function F(N); var I, S;\nbegin\n  S := 0;\n  for I := 1 to N do\n"
    u"    if ((I mod 3 = 0) or (I mod 5 = 0)) and not (I mod 7 = 0) then S := S + I;\n  Result := S;\nend;\n"
    u"Result := F(Size);";
// Comparisons bind tighter than Or here and need no parentheses of their own. The pair around the
// Or must stay, because And would otherwise take only its right-hand side.
inline const char16_t* const kLogicBasic =
    u"Function F(N)\n  Dim I, S\n  S = 0\n  For I = 1 To N\n"
    u"    If (I Mod 3 = 0 Or I Mod 5 = 0) And Not (I Mod 7 = 0) Then S = S + I\n  Next\n  F = S\nEnd Function\n"
    u"Result = F(Size)\n";
inline const char16_t* const kCallFour =
    u"function Mix(A, B, C, D); begin Result := A * B + C - D; end;\n"
    u"function F(N); var I, S; begin S := 0; for I := 1 to N do S := S + Mix(I, 3, I mod 10, 7); Result := S; end;\n"
    u"Result := F(Size);";
// Size 10 gives 165 + 45 - 70 = 140.
inline const char16_t* const kCallFourBasic =
    u"Function Mix(A, B, C, D)\n  Mix = A * B + C - D\nEnd Function\n"
    u"Function F(N)\n  Dim I, S\n  S = 0\n  For I = 1 To N\n    S = S + Mix(I, 3, I Mod 10, 7)\n  Next\n  F = S\n"
    u"End Function\nResult = F(Size)\n";
// Starting from 0.0 keeps X a real throughout. Scaling by 1000 before Trunc returns an integer
// that still carries three decimals: Size 1 gives 1.3333 and so 1333.
inline const char16_t* const kReals =
    u"function F(N); var I, X; begin X := 0.0; for I := 1 to N do X := X + Sqrt(I) / (I + 0.5) * 2.0; "
    u"Result := Trunc(X * 1000); end;\n"
    u"Result := F(Size);";
// Size 2 adds 1.3333 and 1.1313 and gives 2464.
inline const char16_t* const kRealsBasic =
    u"Function F(N)\n  Dim I, X\n  X = 0.0\n  For I = 1 To N\n    X = X + Sqrt(I) / (I + 0.5) * 2.0\n  Next\n"
    u"  F = Trunc(X * 1000)\nEnd Function\nResult = F(Size)\n";
// P is read before anything is assigned to it, so the program relies on the zero defaults of
// BenchPoint. P.Y uses the P.X just updated: Size 3 leaves X at 6 and Y at 1 and gives 7.
inline const char16_t* const kRecordFields =
    u"function F(N); var I; P: TBenchPoint;\nbegin\n  for I := 1 to N do begin\n    P.X := P.X + I;\n"
    u"    P.Y := P.Y + P.X mod 3;\n  end;\n  Result := P.X + P.Y;\nend;\nResult := F(Size);";
// The As clause is needed to make P a record with fields. Size 4 leaves X at 10 and Y at 2 and
// gives 12.
inline const char16_t* const kRecordFieldsBasic =
    u"Function F(N)\n  Dim I\n  Dim P As TBenchPoint\n  For I = 1 To N\n    P.X = P.X + I\n"
    u"    P.Y = P.Y + P.X Mod 3\n  Next\n  F = P.X + P.Y\nEnd Function\nResult = F(Size)\n";
// The result is computed before A.Free, because a freed object can no longer be read. Size 10
// gives a balance of 45 and a count of 10, so 55.
inline const char16_t* const kHostFields =
    u"function F(N); var I, A;\nbegin\n  A := TBenchAccount.Create;\n  for I := 1 to N do begin\n"
    u"    A.Balance := A.Balance + I mod 10;\n    A.Count := A.Count + 1;\n  end;\n"
    u"  Result := A.Balance + A.Count;\n  A.Free;\nend;\nResult := F(Size);";
// Set assigns the object reference to A. Size 12 gives 48 + 12 = 60.
inline const char16_t* const kHostFieldsBasic =
    u"Function F(N)\n  Dim I, A\n  Set A = TBenchAccount.Create\n  For I = 1 To N\n"
    u"    A.Balance = A.Balance + I Mod 10\n    A.Count = A.Count + 1\n  Next\n  F = A.Balance + A.Count\n"
    u"  A.Free\nEnd Function\nResult = F(Size)\n";
// T has 63 characters and K + 1 is at most 50, so W is three characters long in every step. Pos
// returns the first match, which may lie before the place W was copied from: 'eta' copied from 37
// is found at 8, inside 'beta'.
inline const char16_t* const kTextSearch =
    u"function F(N); var I, K, S, T, W;\nbegin\n"
    u"  T := 'alpha beta gamma delta epsilon zeta eta theta iota kappa lambda';\n  S := 0;\n"
    u"  for I := 1 to N do begin\n    K := I mod 50;\n    W := Copy(T, K + 1, 3);\n    S := S + Pos(W, T);\n  end;\n"
    u"  Result := S;\nend;\nResult := F(Size);";
// Size 3 looks for the pieces copied from 2, 3 and 4, finds them right there and gives 9.
inline const char16_t* const kTextSearchBasic =
    u"Function F(N)\n  Dim I, K, S, T, W\n  T = \"alpha beta gamma delta epsilon zeta eta theta iota kappa lambda\"\n"
    u"  S = 0\n  For I = 1 To N\n    K = I Mod 50\n    W = Copy(T, K + 1, 3)\n    S = S + Pos(W, T)\n  Next\n"
    u"  F = S\nEnd Function\nResult = F(Size)\n";
inline const char16_t* const kMainBlock = u"S := 0;\nfor I := 1 to Size do S := S + I mod 3 * 2;\nResult := S;";
// The parentheses are needed here because * binds tighter than Mod in Basic. Without them the step
// would be I Mod 6, and Size 5 would give 15 instead of 12.
inline const char16_t* const kMainBlockBasic = u"S = 0\nFor I = 1 To Size\n  S = S + (I Mod 3) * 2\nNext\nResult = S\n";

// Programs written after the engine's operator forms, to see whether their
// speed carries over to code it was not tuned on: a bubble sort of the rows
// of a two-dimensional array by their first column, a product of two
// integer matrices, and digit sums in while loops with mod, div, and, or
// and not.
inline const char16_t* const kBubbleRows =
    u"function F(N); var I, J, T, S, X; A: array[1..Size, 1..2] of Integer;\n"
    u"begin\n  X := 7;\n  for I := 1 to N do begin X := (X * 31 + 11) mod 1009; A[I, 1] := X; A[I, 2] := I; end;\n"
    u"  for I := N - 1 downto 1 do\n    for J := 1 to I do\n      if A[J, 1] > A[J + 1, 1] then begin\n"
    u"        T := A[J, 1]; A[J, 1] := A[J + 1, 1]; A[J + 1, 1] := T;\n"
    u"        T := A[J, 2]; A[J, 2] := A[J + 1, 2]; A[J + 1, 2] := T;\n      end;\n"
    u"  S := 0;\n  for I := 1 to N do S := S + A[I, 1] * I + A[I, 2] mod 7;\n  Result := S;\nend;\n"
    u"Result := F(Size);";
// Both columns are swapped so that a row stays together. The outer loop starts at N - 1, which
// keeps J + 1 within the rows in use. Size 3 makes the keys 228, 16 and 507; sorted, the rows add
// 18, 457 and 1524, so the result is 1999.
inline const char16_t* const kBubbleRowsBasic =
    u"Function F(N)\n  Dim I, J, T, S, X\n  Dim A(Size, 2)\n  X = 7\n  For I = 1 To N\n"
    u"    X = (X * 31 + 11) Mod 1009\n    A(I, 1) = X\n    A(I, 2) = I\n  Next\n"
    u"  For I = N - 1 To 1 Step -1\n    For J = 1 To I\n      If A(J, 1) > A(J + 1, 1) Then\n"
    u"        T = A(J, 1)\n        A(J, 1) = A(J + 1, 1)\n        A(J + 1, 1) = T\n"
    u"        T = A(J, 2)\n        A(J, 2) = A(J + 1, 2)\n        A(J + 1, 2) = T\n      End If\n    Next\n  Next\n"
    u"  S = 0\n  For I = 1 To N\n    S = S + A(I, 1) * I + A(I, 2) Mod 7\n  Next\n  F = S\nEnd Function\n"
    u"Result = F(Size)\n";
// Three nested loops make the work grow with the cube of Size. The factor of 1 to 3 ties each sum
// to its position, so misplaced cells tend to show. Size 2 fills C with 8, 7, 11 and 10 and gives
// 24 + 7 + 11 + 20 = 62.
inline const char16_t* const kMatrixProduct =
    u"function F(N); var I, J, K, T, S; A: array[1..Size, 1..Size] of Integer;\n"
    u"  B: array[1..Size, 1..Size] of Integer; C: array[1..Size, 1..Size] of Integer;\n"
    u"begin\n  for I := 1 to N do\n    for J := 1 to N do begin A[I, J] := (I + J) mod 5; B[I, J] := (I * J) mod 3; end;\n"
    u"  for I := 1 to N do\n    for J := 1 to N do begin\n      T := 0;\n"
    u"      for K := 1 to N do T := T + A[I, K] * B[K, J];\n      C[I, J] := T;\n    end;\n"
    u"  S := 0;\n  for I := 1 to N do\n    for J := 1 to N do S := S + C[I, J] * ((I + J) mod 3 + 1);\n"
    u"  Result := S;\nend;\nResult := F(Size);";
// T must be set back to 0 for every cell, or the sum of the previous one would carry over.
inline const char16_t* const kMatrixProductBasic =
    u"Function F(N)\n  Dim I, J, K, T, S\n  Dim A(Size, Size), B(Size, Size), C(Size, Size)\n"
    u"  For I = 1 To N\n    For J = 1 To N\n      A(I, J) = (I + J) Mod 5\n      B(I, J) = (I * J) Mod 3\n"
    u"    Next\n  Next\n  For I = 1 To N\n    For J = 1 To N\n      T = 0\n      For K = 1 To N\n"
    u"        T = T + A(I, K) * B(K, J)\n      Next\n      C(I, J) = T\n    Next\n  Next\n  S = 0\n"
    u"  For I = 1 To N\n    For J = 1 To N\n      S = S + C(I, J) * ((I + J) Mod 3 + 1)\n    Next\n  Next\n"
    u"  F = S\nEnd Function\nResult = F(Size)\n";
inline const char16_t* const kDigitSums =
    u"function F(N); var I, K, D, C;\nbegin\n  C := 0;\n  I := 1;\n  while I <= N do begin\n"
    u"    K := I;\n    D := 0;\n    while (K > 0) and (D < 100) do begin D := D + K mod 10; K := K div 10; end;\n"
    u"    if (D mod 3 = 0) or ((I mod 7 = 3) and not (D mod 2 = 0)) then C := C + D;\n    I := I + 1;\n"
    u"  end;\n  Result := C;\nend;\nResult := F(Size);";
// Size 17 adds 3 for 12 and 6 for 15 to the 19 of the first ten numbers and gives 28. The number
// 17 leaves 3 when divided by 7, but its digit sum of 8 is even, so it is not counted.
inline const char16_t* const kDigitSumsBasic =
    u"Function F(N)\n  Dim I, K, D, C\n  C = 0\n  I = 1\n  Do While I <= N\n    K = I\n    D = 0\n"
    u"    Do While K > 0 And D < 100\n      D = D + K Mod 10\n      K = K \\ 10\n    Loop\n"
    u"    If D Mod 3 = 0 Or (I Mod 7 = 3 And Not (D Mod 2 = 0)) Then C = C + D\n    I = I + 1\n  Loop\n"
    u"  F = C\nEnd Function\nResult = F(Size)\n";

// Method calls on a bound C++ object: 1 + 2 + ... + Size through Add.
inline const char16_t* const kCounter =
    u"C := TBenchCounter.Create; for I := 1 to Size do C.Add(I); Result := C.Total; C.Free;";

// The object kCounter calls.
struct BenchCounter {
  // Starts at 0 for each object created, so a repeated run of kCounter does not continue an
  // earlier sum.
  int64_t total = 0;
  void Add(int64_t value) { total += value; }
  int64_t Total() { return total; }
};

// The record kRecordFields updates and the object of kHostFields.
struct BenchPoint {
  // The zero defaults matter: kRecordFields adds to both fields without setting them first.
  int64_t x = 0;
  int64_t y = 0;
};
// kHostFields also adds to both fields straight after Create, so they have to start at 0.
struct BenchAccount {
  int64_t balance = 0;
  int64_t count = 0;
};

// Must run on an engine before kCounter, or the record and host field programs of either dialect,
// are executed there. The names given here have to match those in the program texts. Size is not
// defined here, so the caller supplies it separately.
inline void bind_counter(Engine& engine) {
  BindClass<BenchCounter>(engine, u"TBenchCounter")
      .Constructor()
      .Method(u"Add", &BenchCounter::Add)
      .Method(u"Total", &BenchCounter::Total);
  // The fields are bound by member pointer, so scripts use Balance and Count as plain fields,
  // without accessor methods in BenchAccount.
  BindClass<BenchAccount>(engine, u"TBenchAccount")
      .Constructor()
      .Field(u"Balance", &BenchAccount::balance)
      .Field(u"Count", &BenchAccount::count);
  // Bound as a record and without a constructor: scripts declare a variable of this type and
  // neither create nor free it.
  BindRecord<BenchPoint>(engine, u"TBenchPoint").Field(u"X", &BenchPoint::x).Field(u"Y", &BenchPoint::y);
}

}  // namespace vx::script::samples
