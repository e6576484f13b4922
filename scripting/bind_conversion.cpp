// Script binding of TvxConversion: every public class method, one line each.
#include "foundation/vx_conversion.h"
#include "platform/script/script_binder.h"
#include "platform/variant/variant.h"
#include "scripting/class_bindings.h"

using namespace vx::script;

namespace {

void bind_conversion(ClassBinder<TvxConversion>& c) {
  // FloatToStr has two overloads, so its bare address would be ambiguous and each static_cast
  // picks one. Both go under the same script name and differ in their parameters: a double with
  // two integers, or a single Variant. The other entries rely on their names having one overload
  // each; adding a second to TvxConversion stops the line here from compiling until it gets a cast
  // too.
  c.Method(u"StrToInt", &TvxConversion::StrToInt)
      .Method(u"IntToStr", &TvxConversion::IntToStr)
      .Method(u"RealToStr", &TvxConversion::RealToStr)
      .Method(u"FloatToStr", static_cast<std::string (*)(double, int32_t, int8_t)>(&TvxConversion::FloatToStr))
      .Method(u"FloatToStr", static_cast<std::string (*)(const Variant&)>(&TvxConversion::FloatToStr))
      .Method(u"StrToReal", &TvxConversion::StrToReal)
      .Method(u"StrToFloat", &TvxConversion::StrToFloat)
      .Method(u"LocaleStrToFloat", &TvxConversion::LocaleStrToFloat)
      .Method(u"BoolToStr", &TvxConversion::BoolToStr)
      .Method(u"BoolToStrExt", &TvxConversion::BoolToStrExt)
      .Method(u"StrToBool", &TvxConversion::StrToBool)
      .Method(u"StrToBoolExt", &TvxConversion::StrToBoolExt)
      .Method(u"BoolToSingleByteStr", &TvxConversion::BoolToSingleByteStr)
      .Method(u"BoolToSingleByteStrX", &TvxConversion::BoolToSingleByteStrX)
      .Method(u"SingleByteStrToBool", &TvxConversion::SingleByteStrToBool)
      .Method(u"BoolToInt", &TvxConversion::BoolToInt)
      .Method(u"IntToBool", &TvxConversion::IntToBool)
      .Method(u"IntBoolToStr", &TvxConversion::IntBoolToStr)
      .Method(u"HexToInt", &TvxConversion::HexToInt)
      .Method(u"AsciiToAnsi", &TvxConversion::AsciiToAnsi)
      .Method(u"AnsiToAscii", &TvxConversion::AnsiToAscii);
}

}  // namespace

void RegisterTvxConversionClass(Engine& engine) {
  // The table is built on the first call and reused for each engine passed in, so its content
  // cannot depend on the engine.
  static const auto table = MakeClassTable<TvxConversion>(u"TvxConversion", {}, bind_conversion);
  table->DefineIn(engine);
}
