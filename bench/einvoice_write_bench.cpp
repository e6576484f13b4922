// Writing a CII e-invoice (template load, the write pipeline, save to
// bytes) for the models read from the vendored public samples, beside a
// pugixml parse plus save and a libxml2 parse plus xmlDocDumpMemory of the
// bytes our writer produced; and the write of generated models of 200 and
// 2,000 lines (the time per line should not grow). Likewise the FatturaPA
// writer for the models of its vendored samples, and for generated models
// whose lines all refer to one order and one delivery note; and the
// ZUGFeRD 1.0 writer for the models of its vendored samples.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <filesystem>
#include <memory>
#include <pugixml.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "bench/peer_ratio.h"
#include "einvoice/cii_reader.h"
#include "einvoice/fatturapa_marshaller.h"
#include "einvoice/model_lists.h"
#include "einvoice/xml_load.h"
#include "einvoice/zugferd1_marshaller.h"
#include "platform/files/file_io.h"

namespace {

// Parses the bytes and lets the CII marshaller fill a new model. Returns null when the XML does
// not load or XmlToDocument gives a nonzero result, so callers test the pointer before keeping it.
std::unique_ptr<TvxEINVOICEDocument> read_model(const std::string& bytes) {
  auto document = std::make_unique<TvxEINVOICEDocument>();
  vx::XmlDocument xml;
  std::string error;
  if (!vx::load_einvoice_xml(xml, bytes, error)) return nullptr;
  // The marshaller works on a plain pointer; the unique_ptr keeps ownership and hands the filled
  // model to the caller.
  TvxCEFACTMashaller marshaller(document.get());
  marshaller.SetSaveXMLAttachm(false);
  if (marshaller.XmlToDocument(xml) != 0) return nullptr;
  // Carries the type code found by the reader into typeCode, the field that generated_model sets
  // by hand for its own models.
  document->typeCode = document->typeCodeRaw;
  return document;
}

// The saved bytes of document written by a fresh Marshaller onto its
// template.
template <class Marshaller>
std::string write_with(TvxEINVOICEDocument& document) {
  Marshaller marshaller(&document);
  // The caller owns the returned list, so it is held in a unique_ptr and freed after each write.
  // Fetching the template text is part of the measured time.
  std::unique_ptr<TStringList> lines(marshaller.GetMainDocumentText());
  vx::XmlDocument xml;
  std::string error;
  // The template must be in xml before DocumentToXML runs, since that call works on the loaded
  // tree. A template that does not load gives an empty string.
  if (!vx::load_einvoice_template(xml, *lines, error)) return std::string();
  marshaller.DocumentToXML(&xml, nullptr);
  return xml.save_utf8_indented();
}

std::string write_model(TvxEINVOICEDocument& document) { return write_with<TvxCEFACTMashaller>(document); }

// The models of the samples; the writer fills in model fields on the first
// run, so every later run writes the same model.
std::vector<std::unique_ptr<TvxEINVOICEDocument>>& models() {
  // The lambda runs once, on the first call, so the samples are read and parsed a single time per
  // process. The reference returned is not const because writing changes the models.
  static std::vector<std::unique_ptr<TvxEINVOICEDocument>> out = [] {
    std::vector<std::unique_ptr<TvxEINVOICEDocument>> read;
    // The paths are relative, so the program has to start in the directory that holds testdata;
    // directory_iterator throws when a folder does not exist.
    for (const char* folder : {"testdata/einvoice/cii", "testdata/einvoice/xrechnung"})
      for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        // The comparison is case-sensitive: a file ending in .XML is passed over.
        if (entry.path().extension() != ".xml") continue;
        std::string bytes;
        if (!vx::read_whole_file(entry.path().string(), bytes).ok()) continue;
        // Files that cannot be read or parsed are left out, so models().size() counts just the
        // usable samples, and the item counts rest on that number.
        if (auto model = read_model(bytes)) read.push_back(std::move(model));
      }
    return read;
  }();
  return out;
}

