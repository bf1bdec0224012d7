#include "terminal/renderer.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <span>

#include "terminal/changed_rows.h"
#include "terminal/escape_codes.h"
#include "terminal/size_notice.h"

// How a frame is found and sent
// -----------------------------
// The renderer keeps, for every cell, the visible form of what the terminal
// shows (visible_cell.h). A render walks the cells that changed since the
// last one, skips those whose visible form is what the terminal shows, and
// for each of the others moves the cursor there the cheapest way
// (cursor_motion.h), changes the pen only where the cell needs it (pen.h),
// and writes the glyph. Autowrap is off while we run, so a glyph written in
// the last column leaves the cursor there (TerminalState::Cursor).
//
// Three shortcuts let the terminal do work itself, each taken only when it
// costs fewer bytes: a blank tail of a row is erased (EL); text that moved
// within a row is shifted (ICH, DCH); a new screen is cleared first (ED) and
// drawn either in screen order or one pen at a time, whichever is shorter.
// Erased and inserted cells take the pen's background, as terminals of
// today (and libvterm) fill them.
//
// The memory's rows reach the terminal through a RowMap; all that is kept of
// the terminal, and every move, is in terminal rows.

namespace {

// When most of the screen changes (a new screen after a mode set), clearing
// and drawing what is not blank can beat overwriting what is there. The two
// are weighed in cells sent, roughly: a cell one, an erased tail three, a
// move onto a row four, the clear itself twenty.
constexpr int ROWS_FOR_A_NEW_SCREEN = 8;
constexpr int CLEAR_COST = 20;
constexpr int ROW_MOVE_COST = 4;
constexpr int ERASE_COST = 3;

// Grouping by pen takes a pass over the cells for every pen; a screen of
// more pens than a picture has (noise) is drawn in screen order only.
constexpr int PENS_WORTH_GROUPING = 32;

// A cursor that is shown while the frame is drawn would flicker across the
// screen, if the terminal showed the screen between two bytes of one frame.
// A frame goes in one write, and one of a few hundred bytes reaches the
// terminal in one piece (one read of the pty, one TCP segment over ssh or
// telnet), which terminals take whole before they show the screen again. So
// the cursor is hidden (12 bytes, hiding it and showing it again) only for a
// frame longer than that. A BBS caller may be on a line slow enough to show
// a frame as it comes: there it is hidden for every frame that moves it
// more than once or that is longer than a couple of dozen bytes (more than
// a typed character in the editor); a small frame lets it jump once, which
// nobody sees.
constexpr int ONE_PIECE_FRAME_BYTES = 512;
constexpr int SMALL_FRAME_BYTES = 24;

int pens_in(const TextScreen& screen) {
  bool seen[128] = {};
  int pens = 0;
  for (Cell cell : screen.cells) {
    int attribute = cell_attribute(cell) & 0x7F;
    pens += !seen[attribute];
    seen[attribute] = true;
  }
  return pens;
}

const Cell* row_of(const Cell* cells, int row) { return cells + row * SCREEN_COLUMNS; }

constexpr std::uint32_t ALL_ROWS = (1u << SCREEN_ROWS) - 1;
constexpr std::uint32_t row_bit(int row) { return 1u << row; }

// Copies to `to` what `from` knows of the terminal besides its cells, and
// the cells of `rows` (a bit for each terminal row).
void copy_state(TerminalState& to, const TerminalState& from, std::uint32_t rows) {
  if ((rows & ALL_ROWS) == ALL_ROWS) {
    to = from;
    return;
  }
  for (std::uint32_t left = rows & ALL_ROWS; left != 0; left &= left - 1) {
    int row = std::countr_zero(left);
    auto first = from.shown.begin() + row * SCREEN_COLUMNS;
    std::copy(first, first + SCREEN_COLUMNS, to.shown.begin() + row * SCREEN_COLUMNS);
  }
  to.shown_valid = from.shown_valid;
  to.cursor = from.cursor;
  to.cursor_x = from.cursor_x;
  to.cursor_y = from.cursor_y;
  to.cursor_shown = from.cursor_shown;
  to.pen = from.pen;
}

}  // namespace

