// The document compiler's result archive and the page cache beside plain
// peers on the same data: LoadDrevaDocCompilerZIP of an archive of 200
// pages with 300 zones each beside a loop that reads the same members with
// libzip and walks the same elements and attributes with pugixml without
// building records (each side's release inside the time: our records, the
// peer's pugi::xml_document);
// SaveDrevaPagesToXML followed by LoadDrevaPagesToXML of
// those pages beside pugixml writing, saving, loading and walking a
// document of the same elements. The process runs as the daemon runs, with
// its heap policy (vx::keep_freed_heap_for_reuse, platform/process/
// heap_policy.h): the memory of the records freed between iterations stays
// in the heap for the next, as it stays between documents in the daemon,
// instead of being given back and faulted in afresh ("--without-heap-policy"
// runs it on the C library's defaults).
#include <benchmark/benchmark.h>
#include <zip.h>
#include <pugixml.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/peer_ratio.h"
#include "dreva/vx_dreva_tools.h"
#include "platform/process/heap_policy.h"
#include "platform/text/text_convert.h"

namespace {

constexpr int kPages = 200;
constexpr int kZones = 300;

std::string bench_folder() {
  static const std::string folder = [] {
    const std::string path = (std::filesystem::temp_directory_path() / "vx-dreva-results-bench").string();
    std::filesystem::create_directories(path);
    return path + "/";
  }();
  return folder;
}

void add_member(zip_t* archive, const std::string& name, const std::string& bytes) {
  char* copy = static_cast<char*>(std::malloc(bytes.size() + 1));
  bytes.copy(copy, bytes.size());
  zip_file_add(archive, name.c_str(), zip_source_buffer(archive, copy, bytes.size(), 1), ZIP_FL_OVERWRITE);
}

// The archive, written once: a font table of 20 fonts and one page file
// per page.
const std::string& archive_path() {
  static const std::string path = [] {
    const std::string file = bench_folder() + "result.zip";
    int error = 0;
    zip_t* archive = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    std::string fonts = "<FontTable><Fonts>";
    for (int f = 0; f < 20; ++f) fonts += "<Font>Font " + std::to_string(f) + "</Font>";
    add_member(archive, "Additional/vxDrevaFontTable.xml", fonts + "</Fonts></FontTable>");
    for (int p = 1; p <= kPages; ++p) {
      std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Document Pages=\"" + std::to_string(kPages) +
                        "\"><Page Id=\"" + std::to_string(p) +
                        "\" Unit=\"Twips\" Width=\"11906\" Height=\"16838\"><Text>";
      for (int line = 0; line < 60; ++line) xml += "line " + std::to_string(line) + " of the page text\n";
      xml += "</Text><Zones>";
      for (int z = 0; z < kZones; ++z) {
        xml += "<Zone Area=\"" + std::to_string(100 + z) + "," + std::to_string(200 + z * 40) +
               ",850.5,180\" Type=\"Text\" SubType=\"WORD\" Size=\"10,5\" Confidence=\"97.25\" Font=\"" +
               std::to_string(z % 20) + "\">word" + std::to_string(z) + "</Zone>";
      }
      xml += "</Zones></Page></Document>";
      add_member(archive, "Data/page" + std::to_string(p) + ".xml", xml);
    }
    zip_close(archive);
    return file;
  }();
  return path;
}

// The records are released inside the time, as the peer's documents are.
void BM_LoadDrevaDocCompilerZIP(benchmark::State& state) {
  TvxDrevaTools tools;
  const std::u16string path = vx::utf8_to_utf16(archive_path());
  for (auto _ : state) {
    TvxDrevaPages pages;
    TStringList fonts;
    if (!tools.LoadDrevaDocCompilerZIP(path, pages, fonts, false)) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(pages.data());
  }
  state.SetItemsProcessed(state.iterations() * kPages * kZones);
}
BENCHMARK(BM_LoadDrevaDocCompilerZIP)->Unit(benchmark::kMillisecond);

// Every attribute value and text touched, nothing kept.
size_t walk_page(const pugi::xml_node& page) {
  size_t seen = 0;
  for (const pugi::xml_attribute& a : page.attributes()) seen += std::strlen(a.value());
  seen += std::strlen(page.child("Text").text().get());
  for (const pugi::xml_node& zone : page.child("Zones").children()) {
    for (const pugi::xml_attribute& a : zone.attributes()) seen += std::strlen(a.value());
    seen += std::strlen(zone.text().get());
  }
  return seen;
}

void BM_PlainLibzipPugixml(benchmark::State& state) {
  const std::string path = archive_path();
  for (auto _ : state) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
    size_t seen = 0;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
      zip_stat_t stat;
      zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat);
      std::string bytes(stat.size, '\0');
      zip_file_t* member = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
      zip_fread(member, bytes.data(), stat.size);
      zip_fclose(member);
      pugi::xml_document document;
      document.load_buffer(bytes.data(), bytes.size());
      for (const pugi::xml_node& node : document.document_element().children()) {
        if (std::strcmp(node.name(), "Page") == 0) seen += walk_page(node);
        if (std::strcmp(node.name(), "Fonts") == 0)
          for (const pugi::xml_node& f : node.children()) seen += std::strlen(f.text().get());
      }
    }
    zip_close(archive);
    benchmark::DoNotOptimize(seen);
  }
  state.SetItemsProcessed(state.iterations() * kPages * kZones);
}
BENCHMARK(BM_PlainLibzipPugixml)->Unit(benchmark::kMillisecond);

