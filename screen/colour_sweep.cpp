/*
 * Animates by rewriting attributes alone: each frame moves them one cell left, feeds one in at the
 * right, draws the line and then waits. Drawing precedes the wait because the delay presents the
 * screen.
 */
#include "screen/colour_sweep.h"

#include <array>

#include "screen/console.h"
#include "screen/pc_vocabulary.h"
#include "screen/text_memory.h"

namespace {

// The waves, in the order they enter at the right edge: six runs of 15.
constexpr std::array<std::uint16_t, 90> colors = [] {
  constexpr std::uint16_t runs[6] = {RED, LIGHT_RED, DARK_GREY, RED, LIGHT_RED, DARK_GREY};
  std::array<std::uint16_t, 90> table{};
  for (int i = 0; i < 90; ++i) table[i] = runs[i / 15];
  return table;
}();

constexpr int CELLS = SWEEP_LINE_BYTES / 2;
constexpr int FIRST_PHASE_FRAMES = 90;
constexpr int SECOND_PHASE_FRAMES = 80;

void show(const std::uint8_t* line, std::int16_t offset) {
  Cell cells[CELLS];
  for (int k = 0; k < CELLS; ++k) cells[k] = make_cell(line[2 * k], line[2 * k + 1]);
  PUTARRAY(cells, CELLS, offset);
}

// Every attribute moves one cell to the left; `entering` comes in at cell 79.
void shift_and_feed(std::uint8_t* line, std::uint8_t entering) {
  // Going upward reads each right neighbour before it is overwritten; downward would smear cell
  // 79's attribute over the line.
  for (int k = 0; k < CELLS - 1; ++k) line[2 * k + 1] = line[2 * k + 3];
  line[2 * (CELLS - 1) + 1] = entering;
}

}  // namespace

void FANCY_LINE(std::uint8_t* line, std::int16_t offset) {
  for (int k = 0; k < CELLS; ++k) line[2 * k + 1] = SWEEP_RESTING_ATTRIBUTE;
  show(line, offset);
  for (std::uint16_t count = 0; count < FIRST_PHASE_FRAMES; ++count) {
    shift_and_feed(line, static_cast<std::uint8_t>(colors[count] & 0xFF));
    show(line, offset);
    sweep_frame_delay();
  }
  // The last colour entered at cell 79, so 79 shifts bring it to cell 0 and the 80th drops it;
  // fewer would leave red or unswept cells behind.
  for (std::uint16_t count = 0; count < SECOND_PHASE_FRAMES; ++count) {
    shift_and_feed(line, SWEEP_RESTING_ATTRIBUTE);
    show(line, offset);
    sweep_frame_delay();
  }
}
