// The colour sweep: two red waves run through one line from right to left,
// and the line is left at rest in dark grey.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

constexpr int SWEEP_LINE_BYTES = 160;  // 80 cells: character, attribute, ...
constexpr std::uint8_t SWEEP_RESTING_ATTRIBUTE = 0x08;

// Plays the sweep on the 80 cells from `offset` (a multiple of 80, 0 to 1920).
// Writes only the attribute bytes of `line`; on return all of them are 8.
void FANCY_LINE(std::uint8_t* line, std::int16_t offset);

using SweepLine = std::array<std::uint8_t, SWEEP_LINE_BYTES>;

// A sweep line holding `text` from `first_column`, spaces elsewhere. The
// attribute bytes hold spaces too; the sweep replaces them before showing.
constexpr SweepLine make_sweep_line(std::string_view text, int first_column) {
  SweepLine line{};
  for (int k = 0; k < SWEEP_LINE_BYTES / 2; ++k) {
    int at = k - first_column;
    bool in_text = at >= 0 && at < static_cast<int>(text.size());
    line[2 * k] = in_text ? static_cast<std::uint8_t>(text[at]) : ' ';
    line[2 * k + 1] = ' ';
  }
  return line;
}
