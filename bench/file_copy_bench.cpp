// TvxFiles.CopyFile32 (overwriting) of a 64 MiB file beside
// std::filesystem::copy_file, in one run. The files live in a temp folder
// that is removed afterwards.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "bench/peer_ratio.h"
#include "foundation/vx_files.h"
#include "platform/text/text_convert.h"

namespace {

// Times two ways of copying one 64 MiB file and reports bytes per second. A function-local static
// makes the source on first use, and both benchmarks ask for its path before their loop, so
// filling it stays outside the timing. Each copies to a target name of its own: its first pass
// creates that file, later ones replace it.
constexpr size_t kSize = size_t(64) << 20;

// The temp folder with the 64 MiB source; removed at exit.
class Folder {
 public:
  Folder() {
    std::string tmpl = std::filesystem::temp_directory_path().string() + "/vxcopybench-XXXXXX";
    // mkdtemp writes the chosen name over the X's in place, so tmpl names the real folder only
    // after this call.
    if (!mkdtemp(tmpl.data())) std::abort();
    path_ = tmpl + "/";
    std::string block(1 << 20, '\0');
    uint32_t x = 1;
    std::ofstream out(path_ + "source.bin", std::ios::binary);
    for (size_t done = 0; done < kSize; done += block.size()) {
      for (auto& c : block) {
        // x runs on from block to block, so the 64 blocks differ. The top byte is used because the
        // low bits of such a generator repeat after short periods.
        x = x * 1664525u + 1013904223u;
        c = static_cast<char>(x >> 24);
      }
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
  }
  ~Folder() {
    // With an error_code a failed removal does not throw, which in a destructor would end the
    // program.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

const Folder& folder() {
  static Folder f;
  return f;
}

void BM_CopyFile32(benchmark::State& state) {
  const std::u16string source = vx::utf8_to_utf16(folder().path() + "source.bin");
  const std::u16string target = vx::utf8_to_utf16(folder().path() + "ours.bin");
  for (auto _ : state)
    if (!TvxFiles::CopyFile32(source, target, uint32_t(0))) state.SkipWithError("copy failed");
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kSize));
}

void BM_StdFilesystemCopyFile(benchmark::State& state) {
  const std::string source = folder().path() + "source.bin";
  const std::string target = folder().path() + "std.bin";
  for (auto _ : state)
    if (!std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing))
      state.SkipWithError("copy failed");
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kSize));
}

BENCHMARK(BM_CopyFile32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdFilesystemCopyFile)->Unit(benchmark::kMillisecond);

}  // namespace

VX_BENCH_PEER(BM_CopyFile32, BM_StdFilesystemCopyFile);
VX_BENCH_MAIN_WITH_RATIOS()
