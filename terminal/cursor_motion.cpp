#include "terminal/cursor_motion.h"

#include "terminal/escape_codes.h"

namespace {

constexpr int NO_WAY = 1 << 20;  // the cost of a move that cannot be made
constexpr int MAX_REWRITE = 4;   // cells rewritten in place of a move, at most

}  // namespace

// The bytes it takes to rewrite the cells of row y from from_x up to to_x
// with the pen as it is, or NO_WAY when one of them would come out different
// (or there are too many to be worth it).
int CursorMotion::rewrite_cost(const TerminalState& terminal, int y, int from_x, int to_x) const {
  if (to_x - from_x > MAX_REWRITE || !terminal.shown_valid) return NO_WAY;
  const Pen& pen = terminal.pen;
  int cost = 0;
  for (int x = from_x; x < to_x; ++x) {
    VisibleCell shown = terminal.at(x, y);
    std::uint8_t code = shown.code();
    bool fg_seen = code != ' ', bg_seen = code != CP437_FULL_BLOCK;
    if ((fg_seen && pen.fg < 0) || (bg_seen && pen.bg < 0)) return NO_WAY;
    VisibleCell rewritten{code, fg_seen ? pen.fg : VisibleCell::UNSEEN, bg_seen ? pen.bg : VisibleCell::UNSEEN};
    if (rewritten != shown) return NO_WAY;
    cost += looks_.glyph_bytes(code);
  }
  return cost;
}

CursorMove CursorMotion::cheapest(const TerminalState& terminal, int x, int y) const {
  using H = CursorMove::H;
  using V = CursorMove::V;
  if (already_at(terminal, x, y)) return CursorMove{false, H::none, V::none, 0};
  CursorMove best;
  best.cost = cup_cost(origin_.x + x, origin_.y + y);
  if (terminal.cursor == TerminalState::Cursor::unknown) return best;
  bool on_edge = terminal.cursor == TerminalState::Cursor::at_right_edge;
  // Terminals of the BBS kind know CUP, CUF, CUB, CR and BS for certain.
  bool full_set = !profile_.absolute_rows;
  // CR goes to the terminal's first column, which is the screen's only when
  // the screen stands at the left edge.
  bool cr_reaches_column_0 = origin_.x == 0;

  V v = V::none;
  int v_cost = 0;
  int dy = y - terminal.cursor_y;
  if (dy != 0) {
    if (profile_.absolute_rows) return best;
    v_cost = NO_WAY;
    if (dy > 0 && dy < 4) {
      v = V::lf;  // output post-processing is off: LF only goes down
      v_cost = dy;
    }
    int relative = csi_count_cost(dy > 0 ? dy : -dy);
    if (relative < v_cost) {
      v = dy > 0 ? V::cud : V::cuu;
      v_cost = relative;
    }
    if (csi_count_cost(origin_.y + y + 1) < v_cost) {
      v = V::vpa;
      v_cost = csi_count_cost(origin_.y + y + 1);
    }
  }

  H h = H::none;
  int h_cost = NO_WAY;
  auto consider = [&](H kind, int cost) {
    if (cost < h_cost) {
      h = kind;
      h_cost = cost;
    }
  };
  int dx = x - terminal.cursor_x;
  if (!on_edge) {
    if (dx == 0) consider(H::none, 0);
    if (dx > 0) {
      consider(H::cuf, csi_count_cost(dx));
      consider(H::rewrite, rewrite_cost(terminal, y, terminal.cursor_x, x));
    }
    if (dx < 0) {
      if (-dx < 4) consider(H::bs, -dx);
      consider(H::cub, csi_count_cost(-dx));
    }
  }
  if (cr_reaches_column_0 && x == 0) consider(H::cr, 1);
  if (cr_reaches_column_0 && x > 0) {
    consider(H::cr_cuf, 1 + csi_count_cost(x));
    consider(H::cr_rewrite, 1 + rewrite_cost(terminal, y, 0, x));
  }
  if (full_set) consider(H::cha, csi_count_cost(origin_.x + x + 1));

  if (h_cost + v_cost < best.cost) return CursorMove{false, h, v, h_cost + v_cost};
  return best;
}

bool CursorMotion::move(TerminalState& terminal, int x, int y, std::string& out) const {
  // Most cells are written one after another, where the last left the cursor.
  if (already_at(terminal, x, y)) return false;
  CursorMove way = cheapest(terminal, x, y);
  if (way.cost == 0) return false;
  if (way.absolute) {
    put_cup(out, origin_.x + x, origin_.y + y);
  } else {
    using H = CursorMove::H;
    using V = CursorMove::V;
    if (way.h == H::cr || way.h == H::cr_cuf || way.h == H::cr_rewrite) out.push_back('\r');
    int dy = y - terminal.cursor_y;
    switch (way.v) {
      case V::none: break;
      case V::lf: out.append(static_cast<std::size_t>(dy), '\n'); break;
      case V::cud: put_csi_count(out, dy, 'B'); break;
      case V::cuu: put_csi_count(out, -dy, 'A'); break;
      case V::vpa: put_csi_count(out, origin_.y + y + 1, 'd'); break;
    }
    int from_x = way.h == H::cr_cuf || way.h == H::cr_rewrite ? 0 : terminal.cursor_x;
    switch (way.h) {
      case H::none:
      case H::cr: break;
      case H::cuf:
      case H::cr_cuf: put_csi_count(out, x - from_x, 'C'); break;
      case H::cub: put_csi_count(out, from_x - x, 'D'); break;
      case H::bs: out.append(static_cast<std::size_t>(from_x - x), '\b'); break;
      case H::cha: put_csi_count(out, origin_.x + x + 1, 'G'); break;
      case H::rewrite:
      case H::cr_rewrite:
        for (int column = from_x; column < x; ++column) looks_.put_glyph(terminal.at(column, y).code(), out);
        break;
    }
  }
  terminal.cursor = TerminalState::Cursor::known;
  terminal.cursor_x = x;
  terminal.cursor_y = y;
  return true;
}
