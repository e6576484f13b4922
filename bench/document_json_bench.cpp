// The document exchange JSON of a record with about 1 MiB of fields, table
// cells and Base64 blob data: CreateDocumentJson and LoadDocumentJson beside
// nlohmann::json writing and parsing the same text in the same run.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "bench/peer_ratio.h"
#include "platform/datetime/date_time.h"
#include "queue/vx_queue_tools.h"

namespace {

// Tools whose installation folders (and registry) lie in a temp folder.
TvxQueueTools& tools() {
  static const std::unique_ptr<TvxQueueTools> made = [] {
    std::string folder = (std::filesystem::temp_directory_path() / "vxbench-XXXXXX").string();
    if (!mkdtemp(folder.data())) abort();
    setenv("VX_REGISTRY_DIR", (folder + "/registry/").c_str(), 1);
    setenv("VELMOSYS", (folder + "/").c_str(), 1);
    return std::make_unique<TvxQueueTools>();
  }();
  return *made;
}

// About 350 KiB of fields, 350 KiB of cells and 350 KiB of Base64 data.
TDocumentQueueRecord sample_record() {
  TDocumentQueueRecord r;
  r.Id = "0123456789ABCDEF0123456789ABCDEF";
  r.StackId = "STACK";
  r.CreationDate = EncodeDateTime(2024, 3, 5, 12, 30, 15, 250);
  r.ChangeDate = r.CreationDate;
  r.Subject = u"Rechnung Müller";
  for (int i = 0; i < 3000; ++i) {
    TvxMetaField f;
    const std::string number = std::to_string(i);
    f.IntField = u"Field_" + std::u16string(number.begin(), number.end());
    f.ExtField = f.IntField;
    f.VarValue = i % 3 == 0 ? Variant(i * 1.25) : Variant(u"Straße " + f.IntField + u" Nr. 12");
    f.VarType = f.VarValue.VarType();
    f.Confidence = 87.5;
    f.Page = 1 + i % 4;
    f.Zone = {10, 20, 0, 0, 300, 40};
    r.MetaData.push_back(f);
  }
  r.MetaTableData.Header = {{u"Pos", u"Pos", varInteger}, {u"Text", u"Text", varOleStr}, {u"Price", u"Price", varDouble}};
  for (int i = 0; i < 1800; ++i) {
    TvxMetaTableDataRow row;
    row.Confidence = 100;
    row.Columns = {{Variant(int32_t{i}), 100, {}, 0}, {Variant(u"Artikel mit Ümlaut"), 95, {}, 0},
                   {Variant(i * 0.5), 100, {}, 0}};
    r.MetaTableData.Rows.push_back(row);
  }
  TvxBlob blob;
  blob.BlobName = u"scan.pdf";
  blob.Extension = u".pdf";
  blob.MimeType = u"application/pdf";
  blob.BlobData.resize(256 << 10);
  for (size_t i = 0; i < blob.BlobData.size(); ++i) blob.BlobData[i] = static_cast<char>(i * 31 + (i >> 7));
  r.Blobs.push_back(blob);
  return r;
}

const std::string& sample_json() {
  static const std::string json = [] {
    TDocumentQueueRecord r = sample_record();
    std::string text;
    tools().CreateDocumentJson(r, text, true, true);
    return text;
  }();
  return json;
}

void BM_CreateDocumentJson_Ours(benchmark::State& state) {
  const TDocumentQueueRecord record = sample_record();
  for (auto _ : state) {
    TDocumentQueueRecord r = record;
    std::string json;
    tools().CreateDocumentJson(r, json, true, true);
    benchmark::DoNotOptimize(json);
  }
  state.SetBytesProcessed(state.iterations() * sample_json().size());
}

void BM_WriteSameText_Nlohmann(benchmark::State& state) {
  const nlohmann::json doc = nlohmann::json::parse(sample_json());
  for (auto _ : state) benchmark::DoNotOptimize(doc.dump(-1, ' ', true));
  state.SetBytesProcessed(state.iterations() * sample_json().size());
}

void BM_LoadDocumentJson_Ours(benchmark::State& state) {
  const std::string& json = sample_json();
  for (auto _ : state) {
    TDocumentQueueRecord r;
    std::string text = json;
    tools().LoadDocumentJsonFromText(r, text, false, false, false);
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(state.iterations() * json.size());
}

void BM_ParseSameText_Nlohmann(benchmark::State& state) {
  const std::string& json = sample_json();
  for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(json));
  state.SetBytesProcessed(state.iterations() * json.size());
}

}  // namespace

BENCHMARK(BM_CreateDocumentJson_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteSameText_Nlohmann)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadDocumentJson_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseSameText_Nlohmann)->Unit(benchmark::kMillisecond);

VX_BENCH_PEER(BM_CreateDocumentJson_Ours, BM_WriteSameText_Nlohmann);
VX_BENCH_PEER(BM_LoadDocumentJson_Ours, BM_ParseSameText_Nlohmann);
VX_BENCH_MAIN_WITH_RATIOS()
