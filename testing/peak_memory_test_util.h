// The growth of the process's peak resident memory (VmHWM) over one call,
// for tests that bound what a call holds at its peak: the peak is reset to
// the present first, so what earlier tests held does not hide it. Test-only;
// one call at a time per process.
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

namespace vx::test {

// VmHWM in bytes; -1 when unknown.
inline int64_t peak_resident_bytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6)) * 1024;
  return -1;
}

// How far run raises the peak above the resident memory before it; -1 when
// the system does not let the peak be reset.
template <class Run>
int64_t peak_growth_bytes(Run run) {
  FILE* clear = std::fopen("/proc/self/clear_refs", "w");
  if (!clear) return -1;
  const bool reset = std::fputs("5", clear) >= 0;
  if (std::fclose(clear) != 0 || !reset) return -1;
  const int64_t before = peak_resident_bytes();
  run();
  const int64_t after = peak_resident_bytes();
  return before < 0 || after < 0 ? -1 : after - before;
}

}  // namespace vx::test
