// The format factory's detection (GetInstanceByPath) over the vendored XML
// invoices of every syntax (a CII file is loaded by up to three tests before
// its own), beside one pugixml load of the same files; and its detection of
// the vendored PDFs with the pause after the extraction set to 0 (the cost
// of the imaging layer's PDF scans and extraction, no peer). The heap
// policy is the daemon's.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "bench/peer_ratio.h"
#include "einvoice/marshaller_factory.h"
#include "einvoice/pdf_invoice_detect.h"
#include "platform/text/text_convert.h"

namespace {

std::vector<std::string> paths_of(std::initializer_list<const char*> folders, const char* extension) {
  std::vector<std::string> out;
  for (const char* folder : folders)
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      if (entry.path().extension() == extension) out.push_back(entry.path().string());
  return out;
}

const std::vector<std::string>& xml_files() {
  static const std::vector<std::string> files =
      paths_of({"testdata/einvoice/cii", "testdata/einvoice/xrechnung", "testdata/einvoice/ubl",
                "testdata/einvoice/xrechnung-ubl", "testdata/einvoice/fatturapa", "testdata/einvoice/zugferd1"},
               ".xml");
  return files;
}

const std::vector<std::string>& pdf_files() {
  static const std::vector<std::string> files = paths_of({"testdata/einvoice/pdf"}, ".pdf");
  return files;
}

void detect_all(benchmark::State& state, const std::vector<std::string>& files) {
  for (auto _ : state)
    for (const std::string& path : files) {
      TvxEINVOICEDocument document;
      std::unique_ptr<TvxEINVOICEMarshaller> marshaller = TvxEINVOICE_MashallerFactory::GetInstanceByPath(
          vx::utf8_to_utf16(path), &document, false, nullptr);
      benchmark::DoNotOptimize(marshaller.get());
    }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(files.size()));
}

void BM_FactoryXml(benchmark::State& state) { detect_all(state, xml_files()); }
BENCHMARK(BM_FactoryXml);

void BM_PugixmlLoadFile(benchmark::State& state) {
  for (auto _ : state)
    for (const std::string& path : xml_files()) {
      pugi::xml_document document;
      benchmark::DoNotOptimize(document.load_file(path.c_str()));
    }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(xml_files().size()));
}
BENCHMARK(BM_PugixmlLoadFile);

void BM_FactoryPdfNoPause(benchmark::State& state) {
  vx::ProcessSetting<vx::EInvoicePdfDetection>::Scoped no_pause(vx::einvoice_pdf_detection_setting(), {0});
  detect_all(state, pdf_files());
}
BENCHMARK(BM_FactoryPdfNoPause);

}  // namespace

VX_BENCH_PEER(BM_FactoryXml, BM_PugixmlLoadFile);
VX_BENCH_NO_PEER(BM_FactoryPdfNoPause, "the imaging layer's PDF scans and extraction, no peer");

VX_BENCH_MAIN_WITH_RATIOS_AS_THE_DAEMON_RUNS()
