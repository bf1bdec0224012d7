#include "screen/colour_sweep.h"

#include <array>
#include <bit>
#include <cstring>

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
  // The line is laid out as the text memory is: where a cell's low byte
  // comes first, it is the cells already.
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(cells, line, sizeof cells);
  } else {
    for (int k = 0; k < CELLS; ++k) cells[k] = make_cell(line[2 * k], line[2 * k + 1]);
  }
  PUTARRAY(cells, CELLS, offset);
}

// The attribute bytes of eight bytes of a line, whatever the byte order.
constexpr std::uint64_t ATTRIBUTE_BYTES =
    std::bit_cast<std::uint64_t>(std::array<std::uint8_t, 8>{0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF});
constexpr int CELLS_PER_WORD = 4;

// Every attribute moves one cell to the left; `entering` comes in at cell 79.
// Four cells at a time, every frame: each takes its characters from itself
// and its attributes from the four one cell on, which are read before they
// are written over.
void shift_and_feed(std::uint8_t* line, std::uint8_t entering) {
  int k = 0;
  for (; k + CELLS_PER_WORD < CELLS; k += CELLS_PER_WORD) {
    std::uint64_t here, next;
    std::memcpy(&here, line + 2 * k, sizeof here);
    std::memcpy(&next, line + 2 * k + 2, sizeof next);
    here = (here & ~ATTRIBUTE_BYTES) | (next & ATTRIBUTE_BYTES);
    std::memcpy(line + 2 * k, &here, sizeof here);
  }
  for (; k < CELLS - 1; ++k) line[2 * k + 1] = line[2 * k + 3];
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
