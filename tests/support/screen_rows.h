// One row of the text memory as text art, so that a failing test reads like
// a picture: its characters as they are, or its colours one hex digit a cell.
#pragma once

#include <string>

#include "screen/text_memory.h"

// Columns `from` to `from + count - 1` of `row`, code page 437 bytes as they are.
inline std::string screen_row_text(int row, int from = 0, int count = SCREEN_COLUMNS) {
  std::string text;
  for (int x = from; x < from + count; ++x) text += static_cast<char>(cell_character(FARPTR[cell_index(row, x)]));
  return text;
}

// The foreground colours of `row`, one hex digit per cell.
inline std::string screen_row_colours(int row) {
  std::string out;
  for (int x = 0; x < SCREEN_COLUMNS; ++x) out += "0123456789abcdef"[cell_attribute(FARPTR[cell_index(row, x)]) & 0xF];
  return out;
}
