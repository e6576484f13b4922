// Reading and writing Dreva zone texts beside a plain loop over the same
// 100,000 texts: the plain loop splits at "," and reads with
// std::from_chars, and writes with std::to_chars (fixed, three decimals)
// and removes ".000". The zones mix whole numbers and values with three
// decimals, as the compiler results and the projects hold them.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "bench/peer_ratio.h"
#include "dreva/vx_dreva_tools.h"

namespace {

constexpr size_t kZones = 100000;

// The toolkit object, made in a temp folder that stands for the
// installation (its temporary folder is created there) and removed at exit.
TvxDrevaTools& tools() {
  struct Installation {
    std::filesystem::path root;
    std::unique_ptr<TvxDrevaTools> tools;
    Installation() {
      char pattern[] = "/tmp/vx-dreva-bench-XXXXXX";
      root = mkdtemp(pattern);
      setenv("VX_REGISTRY_DIR", (root / "registry").c_str(), 1);
      setenv("VELMOSYS", root.c_str(), 1);
      tools = std::make_unique<TvxDrevaTools>();
    }
    ~Installation() {
      tools.reset();
      std::error_code ignored;
      std::filesystem::remove_all(root, ignored);
    }
  };
  static Installation installation;
  return *installation.tools;
}

struct Corpus {
  std::vector<std::string> bytes;     // the texts for the plain loop
  std::vector<std::u16string> texts;  // the same texts for ours
  std::vector<TRelRect> zones;        // the zones the texts were made from
};

const Corpus& corpus() {
  static const Corpus c = [] {
    std::mt19937 rng(20261215);
    Corpus out;
    out.bytes.reserve(kZones);
    out.texts.reserve(kZones);
    out.zones.reserve(kZones);
    auto value = [&rng] {
      const double whole = static_cast<double>(rng() % 20000);
      return rng() % 2 == 0 ? whole : whole + static_cast<double>(rng() % 1000) / 1000.0;
    };
    for (size_t i = 0; i < kZones; ++i) {
      TRelRect z;
      z.Left = value();
      z.Top = value();
      z.Width = value();
      z.Height = value();
      z.Right = z.Left + z.Width;
      z.Bottom = z.Top + z.Height;
      std::u16string text = tools().GetDrevaZoneStr(z);
      out.bytes.emplace_back(text.begin(), text.end());
      out.texts.push_back(std::move(text));
      out.zones.push_back(z);
    }
    return out;
  }();
  return c;
}

TRelRect plain_parse(std::string_view text) {
  double v[4] = {0, 0, 0, 0};
  for (int i = 0; i < 4; ++i) {
    const size_t comma = text.find(',');
    const std::string_view piece = text.substr(0, comma);
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    if (!piece.empty() && std::from_chars(piece.data(), piece.data() + piece.size(), v[i]).ec != std::errc())
      return TRelRect{};
  }
  return TRelRect{v[0], v[1], v[0] + v[2], v[1] + v[3], v[2], v[3]};
}

std::string plain_write(const TRelRect& z) {
  std::string out;
  out.reserve(48);
  char buf[64];
  const double values[4] = {z.Left, z.Top, z.Width, z.Height};
  for (int i = 0; i < 4; ++i) {
    if (i > 0) out += ',';
    const auto r = std::to_chars(buf, buf + sizeof buf, values[i], std::chars_format::fixed, 3);
    std::string_view text(buf, static_cast<size_t>(r.ptr - buf));
    if (text.ends_with(".000")) text.remove_suffix(4);
    out += text;
  }
  return out;
}

void BM_ParseZone_Dreva(benchmark::State& state) {
  const Corpus& c = corpus();
  TvxDrevaTools& t = tools();
  for (auto _ : state)
    for (const std::u16string& text : c.texts) benchmark::DoNotOptimize(t.ParseDrevaZoneStr(text));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kZones));
}

void BM_ParseZone_PlainFromChars(benchmark::State& state) {
  const Corpus& c = corpus();
  for (auto _ : state)
    for (const std::string& text : c.bytes) benchmark::DoNotOptimize(plain_parse(text));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kZones));
}

void BM_WriteZone_Dreva(benchmark::State& state) {
  const Corpus& c = corpus();
  TvxDrevaTools& t = tools();
  for (auto _ : state)
    for (const TRelRect& zone : c.zones) benchmark::DoNotOptimize(t.GetDrevaZoneStr(zone));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kZones));
}

void BM_WriteZone_PlainToChars(benchmark::State& state) {
  const Corpus& c = corpus();
  for (auto _ : state)
    for (const TRelRect& zone : c.zones) benchmark::DoNotOptimize(plain_write(zone));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kZones));
}

}  // namespace

BENCHMARK(BM_ParseZone_Dreva)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseZone_PlainFromChars)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteZone_Dreva)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteZone_PlainToChars)->Unit(benchmark::kMillisecond);

VX_BENCH_PEER(BM_ParseZone_Dreva, BM_ParseZone_PlainFromChars);
VX_BENCH_PEER(BM_WriteZone_Dreva, BM_WriteZone_PlainToChars);
VX_BENCH_MAIN_WITH_RATIOS()
