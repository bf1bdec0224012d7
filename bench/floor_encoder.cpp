// The floor: a lower bound of the bytes any renderer needs, worked out for
// every presentation from the cells that visibly changed (visible_cell.h).
//
// The model, in the commands every terminal we serve knows, autowrap off:
//   - glyphs: each cell that must change and is not erased costs its UTF-8
//     bytes;
//   - cursor: cells are written in screen order; a cell right after the last
//     one written costs no move, any other the cheapest of: a full
//     positioning (CUP, its 1s left out), or a vertical part (LF per row
//     down, CUU/CUD, VPA) plus a horizontal part (CR, BS, CUF/CUB, CHA, or
//     rewriting the cells between as if they always came out right, at
//     their glyph bytes);
//   - erasing: the blank tail of a row may be erased (EL, 3 bytes, in the
//     pen's background) instead of sent, whichever is less for that row; and
//     the whole frame may start from a clear (ED, 4 bytes, in any one
//     background) instead of from what is shown, whichever is less;
//   - colour: counted per frame whatever the order of writing, since a
//     renderer may send the cells one pen at a time: every foreground and
//     every background that the frame's sent cells (and erases) show, and
//     the pen does not hold already, is set once; k SGRs that set nF
//     foregrounds and nB backgrounds cost at least their parameters
//     ("38;5;N", "48;5;N"), ESC [ and m each, and a ';' wherever one holds
//     both, so at least 2 max(nF, nB) + nF + nB bytes besides the
//     parameters. The frame is taken to leave the pen in the colours of its
//     last cell sent;
//   - the cursor is left where the program wants it before a key or line
//     wait, and shown (6 bytes) or hidden (6 bytes) only when that changes.
// Repeat (REP) and character erase (ECH) are left out: the terminals of BBS
// callers do not know them, so no renderer for all our terminals may count
// on them. The first frame starts from one clear of a black screen.
//
// The floor of the CP437 profile (a BBS caller's terminal) is the same model
// in that profile's terms: a glyph is one byte; rows are reached by CUP only
// (CR, BS, CUF, CUB and rewriting within a row); a colour's parameter is
// two digits ("33", "44"), a bright foreground needs bold ("1") while the
// pen has none, and a dark one after a bright needs the reset ("0"), after
// which the background is set again; and no erase draws anything, since
// the caller's default background is not known to be black: the first frame
// sends every cell, and a clear never saves.
#include <algorithm>
#include <array>

#include "bench/frame_encoder.h"
#include "terminal/escape_codes.h"
#include "terminal/visible_cell.h"
#include "terminal/palette.h"

namespace {

constexpr int digits(int n) { return decimal_digits(n); }
constexpr int csi_count(int n) { return csi_count_cost(n); }
constexpr int cup(int x, int y) { return cup_cost(x, y); }
constexpr int SHOW_OR_HIDE = 6, ERASE_LINE = 3, ERASE_SCREEN = 4;

// The renderer's own rule of what looks the same, on a UTF-8 terminal and on
// a raw code page 437 one.
const CellLooks UTF8_LOOKS{TerminalProfile::Glyphs::utf8};
const CellLooks CP437_LOOKS{TerminalProfile::Glyphs::cp437};

// What the terminal shows and where its cursor and pen are.
struct Terminal {
  bool cp437 = false;  // the CP437 profile's floor
  std::array<VisibleCell, SCREEN_CELLS> shown;
  int x = 0, y = 0;
  int fg = -1, bg = -1;
  bool bold = false;

  const CellLooks& looks() const { return cp437 ? CP437_LOOKS : UTF8_LOOKS; }
  VisibleCell visible_cell(Cell cell) const { return looks()(cell); }
  int glyph_bytes(std::uint8_t code) const { return looks().glyph_bytes(code); }

  int rewrite(int row, int from, int to) const {
    int cost = 0;
    for (int column = from; column < to; ++column) cost += glyph_bytes(shown[cell_index(row, column)].code());
    return cost;
  }

  int move(int to_x, int to_y) {
    if (to_x == x && to_y == y) return 0;
    int dy = to_y - y, dx = to_x - x;
    int from_x = x;
    x = to_x;
    y = to_y;
    if (cp437 && dy != 0) return cup(to_x, to_y);
    int v = dy == 0 ? 0 : dy > 0 ? std::min(dy, csi_count(dy)) : csi_count(-dy);
    if (dy != 0) v = std::min(v, csi_count(to_y + 1));
    int h = dx == 0 ? 0 : cp437 ? 1 << 20 : csi_count(to_x + 1);
    if (dx > 0) h = std::min({h, csi_count(dx), rewrite(to_y, from_x, to_x)});
    if (dx < 0) h = std::min({h, -dx, csi_count(-dx)});
    if (to_x == 0) h = std::min(h, 1);
    if (to_x > 0) h = std::min({h, 1 + csi_count(to_x), 1 + rewrite(to_y, 0, to_x)});
    return std::min(cup(to_x, to_y), v + h);
  }

