// The script proxy's LoadFromFile over the vendored XML invoices of every
// syntax (the format detection with up to three loads of the file, the XML
// step's load and the read), developer mode off and the PDF pause at 0,
// beside one pugixml parse of the same bytes. Both report bytes per second;
// the proxy should keep at least a tenth of pugixml's throughput. The heap
// policy is the daemon's, whose scripts use the proxy.
// Only the files the proxy loads (answer 0) are timed, on both sides: the
// others are named with their answer before the run, and a timed load that
// answers otherwise stops the case with an error.
// The run gets a registry and a temporary folder of its own (the readers
// write the files embedded in the invoices there, emptied before each
// round); both go at the end.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "bench/peer_ratio.h"
#include "einvoice/pdf_invoice_detect.h"
#include "einvoice/proxy.h"
#include "platform/files/file_io.h"
#include "platform/text/text_convert.h"

namespace {

// A private temporary folder, also the registry folder (empty: developer
// mode off), set before anything reads either.
class ProxyBenchFolder {
 public:
  ProxyBenchFolder() {
    char pattern[] = "/tmp/vx_proxy_bench_XXXXXX";
    if (mkdtemp(pattern) == nullptr) return;
    path_ = pattern;
    setenv("TMPDIR", path_.c_str(), 1);
    setenv("VX_REGISTRY_DIR", (path_ + "/registry/").c_str(), 1);
  }
  ~ProxyBenchFolder() {
    std::error_code ignored;  // a folder left behind in /tmp harms nothing
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  // Removes the files the readers wrote, so every round writes its files
  // under their own names (no search past the names of earlier rounds).
  void clear_files() const {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(path_, ignored))
      if (entry.is_regular_file()) std::filesystem::remove(entry.path(), ignored);
  }

 private:
  std::string path_;
};
const ProxyBenchFolder proxy_bench_folder;

struct ProxySample {
  std::u16string path;
  std::string bytes;
};

const std::vector<ProxySample>& proxy_samples() {
  static const std::vector<ProxySample> samples = [] {
    std::vector<ProxySample> out;
    for (const char* folder : {"testdata/einvoice/cii", "testdata/einvoice/xrechnung", "testdata/einvoice/ubl",
                               "testdata/einvoice/xrechnung-ubl", "testdata/einvoice/fatturapa",
                               "testdata/einvoice/zugferd1"})
      for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".xml") continue;
        ProxySample sample{vx::utf8_to_utf16(entry.path().string()), {}};
        if (vx::read_whole_file(entry.path().string(), sample.bytes).ok()) out.push_back(std::move(sample));
      }
    return out;
  }();
  return samples;
}

// The samples the proxy loads, found by loading each once; the others are
// listed with the proxy's answer.
const std::vector<ProxySample>& loading_samples() {
  static const std::vector<ProxySample> samples = [] {
    vx::ProcessSetting<vx::EInvoicePdfDetection>::Scoped no_pause(vx::einvoice_pdf_detection_setting(), {0});
    std::vector<ProxySample> out;
    TvxEINVOICEDocumentProxy proxy;
    for (const ProxySample& sample : proxy_samples()) {
      const int32_t answer = proxy.LoadFromFile(sample.path);
      if (answer == 0)
        out.push_back(sample);
      else
        std::printf("not timed (LoadFromFile answers %d): %s\n", answer, vx::utf16_to_utf8(sample.path).c_str());
    }
    std::printf("timed: %zu of %zu samples\n", out.size(), proxy_samples().size());
    proxy_bench_folder.clear_files();
    return out;
  }();
  return samples;
}

int64_t proxy_sample_bytes() {
  int64_t total = 0;
  for (const ProxySample& sample : loading_samples()) total += static_cast<int64_t>(sample.bytes.size());
  return total;
}

void BM_ProxyLoadFromFile(benchmark::State& state) {
  const std::vector<ProxySample>& samples = loading_samples();
  vx::ProcessSetting<vx::EInvoicePdfDetection>::Scoped no_pause(vx::einvoice_pdf_detection_setting(), {0});
  TvxEINVOICEDocumentProxy proxy;
  for (auto _ : state) {
    state.PauseTiming();
    proxy_bench_folder.clear_files();
    state.ResumeTiming();
    for (const ProxySample& sample : samples)
      if (proxy.LoadFromFile(sample.path) != 0) state.SkipWithError("a sample that loaded before does not load");
  }
  state.SetBytesProcessed(state.iterations() * proxy_sample_bytes());
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(samples.size()));
}
BENCHMARK(BM_ProxyLoadFromFile);

void BM_PugixmlParse(benchmark::State& state) {
  for (auto _ : state)
    for (const ProxySample& sample : loading_samples()) {
      pugi::xml_document document;
      benchmark::DoNotOptimize(document.load_buffer(sample.bytes.data(), sample.bytes.size()));
    }
  state.SetBytesProcessed(state.iterations() * proxy_sample_bytes());
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(loading_samples().size()));
}
BENCHMARK(BM_PugixmlParse);

}  // namespace

VX_BENCH_PEER(BM_ProxyLoadFromFile, BM_PugixmlParse);

VX_BENCH_MAIN_WITH_RATIOS_AS_THE_DAEMON_RUNS()
