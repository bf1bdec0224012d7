// The one clock of the terminal layer: CLOCK_MONOTONIC, which neither jumps
// with the wall clock nor stops being a pause when the system is busy.
#pragma once

#include <time.h>

#include <cstdint>

constexpr std::int64_t NS_PER_MS = 1'000'000;

inline std::int64_t monotonic_now_ns() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

inline std::int64_t monotonic_now_ms() { return monotonic_now_ns() / NS_PER_MS; }
