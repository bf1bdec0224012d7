#include "screen/terminal/renderer.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "screen/terminal/cp437.h"
#include "screen/terminal/palette.h"

// How a frame is found and sent
// -----------------------------
// The renderer keeps, for every cell, the key of what the terminal shows: the
// code it was sent as (blanks folded into one space) and its two colours,
// with the colour that cannot be seen left out. Two cells look the same when
// their keys are equal:
//
//     'A' fg 7 bg 0  vs  'A' fg 7 bg 0   the same
//     ' ' fg 7 bg 0  vs  ' ' fg 4 bg 0   the same: a blank has no foreground
//     0x00, 0x20, 0xFF in one background  the same: all three are blank
//     '█' fg 4 bg 0  vs  '█' fg 4 bg 7   the same: a full block hides its background
//     'A' fg 7 bg 0  vs  'A' fg 7 bg 1   different
//
// A render walks the cells that changed since the last one, skips those whose
// key is what the terminal shows, and for each of the others moves the cursor
// there the cheapest way, changes the pen only where the cell needs it, and
// writes the glyph. Autowrap is off while we run, so a glyph written in the
// last column leaves the cursor there (see CursorState).
//
// Three shortcuts let the terminal do work itself, each taken only when it
// costs fewer bytes: a blank tail of a row is erased (EL); text that moved
// within a row is shifted (ICH, DCH); a new screen is cleared first (ED) and
// drawn either in screen order or one pen at a time, whichever is shorter.
// Erased and inserted cells take the pen's background, as terminals of
// today (and libvterm) fill them.

