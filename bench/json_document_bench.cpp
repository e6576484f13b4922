// Reading one member of every array element by path: TvxJSON's
// GetValueFromArrayAsString beside nlohmann::json's j[path][i]["Name"] on the
// same document (10,000 elements, each an object of 10 members), in the
// same run. Each iteration reads all 10,000 names as texts. The argument is
// the position of "Name" among the members (0 the first, 5 the sixth): our
// members are a list whose array of name keys is searched from the front,
// nlohmann's a sorted map.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "bench/peer_ratio.h"
#include "data/vx_json.h"

namespace {

constexpr int kElements = 10000;

// {"items":[{..."Name":"name 0",...},...]} with "Name" at `position`.
std::string document_text(int position) {
  std::string t = R"({"items":[)";
  for (int i = 0; i < kElements; ++i) {
    const std::string n = std::to_string(i);
    std::vector<std::string> members = {R"("Id":)" + n,     R"("Kind":"k)" + n + "\"", R"("Price":)" + n + ".5",
                                        R"("Active":true)", R"("Code":"c)" + n + "\"", R"("Group":"g")",
                                        R"("Count":3)",     R"("Note":null)",          R"("Tag":"t)" + n + "\""};
    members.insert(members.begin() + position, R"("Name":"name )" + n + "\"");
    t += i ? ",{" : "{";
    for (size_t m = 0; m < members.size(); ++m) t += (m ? "," : "") + members[m];
    t += "}";
  }
  return t + "]}";
}

void BM_ReadNames_Ours(benchmark::State& state) {
  TvxJSON json;
  if (!json.LoadFromUTF8String(document_text(static_cast<int>(state.range(0)))))
    state.SkipWithError("document does not load");
  const std::u16string path = u"items", name = u"Name", none;
  for (auto _ : state)
    for (int32_t i = 0; i < kElements; ++i)
      benchmark::DoNotOptimize(json.GetValueFromArrayAsString(path, i, name, none));
  state.SetItemsProcessed(state.iterations() * kElements);
}

void BM_ReadNames_Nlohmann(benchmark::State& state) {
  const nlohmann::json json = nlohmann::json::parse(document_text(static_cast<int>(state.range(0))));
  const std::string path = "items", name = "Name";
  for (auto _ : state)
    for (size_t i = 0; i < kElements; ++i) benchmark::DoNotOptimize(json[path][i][name].get<std::string>());
  state.SetItemsProcessed(state.iterations() * kElements);
}

}  // namespace

BENCHMARK(BM_ReadNames_Ours)->Arg(0)->Arg(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadNames_Nlohmann)->Arg(0)->Arg(5)->Unit(benchmark::kMillisecond);

VX_BENCH_PEER(BM_ReadNames_Ours, BM_ReadNames_Nlohmann);
VX_BENCH_MAIN_WITH_RATIOS()
