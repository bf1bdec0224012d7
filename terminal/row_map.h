// Which row of the terminal shows each row of the text memory. A terminal of
// 25 rows or more shows every row in its place. One of 24 rows (the default
// of most terminal windows, and the pty a BBS gives a door) shows all but one
// row that is blank on the screen of the moment: the rows below it move up
// one, so the picture is whole and nothing of it is lost.
//
//     text memory          terminal of 24 rows, row 23 left out
//      0 +--------+         0 +--------+
//        | ...    |           | ...    |
//     22 | ...    |        22 | ...    |
//     23 |        |        23 | row 24 |
//     24 | row 24 |
#pragma once

#include <algorithm>
#include <optional>

#include "terminal/visible_cell.h"
#include "screen/text_memory.h"

class RowMap {
 public:
  static constexpr int NONE = -1;

  // Every row in its own place.
  constexpr RowMap() = default;
  static constexpr RowMap leaving_out(int screen_row) {
    RowMap map;
    map.left_out_ = screen_row;
    return map;
  }

  constexpr int left_out() const { return left_out_; }
  constexpr int terminal_rows() const { return left_out_ == NONE ? SCREEN_ROWS : SCREEN_ROWS - 1; }
  // The terminal row that shows `screen_row`, or NONE for the row left out.
  constexpr int terminal_row(int screen_row) const {
    if (left_out_ == NONE || screen_row < left_out_) return screen_row;
    return screen_row == left_out_ ? NONE : screen_row - 1;
  }
  // Where a cursor on `screen_row` stands: on the left-out row (the cursor is
  // hidden then), the row that moved into its place.
  constexpr int cursor_row(int screen_row) const {
    int row = terminal_row(screen_row);
    return row != NONE ? row : std::min(screen_row, terminal_rows() - 1);
  }

  friend constexpr bool operator==(RowMap, RowMap) = default;

 private:
  int left_out_ = NONE;
};

// Nothing but black can be seen in `row` of `screen` (VisibleCell::
// shows_only_black): a row that hides nothing when it is left out or drawn
// over.
bool row_shows_only_black(const TextScreen& screen, int row, const CellLooks& looks);

// How a terminal of `columns` x `rows` shows `screen`: every row in its place
// from 80x25 up; on a terminal of 80 columns or more and 24 rows, all but the
// lowest row in which nothing but black can be seen (VisibleCell::
// shows_only_black) and where a shown cursor does not stand (`cursor_row`,
// RowMap::NONE when the cursor is hidden). Nothing when the screen cannot be
// shown whole: a terminal narrower than 80 or lower than 24, or one of 24
// rows and a screen without such a row.
std::optional<RowMap> choose_row_map(const TextScreen& screen, int cursor_row, int columns, int rows,
                                     const CellLooks& looks);
