// The renderer: brings the terminal from what it shows to what the text
// memory holds, sending only what looks different. Only it and the rooms it
// draws with (cursor_motion, pen, size_notice) write escape sequences.
//
// What it assumes of the terminal: an ANSI terminal of at least 80 columns
// that takes CUP, CR, BS and CUF/CUB, and unless its profile asks for
// absolute rows also LF, CUU/CUD, CHA, VPA, ICH and DCH; EL and ED that fill
// with the pen's background where its profile says so (bce), used only to
// clear elsewhere; autowrap that can be turned off (?7l), or
// avoid_last_cell for a terminal that wraps regardless. Its glyphs and
// colours are those of its TerminalProfile.
//
// What it keeps: the terminal's size and state (TerminalState: the visible
// form of every cell it shows, the cursor, the pen), the cells of the last
// render to find what changed, which terminal row shows each row of the
// memory (RowMap: on a terminal of 24 rows, one row blank on the screen of
// the moment is left out), and where the screen stands on a terminal larger
// than 80x25 (Placement). It is a stateful object, one per terminal.
//
// A screen centred on a larger terminal has margins around it, which the
// full clear of a new screen paints black and nothing after it touches:
// that clear is always black then, an erased row tail reaches into the
// right margin only when it is black itself, and rows are never shifted
// (ICH and DCH would move cells into the margin or out of it).
//
//     terminal of 120x40, screen at column 20, row 7
//     +------------------------------------------+
//     |                 black                    |
//     |       +--------------------+             |
//     | black | the 80x25 screen   |   black     |
//     |       +--------------------+             |
//     |                 black                    |
//     +------------------------------------------+
//
// What it sends: set-up and restore at the ends of a session, and for each
// render the cheapest bytes it finds for the cells that look different,
// wrapped in a hidden cursor when the frame is more than a jump or two; or,
// on a terminal that cannot show the screen whole, the size notice once.
#pragma once

#include <cstdint>
#include <string>

#include "terminal/changed_rows.h"
#include "terminal/cursor_motion.h"
#include "terminal/row_map.h"
#include "terminal/terminal_profile.h"
#include "terminal/terminal_state.h"
#include "terminal/visible_cell.h"
#include "screen/text_memory.h"

// Where the 80x25 screen stands on a terminal larger than it. On a terminal
// of 80x25 or 80x24 the two are one and the same.
enum class Placement : std::uint8_t {
  centred,   // in the middle (each way on its own), the margins black
  top_left,  // in the top-left corner, the rest of the terminal left alone
};

struct RenderStats {
  std::uint64_t frames = 0;        // render calls
  std::uint64_t bytes = 0;         // bytes appended, set-up and restore included
  std::uint64_t cells_sent = 0;    // cells written to the terminal
  std::uint64_t cells_elided = 0;  // cells left alone because they looked the same
};

class Renderer {
 public:
  explicit Renderer(TerminalProfile profile, Placement placement = Placement::centred);

  // Bytes that prepare the terminal for drawing (autowrap off, attributes
  // reset, screen cleared) and mark what it shows as all blank.
  std::string begin_session();
  // Bytes that give the terminal back as it was (attributes reset, cursor
  // visible, autowrap on), leaving the last screen on view and the cursor
  // at the model's cursor; one at the start of a row of a screen with a
  // margin on its left goes to the start of the terminal's row, so that
  // what the shell writes next begins a line of its own.
  std::string end_session();

  // Appends to `out` the bytes that make the terminal show `screen`, with its
  // cursor at screen.cursor and shown or hidden as asked. Sends only the
  // cells that look different from what the terminal shows. Which row a
  // terminal of 24 rows leaves out is chosen anew for every screen; when
  // that changes, everything is repainted. When the terminal cannot show
  // `screen` whole (see choose_row_map), the notice stands instead: it is
  // drawn once, and nothing more is sent until a screen fits again.
  void render(const TextScreen& screen, bool cursor_visible, std::string& out);

  // The terminal's size in cells, 80x25 until told; 0 for either side is
  // unknown and counts as 80x25. It places the screen (see Placement); the
  // next render repaints everything, margins included.
  void resize(int columns, int rows);
  // Where the screen's top-left cell stands on the terminal.
  ScreenOrigin origin() const { return origin_; }
  // No screen at all fits the terminal: it is narrower than 80 or lower
  // than 24.
  bool fits_no_screen() const;
  // The notice stands on the terminal instead of the screen.
  bool showing_notice() const { return notice_on_view_; }
  // How the last screen rendered reaches the terminal's rows.
  const RowMap& row_map() const { return rows_; }

  // The terminal's content is unknown (after a resize, a resume, or a notice
  // drawn over it): the next render repaints everything.
  void invalidate();

  // Bytes that clear the terminal and show, centred, a short notice asking
  // for the size needed and giving the size it has now (see size_notice.h).
  // The next render repaints everything.
  std::string notice(int columns, int rows);

