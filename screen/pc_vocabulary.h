// The PC's vocabulary, in one place: the cell and its index, the key codes
// and scan codes the program tells apart, the attributes it draws in and the
// code page 437 glyphs it names. The program, the tests and the benchmarks
// all speak of keys, colours and glyphs by these names, never by number.
#pragma once

#include <cstdint>

// ---------------------------------------------------------------------------
// Cells. One screen cell: the low byte is the character (code page 437), the
// high byte the attribute (bits 0-3 foreground, bits 4-6 background).

using Cell = std::uint16_t;

constexpr int SCREEN_COLUMNS = 80;
constexpr int SCREEN_ROWS = 25;
constexpr int SCREEN_CELLS = SCREEN_COLUMNS * SCREEN_ROWS;

constexpr Cell make_cell(std::uint8_t character, std::uint8_t attribute) {
  return static_cast<Cell>(character | (attribute << 8));
}
constexpr std::uint8_t cell_character(Cell cell) { return static_cast<std::uint8_t>(cell & 0xFF); }
constexpr std::uint8_t cell_attribute(Cell cell) { return static_cast<std::uint8_t>(cell >> 8); }

// Cells are counted row by row from the top left, so a run of cells goes on
// from column 79 to column 0 of the next row: row 12 starts at cell 960.
constexpr int cell_index(int row, int column) { return row * SCREEN_COLUMNS + column; }

// ---------------------------------------------------------------------------
// Key codes, as getch gives them. An extended key gives KEY_EXTENDED first
// and its scan code (below) on the next read.

constexpr std::uint8_t KEY_EXTENDED = 0;
constexpr std::uint8_t KEY_BACKSPACE = 8;
constexpr std::uint8_t KEY_TAB = 9;
constexpr std::uint8_t KEY_ENTER = 13;
constexpr std::uint8_t KEY_CTRL_C = 3;
constexpr std::uint8_t KEY_CTRL_Z = 26;
constexpr std::uint8_t KEY_ESC = 27;
constexpr std::uint8_t KEY_SPACE = 32;
constexpr std::uint8_t KEY_DEL = 127;  // never text: a control code on the PC too

// A typed character: printable ASCII and the code page's upper half, as the
// console gives every character typed that has a code page 437 form (one
// that has none rings the bell there). Control codes and DEL are never text.
constexpr bool is_text_key(int code) { return (code >= 0x20 && code <= 0x7E) || (code >= 0x80 && code <= 0xFF); }

// PC scan codes of the extended keys the program tells apart.
namespace scan {
constexpr std::uint8_t ALT_D = 0x20;
constexpr std::uint8_t F1 = 0x3B;
constexpr std::uint8_t HOME = 0x47;
constexpr std::uint8_t UP = 0x48;
constexpr std::uint8_t PAGE_UP = 0x49;
constexpr std::uint8_t LEFT = 0x4B;
constexpr std::uint8_t RIGHT = 0x4D;
constexpr std::uint8_t END = 0x4F;
constexpr std::uint8_t DOWN = 0x50;
constexpr std::uint8_t PAGE_DOWN = 0x51;
constexpr std::uint8_t INSERT = 0x52;
constexpr std::uint8_t DELETE = 0x53;
constexpr std::uint8_t CTRL_END = 0x75;
constexpr std::uint8_t CTRL_HOME = 0x77;
}  // namespace scan

// ---------------------------------------------------------------------------
// Attributes in use: foreground in the low four bits, background in the next
// three, in the PC's 16-colour text palette.

constexpr std::uint8_t BLACK = 0x00;          // also the cleared lower screen
constexpr std::uint8_t RED = 0x04;
constexpr std::uint8_t LIGHT_GREY = 0x07;     // what a mode set leaves
constexpr std::uint8_t DARK_GREY = 0x08;      // every swept line at rest
constexpr std::uint8_t LIGHT_RED = 0x0C;
constexpr std::uint8_t WHITE = 0x0F;
constexpr std::uint8_t BLACK_ON_GREY = 0x70;  // a raised button's label
constexpr std::uint8_t WHITE_ON_GREY = 0x7F;  // a raised button's left edge
constexpr std::uint8_t WHITE_ON_RED = 0x4F;   // the line that warns of a limit

// ---------------------------------------------------------------------------
// Code page 437 glyphs the program draws or writes by name.

constexpr std::uint8_t BOX_HORIZONTAL = 0xC4;    // single line
constexpr std::uint8_t BOX_VERTICAL = 0xB3;
constexpr std::uint8_t BOX_TOP_LEFT = 0xDA;
constexpr std::uint8_t BOX_TOP_RIGHT = 0xBF;
constexpr std::uint8_t BOX_BOTTOM_LEFT = 0xC0;
constexpr std::uint8_t BOX_BOTTOM_RIGHT = 0xD9;
constexpr std::uint8_t BLOCK_FULL = 0xDB;
constexpr std::uint8_t BLOCK_LOWER_HALF = 0xDC;
constexpr std::uint8_t BLOCK_UPPER_HALF = 0xDF;
constexpr std::uint8_t MIDDLE_DOT = 0xFA;        // the answer field's dots
constexpr std::uint8_t SQUARE = 0xFE;            // a small filled square
