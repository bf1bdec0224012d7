// The standard peer: ncurses, wide-character build, as a program would use it
// to show our cells, given what our renderer is given: one refresh for each
// presentation, and of each presentation only the cells whose look changed
// (the renderer's own rule, visible_cell.h). A cell goes over as its Unicode
// form in a colour pair of the nearest 256-colour entries, the colours our
// renderer sends in its indexed256 form; where a colour cannot be seen (a
// blank's foreground, a full block's background) it gets the one its left
// neighbour holds, so that ncurses is not made to change its pen for
// nothing. ncurses compares them with what the terminal shows and works out
// the bytes itself.
//
// The same peer handed every cell that changed in memory, seen or not, is
// kept beside it: that is what a program that knows only its own writes
// would give ncurses.
#include "bench/frame_encoder.h"
#include "bench/ncurses_screen.h"
#include "terminal/cp437.h"
#include "terminal/visible_cell.h"

namespace {

class NcursesEncoder : public FrameEncoder {
 public:
  NcursesEncoder(bool count_bytes, bool visible_changes_only)
      : screen_(count_bytes), visible_only_(visible_changes_only), looks_(TerminalProfile::Glyphs::utf8) {}

  std::size_t begin() override {
    for (int index = 0; index < SCREEN_CELLS; ++index) {
      shown_[index] = VisibleCell::unknown();
      previous_[index] = Cell{0xFFFF};
      held_[index] = 0x07;
    }
    return screen_.begin();
  }

  std::size_t encode(const RecordedFrame& frame) override {
    for (int index = 0; index < SCREEN_CELLS; ++index) {
      Cell cell = frame.screen.cells[index];
      VisibleCell look = looks_(cell);
      if (visible_only_ ? look == shown_[index] : cell == previous_[index]) continue;
      shown_[index] = look;
      previous_[index] = cell;
      int attribute = cell_attribute(cell) & 0x7F;
      if (visible_only_) {
        int beside = held_[index % SCREEN_COLUMNS == 0 ? index : index - 1];
        int fg = look.fg() == VisibleCell::UNSEEN ? beside & 0x0F : look.fg();
        int bg = look.bg() == VisibleCell::UNSEEN ? (beside >> 4) & 0x07 : look.bg();
        attribute = bg << 4 | fg;
      }
      held_[index] = attribute;
      screen_.put(index / SCREEN_COLUMNS, index % SCREEN_COLUMNS, CP437_TO_UNICODE[look.code()], attribute);
    }
    screen_.place_cursor(frame.cursor_visible(), frame.screen.cursor.y, frame.screen.cursor.x);
    return screen_.refresh();
  }

 private:
  NcursesScreen screen_;
  bool visible_only_;
  CellLooks looks_;
  VisibleCell shown_[SCREEN_CELLS];  // the look last handed over
  Cell previous_[SCREEN_CELLS];      // the cell last handed over
  int held_[SCREEN_CELLS];           // the attribute ncurses holds
};

}  // namespace

std::unique_ptr<FrameEncoder> make_ncurses_encoder(bool count_bytes, bool visible_changes_only) {
  return std::make_unique<NcursesEncoder>(count_bytes, visible_changes_only);
}
