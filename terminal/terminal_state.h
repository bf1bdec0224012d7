// What the renderer knows of the terminal: what every cell shows, where the
// cursor is and whether it is shown, what the pen holds. It is a value: a
// frame may be drawn on a copy, which is then kept or dropped.
#pragma once

#include <array>
#include <cstdint>

#include "terminal/pen.h"
#include "terminal/visible_cell.h"
#include "screen/text_memory.h"

struct TerminalState {
  // Where the terminal's cursor is: known, or known to be on its row's last
  // column after a glyph was written there (a terminal may hold a pending
  // wrap there, so only moves that set the column are trusted), or unknown.
  enum class Cursor : std::uint8_t { known, at_right_edge, unknown };

  // The cells of the terminal's first 25 rows, 80 columns each, by terminal
  // row (see RowMap); what they hold counts only while `shown_valid`.
  std::array<VisibleCell, SCREEN_CELLS> shown{};
  bool shown_valid = false;
  Cursor cursor = Cursor::unknown;
  int cursor_x = 0;
  int cursor_y = 0;
  bool cursor_shown = true;
  Pen pen;

  VisibleCell& at(int x, int y) { return shown[static_cast<std::size_t>(y * SCREEN_COLUMNS + x)]; }
  VisibleCell at(int x, int y) const { return shown[static_cast<std::size_t>(y * SCREEN_COLUMNS + x)]; }

  // What the terminal shows has gone or changed behind our back.
  void forget() {
    shown_valid = false;
    cursor = Cursor::unknown;
    pen = Pen{};
  }
};
