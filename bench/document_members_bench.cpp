// Member calls of the script document object "vxDocument": a script
// reading GetFieldValue('F10') 100,000 times on a document of 20 fields,
// beside the same loop calling a member of the same class that only
// returns a constant (defined on the engine's class entry for this
// benchmark). Compilation stays outside the timed loop; each case checks
// its result. The field case also reports its speed as a share of the
// constant case ("of_constant", calls per second over calls per second of
// the median repetition of the constant case).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "bench/peer_ratio.h"
#include "daemon/scripting_document_handler.h"
#include "platform/script/engine.h"

namespace {

using vx::script::CallContext;
using vx::script::Engine;
using vx::script::ResultKind;

constexpr int kCalls = 100000;

std::u16string count_text() {
  const std::string digits = std::to_string(kCalls);
  return std::u16string(digits.begin(), digits.end());
}

void fill_fields(TvxScriptingDocumentHandler& doc) {
  for (int i = 1; i <= 20; ++i) {
    TvxDocumentField& field = doc.ProcIndexList.emplace_back();
    const std::string name = "F" + std::to_string(i);
    field.Name = std::u16string(name.begin(), name.end());
    field.Value = Variant(int32_t{i});
    field.VarType = varInteger;
  }
}

// Runs `loop_call` kCalls times in one script per iteration; the script
// sums what the calls return.
double run(benchmark::State& state, const char16_t* loop_call, int64_t expected) {
  TvxScriptingDocumentHandler doc;
  fill_fields(doc);
  Engine engine;
  PublishScriptingDocument(engine, doc);
  engine.FindClass(u"TvxScriptingDocumentHandler")
      ->DefineMethod(u"Constant", 0, ResultKind::Integer, nullptr,
                     [](CallContext& c) { c.ReturnOutputArg(Variant(int32_t{10})); });
  engine.SetSourceCode(u"var I, S; S := 0; for I := 1 to " + count_text() + u" do S := S + " + loop_call +
                       u"; Result := S;");
  engine.Compile();
  auto total = std::chrono::steady_clock::duration::zero();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const Variant result = engine.Execute();
    total += std::chrono::steady_clock::now() - start;
    if (result.to_int64() != expected) {
      state.SkipWithError("wrong result");
      return 0;
    }
  }
  state.SetItemsProcessed(state.iterations() * kCalls);
  return std::chrono::duration<double>(total).count() / static_cast<double>(state.iterations());
}

void BM_MemberReturningAConstant(benchmark::State& state) {
  vx::bench::record_repetition("constant", run(state, u"vxDocument.Constant", int64_t{10} * kCalls));
}
BENCHMARK(BM_MemberReturningAConstant)->Unit(benchmark::kMillisecond);

void BM_GetFieldValueOfTwentyFields(benchmark::State& state) {
  const double seconds = run(state, u"vxDocument.GetFieldValue('F10')", int64_t{10} * kCalls);
  const double constant = vx::bench::repetitions_median("constant");
  if (seconds > 0 && constant > 0) state.counters["of_constant"] = constant / seconds;
}
BENCHMARK(BM_GetFieldValueOfTwentyFields)->Unit(benchmark::kMillisecond);

}  // namespace

VX_BENCH_PEER(BM_GetFieldValueOfTwentyFields, BM_MemberReturningAConstant);
VX_BENCH_MAIN_WITH_RATIOS()
