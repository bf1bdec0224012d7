// What the renderer writes, fed into a real terminal emulator, must show
// exactly what the text memory holds, cell for cell, in every profile; and it
// must send no more than what changed.
#include "screen/terminal/renderer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "screen/colour_sweep.h"
#include "screen/scripted_console.h"
#include "screen/terminal/cp437.h"
#include "tests/support/vterm_screen.h"

namespace {

using Glyphs = TerminalProfile::Glyphs;
using Colours = TerminalProfile::Colours;

struct NamedProfile {
  const char* name;
  TerminalProfile profile;
};

const NamedProfile profiles[] = {
    {"utf8_truecolor", {Glyphs::utf8, Colours::truecolor, false, false}},
    {"utf8_256", {Glyphs::utf8, Colours::indexed256, false, false}},
    {"utf8_ansi16", {Glyphs::utf8, Colours::ansi16, false, false}},
    {"cp437_ansi16", {Glyphs::cp437, Colours::ansi16, false, false}},
    {"bbs", {Glyphs::cp437, Colours::bbs, true, true}},
};

// A renderer and the terminal it draws on.
class RendererOnTerminal : public ::testing::TestWithParam<NamedProfile> {
 protected:
  TerminalProfile profile() const { return GetParam().profile; }

  void feed(const std::string& bytes) {
    if (profile().glyphs == Glyphs::cp437)
      terminal.feed_cp437(bytes);
    else
      terminal.feed(bytes);
  }

  void begin() { feed(renderer.begin_session()); }

  std::string present(const TextScreen& screen, bool cursor_visible = true) {
    std::string out;
    renderer.render(screen, cursor_visible, out);
    feed(out);
    return out;
  }

  // The text memory as the terminal must show it: in the bbs profile the
  // bottom-right cell is never written and keeps the blank of the clear.
  TextScreen as_shown(const TextScreen& screen) const {
    TextScreen copy = screen;
    if (profile().avoid_last_cell) copy.cells[SCREEN_CELLS - 1] = make_cell(' ', 0x07);
    return copy;
  }

  void expect_shows(const TextScreen& screen, bool cursor_visible) {
    ASSERT_TRUE(shows_text_screen(terminal, as_shown(screen), profile()));
    EXPECT_EQ(terminal.cursor_visible(), cursor_visible);
    if (cursor_visible) {
      EXPECT_EQ(terminal.cursor(), screen.cursor);
    }
  }

  Renderer renderer{GetParam().profile};
  VtermScreen terminal;
};

std::string profile_name(const ::testing::TestParamInfo<NamedProfile>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Profiles, RendererOnTerminal, ::testing::ValuesIn(profiles), profile_name);

TextScreen mode_set_screen() {
  TextScreen screen;
  for (Cell& cell : screen.cells) cell = make_cell(' ', 0x07);
  screen.cursor = {0, 0};
  return screen;
}

// Random cells of every code and every attribute the memory can hold.
void scramble(TextScreen& screen, std::mt19937& random, int cells) {
  std::uniform_int_distribution<int> index(0, SCREEN_CELLS - 1), code(0, 255), attribute(0, 0x7F);
  for (int k = 0; k < cells; ++k)
    screen.cells[index(random)] =
        make_cell(static_cast<std::uint8_t>(code(random)), static_cast<std::uint8_t>(attribute(random)));
  screen.cursor = {index(random) % SCREEN_COLUMNS, index(random) % SCREEN_ROWS};
}

TEST_P(RendererOnTerminal, ShowsRandomScreensCellForCell) {
  std::mt19937 random(20261222);
  begin();
  TextScreen screen = mode_set_screen();
  for (int round = 0; round < 40; ++round) {
    // Whole new screens, then a few cells at a time, then runs of a row.
    scramble(screen, random, round % 10 == 0 ? 4000 : 1 + round % 7);
    if (round % 3 == 0) {
      int row = round % SCREEN_ROWS;
      for (int column = 10; column < 70; ++column)
        screen.cells[row * SCREEN_COLUMNS + column] = make_cell(static_cast<std::uint8_t>('A' + column % 26), 0x1E);
    }
    bool cursor_visible = round % 4 != 3;
    present(screen, cursor_visible);
    SCOPED_TRACE("round " + std::to_string(round));
    expect_shows(screen, cursor_visible);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