Renderer::Renderer(TerminalProfile profile, Placement placement)
    : profile_(profile), erase_fills_(profile.erase_takes_background), looks_(profile.glyphs), placement_(placement) {
  std::fill(std::begin(previous_), std::end(previous_), Cell{0});
  in_order_.bytes.reserve(64 * 1024);
  by_pen_.bytes.reserve(64 * 1024);
}

// ---------------------------------------------------------------- sessions

std::string Renderer::begin_session() {
  std::string out = "\x1b[?7l";
  clear_terminal(terminal_, out, 0);
  drawings_out_of_date();
  if (profile_.colours != TerminalProfile::Colours::bbs) out += "\x1b[H";  // the bbs clear homes already
  terminal_.cursor = TerminalState::Cursor::known;
  terminal_.cursor_x = terminal_.cursor_y = 0;
  // A mode set's screen: every cell a space in light grey on black.
  std::fill(std::begin(previous_), std::end(previous_), make_cell(' ', 0x07));
  terminal_.cursor_shown = true;
  // The clear showed the terminal's own background: the first render draws
  // every cell.
  if (!erase_fills_) terminal_.shown_valid = false;
  stats_.bytes += out.size();
  return out;
}

std::string Renderer::end_session() {
  std::string out = "\x1b[0m";
  terminal_.pen = Pen{};
  if (rendered_) {
    motion().move(terminal_, model_cursor_.x, rows_.cursor_row(model_cursor_.y), out);
    if (model_cursor_.x == 0 && origin_.x > 0) {
      out += '\r';
      terminal_.cursor = TerminalState::Cursor::unknown;
    }
  }
  out += CURSOR_SHOW;
  out += "\x1b[?7h";
  terminal_.cursor_shown = true;
  stats_.bytes += out.size();
  return out;
}

void Renderer::invalidate() { terminal_.forget(); }

void Renderer::resize(int columns, int rows) {
  bool unknown = columns <= 0 || rows <= 0;
  columns_ = unknown ? SCREEN_COLUMNS : columns;
  rows_on_terminal_ = unknown ? SCREEN_ROWS : rows;
  bool centred = placement_ == Placement::centred;
  bool wider = columns_ > SCREEN_COLUMNS, taller = rows_on_terminal_ > SCREEN_ROWS;
  origin_ = {centred && wider ? (columns_ - SCREEN_COLUMNS) / 2 : 0,
             centred && taller ? (rows_on_terminal_ - SCREEN_ROWS) / 2 : 0};
  margins_ = centred && (wider || taller);
  right_margin_ = centred && wider;
  // Whatever was on view, a notice too, may have been cut or reflowed.
  notice_on_view_ = false;
  invalidate();
}

bool Renderer::fits_no_screen() const { return columns_ < SCREEN_COLUMNS || rows_on_terminal_ < SCREEN_ROWS - 1; }

std::string Renderer::notice(int columns, int rows) {
  invalidate();
  notice_on_view_ = true;
  std::string out = size_notice(columns, rows, profile_.avoid_last_cell);
  if (out.empty()) return out;
  terminal_.cursor_shown = false;
  stats_.bytes += out.size();
  return out;
}

