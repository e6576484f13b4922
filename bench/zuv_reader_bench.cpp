// Reading a ZUV export of 1,000 fields and a JSON grid of 1,000 rows of 10
// members with TvxZUVTools::LoadZUVXML (as the hot-folder import does: the
// grid only in Grid), beside the plain work it stands on: the same file
// parsed with pugixml, its field texts taken, and the grid text parsed with
// the JSON parser of platform/bson, in one run. Both read the file from the
// page cache in every iteration.
// Then the HTML form of a grid (as GetGridString writes it) of 100, 1,000
// and 10,000 rows of three cells read with ParseGridField: the time per row
// must stay about the same (items per second), the reading being linear.
// Then one row of 1,000 and 10,000 self-closing cells closed by one
// "</td>", and 3,000 and 30,000 rows without "</tr>", each beside a plain
// scan of the same text (every "<" counted): the reading stays a small
// multiple of the scan at both sizes.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <pugixml.hpp>
#include <string>

#include "bench/peer_ratio.h"
#include "daemon/zuv_tools.h"
#include "platform/bson/bson_value.h"
#include "platform/files/file_io.h"
#include "platform/text/text_convert.h"

namespace {

constexpr int kFields = 1000;
constexpr int kRows = 1000;

std::string grid_json() {
  std::string json = "[";
  for (int row = 0; row < kRows; ++row) {
    const std::string n = std::to_string(row);
    json += row == 0 ? "{" : ",{";
    json += "\"pos\":" + n + ",\"article\":\"A-" + n + "\",\"text\":\"article number " + n +
            "\",\"quantity\":" + std::to_string(row % 17 + 1) + ",\"unit\":\"pcs\",\"price\":" + n + ".25" +
            ",\"amount\":" + std::to_string(row * 3) + ".75,\"tax\":19,\"account\":\"4711\",\"booked\":true}";
  }
  return json + "]";
}

// The export file, written once into a temp folder.
const std::string& export_file() {
  static const std::string path = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "vx-zuvbench-XXXXXX").string();
    const std::string folder = mkdtemp(pattern.data());
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<FILES>\n<file id=\"4711\" type=\"invoice\">\n";
    for (int i = 0; i < kFields; ++i)
      xml += "<field name=\"Field" + std::to_string(i) + "\">value of field " + std::to_string(i) + "</field>\n";
    xml += "<field name=\"Positions\"><![CDATA[" + grid_json() + "]]></field>\n</file>\n</FILES>\n";
    const std::string file = folder + "/export.xml";
    if (!vx::write_exclusive_file(file, xml, 0600)) std::abort();
    return file;
  }();
  return path;
}

void BM_LoadZUVXMLWithGrid(benchmark::State& state) {
  const std::u16string file = vx::utf8_to_utf16(export_file());
  for (auto _ : state) {
    TvxZUVTools tools;
    tools.IncludeTableField = false;
    if (!tools.LoadZUVXML(file, u"") || tools.Grid.size() != kRows || tools.Fields.size() != kFields) {
      state.SkipWithError("the export was not read");
      break;
    }
    benchmark::DoNotOptimize(tools.Grid.data());
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_PugixmlAndBsonParse(benchmark::State& state) {
  const std::string file = export_file();
  for (auto _ : state) {
    pugi::xml_document document;
    if (!document.load_file(file.c_str())) {
      state.SkipWithError("pugixml failed");
      break;
    }
    size_t fields = 0;
    TgoBsonArray grid;
    for (pugi::xml_node node : document.document_element().child("file").children("field")) {
      const char* text = node.child_value();
      if (std::strncmp(text, "[{\"", 3) == 0)
        grid = TgoBsonArray::Parse(std::string_view(text));
      else
        ++fields;
      benchmark::DoNotOptimize(text);
    }
    if (fields != kFields || grid.Count() != kRows) {
      state.SkipWithError("the export was not parsed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

std::u16string html_grid(int64_t rows) {
  std::u16string text = u"<table>\r\n";
  for (int64_t row = 0; row < rows; ++row) {
    const std::u16string n = vx::utf8_to_utf16(std::to_string(row));
    text += u"  <tr>\r\n    <td title=\"pos\">" + n + u"</td>\r\n    <td title=\"text\">article " + n +
            u" &amp; more</td>\r\n    <td title=\"amount\">" + n + u".25</td>\r\n  </tr>\r\n";
  }
  return text + u"</table>\r\n";
}

void BM_ParseHtmlGrid(benchmark::State& state) {
  const std::u16string text = html_grid(state.range(0));
  for (auto _ : state) {
    TvxZUVTools tools;
    if (!tools.ParseGridField(u"", text) || tools.Grid.size() != static_cast<size_t>(state.range(0))) {
      state.SkipWithError("the grid was not read");
      break;
    }
    benchmark::DoNotOptimize(tools.Grid.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// One row of that many self-closing cells, closed by one "</td>".
std::u16string wide_row(int64_t cells) {
  std::u16string text = u"<table><tr>";
  for (int64_t i = 0; i < cells; ++i) text += u"<td title=\"c" + vx::utf8_to_utf16(std::to_string(i)) + u"\"/>";
  return text + u"<td title=\"last\">x</td></tr></table>";
}

// That many rows of one cell, none closed.
std::u16string unclosed_rows(int64_t rows) {
  std::u16string text = u"<table>";
  for (int64_t i = 0; i < rows; ++i) text += u"<tr><td title=\"a\">1</td>";
  return text;
}

void read_grid(benchmark::State& state, const std::u16string& text, size_t rows) {
  for (auto _ : state) {
    TvxZUVTools tools;
    if (!tools.ParseGridField(u"", text) || tools.Grid.size() != rows) {
      state.SkipWithError("the grid was not read");
      break;
    }
    benchmark::DoNotOptimize(tools.Grid.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size() * sizeof(char16_t)));
}

void scan_grid(benchmark::State& state, const std::u16string& text) {
  for (auto _ : state) {
    size_t marks = 0;
    for (char16_t c : text) marks += c == u'<';
    benchmark::DoNotOptimize(marks);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size() * sizeof(char16_t)));
}

void BM_ParseHtmlWideRow(benchmark::State& state) { read_grid(state, wide_row(state.range(0)), 1); }
void BM_ScanHtmlWideRow(benchmark::State& state) { scan_grid(state, wide_row(state.range(0))); }
void BM_ParseHtmlUnclosedRows(benchmark::State& state) {
  read_grid(state, unclosed_rows(state.range(0)), static_cast<size_t>(state.range(0)));
}
void BM_ScanHtmlUnclosedRows(benchmark::State& state) { scan_grid(state, unclosed_rows(state.range(0))); }

BENCHMARK(BM_LoadZUVXMLWithGrid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseHtmlGrid)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PugixmlAndBsonParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseHtmlWideRow)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanHtmlWideRow)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseHtmlUnclosedRows)->Arg(3000)->Arg(30000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanHtmlUnclosedRows)->Arg(3000)->Arg(30000)->Unit(benchmark::kMillisecond);

}  // namespace

VX_BENCH_PEER(BM_LoadZUVXMLWithGrid, BM_PugixmlAndBsonParse);
VX_BENCH_PEER(BM_ParseHtmlWideRow, BM_ScanHtmlWideRow);
VX_BENCH_PEER(BM_ParseHtmlUnclosedRows, BM_ScanHtmlUnclosedRows);
VX_BENCH_NO_PEER(BM_ParseHtmlGrid, "linear reading: items per second about the same at 100, 1,000 and 10,000 rows");
VX_BENCH_MAIN_WITH_RATIOS()
