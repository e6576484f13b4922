// Parsing and writing a JSON document of about 1 MiB (document exchange
// records with fields, zones and texts) with our BSON/JSON model beside
// nlohmann::json doing the same work; and the document written as BSON and
// loaded back by both.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include "bench/peer_ratio.h"
#include "bench/sample_json.h"
#include "platform/bson/bson_value.h"

namespace {

void BM_ParseUtf8_Ours(benchmark::State& state) {
  const std::string& json = sample_json();
  // The parsed array is a temporary, so each timed pass covers freeing the tree as well as
  // building it; DoNotOptimize keeps the compiler from dropping the unused result.
  for (auto _ : state) benchmark::DoNotOptimize(TgoBsonArray::Parse(json));
  state.SetBytesProcessed(state.iterations() * json.size());
}

void BM_ParseUtf16_Ours(benchmark::State& state) {
  // Widens byte by byte, outside the timing. This is a true conversion only while the sample is
  // pure ASCII, since a multi-byte UTF-8 character would become several wrong code units.
  const std::u16string json(sample_json().begin(), sample_json().end());
  for (auto _ : state) benchmark::DoNotOptimize(TgoBsonArray::Parse(json));
  // Counts the bytes of the 8-bit text, not the doubled UTF-16 size, so the throughput compares
  // directly with the other parsers.
  state.SetBytesProcessed(state.iterations() * sample_json().size());
}

void BM_Parse_Nlohmann(benchmark::State& state) {
  const std::string& json = sample_json();
  for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(json));
  state.SetBytesProcessed(state.iterations() * json.size());
}

void BM_Write_Ours(benchmark::State& state) {
  const TgoBsonArray doc = TgoBsonArray::Parse(sample_json());
  for (auto _ : state) benchmark::DoNotOptimize(doc.ToJsonUtf8());
  state.SetBytesProcessed(state.iterations() * sample_json().size());
}

void BM_Write_Nlohmann(benchmark::State& state) {
  const nlohmann::json doc = nlohmann::json::parse(sample_json());
  for (auto _ : state) benchmark::DoNotOptimize(doc.dump(-1, ' ', true));
  state.SetBytesProcessed(state.iterations() * sample_json().size());
}

void BM_BsonRoundTrip_Ours(benchmark::State& state) {
  TgoBsonDocument doc;
  // A BSON top level must be a document, so the array goes under a key; the peer below wraps it
  // the same way.
  doc.Add(u"docs", TgoBsonArray::Parse(sample_json()));
  for (auto _ : state) benchmark::DoNotOptimize(TgoBsonDocument::Load(doc.ToBson()));
  state.SetBytesProcessed(state.iterations() * sample_json().size());
}

void BM_BsonRoundTrip_Nlohmann(benchmark::State& state) {
  nlohmann::json doc;
  doc["docs"] = nlohmann::json::parse(sample_json());
  for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::from_bson(nlohmann::json::to_bson(doc)));
  // The rate is based on the JSON text's size, not that of the BSON bytes, for both sides.
  state.SetBytesProcessed(state.iterations() * sample_json().size());
}

}  // namespace

BENCHMARK(BM_ParseUtf8_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseUtf16_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parse_Nlohmann)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write_Nlohmann)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BsonRoundTrip_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BsonRoundTrip_Nlohmann)->Unit(benchmark::kMillisecond);

VX_BENCH_PEER(BM_ParseUtf8_Ours, BM_Parse_Nlohmann);
// UTF-16 parsing is also measured against the peer's 8-bit parse, so this ratio includes the cost
// of the wider input.
VX_BENCH_PEER(BM_ParseUtf16_Ours, BM_Parse_Nlohmann);
VX_BENCH_PEER(BM_Write_Ours, BM_Write_Nlohmann);
VX_BENCH_PEER(BM_BsonRoundTrip_Ours, BM_BsonRoundTrip_Nlohmann);
VX_BENCH_MAIN_WITH_RATIOS()