// Clears the terminal with `background`, which every cell then shows. The
// bbs form is the one BBS terminals know, and it homes the cursor; elsewhere
// the clear paints the pen's background (as terminals of today do), so the
// pen is set first. A terminal whose erase does not take the pen's
// background shows its own in every cell after it, a colour we do not
// know: the cells are drawn afterwards, and so are the margins, in spaces
// on black.
void Renderer::clear_terminal(TerminalState& terminal, std::string& out, int background) const {
  if (profile_.colours == TerminalProfile::Colours::bbs) {
    out += "\x1b[0m\x1b[2J\x1b[H";
    terminal.pen = erase_fills_ ? Pen{7, 0, false} : Pen{};
    // The terminal's home, which is the screen's only at the origin.
    terminal.cursor = origin_ == ScreenOrigin{} ? TerminalState::Cursor::known : TerminalState::Cursor::unknown;
    terminal.cursor_x = terminal.cursor_y = 0;
    background = 0;
  } else {
    out += "\x1b[0;";
    put_colour(out, profile_.colours, false, background);
    out += "m\x1b[2J";
    terminal.pen = Pen{-1, background, false};
  }
  terminal.shown.fill(erase_fills_ ? VisibleCell::blank(background) : VisibleCell::unknown());
  terminal.shown_valid = true;
  if (!erase_fills_ && margins_) paint_margins(terminal, out);
}

// Spaces on black in every cell of the terminal outside the screen, each
// run reached by cursor positioning; the bottom-right cell left alone on a
// terminal that wraps regardless.
void Renderer::paint_margins(TerminalState& terminal, std::string& out) const {
  ::set_pen(terminal.pen, profile_.colours, VisibleCell::UNSEEN, 0, out, erase_fills_);
  int screen_rows = std::min(rows_on_terminal_, SCREEN_ROWS);
  auto spaces = [&](int row, int column, int count) {
    if (profile_.avoid_last_cell && row == rows_on_terminal_ - 1 && column + count == columns_) --count;
    if (count <= 0) return;
    put_cup(out, column, row);
    out.append(static_cast<std::size_t>(count), ' ');
  };
  for (int row = 0; row < rows_on_terminal_; ++row) {
    if (row < origin_.y || row >= origin_.y + screen_rows) {
      spaces(row, 0, columns_);
    } else {
      spaces(row, 0, origin_.x);
      spaces(row, origin_.x + SCREEN_COLUMNS, columns_ - origin_.x - SCREEN_COLUMNS);
    }
  }
  terminal.cursor = TerminalState::Cursor::unknown;
}

// -------------------------------------------------------------- rendering

void Renderer::render(const TextScreen& screen, bool cursor_visible, std::string& out) {
  ++stats_.frames;
  CursorPos want{std::clamp(screen.cursor.x, 0, SCREEN_COLUMNS - 1),
                 std::clamp(screen.cursor.y, 0, SCREEN_ROWS - 1)};
  std::optional<RowMap> map =
      choose_row_map(screen, cursor_visible ? want.y : RowMap::NONE, columns_, rows_on_terminal_, looks_);
  if (!map) {
    if (!notice_on_view_) out += notice(columns_, rows_on_terminal_);
    return;
  }
  if (notice_on_view_ || *map != rows_) {
    // Every row below the one left out now stands elsewhere.
    invalidate();
    rows_ = *map;
    notice_on_view_ = false;
  }
  changed_ = changed_rows(screen.cells);
  tail_weighed_ = 0;
  clear_background_ = -1;
  int rows_changed = std::popcount(changed_);
  if (rows_.left_out() != RowMap::NONE && (changed_ & row_bit(rows_.left_out())) != 0) --rows_changed;
  bool from_clear = !terminal_.shown_valid || clear_is_cheaper(screen, rows_changed);
  bool new_screen = from_clear || rows_changed >= ROWS_FOR_A_NEW_SCREEN;
  // Drawn in screen order, cells that change colour from one to the next
  // cost a pen change each time; drawn one pen at a time, they cost moves
  // instead. The colour sweep shows why a frame of one row needs this too:
  // each edge of its waves keeps its colour as it moves, so the row's last
  // cell wants the pen the frame before left, and in screen order every
  // frame sets another colour first and comes back to that one at its end.
  // So whenever screen order sets the pen more than once, the frame is also
  // drawn one pen at a time, on a copy of the terminal's state, and the
  // shorter is sent.
  start(in_order_);
  draw_changes(in_order_, screen, from_clear, false);
  const Drawing* sent = &in_order_;
  bool worth_grouping = !new_screen || pens_in(screen) <= PENS_WORTH_GROUPING;
  if (worth_grouping && (new_screen || in_order_.pen_changes > 1)) {
    start(by_pen_);
    draw_changes(by_pen_, screen, from_clear, true);
    if (sent_size(by_pen_, cursor_visible, want) < sent_size(in_order_, cursor_visible, want)) sent = &by_pen_;
  }
  keep(*sent);
  stats_.cells_sent += sent->cells_sent;
  stats_.cells_elided += sent->cells_elided;
  for (std::uint32_t left = changed_; left != 0; left &= left - 1) {
    int row = std::countr_zero(left);
    std::memcpy(previous_ + row * SCREEN_COLUMNS, row_of(screen.cells, row), SCREEN_COLUMNS * sizeof(Cell));
  }
  model_cursor_ = want;
  rendered_ = true;

  std::size_t start = out.size();
  if (hides_cursor(*sent, cursor_visible)) {
    out += CURSOR_HIDE;
    terminal_.cursor_shown = false;
  }
  out += sent->bytes;
  if (cursor_visible) {
    motion().move(terminal_, want.x, rows_.cursor_row(want.y), out);
    if (!terminal_.cursor_shown) {
      out += CURSOR_SHOW;
      terminal_.cursor_shown = true;
    }
  }
  stats_.bytes += out.size() - start;
}

