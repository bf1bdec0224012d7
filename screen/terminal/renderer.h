// The renderer: a pure function from what the terminal shows and what the
// text memory holds to the bytes that bring the one to the other. Only this
// file and its .cpp write escape sequences.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "screen/text_memory.h"

// What the terminal on the other end understands.
struct TerminalProfile {
  enum class Glyphs {
    utf8,   // code page 437 sent as its Unicode forms
    cp437,  // raw code page 437 bytes (BBS callers' terminals)
  };
  enum class Colours {
    truecolor,   // the exact VGA values as 24-bit colour
    indexed256,  // the nearest entries of the 256-colour cube and grey ramp
    ansi16,      // the 16 ANSI colours, bright foregrounds as 90-97
    bbs,         // bold + 30-37 for bright foregrounds (BBS terminals)
  };
  Glyphs glyphs = Glyphs::utf8;
  Colours colours = Colours::truecolor;
  bool absolute_rows = false;    // every row change by cursor positioning
  bool avoid_last_cell = false;  // never write the bottom-right cell
};

struct RenderStats {
  std::uint64_t frames = 0;        // render calls
  std::uint64_t bytes = 0;         // bytes appended, set-up and restore included
  std::uint64_t cells_sent = 0;    // cells written to the terminal
  std::uint64_t cells_elided = 0;  // cells left alone because they looked the same
};

class Renderer {
 public:
  explicit Renderer(TerminalProfile profile);

  // Bytes that prepare the terminal for drawing (autowrap off, attributes
  // reset, screen cleared) and mark what it shows as all blank.
  std::string begin_session();
  // Bytes that give the terminal back as it was (attributes reset, cursor
  // visible, autowrap on), leaving the last screen on view and the cursor
  // at the model's cursor.
  std::string end_session();

  // Appends to `out` the bytes that make the terminal show `screen`, with its
  // cursor at screen.cursor and shown or hidden as asked. Sends only the
  // cells that look different from what the terminal shows.
  void render(const TextScreen& screen, bool cursor_visible, std::string& out);

  // The terminal's content is unknown (after a resize, a resume, or a notice
  // drawn over it): the next render repaints everything.
  void invalidate();

  // Bytes that clear the terminal and show, centred, a short notice asking
  // for at least 80x25 and giving the size it has now; they fit any size
  // down to 1x1, and a size of 0x0 (unknown) gives nothing. The next render
  // repaints everything.
  std::string notice(int columns, int rows);

  const RenderStats& stats() const { return stats_; }
  const TerminalProfile& profile() const { return profile_; }

 private:
  // Where the terminal's cursor is: known, or known to be on its row's last
  // column after a glyph was written there (a terminal may hold a pending
  // wrap there, so only moves that set the column are trusted), or unknown.
  enum class CursorState : std::uint8_t { known, at_right_edge, unknown };
  // The colours the terminal's pen holds; -1 is unknown. `bold` is used by
  // the bbs colours only, where it makes the foreground bright.
  struct Pen {
    int fg = -1;
    int bg = -1;
    bool bold = false;
  };
  // How the cursor gets from where it is to a cell; see renderer.cpp.
  struct Move;

  std::uint32_t visible_key(Cell cell) const;
  struct Snapshot;
  void draw_changes(const TextScreen& screen, bool from_clear, bool by_pen);
  void draw_pending_by_pen();
  void save(Snapshot& snapshot, int first_row, int end_row) const;
  bool hides_cursor(bool cursor_visible) const;
  int sent_size(bool cursor_visible, CursorPos want) const;
  void restore(const Snapshot& snapshot);
  bool clear_is_cheaper(const TextScreen& screen) const;
  int clear_background(const TextScreen& screen) const;
  int blank_tail(const Cell* now, int y, std::uint32_t& tail_key) const;
  int estimated_row_cost(const Cell* now, int y, const std::uint32_t* against, std::uint32_t blank) const;
  void draw_row(const Cell* now, const Cell* before, int y, bool collect);
  bool shift_row_if_cheaper(const Cell* now, int y);
  void erase_to_end_of_row(int x, int y, std::uint32_t blank);
  void clear_terminal(int background);
  void draw_cell(int index, std::uint32_t key);
  void move_to(int x, int y);
  Move cheapest_move(int x, int y) const;
  int rewrite_cost(int y, int from_x, int to_x) const;
  void set_pen(int fg, int bg);
  void put_colour(bool foreground, int colour);
  void put_glyph(std::uint8_t character);

  TerminalProfile profile_;
  RenderStats stats_;

  // What the terminal shows, as visible keys (see visible_key), valid only
  // while shown_valid_; and the cells of the last render, against which the
  // next render looks for changes first.
  bool shown_valid_ = false;
  std::uint32_t shown_[SCREEN_CELLS];
  Cell previous_[SCREEN_CELLS];
  // The byte each character code is sent as in the cp437 glyphs, or its
  // blank-normalised code in utf8 glyphs: what decides how it looks.
  std::uint8_t sent_code_[256];

  CursorState cursor_state_ = CursorState::unknown;
  int cursor_x_ = 0;
  int cursor_y_ = 0;
  bool cursor_shown_ = true;
  Pen pen_;
  CursorPos model_cursor_;
  bool rendered_ = false;
  int moves_in_frame_ = 0;
  int pen_changes_in_frame_ = 0;  // pen changes sent in the drawing so far
  std::string frame_;  // the frame's drawing, built before it is wrapped

  // For a frame drawn both in screen order and grouped by pen, the other
  // drawing and the state before and after it (of shown, only the cells from
  // first_cell that the frame may touch); and the cells still to be drawn by
  // pen.
  struct Snapshot {
    std::uint32_t shown[SCREEN_CELLS];
    int first_cell, cell_count;
    bool shown_valid;
    CursorState cursor_state;
    int cursor_x, cursor_y;
    Pen pen;
    int moves_in_frame;
    RenderStats stats;
  };
  Snapshot before_frame_;
  Snapshot after_screen_order_;
  std::string other_frame_;
  std::int16_t pending_[SCREEN_CELLS];
  std::uint32_t wanted_key_[SCREEN_CELLS];  // the key each pending cell is to get
  int pending_count_ = 0;
};
