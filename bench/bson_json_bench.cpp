// Parsing and writing a JSON document of about 1 MiB (document exchange
// records with fields, zones and texts) with our BSON/JSON model beside
// nlohmann::json doing the same work.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include "platform/bson/bson_value.h"

namespace {

const std::string& sample_json() {
  static const std::string json = [] {
    TgoBsonArray docs;
    size_t size = 0;
    for (int d = 0; size < 1024 * 1024; ++d) {
      TgoBsonDocument doc;
      doc.Add(u"Id", u"0123456789abcdef0123456789abcdef").Add(u"Subject", u"Rechnung Nr. 4711 \u00fcber 1.234,56 \u20ac");
      TgoBsonArray fields;
      for (int f = 0; f < 20; ++f) {
        TgoBsonDocument field;
        field.Add(u"Name", u"Field" + std::u16string(1, char16_t(u'A' + f)));
        field.Add(u"Value", f % 3 == 0 ? TgoBsonValue(f * 1.25) : f % 3 == 1 ? TgoBsonValue(int64_t{f} << 33)
                                                                           : TgoBsonValue(u"text with \"quotes\"\n"));
        field.Add(u"Type", u"UCS4STR").Add(u"Confidence", 87);
        field.Add(u"Zone", TgoBsonArray{2, 10, 20, 300, 40});
        fields.Add(field);
      }
      doc.Add(u"Fields", fields).Add(u"Blobs", TgoBsonArray());
      doc.Add(u"Number", d);
      size += doc.ToJsonUtf8().size() + 2;
      docs.Add(doc);
    }
    return docs.ToJsonUtf8();
  }();
  return json;
}

void BM_ParseUtf8_Ours(benchmark::State& state) {
  const std::string& json = sample_json();
  for (auto _ : state) benchmark::DoNotOptimize(TgoBsonArray::Parse(json));
  state.SetBytesProcessed(state.iterations() * json.size());
}

void BM_ParseUtf16_Ours(benchmark::State& state) {
  const std::u16string json(sample_json().begin(), sample_json().end());
  for (auto _ : state) benchmark::DoNotOptimize(TgoBsonArray::Parse(json));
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
  doc.Add(u"docs", TgoBsonArray::Parse(sample_json()));
  for (auto _ : state) benchmark::DoNotOptimize(TgoBsonDocument::Load(doc.ToBson()));
  state.SetBytesProcessed(state.iterations() * sample_json().size());
}

}  // namespace

BENCHMARK(BM_ParseUtf8_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseUtf16_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parse_Nlohmann)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write_Nlohmann)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BsonRoundTrip_Ours)->Unit(benchmark::kMillisecond);
