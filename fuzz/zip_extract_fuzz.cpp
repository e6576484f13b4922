// Fuzz target: zip extraction. The input is the archive; every path that
// GetFilesFromZip lists must exist as a file below the target folder, and
// nothing may appear outside it. GetFileFromZip writes only its out file.
#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/vx_files.h"
#include "foundation/zip_limits.h"
#include "fuzz/fuzz_temp.h"
#include "platform/classes/string_list.h"
#include "platform/text/text_convert.h"

namespace fs = std::filesystem;

namespace {

// The names directly in `folder`.
std::string listing(const std::string& folder) {
  std::string names;
  for (const auto& entry : fs::directory_iterator(folder)) names += entry.path().filename().string() + "\n";
  return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string root = [] {
    vx::ZipLimits limits;  // small enough for many runs a second
    limits.max_extracted_bytes = 16 << 20;
    limits.max_entries = 5000;
    vx::set_zip_limits(limits);
    fs::create_directory(fuzz_temp_folder() + "work");
    return fuzz_temp_folder() + "work/";
  }();
  const std::string archive = root + "in.zip";
  std::ofstream(archive, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), size);
  const std::string before = listing(root);

  const std::string target = root + "target/";
  TStringList content;
  TvxFiles::GetFilesFromZip(vx::utf8_to_utf16(archive), vx::utf8_to_utf16(target), &content);
  for (int32_t i = 0; i < content.Count(); ++i) {
    const std::string path = vx::utf16_to_utf8(content[i]);
    fuzz_check(path.compare(0, target.size(), target) == 0, "listed path below the target");
    fuzz_check(fs::is_regular_file(fs::symlink_status(path)), "listed path exists as a file");
    const std::string real_target = fs::canonical(target).string() + "/";
    fuzz_check(fs::canonical(path).string().compare(0, real_target.size(), real_target) == 0,
               "listed path resolves below the target");
  }
  fs::remove_all(target);
  fuzz_check(listing(root) == before, "nothing written beside the target");
  fuzz_check(listing(fuzz_temp_folder()) == "work\n", "nothing written above the target");

  const std::string out = root + "first.bin";
  TvxFiles::GetFileFromZip(vx::utf8_to_utf16(out), vx::utf8_to_utf16(archive));
  fs::remove(out);
  fuzz_check(listing(root) == before, "nothing written beside the out file");
  return 0;
}
