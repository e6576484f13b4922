// Converters of outside text whose time must grow with the text only, each
// beside a plain pass over the same bytes in one run:
// - the look-alike's HTMLToText on 1 MB and 8 MB of "&amp;#228;" (an
//   invoice note of escaped character references) beside a pass that
//   copies the bytes and tests each for "&";
// - TvxConfigTools::ParseConfigString on config strings of 25,000, 50,000
//   and 100,000 parameters (about 1.5, 3 and 6 MB) beside pugixml parsing
//   the same text and reading every element's name, text and attributes.
// Bytes per second stay about the same across sizes when the time is
// linear; the ratio to the peer at each size closes the run. The program
// runs with the daemon's heap policy (vx::keep_freed_heap_for_reuse): with
// the C library's defaults the half a kilobyte of list records per
// parameter goes back to the system after every iteration and the next is
// mostly first-touch page faults, which grow with the heap, not the text.
#include <benchmark/benchmark.h>

#include <pugixml.hpp>
#include <string>

#include "bench/peer_ratio.h"
#include "einvoice/lookalike_html_to_text.h"
#include "runtime/config_tools.h"

namespace {

std::string escaped_references(int64_t megabytes) {
  std::string text = "<xml>";
  const std::string unit = "&amp;#228;";
  while (static_cast<int64_t>(text.size()) < megabytes * 1000000) text += unit;
  return text + "</xml>";
}

void BM_LookalikeHTMLToText(benchmark::State& state) {
  const std::string text = escaped_references(state.range(0));
  for (auto _ : state) {
    std::u16string plain = HTMLToText(text);
    if (plain.size() != (text.size() - 11) / 10) {
      state.SkipWithError("unexpected text");
      break;
    }
    benchmark::DoNotOptimize(plain.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void BM_PlainPassOverReferences(benchmark::State& state) {
  const std::string text = escaped_references(state.range(0));
  for (auto _ : state) {
    std::string out;
    out.reserve(text.size());
    size_t ampersands = 0;
    for (char c : text) {
      ampersands += c == '&';
      out += c;
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::DoNotOptimize(ampersands);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

// A config string as the community service answers a search: one element
// a parameter, with a text and three attributes.
std::string config_string(int64_t parameters) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><vxConfig FormatVersion=\"2.0\" Compressed=\"false\" "
                    "Encoding=\"none\">";
  for (int64_t i = 0; i < parameters; ++i) {
    const std::string n = std::to_string(i);
    xml += "<R" + n + " Id=\"" + n + "\" PId=\"7\" LId=\"de\">subject of post " + n + " &amp; more</R" + n + ">";
  }
  return xml + "</vxConfig>";
}

void BM_ParseConfigString(benchmark::State& state) {
  const std::string xml = config_string(state.range(0));
  for (auto _ : state) {
    TvxConfigTools tools;
    std::string text = xml;
    if (!tools.ParseConfigString(text) || tools.ConfigList.size() != static_cast<size_t>(state.range(0))) {
      state.SkipWithError("the config string was not read");
      break;
    }
    benchmark::DoNotOptimize(tools.ConfigList.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(xml.size()));
}

void BM_PugixmlConfigString(benchmark::State& state) {
  const std::string xml = config_string(state.range(0));
  for (auto _ : state) {
    pugi::xml_document doc;
    if (!doc.load_buffer(xml.data(), xml.size())) {
      state.SkipWithError("pugixml failed");
      break;
    }
    size_t seen = 0;
    for (pugi::xml_node e : doc.document_element().children()) {
      std::string name = e.name(), value = e.child_value();
      for (pugi::xml_attribute a : e.attributes()) value += a.value();
      seen += !name.empty() && !value.empty();
    }
    if (seen != static_cast<size_t>(state.range(0))) {
      state.SkipWithError("pugixml read too little");
      break;
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(xml.size()));
}

}  // namespace

BENCHMARK(BM_LookalikeHTMLToText)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainPassOverReferences)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseConfigString)->Arg(25000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PugixmlConfigString)->Arg(25000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);

VX_BENCH_PEER(BM_LookalikeHTMLToText, BM_PlainPassOverReferences);
VX_BENCH_PEER(BM_ParseConfigString, BM_PugixmlConfigString);

VX_BENCH_MAIN_WITH_RATIOS_AS_THE_DAEMON_RUNS()