bool Renderer::hides_cursor(const Drawing& d, bool cursor_visible) const {
  if (!d.terminal.cursor_shown) return false;
  if (!cursor_visible) return true;
  if (profile_.colours == TerminalProfile::Colours::bbs)
    return d.moves > 1 || d.bytes.size() > static_cast<std::size_t>(SMALL_FRAME_BYTES);
  return d.bytes.size() > static_cast<std::size_t>(ONE_PIECE_FRAME_BYTES);
}

// The bytes render would send for drawing `d`: the cursor hidden around it
// if need be, moved to `want` and shown again.
int Renderer::sent_size(const Drawing& d, bool cursor_visible, CursorPos want) const {
  bool hide = hides_cursor(d, cursor_visible);
  auto size = static_cast<int>(d.bytes.size() + (hide ? CURSOR_HIDE.size() : 0));
  if (cursor_visible) {
    size += motion().cheapest(d.terminal, want.x, rows_.cursor_row(want.y)).cost;
    if (hide || !d.terminal.cursor_shown) size += static_cast<int>(CURSOR_SHOW.size());
  }
  return size;
}

// The rows of `now` (a bit for each) that differ from the last render's.
std::uint32_t Renderer::changed_rows(const Cell* now) const { return rows_that_differ(now, previous_); }

// A drawing starts from what the terminal shows. Its copy of the terminal's
// cells is brought up to date only in the rows that may differ (those it or
// the drawing kept drew on since), not copied whole for every frame: a
// frame of the sweep changes one row.
void Renderer::start(Drawing& d) {
  copy_state(d.terminal, terminal_, d.stale_rows);
  d.stale_rows = 0;
  d.drawn_rows = 0;
  d.bytes.clear();
  d.moves = d.pen_changes = 0;
  d.cells_sent = d.cells_elided = 0;
}

// The terminal now shows what `sent` drew; the other drawings' copies are
// out of date in the rows either drew on.
void Renderer::keep(const Drawing& sent) {
  copy_state(terminal_, sent.terminal, sent.drawn_rows);
  for (Drawing* d : {&in_order_, &by_pen_})
    if (d != &sent) d->stale_rows |= d->drawn_rows | sent.drawn_rows;
}

// The terminal's cells changed outside a drawing.
void Renderer::drawings_out_of_date() {
  in_order_.stale_rows = by_pen_.stale_rows = ALL_ROWS;
}