// Writes each model once and keeps the bytes as input for the peer benchmarks. This is also the
// first run of the writer, the one that fills in model fields.
const std::vector<std::string>& written() {
  static const std::vector<std::string> out = [] {
    std::vector<std::string> bytes;
    for (auto& model : models()) bytes.push_back(write_model(*model));
    return bytes;
  }();
  return out;
}

void BM_CiiWrite(benchmark::State& state) {
  // Called for its effect, not its result: the samples are loaded and the first write is done
  // before the timed loop starts. Without it the first iteration would include file reading and
  // parsing.
  written();
  for (auto _ : state)
    for (auto& model : models()) benchmark::DoNotOptimize(write_model(*model));
  // One item is one invoice: 10 iterations over 4 models count as 40 items.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(models().size()));
}
BENCHMARK(BM_CiiWrite);

void pugixml_parse_save(benchmark::State& state, const std::vector<std::string>& files) {
  for (auto _ : state)
    for (const std::string& bytes : files) {
      pugi::xml_document document;
      // load_buffer parses a private copy and leaves the input untouched, so the same bytes can be
      // parsed again in the next iteration.
      document.load_buffer(bytes.data(), bytes.size());
      std::ostringstream out;
      // Saves with indentation, as the writer's own save does, so both sides produce indented
      // text.
      document.save(out, "  ");
      benchmark::DoNotOptimize(out.str());
    }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(files.size()));
}

void libxml2_parse_dump(benchmark::State& state, const std::vector<std::string>& files) {
  for (auto _ : state)
    for (const std::string& bytes : files) {
      // The name "invoice.xml" only serves as the document's base URL and no such file is opened.
      // XML_PARSE_NONET forbids network access while parsing.
      xmlDocPtr document =
          xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), "invoice.xml", nullptr, XML_PARSE_NONET);
      xmlChar* dump = nullptr;
      int size = 0;
      // libxml2 allocates the buffer and stores its address in dump. The buffer and the tree are
      // separate allocations, hence the two frees below; the length is required by the call but
      // not used here.
      xmlDocDumpMemory(document, &dump, &size);
      benchmark::DoNotOptimize(dump);
      xmlFree(dump);
      xmlFreeDoc(document);
    }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(files.size()));
}

// written() is evaluated before the helper is entered, so producing the input stays outside the
// timed loop.
void BM_PugixmlParseSave(benchmark::State& state) { pugixml_parse_save(state, written()); }
BENCHMARK(BM_PugixmlParseSave);
void BM_Libxml2ParseDump(benchmark::State& state) { libxml2_parse_dump(state, written()); }
BENCHMARK(BM_Libxml2ParseDump);

std::unique_ptr<TvxEINVOICEDocument> generated_model(int lines) {
  auto document = std::make_unique<TvxEINVOICEDocument>();
  document->documentId = u"G-1";
  document->typeCode = u"380";
  for (int i = 1; i <= lines; ++i) {
    // The amounts agree with each other: 2 times 9.95 is 19.9.
    document->addLineItemEx(u"Article", u"H87", u"EUR", 2, 9.95, 19.9);
    // Fetches the line just added. The loop counts from 1 and the list from 0, so i = 1 reads
    // entry 0.
    auto* line = vx::entry_at<TvxEINVOICELineItem>(document->lineItems, i - 1);
    line->orderPos = u"1";
    line->tradeTax = 19;
  }
  return document;
}

