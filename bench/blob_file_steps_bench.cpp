// The file steps of one referenced blob in the document pipeline, from the
// queue's file to its deletion, three ways in one run (64 KiB files in a
// temp folder, made anew before each iteration outside the timing):
//   Work: as the pipeline does them (vx::copy_to_free_name, the described
//     blob slot, the index log's size, the export's two chmod calls from the
//     slot's permission bits, vx::remove_work_file for the copy and the
//     queue's file);
//   General: the same results through the general functions (FileExists,
//     GetFreeFileName, CopyFile32, the looked-up blob slot, TouchFile,
//     FileExists and FileSetAttr twice, FileExists and ForceDeleteFile for
//     each delete);
//   Bare: the floor, the calls no way of doing the steps can leave out, as
//     bare system calls (those of pipeline_bench_file_calls.h).
// The ratios are Work and General against Bare, alternated per round.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "bench/peer_ratio.h"
#include "bench/pipeline_bench_file_calls.h"
#include "foundation/document_blob_slots.h"
#include "foundation/vx_files.h"
#include "foundation/work_copy.h"
#include "platform/files/file_attributes.h"
#include "platform/files/file_io.h"
#include "platform/files/file_search.h"
#include "platform/text/text_convert.h"

namespace {

constexpr size_t kBlobBytes = 64 * 1024;

// The queue's folder and the temp folder; removed at exit.
class Folders {
 public:
  Folders() {
    std::string tmpl = std::filesystem::temp_directory_path().string() + "/vxblobsteps-XXXXXX";
    if (!mkdtemp(tmpl.data())) std::abort();
    root_ = tmpl + "/";
    std::filesystem::create_directories(root_ + "blobs");
    std::filesystem::create_directories(root_ + "temp");
    std::filesystem::create_directories(root_ + "bare");
    bytes_.assign(kBlobBytes, '\0');
    for (size_t i = 0; i < bytes_.size(); ++i) bytes_[i] = static_cast<char>(i * 131 + 7);
  }
  ~Folders() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  std::string source() const { return root_ + "blobs/d1b1.pdf"; }
  std::string target() const { return root_ + "temp/d1b1.pdf"; }
  // The queue's file, made anew.
  bool make_source() const {
    vx::ReplaceOptions options;
    options.durability = vx::Durability::none;
    options.mode = 0644;
    return vx::replace_file(source(), bytes_, options).ok();
  }
  // The bare calls' own folder (they make their files in it).
  std::string bare() const { return root_ + "bare/"; }

 private:
  std::string root_;
  std::string bytes_;
};

const Folders& folders() {
  static Folders f;
  return f;
}

void BM_BlobFileSteps_Work(benchmark::State& state) {
  const std::u16string source = vx::utf8_to_utf16(folders().source());
  const std::u16string target = vx::utf8_to_utf16(folders().target());
  for (auto _ : state) {
    state.PauseTiming();
    if (!folders().make_source()) state.SkipWithError("cannot make the source");
    state.ResumeTiming();
    vx::WorkCopy copy;
    if (vx::copy_to_free_name(source, target, nullptr, copy) != vx::WorkCopyResult::copied) {
      state.SkipWithError("copy failed");
      break;
    }
    TvxDocumentBlobs blobs;
    vx::add_described_blob(blobs, copy.file, u"Blob", u"Invoice", vxDO_TempData, copy.size, copy.mode);
    benchmark::DoNotOptimize(TvxFiles::GetFileSize(copy.file));
    const std::string path = vx::utf16_to_utf8(copy.file);
    const mode_t read_only = copy.mode & ~mode_t(0222);
    if (::chmod(path.c_str(), read_only) != 0 || ::chmod(path.c_str(), read_only | S_IWUSR) != 0)
      state.SkipWithError("chmod failed");
    vx::remove_work_file(copy.file);
    vx::remove_work_file(source);
  }
}

void BM_BlobFileSteps_General(benchmark::State& state) {
  const std::u16string source = vx::utf8_to_utf16(folders().source());
  const std::u16string temp_name = vx::utf8_to_utf16(folders().target());
  for (auto _ : state) {
    state.PauseTiming();
    if (!folders().make_source()) state.SkipWithError("cannot make the source");
    state.ResumeTiming();
    if (!TvxFiles::FileExists(source)) state.SkipWithError("no source");
    const std::u16string target = TvxFiles::GetFreeFileName(temp_name, 99999999, u"-", false, false);
    if (!TvxFiles::CopyFile32(source, target)) {
      state.SkipWithError("copy failed");
      break;
    }
    TvxDocumentBlobs blobs;
    vx::add_document_blob(blobs, target, u"Blob", nullptr, "", vxDO_TempData, 0);
    TvxFiles::TouchFile(target);
    benchmark::DoNotOptimize(TvxFiles::GetFileSize(target));
    if (!TvxFiles::FileExists(target) ||
        FileSetAttr(target, blobs[0].Attributes | static_cast<int32_t>(vx::faReadOnly)) != 0)
      state.SkipWithError("chmod failed");
    FileSetAttr(target, blobs[0].Attributes);
    if (TvxFiles::FileExists(target)) TvxFiles::ForceDeleteFile(target);
    if (TvxFiles::FileExists(source)) TvxFiles::ForceDeleteFile(source);
  }
}

void BM_BlobFileSteps_Bare(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    std::optional<vx::bench::BareBlobFiles> files;
    files.emplace(folders().bare(), 1, 1);
    state.ResumeTiming();
    if (!files->run(0)) {
      state.SkipWithError(files->failure().c_str());
      break;
    }
    state.PauseTiming();
    files.reset();
    state.ResumeTiming();
  }
}

BENCHMARK(BM_BlobFileSteps_Work)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BlobFileSteps_General)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BlobFileSteps_Bare)->Unit(benchmark::kMicrosecond);

}  // namespace

VX_BENCH_PEER(BM_BlobFileSteps_Work, BM_BlobFileSteps_Bare);
VX_BENCH_PEER(BM_BlobFileSteps_General, BM_BlobFileSteps_Bare);
VX_BENCH_MAIN_WITH_RATIOS()
