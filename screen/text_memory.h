// The 80x25 colour text memory, the hardware cursor and the six drawing
// primitives. Everything the program shows is stored here first; the console
// layer brings the memory to the terminal before every wait.
#pragma once

#include <cstdint>

#include "screen/pc_vocabulary.h"

struct CursorPos {
  int x = 0;  // column 0-79
  int y = 0;  // row 0-24
  friend bool operator==(CursorPos, CursorPos) = default;
};

// The memory itself and the cursor. Only the primitives below, the console's
// line echo and stores through FARPTR change them.
struct TextScreen {
  Cell cells[SCREEN_CELLS];
  CursorPos cursor;
};
extern TextScreen text_screen;

// Cell 0 of the colour text memory; cell i lies at FARPTR + i.
extern Cell* const FARPTR;

// Mode 3: all 2000 cells become a space in attribute 0x07, cursor home.
void SETMODE(int mode);
void CURSOR_AT(int x, int y);
void CHARPUT(std::uint8_t character, int attribute, unsigned x, unsigned y);
// Copies size cells to consecutive indexes from offset. Cells that would land
// at index 2000 or more are not part of the screen and are dropped.
void PUTARRAY(const Cell* integer_array, int size, int offset);
// The character under the cursor, 0-255.
int GETCHARACTER();
// Rows 9-24 become spaces in attribute 0x00; rows 0-8 and the cursor stay.
void CLEAR_BOTTOM();