// The background most blanks on view want, so that a clear in it leaves them
// already right. BBS terminals clear in their default black only, and so
// does a screen with margins, which must stay black.
int Renderer::clear_background(const TextScreen& screen) const {
  if (profile_.colours == TerminalProfile::Colours::bbs || margins_ || !erase_fills_) return 0;
  // Weighed and both drawings of a new screen clear in the one background.
  if (clear_background_ < 0) clear_background_ = most_blanks_background(screen);
  return clear_background_;
}

int Renderer::most_blanks_background(const TextScreen& screen) const {
  int count[8] = {};
  for (int row = 0; row < SCREEN_ROWS; ++row) {
    if (rows_.terminal_row(row) == RowMap::NONE) continue;
    for (Cell cell : std::span(row_of(screen.cells, row), SCREEN_COLUMNS))
      count[(cell_attribute(cell) >> 4) & 0x07] += looks_.is_blank(cell);
  }
  return static_cast<int>(std::max_element(count, count + 8) - count);
}

bool Renderer::clear_is_cheaper(const TextScreen& screen, int rows_changed) const {
  if (rows_changed < ROWS_FOR_A_NEW_SCREEN) return false;
  VisibleCell blank = erase_fills_ ? VisibleCell::blank(clear_background(screen)) : VisibleCell::unknown();
  RowCosts total{0, CLEAR_COST};
  for (int row = 0; row < SCREEN_ROWS; ++row) {
    int on_terminal = rows_.terminal_row(row);
    if (on_terminal == RowMap::NONE) continue;
    RowCosts costs = estimated_row_costs(row_of(screen.cells, row), on_terminal, blank);
    total.over_terminal += costs.over_terminal;
    total.after_clear += costs.after_clear;
  }
  return total.after_clear < total.over_terminal;
}

// Where the run of one blank that ends the row starts (80 when the row does
// not end in a blank, or when its tail must not be erased), and that blank.
// `row` is the terminal row that is to show the cells `now`.
// Both drawings of a frame ask for the same rows: the answer is kept for the
// frame.
int Renderer::blank_tail(const Cell* now, int row, VisibleCell& tail) const {
  if ((tail_weighed_ & row_bit(row)) == 0) {
    tail_weighed_ |= row_bit(row);
    tail_from_[row] = find_blank_tail(now, row, tail_look_[row]);
  }
  tail = tail_look_[row];
  return tail_from_[row];
}

int Renderer::find_blank_tail(const Cell* now, int row, VisibleCell& tail) const {
  const Cell last = now[SCREEN_COLUMNS - 1];
  tail = looks_(last);
  if (!erase_fills_ || !tail.is_blank() || (profile_.avoid_last_cell && is_last_row(row))) return SCREEN_COLUMNS;
  // An erase runs on into the right margin, which only black may fill.
  if (right_margin_ && tail.bg() != 0) return SCREEN_COLUMNS;
  int x = SCREEN_COLUMNS - 1;
  while (x > 0 && (now[x - 1] == last || looks_(now[x - 1]) == tail)) --x;
  return x;
}

// What drawing the cells `now` on terminal row `row` would cost over what
// the terminal shows there, and over a row all `blank`.
Renderer::RowCosts Renderer::estimated_row_costs(const Cell* now, int row, VisibleCell blank) const {
  VisibleCell tail_look;
  int tail = blank_tail(now, row, tail_look);
  int cost[2] = {}, in_tail[2] = {};
  for (int x = 0; x < SCREEN_COLUMNS; ++x) {
    VisibleCell look = looks_(now[x]);
    bool differs[2] = {look != terminal_.at(x, row), look != blank};
    for (int k = 0; k < 2; ++k) (x >= tail ? in_tail : cost)[k] += differs[k];
  }
  auto total = [&](int k) {
    int sum = cost[k] + std::min(in_tail[k], ERASE_COST);
    return sum > 0 ? sum + ROW_MOVE_COST : 0;
  };
  return {total(0), total(1)};
}