namespace {

constexpr std::uint32_t FG_ANY = 16;  // the foreground of a blank
constexpr std::uint32_t BG_ANY = 8;   // the background of a full block
constexpr int NO_WAY = 1 << 20;       // the cost of a move that cannot be made

constexpr std::string_view CURSOR_HIDE = "\x1b[?25l";
constexpr std::string_view CURSOR_SHOW = "\x1b[?25h";

constexpr int digits(int n) { return n < 10 ? 1 : n < 100 ? 2 : n < 1000 ? 3 : 4; }

void put_number(std::string& out, int n) {
  char reversed[12];
  int length = 0;
  do {
    reversed[length++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (length > 0) out.push_back(reversed[--length]);
}

// ESC [ n final, with n left out when it is the default 1.
void put_csi_count(std::string& out, int n, char final) {
  out += "\x1b[";
  if (n != 1) put_number(out, n);
  out.push_back(final);
}
constexpr int csi_count_cost(int n) { return 3 + (n != 1 ? digits(n) : 0); }

// CUP to column x, row y (0-based), leaving out parameters that are 1.
void put_cup(std::string& out, int x, int y) {
  out += "\x1b[";
  if (y > 0) put_number(out, y + 1);
  if (x > 0) {
    out.push_back(';');
    put_number(out, x + 1);
  }
  out.push_back('H');
}
constexpr int cup_cost(int x, int y) { return 3 + (y > 0 ? digits(y + 1) : 0) + (x > 0 ? 1 + digits(x + 1) : 0); }

constexpr int MAX_REWRITE = 4;  // cells rewritten in place of a move, at most

// The key of a cell whose look the renderer does not know; no cell has it.
constexpr std::uint32_t UNKNOWN_KEY = 0xFFFFFFFF;

}  // namespace

// A way from the cursor to a cell: either one absolute positioning, or a
// vertical part and a horizontal part. Carriage returns go first (they also
// settle a cursor that stands on the last column), rewrites last, on the
// target row.
struct Renderer::Move {
  enum class H : std::uint8_t { none, cr, cuf, cub, bs, cha, rewrite, cr_cuf, cr_rewrite };
  enum class V : std::uint8_t { none, lf, cud, cuu, vpa };
  bool absolute = true;
  H h = H::none;
  V v = V::none;
  int cost = 0;
};

Renderer::Renderer(TerminalProfile profile) : profile_(profile) {
  for (int code = 0; code < 256; ++code) {
    auto c = static_cast<std::uint8_t>(code);
    sent_code_[code] = profile_.glyphs == TerminalProfile::Glyphs::cp437 ? cp437_raw_safe(c)
                       : cp437_is_blank(c)                                ? std::uint8_t{' '}
                                                                          : c;
  }
  std::fill(std::begin(shown_), std::end(shown_), 0);
  std::fill(std::begin(previous_), std::end(previous_), Cell{0});
  frame_.reserve(64 * 1024);
}

std::uint32_t Renderer::visible_key(Cell cell) const {
  std::uint32_t code = sent_code_[cell_character(cell)];
  std::uint32_t attribute = cell_attribute(cell);
  std::uint32_t fg = code == ' ' ? FG_ANY : attribute & 0x0F;
  std::uint32_t bg = code == CP437_FULL_BLOCK ? BG_ANY : (attribute >> 4) & 0x07;
  return code | fg << 8 | bg << 13;
}

// ---------------------------------------------------------------- sessions

std::string Renderer::begin_session() {
  std::string out = "\x1b[?7l";
  frame_.clear();
  clear_terminal(0);
  if (profile_.colours != TerminalProfile::Colours::bbs) frame_ += "\x1b[H";  // the bbs clear homes already
  cursor_state_ = CursorState::known;
  cursor_x_ = cursor_y_ = 0;
  out += frame_;
  // A mode set's screen: every cell a space in light grey on black.
  std::fill(std::begin(previous_), std::end(previous_), make_cell(' ', 0x07));
  cursor_shown_ = true;
  stats_.bytes += out.size();
  return out;
}

std::string Renderer::end_session() {
  std::string out = "\x1b[0m";
  pen_ = Pen{};
  if (rendered_) {
    frame_.clear();
    move_to(model_cursor_.x, model_cursor_.y);
    out += frame_;
  }
  out += CURSOR_SHOW;
  out += "\x1b[?7h";
  cursor_shown_ = true;
  stats_.bytes += out.size();
  return out;
}

void Renderer::invalidate() {
  shown_valid_ = false;
  cursor_state_ = CursorState::unknown;
  pen_ = Pen{};
}

// Clears the terminal with `background`, which every cell then shows. The
// bbs form is the one BBS terminals know, and it homes the cursor; elsewhere
// the clear paints the pen's background (as terminals of today do), so the
// pen is set first.
void Renderer::clear_terminal(int background) {
  if (profile_.colours == TerminalProfile::Colours::bbs) {
    frame_ += "\x1b[0m\x1b[2J\x1b[H";
    pen_ = Pen{7, 0, false};
    cursor_state_ = CursorState::known;
    cursor_x_ = cursor_y_ = 0;
    background = 0;
  } else {
    frame_ += "\x1b[0;";
    put_colour(false, background);
    frame_ += "m\x1b[2J";
    pen_ = Pen{-1, background, false};
  }
  std::uint32_t blank = ' ' | FG_ANY << 8 | static_cast<std::uint32_t>(background) << 13;
  std::fill(std::begin(shown_), std::end(shown_), blank);
  shown_valid_ = true;
}

// -------------------------------------------------------------- rendering

// When most of the screen changes (a new screen after a mode set), clearing
// and drawing what is not blank can beat overwriting what is there. The two
// are weighed in cells sent, roughly: a cell one, an erased tail three, a
// move onto a row four, the clear itself twenty.
constexpr int ROWS_FOR_A_NEW_SCREEN = 8;
constexpr int CLEAR_COST = 20;
constexpr int ROW_MOVE_COST = 4;
constexpr int ERASE_COST = 3;

namespace {

// Grouping by pen takes a pass over the cells for every pen; a screen of
// more pens than a picture has (noise) is drawn in screen order only.
constexpr int PENS_WORTH_GROUPING = 32;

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

int changed_rows_between(const Cell* now, const Cell* before) {
  int changed = 0;
  for (int row = 0; row < SCREEN_ROWS; ++row)
    changed += std::memcmp(now + row * SCREEN_COLUMNS, before + row * SCREEN_COLUMNS,
                           SCREEN_COLUMNS * sizeof(Cell)) != 0;
  return changed;
}

// The rows from first_row up to end_row hold every row that differs.
void changed_rows_span(const Cell* now, const Cell* before, int& first_row, int& end_row) {
  auto row_differs = [&](int row) {
    return std::memcmp(now + row * SCREEN_COLUMNS, before + row * SCREEN_COLUMNS, SCREEN_COLUMNS * sizeof(Cell)) != 0;
  };
  first_row = 0;
  while (first_row < SCREEN_ROWS && !row_differs(first_row)) ++first_row;
  end_row = SCREEN_ROWS;
  while (end_row > first_row && !row_differs(end_row - 1)) --end_row;
}

}  // namespace

// A cursor that is shown while the frame is drawn would flicker across the
// screen, so it is hidden while drawing; but hiding and showing it again costs
// 12 bytes, more than a typed character in the editor (one glyph, the cursor
// already in place). So the cursor is hidden only for frames that move it
// more than once or that are longer than a couple of dozen bytes; a small
// frame lets it jump once, which nobody sees.
constexpr int SMALL_FRAME_BYTES = 24;

void Renderer::render(const TextScreen& screen, bool cursor_visible, std::string& out) {
  ++stats_.frames;
  frame_.clear();
  moves_in_frame_ = 0;
  pen_changes_in_frame_ = 0;
  CursorPos want{std::clamp(screen.cursor.x, 0, SCREEN_COLUMNS - 1),
                 std::clamp(screen.cursor.y, 0, SCREEN_ROWS - 1)};
  bool from_clear = !shown_valid_ || clear_is_cheaper(screen);
  int first_row = 0, end_row = SCREEN_ROWS;
  if (!from_clear) changed_rows_span(screen.cells, previous_, first_row, end_row);
  bool new_screen = from_clear || changed_rows_between(screen.cells, previous_) >= ROWS_FOR_A_NEW_SCREEN;
  if (new_screen && pens_in(screen) > PENS_WORTH_GROUPING) {
    draw_changes(screen, from_clear, false);
  } else {
    // Drawn in screen order, cells that change colour from one to the next
    // cost a pen change each time; drawn one pen at a time, they cost moves
    // instead. The colour sweep shows why a frame of one row needs this too:
    // each edge of its waves keeps its colour as it moves, so the row's last
    // cell wants the pen the frame before left, and in screen order every
    // frame sets another colour first and comes back to that one at its end.
    // So whenever screen order sets the pen more than once, the frame is
    // also built one pen at a time, and the shorter is sent. Only the rows
    // that changed are saved and restored, unless the frame clears first.
    save(before_frame_, first_row, end_row);
    draw_changes(screen, from_clear, false);
    if (new_screen || pen_changes_in_frame_ > 1) {
      int screen_order_size = sent_size(cursor_visible, want);
      save(after_screen_order_, first_row, end_row);
      other_frame_.swap(frame_);
      restore(before_frame_);
      frame_.clear();
      draw_changes(screen, from_clear, true);
      if (screen_order_size <= sent_size(cursor_visible, want)) {
        restore(after_screen_order_);
        frame_.swap(other_frame_);
      }
    }
  }
  std::memcpy(previous_, screen.cells, sizeof previous_);
  model_cursor_ = want;
  rendered_ = true;

  std::size_t start = out.size();
  if (hides_cursor(cursor_visible)) {
    out += CURSOR_HIDE;
    cursor_shown_ = false;
  }
  out += frame_;
  if (cursor_visible) {
    frame_.clear();
    move_to(want.x, want.y);
    out += frame_;
    if (!cursor_shown_) {
      out += CURSOR_SHOW;
      cursor_shown_ = true;
    }
  }
  stats_.bytes += out.size() - start;
}

bool Renderer::hides_cursor(bool cursor_visible) const {
  return cursor_shown_ && (!cursor_visible || moves_in_frame_ > 1 ||
                           frame_.size() > static_cast<std::size_t>(SMALL_FRAME_BYTES));
}

// The bytes render would send for the drawing in frame_ as things stand:
// the cursor hidden around it if need be, moved to `want` and shown again.
int Renderer::sent_size(bool cursor_visible, CursorPos want) const {
  bool hide = hides_cursor(cursor_visible);
  auto size = static_cast<int>(frame_.size() + (hide ? CURSOR_HIDE.size() : 0));
  if (cursor_visible) {
    size += cheapest_move(want.x, want.y).cost;
    if (hide || !cursor_shown_) size += static_cast<int>(CURSOR_SHOW.size());
  }
  return size;
}

// The background most blanks of `screen` want, so that a clear in it leaves
// them already right. BBS terminals clear in their default black only.
int Renderer::clear_background(const TextScreen& screen) const {
  if (profile_.colours == TerminalProfile::Colours::bbs) return 0;
  int count[8] = {};
  for (Cell cell : screen.cells)
    if (sent_code_[cell_character(cell)] == ' ') ++count[(cell_attribute(cell) >> 4) & 0x07];
  return static_cast<int>(std::max_element(count, count + 8) - count);
}


bool Renderer::clear_is_cheaper(const TextScreen& screen) const {
  if (changed_rows_between(screen.cells, previous_) < ROWS_FOR_A_NEW_SCREEN) return false;
  std::uint32_t blank = ' ' | FG_ANY << 8 | static_cast<std::uint32_t>(clear_background(screen)) << 13;
  int by_diff = 0, by_clear = CLEAR_COST;
  for (int row = 0; row < SCREEN_ROWS; ++row) {
    const Cell* now = screen.cells + row * SCREEN_COLUMNS;
    by_diff += estimated_row_cost(now, row, shown_, 0);
    by_clear += estimated_row_cost(now, row, nullptr, blank);
  }
  return by_clear < by_diff;
}

// Where the run of one blank that ends row y starts (80 when the row does
// not end in a blank, or when its tail must not be erased), and that blank.
int Renderer::blank_tail(const Cell* now, int y, std::uint32_t& tail_key) const {
  tail_key = visible_key(now[SCREEN_COLUMNS - 1]);
  if ((tail_key & 0xFF) != ' ' || (profile_.avoid_last_cell && y == SCREEN_ROWS - 1)) return SCREEN_COLUMNS;
  int tail = SCREEN_COLUMNS - 1;
  while (tail > 0 && visible_key(now[tail - 1]) == tail_key) --tail;
  return tail;
}

// What drawing row y would cost over a terminal row that shows `against`
// (or, without it, all `blank`).
int Renderer::estimated_row_cost(const Cell* now, int y, const std::uint32_t* against, std::uint32_t blank) const {
  std::uint32_t tail_key;
  int tail = blank_tail(now, y, tail_key);
  int cost = 0, in_tail = 0;
  for (int x = 0; x < SCREEN_COLUMNS; ++x) {
    std::uint32_t shown = against != nullptr ? against[y * SCREEN_COLUMNS + x] : blank;
    if (visible_key(now[x]) == shown) continue;
    if (x >= tail)
      ++in_tail;
    else
      ++cost;
  }
  cost += std::min(in_tail, ERASE_COST);
  return cost > 0 ? cost + ROW_MOVE_COST : 0;
}

// Draws what differs between the terminal and `screen`, after a clear if
// asked, in screen order or one pen at a time.
void Renderer::draw_changes(const TextScreen& screen, bool from_clear, bool by_pen) {
  if (from_clear) clear_terminal(clear_background(screen));
  pending_count_ = 0;
  for (int row = 0; row < SCREEN_ROWS; ++row) {
    const Cell* now = screen.cells + row * SCREEN_COLUMNS;
    const Cell* before = from_clear ? nullptr : previous_ + row * SCREEN_COLUMNS;
    if (before != nullptr) {
      if (std::memcmp(now, before, SCREEN_COLUMNS * sizeof(Cell)) == 0) continue;
      // After a shift the cells that did not change may look different.
      if (shift_row_if_cheaper(now, row)) before = nullptr;
    }
    draw_row(now, before, row, by_pen);
  }
  if (by_pen) draw_pending_by_pen();
}

// Draws the cells collected in pending_ a pen at a time. First those the pen
// already suits, as it holds what the last frame left it: set another pen
// first and the frame would have to come back to this one later. Then the pen
// the first cell left needs (keeping what it does not care about from the pen
// as it is), every other cell that this pen suits, in screen order; and again.
void Renderer::draw_pending_by_pen() {
  auto suits = [](std::uint32_t key, int pen_fg, int pen_bg) {
    std::uint32_t cell_fg = (key >> 8) & 0x1F;
    std::uint32_t cell_bg = (key >> 13) & 0x0F;
    return (cell_fg == FG_ANY || static_cast<int>(cell_fg) == pen_fg) &&
           (cell_bg == BG_ANY || static_cast<int>(cell_bg) == pen_bg);
  };
  // Draws the pending cells that (pen_fg, pen_bg) suits, `first` as well.
  auto draw_pass = [&](int pen_fg, int pen_bg, bool first) {
    int kept = 0;
    for (int k = 0; k < pending_count_; ++k) {
      int index = pending_[k];
      std::uint32_t key = wanted_key_[index];
      if ((first && k == 0) || suits(key, pen_fg, pen_bg))
        draw_cell(index, key);
      else
        pending_[kept++] = static_cast<std::int16_t>(index);
    }
    pending_count_ = kept;
  };
  // An unknown colour (-1) suits no cell that shows it.
  draw_pass(pen_.fg, pen_.bg, false);
  while (pending_count_ > 0) {
    std::uint32_t first = wanted_key_[pending_[0]];
    std::uint32_t fg = (first >> 8) & 0x1F;
    std::uint32_t bg = (first >> 13) & 0x0F;
    int pen_fg = fg != FG_ANY ? static_cast<int>(fg) : pen_.fg;
    int pen_bg = bg != BG_ANY ? static_cast<int>(bg) : pen_.bg;
    draw_pass(pen_fg, pen_bg, true);
  }
}

void Renderer::save(Snapshot& snapshot, int first_row, int end_row) const {
  snapshot.first_cell = first_row * SCREEN_COLUMNS;
  snapshot.cell_count = (end_row - first_row) * SCREEN_COLUMNS;
  std::memcpy(snapshot.shown + snapshot.first_cell, shown_ + snapshot.first_cell,
              static_cast<std::size_t>(snapshot.cell_count) * sizeof(std::uint32_t));
  snapshot.shown_valid = shown_valid_;
  snapshot.cursor_state = cursor_state_;
  snapshot.cursor_x = cursor_x_;
  snapshot.cursor_y = cursor_y_;
  snapshot.pen = pen_;
  snapshot.moves_in_frame = moves_in_frame_;
  snapshot.stats = stats_;
}

void Renderer::restore(const Snapshot& snapshot) {
  std::memcpy(shown_ + snapshot.first_cell, snapshot.shown + snapshot.first_cell,
              static_cast<std::size_t>(snapshot.cell_count) * sizeof(std::uint32_t));
  shown_valid_ = snapshot.shown_valid;
  cursor_state_ = snapshot.cursor_state;
  cursor_x_ = snapshot.cursor_x;
  cursor_y_ = snapshot.cursor_y;
  pen_ = snapshot.pen;
  moves_in_frame_ = snapshot.moves_in_frame;
  stats_ = snapshot.stats;
}

// Sends the cells of row y that look different from what the terminal shows
// (or, with `collect`, puts them in pending_ to be sent by pen); with
// `before`, only those that changed since the last render are looked at. A
// blank tail of the row that needs several cells sent is erased instead.
void Renderer::draw_row(const Cell* now, const Cell* before, int y, bool collect) {
  bool last_row_kept = profile_.avoid_last_cell && y == SCREEN_ROWS - 1;
  std::uint32_t tail_key;
  int tail = blank_tail(now, y, tail_key);
  for (int x = 0; x < SCREEN_COLUMNS; ++x) {
    if (before != nullptr && now[x] == before[x]) continue;
    int index = y * SCREEN_COLUMNS + x;
    std::uint32_t key = visible_key(now[x]);
    if (key == shown_[index]) {
      ++stats_.cells_elided;
      continue;
    }
    if (last_row_kept && x == SCREEN_COLUMNS - 1) continue;
    if (x >= tail) {
      // Erasing costs three bytes; each space sent costs at least one.
      int to_send = 0;
      for (int k = index; k < (y + 1) * SCREEN_COLUMNS; ++k) to_send += shown_[k] != tail_key;
      if (to_send >= ERASE_COST) {
        erase_to_end_of_row(x, y, tail_key);
        return;
      }
    }
    if (collect) {
      wanted_key_[index] = key;
      pending_[pending_count_++] = static_cast<std::int16_t>(index);
    } else {
      draw_cell(index, key);
    }
  }
}

// Typing into the middle of a line moves the rest of the row a cell to the
// right, and deleting moves it to the left. The terminal does that itself with
// ICH (ESC [ n @) and DCH (ESC [ n P), so the row need not be sent again:
//
//     shown:  The quick fox.          shown:  The quick fox.
//     wanted: The quiick fox.         wanted: The quck fox.
//             ICH 1 at column 7, 'i'          DCH 1 at column 6
//
// The cells that come in take the pen's background, as terminals of today
// fill them; BBS terminals may not know the two, so they are not used there.
constexpr int SHIFT_COST = ROW_MOVE_COST + 3;
constexpr int CELLS_WORTH_A_SHIFT = 6;
constexpr int MAX_SHIFT = 3;

bool Renderer::shift_row_if_cheaper(const Cell* now, int y) {
  if (profile_.absolute_rows || (profile_.avoid_last_cell && y == SCREEN_ROWS - 1)) return false;
  std::uint32_t* shown = shown_ + y * SCREEN_COLUMNS;
  std::uint32_t want[SCREEN_COLUMNS];
  for (int x = 0; x < SCREEN_COLUMNS; ++x) want[x] = visible_key(now[x]);
  int first = 0;
  while (first < SCREEN_COLUMNS && want[first] == shown[first]) ++first;
  if (first > SCREEN_COLUMNS - CELLS_WORTH_A_SHIFT) return false;
  int as_is = 0;
  for (int x = first; x < SCREEN_COLUMNS; ++x) as_is += want[x] != shown[x];
  if (as_is < CELLS_WORTH_A_SHIFT) return false;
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
  if (best_shift == 0) return false;
  move_to(first, y);
  std::uint32_t incoming =
      pen_.bg >= 0 ? ' ' | FG_ANY << 8 | static_cast<std::uint32_t>(pen_.bg) << 13 : UNKNOWN_KEY;
  int by = best_shift > 0 ? best_shift : -best_shift;
  std::size_t moved = static_cast<std::size_t>(SCREEN_COLUMNS - first - by) * sizeof(std::uint32_t);
  if (best_shift > 0) {
    put_csi_count(frame_, by, '@');
    std::memmove(shown + first + by, shown + first, moved);
    std::fill(shown + first, shown + first + by, incoming);
  } else {
    put_csi_count(frame_, by, 'P');
    std::memmove(shown + first, shown + first + by, moved);
    std::fill(shown + SCREEN_COLUMNS - by, shown + SCREEN_COLUMNS, incoming);
  }
  return true;
}

void Renderer::erase_to_end_of_row(int x, int y, std::uint32_t blank) {
  move_to(x, y);
  set_pen(-1, static_cast<int>((blank >> 13) & 0x0F));
  frame_ += "\x1b[K";
  for (int k = y * SCREEN_COLUMNS + x; k < (y + 1) * SCREEN_COLUMNS; ++k) {
    if (shown_[k] != blank) ++stats_.cells_sent;
    shown_[k] = blank;
  }
}

void Renderer::draw_cell(int index, std::uint32_t key) {
  int x = index % SCREEN_COLUMNS;
  int y = index / SCREEN_COLUMNS;
  move_to(x, y);
  std::uint32_t fg = (key >> 8) & 0x1F;
  std::uint32_t bg = (key >> 13) & 0x0F;
  set_pen(fg == FG_ANY ? -1 : static_cast<int>(fg), bg == BG_ANY ? -1 : static_cast<int>(bg));
  put_glyph(static_cast<std::uint8_t>(key & 0xFF));
  shown_[index] = key;
  ++stats_.cells_sent;
  if (x < SCREEN_COLUMNS - 1) {
    cursor_x_ = x + 1;
  } else {
    // A BBS terminal may wrap at once; others keep the cursor on the edge.
    cursor_state_ = profile_.absolute_rows ? CursorState::unknown : CursorState::at_right_edge;
  }
}

void Renderer::put_glyph(std::uint8_t code) {
  if (profile_.glyphs == TerminalProfile::Glyphs::cp437) {
    frame_.push_back(static_cast<char>(code));
  } else {
    const Utf8Glyph& glyph = CP437_UTF8[code];
    frame_.append(glyph.bytes, glyph.length);
  }
}

// ------------------------------------------------------------------- pen

void Renderer::put_colour(bool foreground, int colour) {
  switch (profile_.colours) {
    case TerminalProfile::Colours::truecolor: {
      Rgb rgb = VGA_RGB[colour];
      frame_ += foreground ? "38;2;" : "48;2;";
      put_number(frame_, rgb.r);
      frame_.push_back(';');
      put_number(frame_, rgb.g);
      frame_.push_back(';');
      put_number(frame_, rgb.b);
      break;
    }
    case TerminalProfile::Colours::indexed256:
      frame_ += foreground ? "38;5;" : "48;5;";
      put_number(frame_, VGA_INDEX256[colour]);
      break;
    case TerminalProfile::Colours::ansi16: {
      int ansi = VGA_ANSI16[colour];
      put_number(frame_, foreground ? (ansi < 8 ? 30 + ansi : 90 + ansi - 8) : 40 + ansi);
      break;
    }
    case TerminalProfile::Colours::bbs:
      put_number(frame_, (foreground ? 30 : 40) + VGA_ANSI16[colour & 0x07]);
      break;
  }
}

// Changes the pen to foreground `fg` and background `bg`, where -1 is "any";
// sends only what differs. In the bbs colours a bright foreground is bold,
// and only a reset takes bold away again.
void Renderer::set_pen(int fg, int bg) {
  bool fg_change = fg >= 0 && fg != pen_.fg;
  bool bg_change = bg >= 0 && bg != pen_.bg;
  if (!fg_change && !bg_change) return;
  ++pen_changes_in_frame_;
  frame_ += "\x1b[";
  bool first = true;
  auto separate = [&] {
    if (!first) frame_.push_back(';');
    first = false;
  };
  if (profile_.colours == TerminalProfile::Colours::bbs) {
    if (fg_change && pen_.bold && fg < 8) {
      separate();
      frame_.push_back('0');
      int old_bg = pen_.bg;
      pen_ = Pen{7, 0, false};
      fg_change = fg != 7;
      int wanted_bg = bg >= 0 ? bg : old_bg;
      bg_change = wanted_bg != 0;
      bg = wanted_bg;
    }
    if (fg_change) {
      if (fg >= 8 && !pen_.bold) {
        separate();
        frame_.push_back('1');
        pen_.bold = true;
      }
      separate();
      put_colour(true, fg);
      pen_.fg = fg;
    }
  } else if (fg_change) {
    separate();
    put_colour(true, fg);
    pen_.fg = fg;
  }
  if (bg_change) {
    separate();
    put_colour(false, bg);
    pen_.bg = bg;
  }
  frame_.push_back('m');
}

// ----------------------------------------------------------------- moves

// The bytes it takes to rewrite the cells of row y from from_x up to to_x
// with the pen as it is, or NO_WAY when one of them would come out different
// (or there are too many to be worth it).
int Renderer::rewrite_cost(int y, int from_x, int to_x) const {
  if (to_x - from_x > MAX_REWRITE || !shown_valid_) return NO_WAY;
  int cost = 0;
  for (int x = from_x; x < to_x; ++x) {
    std::uint32_t key = shown_[y * SCREEN_COLUMNS + x];
    std::uint32_t code = key & 0xFF;
    std::uint32_t fg = code == ' ' ? FG_ANY : static_cast<std::uint32_t>(pen_.fg);
    std::uint32_t bg = code == CP437_FULL_BLOCK ? BG_ANY : static_cast<std::uint32_t>(pen_.bg);
    if ((fg != FG_ANY && pen_.fg < 0) || (bg != BG_ANY && pen_.bg < 0)) return NO_WAY;
    if ((code | fg << 8 | bg << 13) != key) return NO_WAY;
    cost += profile_.glyphs == TerminalProfile::Glyphs::cp437 ? 1 : CP437_UTF8[code].length;
  }
  return cost;
}

Renderer::Move Renderer::cheapest_move(int x, int y) const {
  Move best;
  best.cost = cup_cost(x, y);
  if (cursor_state_ == CursorState::unknown) return best;
  bool on_edge = cursor_state_ == CursorState::at_right_edge;
  if (!on_edge && cursor_x_ == x && cursor_y_ == y) return Move{false, Move::H::none, Move::V::none, 0};
  // Terminals of the BBS kind know CUP, CUF, CUB, CR and BS for certain.
  bool full_set = !profile_.absolute_rows;

  Move::V v = Move::V::none;
  int v_cost = 0;
  int dy = y - cursor_y_;
  if (dy != 0) {
    if (profile_.absolute_rows) return best;
    v_cost = NO_WAY;
    if (dy > 0 && dy < 4) {
      v = Move::V::lf;  // output post-processing is off: LF only goes down
      v_cost = dy;
    }
    int relative = csi_count_cost(dy > 0 ? dy : -dy);
    if (relative < v_cost) {
      v = dy > 0 ? Move::V::cud : Move::V::cuu;
      v_cost = relative;
    }
    if (csi_count_cost(y + 1) < v_cost) {
      v = Move::V::vpa;
      v_cost = csi_count_cost(y + 1);
    }
  }

  Move::H h = Move::H::none;
  int h_cost = NO_WAY;
  auto consider = [&](Move::H kind, int cost) {
    if (cost < h_cost) {
      h = kind;
      h_cost = cost;
    }
  };
  int dx = x - cursor_x_;
  if (!on_edge) {
    if (dx == 0) consider(Move::H::none, 0);
    if (dx > 0) {
      consider(Move::H::cuf, csi_count_cost(dx));
      consider(Move::H::rewrite, rewrite_cost(y, cursor_x_, x));
    }
    if (dx < 0) {
      if (-dx < 4) consider(Move::H::bs, -dx);
      consider(Move::H::cub, csi_count_cost(-dx));
    }
  }
  if (x == 0) consider(Move::H::cr, 1);
  if (x > 0) {
    consider(Move::H::cr_cuf, 1 + csi_count_cost(x));
    consider(Move::H::cr_rewrite, 1 + rewrite_cost(y, 0, x));
  }
  if (full_set) consider(Move::H::cha, csi_count_cost(x + 1));

  if (h_cost + v_cost < best.cost) return Move{false, h, v, h_cost + v_cost};
  return best;
}

void Renderer::move_to(int x, int y) {
  Move move = cheapest_move(x, y);
  if (move.cost == 0) return;
  ++moves_in_frame_;
  if (move.absolute) {
    put_cup(frame_, x, y);
  } else {
    using H = Move::H;
    if (move.h == H::cr || move.h == H::cr_cuf || move.h == H::cr_rewrite) frame_.push_back('\r');
    int dy = y - cursor_y_;
    switch (move.v) {
      case Move::V::none: break;
      case Move::V::lf: frame_.append(static_cast<std::size_t>(dy), '\n'); break;
      case Move::V::cud: put_csi_count(frame_, dy, 'B'); break;
      case Move::V::cuu: put_csi_count(frame_, -dy, 'A'); break;
      case Move::V::vpa: put_csi_count(frame_, y + 1, 'd'); break;
    }
    int from_x = move.h == H::cr_cuf || move.h == H::cr_rewrite ? 0 : cursor_x_;
    switch (move.h) {
      case H::none:
      case H::cr: break;
      case H::cuf:
      case H::cr_cuf: put_csi_count(frame_, x - from_x, 'C'); break;
      case H::cub: put_csi_count(frame_, from_x - x, 'D'); break;
      case H::bs: frame_.append(static_cast<std::size_t>(from_x - x), '\b'); break;
      case H::cha: put_csi_count(frame_, x + 1, 'G'); break;
      case H::rewrite:
      case H::cr_rewrite:
        for (int column = from_x; column < x; ++column)
          put_glyph(static_cast<std::uint8_t>(shown_[y * SCREEN_COLUMNS + column] & 0xFF));
        break;
    }
  }
  cursor_state_ = CursorState::known;
  cursor_x_ = x;
  cursor_y_ = y;
}

// ---------------------------------------------------------------- notice

namespace {

// The notice in forms from the fullest to the shortest; the first that fits
// the terminal is shown.
constexpr int LAST_NOTICE_FORM = 4;

std::vector<std::string> notice_lines(int form, const std::string& size) {
  switch (form) {
    case 0: return {"This program needs a terminal of at least 80x25.", "This one is " + size + ": please make it larger."};
    case 1: return {"Please make the terminal", "at least 80x25.", "It is " + size + " now."};
    case 2: return {"Need 80x25", "now " + size};
    case 3: return {"80x25"};
    default: return {"!"};
  }
}

}  // namespace

std::string Renderer::notice(int columns, int rows) {
  invalidate();
  std::string out;
  if (columns <= 0 || rows <= 0) return out;
  std::string size = std::to_string(columns) + "x" + std::to_string(rows);
  std::vector<std::string> lines;
  for (int form = 0;; ++form) {
    lines = notice_lines(form, size);
    int count = static_cast<int>(lines.size());
    bool fits = count <= rows;
    for (int k = 0; k < count; ++k) {
      // A line on the bottom row must keep off its last cell, if so asked.
      bool on_last_row = count == rows && k == count - 1;
      int room = columns - (profile_.avoid_last_cell && on_last_row ? 1 : 0);
      fits = fits && static_cast<int>(lines[k].size()) <= room;
    }
    if (fits || form == LAST_NOTICE_FORM) break;
  }
  out += "\x1b[0m\x1b[2J";
  int top = (rows - static_cast<int>(lines.size())) / 2;
  for (int k = 0; k < static_cast<int>(lines.size()) && top + k < rows; ++k) {
    std::string line = lines[k].substr(0, static_cast<std::size_t>(columns));
    int row = top + k;
    int left = (columns - static_cast<int>(line.size())) / 2;
    // A terminal that wraps at once would scroll on the bottom-right cell.
    if (profile_.avoid_last_cell && row == rows - 1 && left + static_cast<int>(line.size()) == columns) continue;
    frame_.clear();
    put_cup(frame_, left, row);
    out += frame_;
    out += line;
  }
  out += CURSOR_HIDE;
  cursor_shown_ = false;
  invalidate();
  stats_.bytes += out.size();
  return out;
}