void BM_CiiWriteLines(benchmark::State& state) {
  // The model is built once, before the loop, and reused, as repeated CII writes of one model give
  // the same work after the first.
  auto model = generated_model(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(write_model(*model));
  // One item is one invoice line, so 10 iterations at 200 lines count 2,000 items. The rates of
  // the two sizes can then be compared directly: equal rates mean constant time per line.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CiiWriteLines)->Arg(200)->Arg(2000);

// The FatturaPA writer changes the model it writes (orders gain line
// references on every write), so each write gets a fresh model, made while
// the timer is paused.
std::unique_ptr<TvxEINVOICEDocument> read_fatturapa_model(const std::string& bytes) {
  auto document = std::make_unique<TvxEINVOICEDocument>();
  vx::XmlDocument xml;
  std::string error;
  if (!vx::load_einvoice_xml(xml, bytes, error)) return nullptr;
  TvxFatturaPADocumentMarshaller marshaller(document.get());
  if (marshaller.XmlToDocument(xml) != 0) return nullptr;
  // These three fields are set here, over whatever the reader left in them: two get fixed texts,
  // and the accounting date repeats the issue date just read.
  document->transmitterId = u"IT01234567890";
  document->progresiveId = u"00001";
  document->accountingDate = document->issueDate;
  return document;
}

std::string write_fatturapa(TvxEINVOICEDocument& document) {
  return write_with<TvxFatturaPADocumentMarshaller>(document);
}

// Keeps the raw bytes instead of parsed models, because a new model has to be parsed from them for
// each write.
const std::vector<std::string>& fatturapa_samples() {
  static const std::vector<std::string> out = [] {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator("testdata/einvoice/fatturapa")) {
      std::string bytes;
      // The extension is tested first, so other files are not read at all.
      if (entry.path().extension() == ".xml" && vx::read_whole_file(entry.path().string(), bytes).ok())
        files.push_back(std::move(bytes));
    }
    return files;
  }();
  return out;
}

const std::vector<std::string>& fatturapa_written() {
  static const std::vector<std::string> out = [] {
    std::vector<std::string> bytes;
    // Each model is parsed, written once and dropped, so the peers get the output of a first
    // write.
    for (const std::string& sample : fatturapa_samples())
      if (auto model = read_fatturapa_model(sample)) bytes.push_back(write_fatturapa(*model));
    return bytes;
  }();
  return out;
}

void BM_FatturaPAWrite(benchmark::State& state) {
  for (auto _ : state) {
    // Parsing the samples happens while the timer is stopped, including the file reading that the
    // first call of fatturapa_samples() does.
    state.PauseTiming();
    std::vector<std::unique_ptr<TvxEINVOICEDocument>> fresh;
    for (const std::string& sample : fatturapa_samples()) fresh.push_back(read_fatturapa_model(sample));
    state.ResumeTiming();
    for (auto& model : fresh) benchmark::DoNotOptimize(write_fatturapa(*model));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(fatturapa_samples().size()));
}
BENCHMARK(BM_FatturaPAWrite);

void BM_FatturaPAPugixmlParseSave(benchmark::State& state) { pugixml_parse_save(state, fatturapa_written()); }
BENCHMARK(BM_FatturaPAPugixmlParseSave);
void BM_FatturaPALibxml2ParseDump(benchmark::State& state) { libxml2_parse_dump(state, fatturapa_written()); }
BENCHMARK(BM_FatturaPALibxml2ParseDump);

// Lines that all refer to one order and one delivery note.
std::unique_ptr<TvxEINVOICEDocument> generated_fatturapa_model(int lines) {
  auto document = std::make_unique<TvxEINVOICEDocument>();
  document->documentId = u"G-1";
  document->accountingDate = 45000;
  document->addOrder(u"PO-1", 45000);
  document->addDeliveryNote(u"D-1", 45001);
  for (int i = 1; i <= lines; ++i) {
    document->addLineItemEx(u"Articolo", u"PZ", u"EUR", 2, 9.95, 19.9);
    auto* line = vx::entry_at<TvxEINVOICELineItem>(document->lineItems, i - 1);
    // Line ids run from 1 up to lines, so no two lines share one.
    line->id = vx::decimal_key(i);
    // Must equal the number given to addOrder above, and likewise D-1 below for the delivery note.
    // With 2,000 lines, one order then collects the references of them all, the case where work
    // that grows with the existing references would show.
    line->orderId = u"PO-1";
    line->orderPos = u"1";
    line->deliveryNoteNumber = u"D-1";
    line->tradeTax = 22;
  }
  return document;
}

void BM_FatturaPAWriteLines(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    // Reusing one model would let the order's references pile up from one iteration to the next,
    // and later iterations would measure a larger job than the first.
    auto model = generated_fatturapa_model(static_cast<int>(state.range(0)));
    state.ResumeTiming();
    benchmark::DoNotOptimize(write_fatturapa(*model));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FatturaPAWriteLines)->Arg(200)->Arg(2000);

// The models of the ZUGFeRD 1.0 samples. The writer fills in model fields
// on the first run only (line ids, currencies, tax codes), so the models
// are reused.
std::vector<std::unique_ptr<TvxEINVOICEDocument>>& zugferd1_models() {
  static std::vector<std::unique_ptr<TvxEINVOICEDocument>> out = [] {
    std::vector<std::unique_ptr<TvxEINVOICEDocument>> read;
    for (const auto& entry : std::filesystem::directory_iterator("testdata/einvoice/zugferd1")) {
      std::string bytes;
      if (entry.path().extension() != ".xml" || !vx::read_whole_file(entry.path().string(), bytes).ok()) continue;
      auto document = std::make_unique<TvxEINVOICEDocument>();
      vx::XmlDocument xml;
      std::string error;
      if (!vx::load_einvoice_xml(xml, bytes, error)) continue;
      // The same class reads the sample here and writes it in write_zugferd1.
      TvxZUGFerdDocumentMashaller marshaller(document.get());
      if (marshaller.XmlToDocument(xml) != 0) continue;
      document->typeCode = document->typeCodeRaw;
      read.push_back(std::move(document));
    }
    return read;
  }();
  return out;
}

std::string write_zugferd1(TvxEINVOICEDocument& document) {
  return write_with<TvxZUGFerdDocumentMashaller>(document);
}

const std::vector<std::string>& zugferd1_written() {
  static const std::vector<std::string> out = [] {
    std::vector<std::string> bytes;
    for (auto& model : zugferd1_models()) bytes.push_back(write_zugferd1(*model));
    return bytes;
  }();
  return out;
}

void BM_Zugferd1Write(benchmark::State& state) {
  // Loads the models and does the field-filling first write before timing, as in BM_CiiWrite.
  zugferd1_written();
  for (auto _ : state)
    for (auto& model : zugferd1_models()) benchmark::DoNotOptimize(write_zugferd1(*model));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(zugferd1_models().size()));
}
BENCHMARK(BM_Zugferd1Write);