// Draws what differs between the terminal and `screen`, after a clear if
// asked, in screen order or one pen at a time. The drawing by pen comes
// second and starts from the same state: it sends what the first sent, the
// shifts and erases row by row as they came, the cells by pen after them.
void Renderer::draw_changes(Drawing& d, const TextScreen& screen, bool from_clear, bool by_pen) {
  if (from_clear) {
    clear_terminal(d.terminal, d.bytes, clear_background(screen));
    d.drawn_rows = ALL_ROWS;
  }
  if (!by_pen) pending_count_ = 0;
  // After a clear every row is drawn; otherwise only those that changed.
  for (std::uint32_t left = from_clear ? ALL_ROWS : changed_; left != 0; left &= left - 1) {
    int row = std::countr_zero(left);
    int on_terminal = rows_.terminal_row(row);
    if (on_terminal == RowMap::NONE) continue;
    const Cell* now = row_of(screen.cells, row);
    if (by_pen) {
      if (shift_by_[on_terminal] != 0) shift_row(d, on_terminal, shift_from_[on_terminal], shift_by_[on_terminal]);
      if (erased_from_[on_terminal] >= 0)
        erase_to_end_of_row(d, erased_from_[on_terminal], on_terminal, erased_look_[on_terminal]);
      continue;
    }
    RowChanges changed = from_clear ? RowChanges::every() : cells_that_differ(now, row_of(previous_, row));
    shift_by_[on_terminal] = from_clear ? 0 : cheaper_shift(d, now, changed.count(), on_terminal);
    if (shift_by_[on_terminal] != 0) {
      shift_row(d, on_terminal, shift_from_[on_terminal], shift_by_[on_terminal]);
      // After a shift the cells that did not change may look different.
      changed = RowChanges::every();
    }
    draw_row(d, now, changed, on_terminal);
  }
  if (by_pen) {
    d.cells_elided = in_order_.cells_elided;
    draw_pending_by_pen(d);
  }
}

// Draws the cells collected in pending_ a pen at a time. First those the pen
// already suits, as it holds what the last frame left it: set another pen
// first and the frame would have to come back to this one later. Then the pen
// the first cell left needs (keeping what it does not care about from the pen
// as it is), every other cell that this pen suits, in screen order; and again.
void Renderer::draw_pending_by_pen(Drawing& d) {
  auto suits = [](VisibleCell look, int pen_fg, int pen_bg) {
    return (look.fg() == VisibleCell::UNSEEN || look.fg() == pen_fg) &&
           (look.bg() == VisibleCell::UNSEEN || look.bg() == pen_bg);
  };
  // Draws the pending cells that (pen_fg, pen_bg) suits, the first as well.
  auto draw_pass = [&](int pen_fg, int pen_bg, bool first) {
    int kept = 0;
    for (int k = 0; k < pending_count_; ++k) {
      int index = pending_[k];
      if ((first && k == 0) || suits(wanted_[index], pen_fg, pen_bg))
        draw_cell(d, index, wanted_[index]);
      else
        pending_[kept++] = static_cast<std::int16_t>(index);
    }
    pending_count_ = kept;
  };
  // An unknown colour (-1) suits no cell that shows it.
  draw_pass(d.terminal.pen.fg, d.terminal.pen.bg, false);
  while (pending_count_ > 0) {
    VisibleCell first = wanted_[pending_[0]];
    int pen_fg = first.fg() != VisibleCell::UNSEEN ? first.fg() : d.terminal.pen.fg;
    int pen_bg = first.bg() != VisibleCell::UNSEEN ? first.bg() : d.terminal.pen.bg;
    draw_pass(pen_fg, pen_bg, true);
  }
}

// Sends the cells `now` that look different from what terminal row `row`
// shows, of those `changed` names (every cell after a clear or a shift), and
// notes them in pending_ to be sent by pen. A blank tail of the row that
// needs several cells sent is erased instead.
void Renderer::draw_row(Drawing& d, const Cell* now, RowChanges changed, int row) {
  bool last_row_kept = profile_.avoid_last_cell && is_last_row(row);
  erased_from_[row] = -1;
  for (int half = 0; half < 2; ++half) {
    for (std::uint64_t left = half == 0 ? changed.low : changed.high; left != 0; left &= left - 1) {
      int x = std::countr_zero(left) + 64 * half;
      if (!draw_changed_cell(d, now, x, row, last_row_kept)) return;
    }
  }
}

