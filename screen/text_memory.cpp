#include "screen/text_memory.h"

#include <algorithm>
#include <cstdint>

TextScreen text_screen{};
Cell* const FARPTR = text_screen.cells;

namespace {
constexpr Cell BLANK_AFTER_MODE_SET = make_cell(' ', LIGHT_GREY);
}  // namespace

void SETMODE(int /*mode*/) {
  // Every caller asks for mode 3, the 80x25 colour text mode, which is the
  // only mode this screen has.
  for (Cell& cell : text_screen.cells) cell = BLANK_AFTER_MODE_SET;
  text_screen.cursor = {0, 0};
}

void CURSOR_AT(int x, int y) { text_screen.cursor = {x, y}; }

void CHARPUT(std::uint8_t character, int attribute, unsigned x, unsigned y) {
  unsigned index = y * SCREEN_COLUMNS + x;
  if (index >= SCREEN_CELLS) return;
  FARPTR[index] = make_cell(character, static_cast<std::uint8_t>(attribute & 0xFF));
}

void PUTARRAY(const Cell* integer_array, int size, int offset) {
  // The part of [offset, offset + size) that lies on the screen, in one copy.
  std::int64_t first = std::max<std::int64_t>(offset, 0);
  std::int64_t end = std::min<std::int64_t>(std::int64_t{offset} + size, SCREEN_CELLS);
  if (first < end) std::copy(integer_array + (first - offset), integer_array + (end - offset), FARPTR + first);
}

int GETCHARACTER() {
  CursorPos at = text_screen.cursor;
  int index = cell_index(at.y, at.x);
  if (index < 0 || index >= SCREEN_CELLS) return 0;
  return cell_character(FARPTR[index]);
}

void CLEAR_BOTTOM() {
  for (unsigned y = 9; y <= 24; ++y)
    for (unsigned x = 0; x <= 79; ++x) CHARPUT(' ', 0, x, y);
}
