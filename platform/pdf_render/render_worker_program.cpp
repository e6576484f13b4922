/*
 * Picks the worker program by trying paths in a fixed order, recording each in looked_at before
 * testing it and returning the first that is_program accepts, so a caller can name the paths when
 * the result is empty.
 */
#include "platform/pdf_render/render_worker_program.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace vx::pdf_render {

namespace {

bool is_program(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

ProcessSetting<std::string>& render_worker_program_setting() {
  static ProcessSetting<std::string> setting;
  return setting;
}

std::string find_render_worker(std::vector<std::string>& looked_at) {
  looked_at.clear();
  const std::string set = render_worker_program_setting().get();
  if (!set.empty()) {
    looked_at.push_back(set);
    // A path that was set decides alone: if it is no executable regular file, the search ends
    // empty without trying the paths below.
    return is_program(set) ? set : std::string();
  }
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    const std::string beside = (self.parent_path() / "vxpdfrender").string();
    looked_at.push_back(beside);
    if (is_program(beside)) return beside;
  }
#ifdef VX_PDFRENDER_BUILD_PATH
  looked_at.push_back(VX_PDFRENDER_BUILD_PATH);
  if (is_program(VX_PDFRENDER_BUILD_PATH)) return VX_PDFRENDER_BUILD_PATH;
#endif
  return {};
}

}  // namespace vx::pdf_render