// One cell of draw_row; false once the rest of the row has been erased.
bool Renderer::draw_changed_cell(Drawing& d, const Cell* now, int x, int row, bool last_row_kept) {
  int index = row * SCREEN_COLUMNS + x;
  VisibleCell look = looks_(now[x]);
  if (look == d.terminal.shown[index]) {
    ++d.cells_elided;
    return true;
  }
  if (last_row_kept && x == SCREEN_COLUMNS - 1) return true;
  // Only a blank can stand in the row's blank tail: the tail is looked for
  // when one comes (a sweep frame's changes are letters).
  VisibleCell tail_look;
  if (look.is_blank() && x >= blank_tail(now, row, tail_look)) {
    // Erasing costs three bytes; each space sent costs at least one.
    int to_send = 0;
    for (int k = index; k < (row + 1) * SCREEN_COLUMNS; ++k) to_send += d.terminal.shown[k] != tail_look;
    if (to_send >= ERASE_COST) {
      erase_to_end_of_row(d, x, row, tail_look);
      erased_from_[row] = x;
      erased_look_[row] = tail_look;
      return false;
    }
  }
  wanted_[index] = look;
  pending_[pending_count_++] = static_cast<std::int16_t>(index);
  draw_cell(d, index, look);
  return true;
}

// Typing into the middle of a line moves the rest of the row a cell to the
// right, and deleting moves it to the left. The terminal does that itself with
// ICH (ESC [ n @) and DCH (ESC [ n P), so the row need not be sent again:
//
//     shown:  The quick fox.          shown:  The quick fox.
//     wanted: The quiick fox.         wanted: The quck fox.
//             ICH 1 at column 7, 'i'          DCH 1 at column 6
//
// The cells that come in take the pen's background, as most terminals fill
// them, or are drawn afterwards where not (see shift_row); BBS terminals may not
// know the two, so they are not used there, nor beside a right margin,
// whose cells they would move.
constexpr int SHIFT_COST = ROW_MOVE_COST + 3;
constexpr int CELLS_WORTH_A_SHIFT = 6;
constexpr int MAX_SHIFT = 3;

// The shift worth making on terminal row `row` before its `changed` cells
// are drawn (0 for none; where it starts in shift_from_), weighed by the
// first drawing of a frame: the others reach the row with the terminal's
// cells there as they were (each changes only the rows it draws) and make
// the same.
int Renderer::cheaper_shift(const Drawing& d, const Cell* now, int changed, int row) {
  if (profile_.absolute_rows || right_margin_ || (profile_.avoid_last_cell && is_last_row(row))) return 0;
  // The row shows the last render's cells, so no more of them look
  // different than have changed: fewer changed than a shift needs, and
  // there is nothing to weigh (a sweep frame changes two or three).
  if (changed < CELLS_WORTH_A_SHIFT) return 0;
  return cheapest_shift(now, d.terminal.shown.data() + row * SCREEN_COLUMNS, shift_from_[row]);
}

// The shift (right when positive, 0 for none) that leaves the fewest cells
// of `now` to send over `shown`, and in `first` the column it starts at.
int Renderer::cheapest_shift(const Cell* now, const VisibleCell* shown, int& first) const {
  VisibleCell want[SCREEN_COLUMNS];
  for (int x = 0; x < SCREEN_COLUMNS; ++x) want[x] = looks_(now[x]);
  first = 0;
  while (first < SCREEN_COLUMNS && want[first] == shown[first]) ++first;
  if (first > SCREEN_COLUMNS - CELLS_WORTH_A_SHIFT) return 0;
  int as_is = 0;
  for (int x = first; x < SCREEN_COLUMNS; ++x) as_is += want[x] != shown[x];
  if (as_is < CELLS_WORTH_A_SHIFT) return 0;
  // The cells left to send after a shift by `by` (right when positive).
  auto left_after = [&](int by) {
    int cells = by > 0 ? by : -by;
    for (int x = first; x < SCREEN_COLUMNS; ++x) {
      int from = x - by;
      if (from >= first && from < SCREEN_COLUMNS) cells += want[x] != shown[from];
    }
    return cells;
  };
  int best_shift = 0, best = as_is - SHIFT_COST;
  for (int by = 1; by <= MAX_SHIFT; ++by) {
    for (int shift : {by, -by}) {
      int cells = left_after(shift);
      if (cells < best) {
        best = cells;
        best_shift = shift;
      }
    }
  }
  return best_shift;
}

