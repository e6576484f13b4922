// One engine call through the engine manager (ExecEngineFuncEx2) beside a
// direct call of the same entry point of the same library file, for UTF-16
// and for 8-bit engines, on the fake plug-in (engines/fake) with "echo" and a
// 10-character value. The manager's call zero-fills its 100000-byte data
// buffer, copies the value in and the answer and message out, and runs the
// entry point inside the guarded section; the direct call copies the value
// into a 100000-byte buffer it keeps and reads the answer back. The zero-fill
// alone is measured too: it is the largest part of the manager's cost.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/engine_bench_setup.h"
#include "bench/peer_ratio.h"
#include "engines/vx_engine_manager.h"
#include "foundation/records_engine.h"
#include "platform/dynlib/guarded_buffer.h"
#include "platform/text/text_convert.h"

namespace {

const std::u16string kWideValue = u"abcdefghij";

// The installation holding the fake as "Wide" and "Ansi", and a manager
// that has both downloaded.
class EngineBench {
 public:
  EngineBench() {
    EngineBenchInstall::store_engine(u"Wide", vxET_ConversionEngine, true, u"echo=600");
    EngineBenchInstall::store_engine(u"Ansi", vxET_ConversionEngine, false, u"echo=600");
    TvxEngineManager& m = install_.manager();
    if (!m.DownloadEngine(u"Wide", vxET_ConversionEngine) || !m.DownloadEngine(u"Ansi", vxET_ConversionEngine))
      std::fprintf(stderr, "download failed: %s\n", vx::utf16_to_utf8(m.Message.get()).c_str());
    wide_ = m.GetEngineIntId(vxET_ConversionEngine, u"Wide");
    ansi_ = m.GetEngineIntId(vxET_ConversionEngine, u"Ansi");
  }

  TvxEngineManager& manager() { return install_.manager(); }
  int32_t id(bool wide) const { return wide ? wide_ : ansi_; }

 private:
  EngineBenchInstall install_;
  int32_t wide_ = -1;
  int32_t ansi_ = -1;
};

std::unique_ptr<EngineBench> g_bench;

void manager_call(benchmark::State& state, bool wide) {
  TvxEngineManager& m = g_bench->manager();
  const int32_t id = g_bench->id(wide);
  std::u16string answer, message;
  for (auto _ : state) {
    if (m.ExecEngineFuncEx2(id, 600, kWideValue, answer, message) != 0 || answer != kWideValue) {
      state.SkipWithError("call failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

// The same entry point of the manager's library file, called directly.
void direct_call(benchmark::State& state, bool wide) {
  const std::u16string path = g_bench->manager().Engines[g_bench->id(wide)].LibraryPath;
  void* library = dlopen(vx::utf16_to_utf8(path).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    state.SkipWithError("dlopen failed");
    return;
  }
  std::vector<char> data(100000), message(100000);
  if (wide) {
    auto entry = reinterpret_cast<TWEngineFunc>(dlsym(library, "vxWideConvert"));
    auto* buffer = reinterpret_cast<char16_t*>(data.data());
    for (auto _ : state) {
      std::memcpy(buffer, kWideValue.data(), (kWideValue.size() + 1) * 2);
      message[0] = message[1] = 0;
      const int32_t result = entry(600, buffer, static_cast<int32_t>(data.size()),
                                   reinterpret_cast<char16_t*>(message.data()));
      std::u16string answer(buffer);
      if (result != 0 || answer != kWideValue) {
        state.SkipWithError("call failed");
        break;
      }
    }
  } else {
    auto entry = reinterpret_cast<TAEngineFunc>(dlsym(library, "vxConvert"));
    const std::string value = vx::utf16_to_ansi(kWideValue);
    for (auto _ : state) {
      std::memcpy(data.data(), value.c_str(), value.size() + 1);
      message[0] = 0;
      const int32_t result = entry(600, data.data(), static_cast<int32_t>(data.size()), message.data());
      std::u16string answer = vx::ansi_to_utf16(data.data());
      if (result != 0 || answer != kWideValue) {
        state.SkipWithError("call failed");
        break;
      }
    }
  }
  dlclose(library);
  state.SetItemsProcessed(state.iterations());
}

// The part of a manager's call that the protocol prescribes: the zero-fill
// of the 100000-byte data buffer (one more byte for UTF-16).
void BM_ZeroFill(benchmark::State& state) {
  vx::dynlib::GuardedBuffer buffer(100001);
  for (auto _ : state) {
    buffer.Reset(100001);
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_ManagerCall_Wide(benchmark::State& state) { manager_call(state, true); }
void BM_DirectCall_Wide(benchmark::State& state) { direct_call(state, true); }
void BM_ManagerCall_Ansi(benchmark::State& state) { manager_call(state, false); }
void BM_DirectCall_Ansi(benchmark::State& state) { direct_call(state, false); }

// After the ratios: the calls per second of both forms and what the
// manager's call adds to the direct call's, from the medians.
void print_rates(const vx::bench::RatioReporter& reporter) {
  const double fill = reporter.median_seconds("BM_ZeroFill");
  for (const char* width : {"Wide", "Ansi"}) {
    const double manager = reporter.median_seconds(std::string("BM_ManagerCall_") + width);
    const double direct = reporter.median_seconds(std::string("BM_DirectCall_") + width);
    if (manager <= 0 || direct <= 0) continue;
    const auto ratio = reporter.ratio(std::string("BM_ManagerCall_") + width, std::string("BM_DirectCall_") + width);
    std::printf("%s: manager %.0f calls/s, direct %.0f calls/s, manager %.2f x direct time per call [%.2f-%.2f]\n",
                width, 1 / manager, 1 / direct, ratio.median, ratio.least, ratio.most);
    if (fill > 0)
      std::printf("%s: zero-fill %.0f ns, the rest of the manager's call %.0f ns\n", width, fill * 1e9,
                  (manager - direct - fill) * 1e9);
  }
}

}  // namespace

BENCHMARK(BM_ZeroFill);
BENCHMARK(BM_ManagerCall_Wide);
BENCHMARK(BM_DirectCall_Wide);
BENCHMARK(BM_ManagerCall_Ansi);
BENCHMARK(BM_DirectCall_Ansi);

VX_BENCH_PEER(BM_ManagerCall_Wide, BM_DirectCall_Wide);
VX_BENCH_PEER(BM_ManagerCall_Ansi, BM_DirectCall_Ansi);
VX_BENCH_NO_PEER(BM_ZeroFill, "the buffer's zero-fill alone, a part of the manager's call");

int main(int argc, char** argv) {
  g_bench = std::make_unique<EngineBench>();
  const int result = vx::bench::run_with_ratios(argc, argv, print_rates);
  g_bench.reset();
  return result;
}
