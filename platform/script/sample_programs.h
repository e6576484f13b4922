// The programs the engine benchmark times and the tests run at a reduced
// size, with the host routines they need. Header-only; stateless.
#pragma once

#include <string>

#include "platform/script/engine.h"

namespace vx::script::samples {

// Sum of 1..Size in a function with locals.
inline const char16_t* const kSum =
    u"function Sum(N); var I, S; begin S := 0; for I := 1 to N do S := S + I; Result := S; end;\n"
    u"Result := Sum(Size);";

// Recursive Fibonacci of Size.
inline const char16_t* const kFib =
    u"function Fib(N); begin if N < 2 then Result := N else Result := Fib(N - 1) + Fib(N - 2); end;\n"
    u"Result := Fib(Size);";

// A text of the numbers 1..Size, each followed by ","; its length.
inline const char16_t* const kStrings =
    u"function Build(N); var I, S; begin S := ''; for I := 1 to N do S := S + IntToStr(I) + ','; "
    u"Result := Length(S); end;\n"
    u"Result := Build(Size);";

// IntToStr and Length through the host seam.
inline void define_string_routines(Engine& engine) {
  engine.DefineRoutine(u"IntToStr", 1, [](CallContext& ctx) { ctx.ReturnOutputArg(Variant(ctx.GetInputArg(0).to_string())); });
  engine.DefineRoutine(u"Length", 1, [](CallContext& ctx) {
    const Variant& v = ctx.GetInputArg(0);
    const std::u16string* text = v.text();
    ctx.ReturnOutputArg(Variant(static_cast<int32_t>(text ? text->size() : v.to_string().size())));
  });
}

}  // namespace vx::script::samples
