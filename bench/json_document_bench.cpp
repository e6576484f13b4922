// Reading one member of every array element by path: TvxJSON's
// GetValueFromArrayAsString beside nlohmann::json's j[path][i]["Name"] on the
// same document (10,000 elements, each an object of 10 members, "Name" the
// sixth), in the same run. Each iteration reads all 10,000 names as texts.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <string>

#include "data/vx_json.h"

namespace {

constexpr int kElements = 10000;

// {"items":[{"Id":0,"Kind":"k0",...,"Name":"name 0",...},...]}
const std::string& document_text() {
  static const std::string text = [] {
    std::string t = R"({"items":[)";
    for (int i = 0; i < kElements; ++i) {
      const std::string n = std::to_string(i);
      if (i) t += ",";
      t += R"({"Id":)" + n + R"(,"Kind":"k)" + n + R"(","Price":)" + n + R"(.5,"Active":true,"Code":"c)" + n +
           R"(","Name":"name )" + n + R"(","Group":"g","Count":3,"Note":null,"Tag":"t)" + n + R"("})";
    }
    return t + "]}";
  }();
  return text;
}

void BM_ReadNames_Ours(benchmark::State& state) {
  TvxJSON json;
  if (!json.LoadFromUTF8String(document_text())) state.SkipWithError("document does not load");
  const std::u16string path = u"items", name = u"Name", none;
  for (auto _ : state)
    for (int32_t i = 0; i < kElements; ++i)
      benchmark::DoNotOptimize(json.GetValueFromArrayAsString(path, i, name, none));
  state.SetItemsProcessed(state.iterations() * kElements);
}

void BM_ReadNames_Nlohmann(benchmark::State& state) {
  const nlohmann::json json = nlohmann::json::parse(document_text());
  const std::string path = "items", name = "Name";
  for (auto _ : state)
    for (size_t i = 0; i < kElements; ++i) benchmark::DoNotOptimize(json[path][i][name].get<std::string>());
  state.SetItemsProcessed(state.iterations() * kElements);
}

}  // namespace

BENCHMARK(BM_ReadNames_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadNames_Nlohmann)->Unit(benchmark::kMillisecond);
