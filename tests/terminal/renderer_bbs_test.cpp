// The bbs profile: raw code page 437, bold for bright, every row placed with
// cursor positioning, and the bottom-right cell never written, so that a
// caller's terminal that wraps at once never scrolls.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "terminal/renderer.h"
#include "tests/support/csi_scan.h"
#include "tests/support/vterm_screen.h"

namespace {

const TerminalProfile bbs{TerminalProfile::Glyphs::cp437, TerminalProfile::Colours::bbs, true, true};

TextScreen random_screen(std::mt19937& random) {
  std::uniform_int_distribution<int> code(0, 255), attribute(0, 0x7F), column(0, 79), row(0, 24);
  TextScreen screen;
  for (Cell& cell : screen.cells)
    cell = make_cell(static_cast<std::uint8_t>(code(random)), static_cast<std::uint8_t>(attribute(random)));
  screen.cursor = {column(random), row(random)};
  return screen;
}

TEST(BbsRenderer, ClearsTheBbsWayAndPlacesEveryRowAbsolutely) {
  Renderer renderer(bbs);
  std::string out = renderer.begin_session();
  EXPECT_NE(out.find("\x1b[0m\x1b[2J\x1b[H"), std::string::npos);
  std::mt19937 random(5);
  for (int round = 0; round < 5; ++round) {
    TextScreen screen = random_screen(random);
    renderer.render(screen, true, out);
  }
  renderer.invalidate();
  std::string repaint;
  TextScreen screen = random_screen(random);
  renderer.render(screen, true, repaint);
  EXPECT_NE(repaint.find("\x1b[0m\x1b[2J\x1b[H"), std::string::npos) << "a repaint clears the same way";
  out += repaint;
  EXPECT_EQ(out.find('\n'), std::string::npos) << "no line feed";
  // Nor any other relative vertical move, nor CHA or VPA, which not every
  // BBS terminal knows.
  for (const EscapeSequence& sequence : scan_output(out).sequences) {
    if (!sequence.csi) continue;
    EXPECT_NE(std::string_view("HCDmJlh").find(sequence.final), std::string_view::npos)
        << "unexpected " << sequence.bytes.substr(1);
  }
}

// A caller's terminal that does not honour autowrap off: it wraps after the
// last column. The screen must still come out right, and the bottom-right
// cell, written behind the renderer's back, must stay as it was.
TEST(BbsRenderer, NeverWritesTheLastCellNorLeansOnWhereAWrapLeavesTheCursor) {
  Renderer renderer(bbs);
  VtermScreen terminal;
  std::string begin = renderer.begin_session();
  begin.erase(begin.find("\x1b[?7l"), 5);
  terminal.feed_cp437(begin);
  terminal.feed("\x1b[?7l\x1b[25;80H#\x1b[?7h\x1b[H");
  std::mt19937 random(11);
  for (int round = 0; round < 20; ++round) {
    TextScreen screen = random_screen(random);
    if (round % 2 == 1) {
      // Whole rows in one colour up to the edge, where a wrap would bite.
      for (int index = 0; index < SCREEN_CELLS; ++index) screen.cells[index] = make_cell('=', 0x1F);
    }
    std::string out;
    renderer.render(screen, true, out);
    terminal.feed_cp437(out);
    EXPECT_EQ(terminal.glyph(24, 79), U'#') << "round " << round;
    screen.cells[SCREEN_CELLS - 1] = make_cell('#', 0x07);
    ASSERT_TRUE(shows_text_screen(terminal, screen, bbs)) << "round " << round;
  }
}

TEST(BbsRenderer, BoldOnlyForBrightAndResetToTakeItAway) {
  Renderer renderer(bbs);
  VtermScreen terminal;
  terminal.feed_cp437(renderer.begin_session());
  TextScreen screen;
  for (Cell& cell : screen.cells) cell = make_cell(' ', 0x07);
  // Bright on blue, then dark on blue: the bold goes with a reset, and the
  // blue background is set again after it.
  screen.cells[0] = make_cell('A', 0x1E);
  screen.cells[1] = make_cell('B', 0x16);
  screen.cursor = {2, 0};
  std::string out;
  renderer.render(screen, true, out);
  terminal.feed_cp437(out);
  EXPECT_EQ(out, "\x1b[1;33;44mA\x1b[0;33;44mB");
  EXPECT_TRUE(shows_text_screen(terminal, screen, bbs));
}

}  // namespace
