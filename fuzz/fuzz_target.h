// The entry point every fuzz target of fuzz/ defines: libFuzzer calls it with
// each input under `make fuzz`; replay_main.cpp calls it once per committed
// corpus file under `make test`. A target reports a broken property with
// fuzz_check, which aborts so that both drivers see a crash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

inline void fuzz_check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "fuzz property broken: %s\n", what);
  std::abort();
}
