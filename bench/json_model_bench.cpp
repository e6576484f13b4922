// The JSON tree model of the data layer on the document of sample_json.h
// (about 1 MiB with non-ASCII text): parsing in UTF-8 mode and both writers,
// beside nlohmann::json and the BSON/JSON model of platform/bson doing the
// same work in the same run. After the table every time is printed as a
// ratio to nlohmann's time for the same work (parse, or write), the median
// of the repetitions (peer_ratio.h).
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

#include "bench/peer_ratio.h"
#include "bench/sample_json.h"
#include "data/json_containers.h"
#include "platform/bson/bson_value.h"

namespace {

std::span<const uint8_t> sample_bytes() {
  return {reinterpret_cast<const uint8_t*>(sample_json().data()), sample_json().size()};
}

void BM_Parse_Ours(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(TJSONObject::ParseJSONValue(sample_bytes(), 0, true));
  state.SetBytesProcessed(state.iterations() * sample_json().size());
}

void BM_Parse_Nlohmann(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(sample_json()));
  state.SetBytesProcessed(state.iterations() * sample_json().size());
}

void BM_Parse_Bson(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(TgoBsonArray::Parse(sample_json()));
  state.SetBytesProcessed(state.iterations() * sample_json().size());
}

void BM_Write_OursBytes(benchmark::State& state) {
  const std::unique_ptr<TJSONValue> doc = TJSONObject::ParseJSONValue(sample_bytes(), 0, true);
  std::vector<uint8_t> buffer;
  for (auto _ : state) {
    buffer.resize(static_cast<size_t>(doc->EstimatedByteSize()));
    benchmark::DoNotOptimize(doc->ToBytes(buffer, 0));
  }
  state.SetBytesProcessed(state.iterations() * sample_json().size());
}

void BM_Write_OursText(benchmark::State& state) {
  const std::unique_ptr<TJSONValue> doc = TJSONObject::ParseJSONValue(sample_bytes(), 0, true);
  for (auto _ : state) benchmark::DoNotOptimize(doc->ToString());
  state.SetBytesProcessed(state.iterations() * sample_json().size());
}

// ensure_ascii: the same pure-ASCII output our writers give.
void BM_Write_Nlohmann(benchmark::State& state) {
  const nlohmann::json doc = nlohmann::json::parse(sample_json());
  for (auto _ : state) benchmark::DoNotOptimize(doc.dump(-1, ' ', true));
  state.SetBytesProcessed(state.iterations() * sample_json().size());
}

void BM_Write_Bson(benchmark::State& state) {
  const TgoBsonArray doc = TgoBsonArray::Parse(sample_json());
  for (auto _ : state) benchmark::DoNotOptimize(doc.ToJsonUtf8());
  state.SetBytesProcessed(state.iterations() * sample_json().size());
}

}  // namespace

BENCHMARK(BM_Parse_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parse_Nlohmann)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parse_Bson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write_OursBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write_OursText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write_Nlohmann)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write_Bson)->Unit(benchmark::kMillisecond);

VX_BENCH_PEER(BM_Parse_Ours, BM_Parse_Nlohmann);
VX_BENCH_PEER(BM_Parse_Bson, BM_Parse_Nlohmann);
VX_BENCH_PEER(BM_Write_OursBytes, BM_Write_Nlohmann);
VX_BENCH_PEER(BM_Write_OursText, BM_Write_Nlohmann);
VX_BENCH_PEER(BM_Write_Bson, BM_Write_Nlohmann);

VX_BENCH_MAIN_WITH_RATIOS()