void BM_Zugferd1PugixmlParseSave(benchmark::State& state) { pugixml_parse_save(state, zugferd1_written()); }
BENCHMARK(BM_Zugferd1PugixmlParseSave);
void BM_Zugferd1Libxml2ParseDump(benchmark::State& state) { libxml2_parse_dump(state, zugferd1_written()); }
BENCHMARK(BM_Zugferd1Libxml2ParseDump);

}  // namespace

// Each writer is set against both libraries. The peers parse and save finished bytes, while the
// writer starts from a model and a template, so a ratio compares different work on the same
// invoices.
VX_BENCH_PEER(BM_CiiWrite, BM_PugixmlParseSave);
VX_BENCH_PEER(BM_CiiWrite, BM_Libxml2ParseDump);
VX_BENCH_PEER(BM_FatturaPAWrite, BM_FatturaPAPugixmlParseSave);
VX_BENCH_PEER(BM_FatturaPAWrite, BM_FatturaPALibxml2ParseDump);
VX_BENCH_PEER(BM_Zugferd1Write, BM_Zugferd1PugixmlParseSave);
VX_BENCH_PEER(BM_Zugferd1Write, BM_Zugferd1Libxml2ParseDump);
VX_BENCH_NO_PEER(BM_CiiWriteLines, "the time per line should not grow from 200 to 2,000 lines");
VX_BENCH_NO_PEER(BM_FatturaPAWriteLines, "the time per line should not grow from 200 to 2,000 lines");
VX_BENCH_MAIN_WITH_RATIOS()
