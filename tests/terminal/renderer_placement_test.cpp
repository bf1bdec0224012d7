// The screen on a terminal larger than 80x25: centred, with black margins
// that no frame touches, the cursor within the screen; in the top-left
// corner when so placed; and on 80x25 and 80x24 sent as it always was.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "terminal/renderer.h"
#include "tests/support/vterm_screen.h"

namespace {

using Glyphs = TerminalProfile::Glyphs;
using Colours = TerminalProfile::Colours;

const TerminalProfile UTF8{Glyphs::utf8, Colours::truecolor, false, false};
const TerminalProfile BBS{Glyphs::cp437, Colours::bbs, true, true};

TextScreen blank_screen(std::uint8_t attribute) {
  TextScreen screen;
  std::fill(std::begin(screen.cells), std::end(screen.cells), make_cell(' ', attribute));
  return screen;
}

void put_text(TextScreen& screen, int row, int column, const std::string& text, std::uint8_t attribute) {
  for (std::size_t k = 0; k < text.size(); ++k)
    screen.cells[cell_index(row, column + static_cast<int>(k))] = make_cell(static_cast<std::uint8_t>(text[k]), attribute);
}

// Frames that tempt the renderer into the margins: a screen mostly of grey
// blanks (a clear in grey would be cheapest), text pushed along its row (a
// shift), a row's tail turning grey (an erase in grey), noise; the cursor
// here and there, hidden once. The bottom row stays black and blank, so
// that 24 rows can show every frame, and so does the last cell, which a
// BBS terminal is never sent.
std::vector<TextScreen> tempting_frames() {
  std::vector<TextScreen> frames;
  frames.push_back(blank_screen(LIGHT_GREY));

  TextScreen grey = blank_screen(BLACK);
  for (int index = 0; index < cell_index(20, 0); ++index) grey.cells[index] = make_cell(' ', 0x77);
  put_text(grey, 3, 30, "A P P L i C A T i O N", 0x78);
  grey.cursor = {0, 22};
  frames.push_back(grey);

  TextScreen typed = grey;
  put_text(typed, 21, 70, std::string(10, ' '), 0x70);  // a grey end, pushed along with the row
  put_text(typed, 21, 7, "The quick brown fox jumps over the lazy dog and runs on.", RED);
  typed.cursor = {63, 21};
  frames.push_back(typed);
  put_text(typed, 21, 7, "The quiick brown fox jumps over the lazy dog and runs on.", RED);
  typed.cursor = {12, 21};
  frames.push_back(typed);
  put_text(typed, 21, 7, "The quick brown fox jumps over the lazy dog and runs on. ", RED);
  frames.push_back(typed);

  TextScreen tail = typed;
  for (int x = 30; x < SCREEN_COLUMNS; ++x) tail.cells[cell_index(22, x)] = make_cell(' ', 0x70);
  for (int x = 60; x < SCREEN_COLUMNS; ++x) tail.cells[cell_index(21, x)] = make_cell(' ', 0x40);
  tail.cursor = {79, 23};
  frames.push_back(tail);

  std::mt19937 random(21);
  for (int k = 0; k < 3; ++k) {
    TextScreen noise;
    for (int index = 0; index < cell_index(24, 0); ++index)
      noise.cells[index] = make_cell(static_cast<std::uint8_t>(random() % 256), static_cast<std::uint8_t>(random() % 128));
    for (int x = 0; x < SCREEN_COLUMNS; ++x) noise.cells[cell_index(24, x)] = make_cell(' ', BLACK);
    noise.cursor = {static_cast<int>(random() % 80), static_cast<int>(random() % 24)};
    frames.push_back(noise);
  }
  return frames;
}

void feed(VtermScreen& terminal, const TerminalProfile& profile, const std::string& bytes) {
  if (profile.glyphs == Glyphs::cp437)
    terminal.feed_cp437(bytes);
  else
    terminal.feed(bytes);
}

// All the bytes of a session of the tempting frames on a terminal of the
// given size: the start, each frame (the one before the last with the
// cursor hidden), the end.
std::string session_bytes(const TerminalProfile& profile, Placement placement, int columns, int rows) {
  Renderer renderer(profile, placement);
  std::string out = renderer.begin_session();
  renderer.resize(columns, rows);
  std::vector<TextScreen> frames = tempting_frames();
  for (std::size_t k = 0; k < frames.size(); ++k) renderer.render(frames[k], k + 2 != frames.size(), out);
  return out + renderer.end_session();
}

struct Size {
  int columns, rows;
  CursorPos origin;  // where the screen's top-left cell must stand
};

TEST(Placement, ALargerTerminalShowsTheScreenCentredInBlackMarginsThatStayBlack) {
  const Size sizes[] = {{120, 40, {20, 7}}, {132, 43, {26, 9}}, {200, 60, {60, 17}},
                        {81, 25, {0, 0}},   {80, 30, {0, 2}},   {97, 26, {8, 0}}};
  for (const TerminalProfile& profile : {UTF8, BBS}) {
    for (const Size& size : sizes) {
      SCOPED_TRACE(std::string(profile.colours == Colours::bbs ? "bbs " : "utf-8 ") + std::to_string(size.columns) +
                   "x" + std::to_string(size.rows));
      Renderer renderer(profile);
      VtermScreen terminal(size.rows, size.columns);
      feed(terminal, profile, "\x1b[47m\x1b[2J\x1b[0mleft over");  // what the terminal showed before
      feed(terminal, profile, renderer.begin_session());
      renderer.resize(size.columns, size.rows);
      EXPECT_EQ(renderer.origin(), (ScreenOrigin{size.origin.x, size.origin.y}));
      int frame = 0;
      for (const TextScreen& screen : tempting_frames()) {
        SCOPED_TRACE("frame " + std::to_string(frame++));
        std::string out;
        renderer.render(screen, true, out);
        feed(terminal, profile, out);
        EXPECT_TRUE(shows_text_screen(terminal, screen, profile, -1, size.origin));
        EXPECT_EQ(margin_differences(terminal, size.origin, SCREEN_ROWS, profile), "");
        EXPECT_EQ(terminal.cursor(), (CursorPos{size.origin.x + screen.cursor.x, size.origin.y + screen.cursor.y}));
      }
    }
  }
}

// 80x25 and 80x24 have no room for margins; at the corner the screen is
// sent as on 80x25, however large the terminal.
TEST(Placement, NoMarginsNoDifference) {
  for (const TerminalProfile& profile : {UTF8, BBS}) {
    SCOPED_TRACE(profile.colours == Colours::bbs ? "bbs" : "utf-8");
    const std::string at_80x25 = session_bytes(profile, Placement::centred, 80, 25);
    EXPECT_EQ(session_bytes(profile, Placement::top_left, 80, 25), at_80x25);
    EXPECT_EQ(session_bytes(profile, Placement::centred, 80, 24), session_bytes(profile, Placement::top_left, 80, 24));
    EXPECT_EQ(session_bytes(profile, Placement::top_left, 120, 40), at_80x25);
    EXPECT_NE(session_bytes(profile, Placement::centred, 120, 40), at_80x25);
  }
}

TEST(Placement, TopLeftLeavesTheScreenInTheCorner) {
  Renderer renderer(UTF8, Placement::top_left);
  VtermScreen terminal(40, 120);
  terminal.feed(renderer.begin_session());
  renderer.resize(120, 40);
  EXPECT_EQ(renderer.origin(), ScreenOrigin{});
  for (const TextScreen& screen : tempting_frames()) {
    std::string out;
    renderer.render(screen, true, out);
    terminal.feed(out);
    EXPECT_TRUE(shows_text_screen(terminal, screen, UTF8));
    EXPECT_EQ(terminal.cursor(), screen.cursor);
  }
}

// At the end the cursor stays where the screen put it, within the screen,
// but one at the start of a row goes to the start of the terminal's row:
// that is where the shell's prompt is to begin.
TEST(Placement, TheEndLeavesTheCursorOnItsRowAndAStartOfARowAtTheTerminalsStart) {
  struct Case {
    CursorPos cursor;
    CursorPos on_terminal;
  };
  for (const Case& c : {Case{{0, 22}, {0, 29}}, Case{{10, 5}, {30, 12}}}) {
    Renderer renderer(UTF8);
    VtermScreen terminal(40, 120);
    terminal.feed(renderer.begin_session());
    renderer.resize(120, 40);
    TextScreen screen = blank_screen(LIGHT_GREY);
    screen.cursor = c.cursor;
    std::string out;
    renderer.render(screen, false, out);
    terminal.feed(out + renderer.end_session());
    EXPECT_EQ(terminal.cursor(), c.on_terminal);
    EXPECT_TRUE(terminal.cursor_visible());
  }
}

}  // namespace