  const RenderStats& stats() const { return stats_; }
  const TerminalProfile& profile() const { return profile_; }

 private:
  // One drawing of a frame, on its own copy of the terminal's state: a frame
  // may be drawn twice and the shorter kept.
  struct Drawing {
    TerminalState terminal;
    std::string bytes;
    int moves = 0;        // cursor moves sent
    int pen_changes = 0;  // pen changes sent
    std::uint64_t cells_sent = 0;
    std::uint64_t cells_elided = 0;
    std::uint32_t drawn_rows = 0;  // terminal rows whose cells this frame changed, a bit each
    std::uint32_t stale_rows = ~0u;  // rows in which `terminal` may differ from the renderer's
  };

  CursorMotion motion() const { return {profile_, looks_, origin_}; }
  void draw_changes(Drawing& d, const TextScreen& screen, bool from_clear, bool by_pen);
  void draw_pending_by_pen(Drawing& d);
  bool hides_cursor(const Drawing& d, bool cursor_visible) const;
  int sent_size(const Drawing& d, bool cursor_visible, CursorPos want) const;
  bool clear_is_cheaper(const TextScreen& screen, int rows_changed) const;
  int clear_background(const TextScreen& screen) const;
  int most_blanks_background(const TextScreen& screen) const;
  int blank_tail(const Cell* now, int row, VisibleCell& tail) const;
  int find_blank_tail(const Cell* now, int row, VisibleCell& tail) const;
  struct RowCosts {
    int over_terminal = 0;  // drawn over what the terminal shows
    int after_clear = 0;    // drawn over a clear
  };
  RowCosts estimated_row_costs(const Cell* now, int row, VisibleCell blank) const;
  void draw_row(Drawing& d, const Cell* now, RowChanges changed, int row);
  bool draw_changed_cell(Drawing& d, const Cell* now, int x, int row, bool last_row_kept);
  int cheaper_shift(const Drawing& d, const Cell* now, int changed, int row);
  int cheapest_shift(const Cell* now, const VisibleCell* shown, int& first) const;
  void shift_row(Drawing& d, int row, int first, int best_shift);
  void erase_to_end_of_row(Drawing& d, int x, int row, VisibleCell blank);
  void clear_terminal(TerminalState& terminal, std::string& out, int background) const;
  void paint_margins(TerminalState& terminal, std::string& out) const;
  void draw_cell(Drawing& d, int index, VisibleCell look);
  void move_to(Drawing& d, int x, int row);
  void set_pen(Drawing& d, int fg, int bg);
  bool is_last_row(int terminal_row) const { return terminal_row == rows_.terminal_rows() - 1; }
  std::uint32_t changed_rows(const Cell* now) const;
  void start(Drawing& d);
  void keep(const Drawing& sent);
  void drawings_out_of_date();

  TerminalProfile profile_;
  // The terminal's erases fill with the pen's background (see
  // TerminalProfile): only then are ED and EL used to draw, and a clear
  // leaves cells known.
  bool erase_fills_;
  CellLooks looks_;
  RenderStats stats_;

  Placement placement_;
  int columns_ = SCREEN_COLUMNS;
  int rows_on_terminal_ = SCREEN_ROWS;
  ScreenOrigin origin_;
  bool margins_ = false;       // the terminal shows black around the screen
  bool right_margin_ = false;  // some of it to the right of the screen
  bool notice_on_view_ = false;
  TerminalState terminal_;
  RowMap rows_;
  // The cells of the last render, against which the next one looks for
  // changes first.
  Cell previous_[SCREEN_CELLS];
  CursorPos model_cursor_;
  bool rendered_ = false;
  // The screen rows that differ from previous_ in the frame being rendered.
  std::uint32_t changed_ = 0;
  // The shift each terminal row this frame draws on takes (0 for none), and
  // the column it starts at: weighed by the first drawing.
  int shift_by_[SCREEN_ROWS] = {};
  int shift_from_[SCREEN_ROWS] = {};
  // The terminal rows whose blank tail this frame has found, and where each
  // starts and how it looks.
  mutable std::uint32_t tail_weighed_ = 0;
  mutable int tail_from_[SCREEN_ROWS] = {};
  mutable VisibleCell tail_look_[SCREEN_ROWS];
  // The background this frame's clear would take; -1 before it is needed.
  mutable int clear_background_ = -1;

  // The two drawings of a frame (in screen order, one pen at a time). The
  // first notes what it sent, which is what the second is to send: the
  // cells, each with the look it is to get (those still to be drawn by pen),
  // and the erased tail of each row it drew (from its column; -1 for none).
  Drawing in_order_;
  Drawing by_pen_;
  std::int16_t pending_[SCREEN_CELLS];
  VisibleCell wanted_[SCREEN_CELLS];
  int pending_count_ = 0;
  int erased_from_[SCREEN_ROWS] = {};
  VisibleCell erased_look_[SCREEN_ROWS];
};
