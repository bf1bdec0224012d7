// When two cells look the same on a terminal: the rule the floor and the
// naive repaint share with our renderer, so that all of them are measured
// against the same idea of "visibly changed".
//
//     ' ' fg 7 bg 0  vs  ' ' fg 4 bg 0   the same: a blank has no foreground
//     0x00, 0x20, 0xFF in one background  the same: all three are blank
//     '█' fg 4 bg 0  vs  '█' fg 4 bg 7   the same: a full block hides its background
#pragma once

#include <cstdint>

#include "screen/terminal/cp437.h"
#include "screen/text_memory.h"

struct VisibleCell {
  std::uint8_t code;  // blanks folded into the space
  int fg;             // -1: cannot be seen
  int bg;             // -1: cannot be seen
  friend bool operator==(VisibleCell, VisibleCell) = default;
};

inline VisibleCell visible_cell(Cell cell) {
  std::uint8_t code = cp437_is_blank(cell_character(cell)) ? std::uint8_t{' '} : cell_character(cell);
  int attribute = cell_attribute(cell);
  return {code, code == ' ' ? -1 : attribute & 0x0F, code == CP437_FULL_BLOCK ? -1 : (attribute >> 4) & 0x07};
}
