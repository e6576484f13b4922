// Replays a fuzz target over committed inputs without libFuzzer:
//   vx_fuzz_replay <target> <file or folder>...
// every file named on the command line, or found directly in a folder named
// there, is passed to the target's entry point once; in a folder, the notes
// of where copied seeds come from (SOURCES.md, LICENSE-*) are left out. Run by CTest under the
// sanitizers, so a reproducer kept in a corpus stays a regression test.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/replay_targets.h"

namespace {

bool is_provenance_file(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  return name == "SOURCES.md" || name.rfind("LICENSE-", 0) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  const ReplayTarget* target = nullptr;
  for (const ReplayTarget* t = kReplayTargets; argc > 1 && t->name != nullptr; ++t)
    if (std::strcmp(t->name, argv[1]) == 0) target = t;
  if (target == nullptr) {
    std::cerr << "usage: vx_fuzz_replay <target> <file or folder>...; targets:";
    for (const ReplayTarget* t = kReplayTargets; t->name != nullptr; ++t) std::cerr << ' ' << t->name;
    std::cerr << '\n';
    return 1;
  }
  std::vector<fs::path> inputs;
  for (int i = 2; i < argc; ++i) {
    const fs::path arg(argv[i]);
    if (fs::is_directory(arg)) {
      for (const auto& entry : fs::directory_iterator(arg))
        if (entry.is_regular_file() && !is_provenance_file(entry.path())) inputs.push_back(entry.path());
    } else {
      inputs.push_back(arg);
    }
  }
  std::sort(inputs.begin(), inputs.end());
  if (inputs.empty()) {
    std::cerr << "no inputs\n";
    return 1;
  }
  for (const fs::path& input : inputs) {
    std::ifstream in(input, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::cout << input.filename().string() << " (" << bytes.size() << " bytes)" << std::endl;
    target->run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
  std::cout << inputs.size() << " inputs replayed\n";
  return 0;
}
