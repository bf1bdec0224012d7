// The essay screen's layout: rows 10-24 of the screen.
#pragma once

#include <array>

#include "screen/text_memory.h"

constexpr int ESSAY_SCREEN_CELL = 800;  // row 10
constexpr int ESSAY_SCREEN_CELLS = 1200;

// The editable area inside the box.
constexpr int ESSAY_FIRST_COLUMN = 7, ESSAY_LAST_COLUMN = 73;
constexpr int ESSAY_FIRST_ROW = 13, ESSAY_LAST_ROW = 21;
constexpr std::uint8_t ESSAY_TEXT_ATTRIBUTE = 0x04;  // red

extern const std::array<Cell, ESSAY_SCREEN_CELLS> essay_screen;