void Renderer::shift_row(Drawing& d, int row, int first, int best_shift) {
  VisibleCell* shown = &d.terminal.at(0, row);
  d.drawn_rows |= row_bit(row);
  move_to(d, first, row);
  // Konsole opens the cells in its default colours, not the pen's (seen
  // after 24-bit colours, which Konsole's sessions announce), and so does a
  // terminal without bce: there the opened cells are drawn afterwards. In
  // 256 colours that would cost 87 bytes a reference session, and the
  // terminals of today fill them with the pen's background.
  bool opened_known = erase_fills_ && profile_.colours != TerminalProfile::Colours::truecolor;
  VisibleCell incoming = opened_known && d.terminal.pen.bg >= 0 ? VisibleCell::blank(d.terminal.pen.bg) : VisibleCell::unknown();
  int by = best_shift > 0 ? best_shift : -best_shift;
  if (best_shift > 0) {
    put_csi_count(d.bytes, by, '@');
    std::copy_backward(shown + first, shown + SCREEN_COLUMNS - by, shown + SCREEN_COLUMNS);
    std::fill(shown + first, shown + first + by, incoming);
  } else {
    put_csi_count(d.bytes, by, 'P');
    std::copy(shown + first + by, shown + SCREEN_COLUMNS, shown + first);
    std::fill(shown + SCREEN_COLUMNS - by, shown + SCREEN_COLUMNS, incoming);
  }
}

void Renderer::erase_to_end_of_row(Drawing& d, int x, int row, VisibleCell blank) {
  move_to(d, x, row);
  set_pen(d, VisibleCell::UNSEEN, blank.bg());
  d.bytes += "\x1b[K";
  d.drawn_rows |= row_bit(row);
  for (int column = x; column < SCREEN_COLUMNS; ++column) {
    VisibleCell& shown = d.terminal.at(column, row);
    if (shown != blank) ++d.cells_sent;
    shown = blank;
  }
}

void Renderer::draw_cell(Drawing& d, int index, VisibleCell look) {
  int x = index % SCREEN_COLUMNS;
  int y = index / SCREEN_COLUMNS;
  move_to(d, x, y);
  set_pen(d, look.fg(), look.bg());
  looks_.put_glyph(look.code(), d.bytes);
  d.terminal.shown[static_cast<std::size_t>(index)] = look;
  d.drawn_rows |= row_bit(y);
  ++d.cells_sent;
  if (x < SCREEN_COLUMNS - 1) {
    d.terminal.cursor_x = x + 1;
  } else {
    // A BBS terminal may wrap at once; others keep the cursor on the edge.
    d.terminal.cursor = profile_.absolute_rows ? TerminalState::Cursor::unknown : TerminalState::Cursor::at_right_edge;
  }
}

void Renderer::move_to(Drawing& d, int x, int row) {
  if (motion().move(d.terminal, x, row, d.bytes)) ++d.moves;
}

void Renderer::set_pen(Drawing& d, int fg, int bg) {
  // Most cells are drawn in the pen the last left: no call for them.
  if (pen_suits(d.terminal.pen, fg, bg)) return;
  if (::set_pen(d.terminal.pen, profile_.colours, fg, bg, d.bytes, erase_fills_)) ++d.pen_changes;
}
