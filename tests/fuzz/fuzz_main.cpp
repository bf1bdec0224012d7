// The libFuzzer entry of one target, chosen by MORVEX_FUZZ_ENTRY at build
// time. A broken promise aborts, so that libFuzzer keeps the input.
#include <cstdio>
#include <cstdlib>

#include "tests/fuzz/fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string failure = MORVEX_FUZZ_ENTRY(std::span<const std::uint8_t>(data, size));
  if (!failure.empty()) {
    std::fprintf(stderr, "broken promise: %s\n", failure.c_str());
    std::abort();
  }
  return 0;
}