const TvxDrevaPages& loaded_pages() {
  static const TvxDrevaPages pages = [] {
    TvxDrevaTools tools;
    TvxDrevaPages result;
    TStringList fonts;
    tools.LoadDrevaDocCompilerZIP(vx::utf8_to_utf16(archive_path()), result, fonts, false);
    return result;
  }();
  return pages;
}

void BM_PageCacheSaveAndLoad(benchmark::State& state) {
  TvxDrevaTools tools;
  TvxDrevaPages pages = loaded_pages();
  TStringArray fonts;
  for (int f = 0; f < 20; ++f) fonts.push_back(u"Font " + vx::utf8_to_utf16(std::to_string(f)));
  const std::u16string file = vx::utf8_to_utf16(bench_folder() + "cache.xml");
  for (auto _ : state) {
    if (!tools.SaveDrevaPagesToXML(file, pages, fonts)) state.SkipWithError("save failed");
    TvxDrevaPages read;
    TStringArray read_fonts;
    if (!tools.LoadDrevaPagesToXML(file, read, read_fonts)) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(read.data());
  }
  state.SetItemsProcessed(state.iterations() * kPages * kZones);
}
BENCHMARK(BM_PageCacheSaveAndLoad)->Unit(benchmark::kMillisecond);

void BM_PlainPugixmlWriteAndParse(benchmark::State& state) {
  const TvxDrevaPages& pages = loaded_pages();
  const std::string file = bench_folder() + "plain.xml";
  for (auto _ : state) {
    {
      pugi::xml_document document;
      pugi::xml_node declaration = document.append_child(pugi::node_declaration);
      declaration.append_attribute("version") = "1.0";
      declaration.append_attribute("encoding") = "UTF-8";
      pugi::xml_node root = document.append_child("Document");
      pugi::xml_node fonts = root.append_child("Fonts");
      for (int f = 0; f < 20; ++f) {
        pugi::xml_node font = fonts.append_child("Font");
        font.append_attribute("Id") = f;
        font.text() = ("Font " + std::to_string(f)).c_str();
      }
      char number[128];
      for (size_t p = 0; p < pages.size(); ++p) {
        const TvxDrevaPage& page = pages[p];
        pugi::xml_node node = root.append_child("Page");
        node.append_attribute("Id") = static_cast<int>(p);
        node.append_attribute("Unit") = "Twips";
        node.append_attribute("Width") = page.PageWidth;
        node.append_attribute("Height") = page.PageHeight;
        node.append_attribute("Language") = "";
        node.append_attribute("LanguageConfidence") = "0.00";
        pugi::xml_node table = node.append_child("Table");
        table.append_attribute("HeaderZone") = "0,0,0,0";
        table.append_child("Columns");
        node.append_child("Text").text() = vx::utf16_to_utf8(page.PageContent).c_str();
        pugi::xml_node zones = node.append_child("Zones");
        for (const TvxDrevaZone& zone : page.Zones) {
          pugi::xml_node z = zones.append_child("Zone");
          std::snprintf(number, sizeof number, "%g,%g,%g,%g", zone.Rect.Left, zone.Rect.Top, zone.Rect.Width,
                        zone.Rect.Height);
          z.append_attribute("Area") = number;
          z.append_attribute("Line") = zone.Line;
          std::snprintf(number, sizeof number, "%.2f", zone.Confidence);
          z.append_attribute("Confidence") = number;
          z.append_attribute("Font") = zone.Font;
          std::snprintf(number, sizeof number, "%.2f", zone.Size);
          z.append_attribute("Size") = number;
          z.append_attribute("Type") = "Text";
          z.append_attribute("SubType") = zone.SubType.c_str();
          z.append_attribute("VarType") = "UCS4STR";
          z.append_attribute("DataType") = "vxDT_Undefined";
          z.text() = vx::utf16_to_utf8(zone.Text).c_str();
        }
        node.append_child("Blocks");
      }
      document.save_file(file.c_str(), "", pugi::format_raw);
    }
    pugi::xml_document parsed;
    parsed.load_file(file.c_str());
    size_t seen = 0;
    for (const pugi::xml_node& node : parsed.document_element().children("Page")) seen += walk_page(node);
    benchmark::DoNotOptimize(seen);
  }
  state.SetItemsProcessed(state.iterations() * kPages * kZones);
}
BENCHMARK(BM_PlainPugixmlWriteAndParse)->Unit(benchmark::kMillisecond);

}  // namespace

VX_BENCH_PEER(BM_LoadDrevaDocCompilerZIP, BM_PlainLibzipPugixml);
VX_BENCH_PEER(BM_PageCacheSaveAndLoad, BM_PlainPugixmlWriteAndParse);

// "--without-heap-policy" (first argument) leaves the C library's defaults
// in place, for a comparison with the plain heap.
int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--without-heap-policy") == 0) {
    argv[1] = argv[0];
    --argc;
    ++argv;
  } else if (!vx::keep_freed_heap_for_reuse()) {  // as the daemon runs
    std::printf("the C library refused the heap policy\n");
    return 1;
  }
  return vx::bench::run_with_ratios(argc, argv);
}
