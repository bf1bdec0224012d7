// Moving the terminal's cursor: the cheapest of the ways the terminal knows
// from where the cursor stands to a cell, weighed in bytes.
#pragma once

#include <cstdint>
#include <string>

#include "terminal/terminal_profile.h"
#include "terminal/terminal_state.h"
#include "terminal/visible_cell.h"

// A way from the cursor to a cell: either one absolute positioning, or a
// vertical part and a horizontal part. Carriage returns go first (they also
// settle a cursor that stands on the last column), rewrites last, on the
// target row.
struct CursorMove {
  enum class H : std::uint8_t { none, cr, cuf, cub, bs, cha, rewrite, cr_cuf, cr_rewrite };
  enum class V : std::uint8_t { none, lf, cud, cuu, vpa };
  bool absolute = true;
  H h = H::none;
  V v = V::none;
  int cost = 0;  // bytes
};

// Where the screen's top-left cell stands on the terminal: (0, 0) unless a
// larger terminal shows the screen in its middle. Moves are worked out in
// the screen's cells and sent in the terminal's.
struct ScreenOrigin {
  int x = 0;
  int y = 0;
  friend bool operator==(ScreenOrigin, ScreenOrigin) = default;
};

// The ways a terminal of `profile` knows, over what `terminal` shows.
class CursorMotion {
 public:
  CursorMotion(const TerminalProfile& profile, const CellLooks& looks, ScreenOrigin origin = {})
      : profile_(profile), looks_(looks), origin_(origin) {}

  // The cheapest way from the cursor to column x, row y of the terminal.
  CursorMove cheapest(const TerminalState& terminal, int x, int y) const;
  // Appends that way to `out` and puts the cursor there; false when the
  // cursor stood there already and nothing was sent.
  bool move(TerminalState& terminal, int x, int y, std::string& out) const;

 private:
  int rewrite_cost(const TerminalState& terminal, int y, int from_x, int to_x) const;
  static bool already_at(const TerminalState& terminal, int x, int y) {
    return terminal.cursor == TerminalState::Cursor::known && terminal.cursor_x == x && terminal.cursor_y == y;
  }

  const TerminalProfile& profile_;
  const CellLooks& looks_;
  ScreenOrigin origin_;
};