  // The colours the frame needs; their cost is settled by colour_cost.
  unsigned fg_needed = 0, bg_needed = 0;
  int last_fg = -1, last_bg = -1;
  int pen(int want_fg, int want_bg) {
    if (want_fg >= 0) fg_needed |= 1u << want_fg, last_fg = want_fg;
    if (want_bg >= 0) bg_needed |= 1u << want_bg, last_bg = want_bg;
    return 0;
  }
  int colour_cost() {
    int nf = 0, nb = 0, parameters = 0;
    // The bbs colours: bold before the first bright foreground, a reset
    // before the first dark one after a bright, and the background again.
    bool reset = cp437 && bold && (fg_needed & 0xFF & ~(fg >= 0 ? 1u << fg : 0u)) != 0;
    bool needs_bold = cp437 && (fg_needed & 0xFF00) != 0 && (!bold || reset);
    parameters += (reset ? 2 : 0) + (needs_bold ? 2 : 0);
    for (int colour = 0; colour < 16; ++colour) {
      int parameter = cp437 ? 2 : 5 + digits(VGA_INDEX256[colour]);
      if ((fg_needed >> colour & 1) && colour != fg) ++nf, parameters += parameter;
      if ((bg_needed >> colour & 1) && (colour != bg || reset)) ++nb, parameters += parameter;
    }
    if (cp437 && last_fg >= 0) bold = last_fg >= 8;
    if (last_fg >= 0) fg = last_fg;
    if (last_bg >= 0) bg = last_bg;
    fg_needed = bg_needed = 0;
    last_fg = last_bg = -1;
    return nf + nb == 0 ? 0 : parameters + nf + nb + 2 * std::max(nf, nb);
  }

  // Cells from `from` to the row's end sent one by one where they differ.
  int send_cells(const TextScreen& screen, int row, int from) {
    int cost = 0;
    for (int column = from; column < SCREEN_COLUMNS; ++column) {
      int index = cell_index(row, column);
      VisibleCell want = visible_cell(screen.cells[index]);
      if (want == shown[index]) continue;
      cost += move(column, row) + pen(want.fg(), want.bg()) + glyph_bytes(want.code());
      shown[index] = want;
      x = column + 1;
    }
    return cost;
  }

  // The row's blank tail erased from its first cell that differs.
  int erase_tail(const TextScreen& screen, int row, int tail) {
    VisibleCell blank = visible_cell(screen.cells[cell_index(row, SCREEN_COLUMNS - 1)]);
    int first = tail;
    while (first < SCREEN_COLUMNS && shown[cell_index(row, first)] == blank) ++first;
    if (first == SCREEN_COLUMNS) return 0;
    int cost = move(first, row) + pen(-1, blank.bg()) + ERASE_LINE;
    for (int column = first; column < SCREEN_COLUMNS; ++column) shown[cell_index(row, column)] = blank;
    return cost;
  }

  int draw_row(const TextScreen& screen, int row) {
    const Cell* cells = screen.cells + row * SCREEN_COLUMNS;
    VisibleCell last = visible_cell(cells[SCREEN_COLUMNS - 1]);
    int tail = SCREEN_COLUMNS;
    if (last.code() == ' ' && !cp437)
      for (tail = SCREEN_COLUMNS - 1; tail > 0 && visible_cell(cells[tail - 1]) == last;) --tail;
    int cost = 0;
    for (int column = 0; column < tail; ++column) {
      int index = cell_index(row, column);
      VisibleCell want = visible_cell(cells[column]);
      if (want == shown[index]) continue;
      cost += move(column, row) + pen(want.fg(), want.bg()) + glyph_bytes(want.code());
      shown[index] = want;
      x = column + 1;
    }
    if (tail == SCREEN_COLUMNS) return cost;
    Terminal erased = *this;
    int by_erase = erased.erase_tail(screen, row, tail);
    int by_sending = send_cells(screen, row, tail);
    if (by_erase < by_sending) {
      *this = erased;
      return cost + by_erase;
    }
    return cost + by_sending;
  }

  int draw(const TextScreen& screen) {
    int cost = 0;
    for (int row = 0; row < SCREEN_ROWS; ++row) cost += draw_row(screen, row);
    return cost + colour_cost();
  }

  int clear(int background) {
    int cost = pen(-1, background) + ERASE_SCREEN;
    shown.fill(VisibleCell{' ', -1, background});
    return cost;
  }
};

class FloorEncoder : public FrameEncoder {
 public:
  explicit FloorEncoder(bool cp437) : cp437_(cp437) {}

  std::size_t begin() override {
    terminal_ = Terminal{};
    terminal_.cp437 = cp437_;
    terminal_.shown.fill(cp437_ ? VisibleCell::unknown() : VisibleCell{' ', -1, 0});
    return ERASE_SCREEN;
  }

  std::size_t encode(const RecordedFrame& frame) override {
    Terminal best = terminal_;
    int least = best.draw(frame.screen);
    for (int background = 0; background < 8 && least > ERASE_SCREEN && !cp437_; ++background) {
      Terminal cleared = terminal_;
      int cost = cleared.clear(background);
      cost += cleared.draw(frame.screen);
      if (cost < least) least = cost, best = cleared;
    }
    terminal_ = best;
    bool visible = frame.cursor_visible();
    if (visible) least += terminal_.move(frame.screen.cursor.x, frame.screen.cursor.y);
    if (visible != cursor_shown_) least += SHOW_OR_HIDE;
    cursor_shown_ = visible;
    return static_cast<std::size_t>(least);
  }

 private:
  bool cp437_;
  Terminal terminal_;
  bool cursor_shown_ = true;
};

}  // namespace

std::unique_ptr<FrameEncoder> make_floor_encoder(bool cp437) { return std::make_unique<FloorEncoder>(cp437); }
