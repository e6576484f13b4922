// The table of the common script function library: one row per routine
// (script name, argument count, optional trailing arguments, by-reference
// position counted from 1, declared result kind, handler) and one row per
// constant, in the order of registration, with a flag for the rows the
// engine manager's reduced variant leaves out. Built once per process,
// read-only afterwards; used by TvxCommonScriptFunctions (both variants) and
// their tests. Safe on any thread.
#pragma once

#include <cstdint>
#include <span>

#include "platform/rtl/process_setting.h"

namespace vx::script {
class CallContext;
class Engine;
}  // namespace vx::script

namespace vx::common_script {

using Handler = void (*)(vx::script::CallContext&);

// The result kinds the library declares, as the original engine names them.
enum class TypeKind : uint8_t { tkNone, tkEnumeration, tkString, tkWString, tkInteger, tkInt64, tkFloat, tkVariant };

struct FunctionRow {
  const char16_t* Name;
  int8_t ArgCount;
  int8_t Optional;
  int8_t ByRef;  // 1-based position; 0 for none
  TypeKind Result;
  Handler Handle;
  bool Reduced;    // also in the engine manager's variant
};

// Integer constants, texts, the four format patterns read when Init runs,
// and the variable HTTPTIMEOUT.
enum class ConstantKind : uint8_t {
  Integer,
  Text,
  ShortDateFormat,
  LongDateFormat,
  ShortTimeFormat,
  LongTimeFormat,
  HttpTimeout
};

struct ConstantRow {
  const char16_t* Name;
  ConstantKind Kind;
  int32_t Value;
  const char* Text;
  bool Reduced;
};

std::span<const FunctionRow> function_rows();
// Every constant row, HTTPTIMEOUT among them at its place.
std::span<const ConstantRow> constant_rows();

// Registers the rows (all, or those of the reduced variant) on the engine's
// global entry, HTTPTIMEOUT bound to `timeout`.
void register_library(vx::script::Engine& engine, bool reduced, vx::ProcessSetting<int32_t>& timeout);

}  // namespace vx::common_script
