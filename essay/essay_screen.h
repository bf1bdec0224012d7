// The essay screen's layout: rows 10-24 of the screen.
#pragma once

#include <array>

#include "screen/text_memory.h"

constexpr int ESSAY_SCREEN_CELL = cell_index(10, 0);
constexpr int ESSAY_SCREEN_CELLS = 15 * SCREEN_COLUMNS;  // rows 10-24

// The editable area inside the box.
constexpr int ESSAY_FIRST_COLUMN = 7, ESSAY_LAST_COLUMN = 73;
constexpr int ESSAY_FIRST_ROW = 13, ESSAY_LAST_ROW = 21;
constexpr std::uint8_t ESSAY_TEXT_ATTRIBUTE = RED;

extern const std::array<Cell, ESSAY_SCREEN_CELLS> essay_screen;
