// The notice shown on a terminal smaller than 80x25: it fits whatever size
// the terminal has, says what it needs, and leaves the renderer to repaint
// everything once the terminal is large enough.
#include <gtest/gtest.h>

#include <string>

#include "terminal/renderer.h"
#include "tests/support/vterm_screen.h"

namespace {

struct Size {
  int columns, rows;
  const char* must_show;  // a part of the notice that fits
};

class NoticeOnSmallTerminal : public ::testing::TestWithParam<Size> {};

TEST_P(NoticeOnSmallTerminal, FitsAndSaysWhatItNeeds) {
  Size size = GetParam();
  for (TerminalProfile profile : {TerminalProfile{}, TerminalProfile{TerminalProfile::Glyphs::cp437,
                                                                       TerminalProfile::Colours::bbs, true, true}}) {
    Renderer renderer(profile);
    VtermScreen terminal(size.rows, size.columns);
    terminal.feed(renderer.begin_session());
    terminal.feed("\x1b[?7h");  // a terminal that wraps: nothing may spill over
    terminal.feed(renderer.notice(size.columns, size.rows));
    EXPECT_TRUE(terminal.shows(size.must_show)) << terminal.text();
    EXPECT_FALSE(terminal.cursor_visible());
    bool avoid = profile.avoid_last_cell;
    if (avoid) {
      EXPECT_EQ(terminal.glyph(size.rows - 1, size.columns - 1), U' ') << "the bottom-right cell";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, NoticeOnSmallTerminal,
                         ::testing::Values(Size{79, 25, "needs a terminal of at least 80x24."},
                                           Size{79, 24, "needs a terminal of at least 80x24."},
                                           Size{80, 23, "needs a terminal of at least 80x24."},
                                           // Only a screen without a blank row is too much for 24 rows.
                                           Size{80, 24, "terminal of at least 80x25."},
                                           Size{30, 10, "It is 30x10 now."}, Size{12, 2, "Need 80x24"},
                                           Size{6, 1, "80x24"}, Size{5, 2, "80x24"}, Size{2, 2, "!"}, Size{200, 20, "200x20"}));

TEST(Notice, OneByOneAndUnknownSizesAreHarmless) {
  Renderer renderer{TerminalProfile{}};
  EXPECT_EQ(renderer.notice(0, 0), "");
  VtermScreen tiny(1, 1);
  tiny.feed(renderer.notice(1, 1));
  EXPECT_EQ(tiny.glyph(0, 0), U'!');
}

TEST(Notice, IsFollowedByAFullRepaint) {
  Renderer renderer{TerminalProfile{}};
  VtermScreen terminal;
  terminal.feed(renderer.begin_session());
  TextScreen screen;
  for (int index = 0; index < SCREEN_CELLS; ++index)
    screen.cells[index] = make_cell(static_cast<std::uint8_t>('a' + index % 26), 0x4F);
  screen.cursor = {40, 12};
  std::string out;
  renderer.render(screen, true, out);
  terminal.feed(out);
  terminal.feed(renderer.notice(80, 24));
  // The terminal is large enough again; the same screen comes back whole.
  out.clear();
  renderer.render(screen, true, out);
  terminal.feed(out);
  EXPECT_TRUE(shows_text_screen(terminal, screen, TerminalProfile{}));
  EXPECT_TRUE(terminal.cursor_visible());
  EXPECT_EQ(terminal.cursor(), screen.cursor);
}

}  // namespace
