// What the renderer writes, fed into a real terminal emulator, must show
// exactly what the text memory holds, cell for cell, in every profile; and it
// must send no more than what changed.
#include "terminal/renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

#include "screen/colour_sweep.h"
#include "screen/scripted_console.h"
#include "terminal/cp437.h"
#include "tests/support/csi_scan.h"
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

  // Renders and feeds the frame. Unless the terminal was written behind the
  // renderer's back, it must send exactly the cells that the terminal shows
  // differently, counted here on the terminal itself.
  std::string present(const TextScreen& screen, bool cursor_visible = true, bool behind_its_back = false) {
    int differing = 0;
    for (int index = 0; index < SCREEN_CELLS; ++index) {
      if (profile().avoid_last_cell && index == SCREEN_CELLS - 1) continue;
      differing += !visibly_equal(terminal.cell(index / SCREEN_COLUMNS, index % SCREEN_COLUMNS),
                                  screen.cells[index], profile());
    }
    std::uint64_t sent_before = renderer.stats().cells_sent;
    std::string out;
    renderer.render(screen, cursor_visible, out);
    feed(out);
    // After a clear or a shift of a row, the cells that they made right are
    // not sent.
    std::uint64_t sent = renderer.stats().cells_sent - sent_before;
    bool shortcut = has_csi(out, 'J') || has_csi(out, '@') || has_csi(out, 'P');
    if (shortcut) {
      EXPECT_LE(sent, static_cast<std::uint64_t>(differing));
    } else if (!behind_its_back) {
      EXPECT_EQ(sent, static_cast<std::uint64_t>(differing));
    }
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

void PrintTo(const NamedProfile& named, std::ostream* out) { *out << named.name; }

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

// How many SGR sequences (pen changes) `out` holds.
int sgr_count(const std::string& out) { return csi_count(out, 'm'); }

TEST_P(RendererOnTerminal, ShowsEverySweepFrame) {
  begin();
  SETMODE(3);
  CHARPUT('*', 0x0F, 0, 9);
  CURSOR_AT(5, 20);
  ScriptedConsole console;
  int most_pen_changes = 0;
  console.on_present = [&](const TextScreen& screen, WaitKind kind) {
    std::string out = present(screen, kind != WaitKind::delay);
    ASSERT_TRUE(shows_text_screen(terminal, as_shown(screen), profile())) << "presentation " << console.presentations;
    most_pen_changes = std::max(most_pen_changes, sgr_count(out));
  };
  SweepLine line = make_sweep_line("\xDB\xB2\xB1\xB0 THE CREDITS ROLL ON \x01\x02 \xDB", 20);
  FANCY_LINE(line.data(), 8 * SCREEN_COLUMNS);
  EXPECT_EQ(console.count(DelayKind::sweep_frame), 170);
  // The last row too, where the bbs profile must keep off the last cell.
  SweepLine bottom = make_sweep_line("right to the edge \xDB\xDB\xDB", 59);
  FANCY_LINE(bottom.data(), 24 * SCREEN_COLUMNS);
  // A line that all five edges of the waves cross at once. Each edge keeps
  // its colour as it moves, so a frame's cells want three colours, one of
  // them the pen the frame before left: two pen changes, not one per edge.
  SweepLine long_line = make_sweep_line("A line of text long enough that every edge of the waves runs over it at once.", 1);
  FANCY_LINE(long_line.data(), 12 * SCREEN_COLUMNS);
  console.on_present = nullptr;
  EXPECT_LE(most_pen_changes, 2);
}

// The kinds of change the program makes: a new screen after a mode set, a
// banner in light grey, the lower part blanked, a dotted field, text typed.
TEST_P(RendererOnTerminal, FollowsTheProgramsKindsOfChange) {
  begin();
  SETMODE(3);
  Cell banner[9 * SCREEN_COLUMNS];
  for (int k = 0; k < 9 * SCREEN_COLUMNS; ++k)
    banner[k] = make_cell(k % 7 == 0 ? 0xB1 : ' ', k % 7 == 0 ? 0x78 : 0x77);
  PUTARRAY(banner, 9 * SCREEN_COLUMNS, 0);
  for (int x = 20; x < 60; ++x) CHARPUT('.', 0x08, static_cast<unsigned>(x), 15);
  CURSOR_AT(20, 15);
  present(text_screen);
  expect_shows(text_screen, true);

  for (int k = 0; k < 5; ++k) CHARPUT(static_cast<std::uint8_t>("Sarah"[k]), 0x08, static_cast<unsigned>(20 + k), 15);
  CURSOR_AT(25, 15);
  present(text_screen);
  expect_shows(text_screen, true);

  CLEAR_BOTTOM();
  std::string blanked = present(text_screen);
  expect_shows(text_screen, true);
  EXPECT_LT(blanked.size(), 40u) << "blanking a row costs an erase, not 40 spaces";

  SETMODE(3);
  present(text_screen);
  expect_shows(text_screen, true);
}

// Typing into the middle of a line and deleting there, as in the essay
// editor: the rest of the row moves by one cell.
TEST_P(RendererOnTerminal, FollowsTextMovingWithinARow) {
  begin();
  TextScreen screen = mode_set_screen();
  auto write = [&](int row, const std::string& text, std::uint8_t attribute) {
    for (int x = 0; x < SCREEN_COLUMNS; ++x)
      screen.cells[row * SCREEN_COLUMNS + x] =
          make_cell(x < static_cast<int>(text.size()) ? static_cast<std::uint8_t>(text[x]) : ' ', attribute);
  };
  const std::string line = "  The quick brown fox jumps over the lazy dog, twice, and then once more.";
  write(12, line, 0x04);
  write(24, line, 0x04);
  present(screen);
  const std::string edits[] = {
      "  The quiick brown fox jumps over the lazy dog, twice, and then once more.",
      "  The quick brown fox jumps over the lazy dog, twice, and then once more.",
      "  XThe quick brown fox jumps over the lazy dog, twice, and then once more.",
      "  The quick brown fox jumps over the lazy dog, twice, and then once more.",
      "  The quick brown fox jumps over the lazy dog, twice, and then once more. A",
      "  The quick wn fox jumps over the lazy dog, twice, and then once more. A",
  };
  for (const std::string& edit : edits) {
    write(12, edit, 0x04);
    write(24, edit, 0x04);
    screen.cursor = {8, 12};
    std::string out = present(screen);
    SCOPED_TRACE(edit);
    expect_shows(screen, true);
    if (!profile().absolute_rows) {
      EXPECT_LT(out.size(), 60u) << "two rows shifted, not sent again";
    }
  }
}

// Art shades one colour into another from cell to cell; drawn one pen at a
// time, a picture of four colours costs a handful of pen changes, not one at
// every change of colour.
TEST_P(RendererOnTerminal, DrawsAPictureOfFewColoursWithFewPenChanges) {
  begin();
  TextScreen screen = mode_set_screen();
  const std::uint8_t pens[] = {0x0C, 0x08, 0x04, 0x4C};
  for (int index = 0; index < SCREEN_CELLS; ++index) {
    int x = index % SCREEN_COLUMNS, y = index / SCREEN_COLUMNS;
    screen.cells[index] = make_cell("\xDB\xB2\xB1\xB0\xDC"[(x + y) % 5], pens[(x * 7 + y * 3) % 4]);
  }
  screen.cursor = {0, 24};
  std::string out = present(screen);
  expect_shows(screen, true);
  EXPECT_LE(sgr_count(out), 8);
}

TEST_P(RendererOnTerminal, SendsNothingForWhatLooksTheSame) {
  begin();
  TextScreen screen = mode_set_screen();
  const char* text = "Name....: \xDB\xDB";
  for (int k = 0; text[k] != 0; ++k) screen.cells[400 + k] = make_cell(static_cast<std::uint8_t>(text[k]), 0x4C);
  screen.cursor = {10, 5};
  present(screen);
  EXPECT_EQ(present(screen), "") << "an idle presentation";

  // A blank's foreground, a full block's background and which blank it is
  // cannot be seen.
  screen.cells[100] = make_cell(' ', 0x0C);
  screen.cells[101] = make_cell(0x00, 0x04);
  screen.cells[102] = make_cell(0xFF, 0x0F);
  screen.cells[410] = make_cell(0xDB, 0x3C);
  screen.cells[411] = make_cell(0xDB, 0x7C);
  std::uint64_t elided = renderer.stats().cells_elided;
  EXPECT_EQ(present(screen), "");
  EXPECT_EQ(renderer.stats().cells_elided - elided, 5u);
  EXPECT_TRUE(shows_text_screen(terminal, as_shown(screen), profile()));
}

// The cursor is hidden while a frame is drawn only where the terminal could
// show the frame half drawn: a frame longer than comes in one piece, or on a
// BBS caller's line, one that moves the cursor more than once.
TEST_P(RendererOnTerminal, HidesTheCursorOnlyForAFrameThatMayBeSeenHalfDrawn) {
  struct Case {
    const char* name;
    const char* art;  // rows 2 to 4 of the frame, text on light grey; '#' fills rows 5 to 16
    bool hidden;      // the cursor hidden while drawing, off the bbs profile
    bool hidden_bbs;  // the same on it
  } cases[] = {
      {"one typed character", "a", false, false},
      {"three words on three rows", "    one\n          two\n   three", false, true},
      {"twelve rows of text", "#", true, true},
  };
  begin();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextScreen screen = mode_set_screen();
    screen.cursor = {0, 2};
    present(screen);
    int row = 2, x = 0;
    for (const char* p = c.art; *p != 0; ++p) {
      if (*p == '\n') {
        ++row, x = 0;
      } else if (*p == '#') {
        for (int index = cell_index(5, 0); index < cell_index(17, 0); ++index)
          screen.cells[index] = make_cell(static_cast<std::uint8_t>('A' + index % 26), 0x07);
      } else {
        screen.cells[cell_index(row, x++)] = make_cell(static_cast<std::uint8_t>(*p), 0x07);
      }
    }
    screen.cursor = {1, 2};
    std::string out = present(screen);
    expect_shows(screen, true);
    bool bbs = profile().colours == Colours::bbs;
    EXPECT_EQ(out.find("\x1b[?25l") != std::string::npos, bbs ? c.hidden_bbs : c.hidden) << out;
  }
}

// What small frames cost, in the truecolor profile: one typed character is
// one byte when the cursor and the pen are in place already.
TEST(RendererCost, SmallFramesAreCheap) {
  struct Case {
    const char* name;
    int x, y;             // a cell to change, or -1
    std::uint8_t character, attribute;
    CursorPos cursor;     // the model cursor afterwards
    const char* bytes;
  } cases[] = {
      {"typed character", 10, 5, 'a', 0x07, {11, 5}, "a"},
      {"cursor one right, over a blank", -1, 0, 0, 0, {12, 5}, " "},
      {"cursor two right, over blanks", -1, 0, 0, 0, {14, 5}, "  "},
      {"cursor five right", -1, 0, 0, 0, {19, 5}, "\x1b[5C"},
      {"cursor to column 0", -1, 0, 0, 0, {0, 5}, "\r"},
      {"cursor one down", -1, 0, 0, 0, {0, 6}, "\n"},
      {"cursor up and along", -1, 0, 0, 0, {9, 5}, "\x1b[6;10H"},
      {"foreground only", 9, 5, 'b', 0x04, {10, 5}, "\x1b[38;2;170;0;0mb"},
      {"background only", 10, 5, 'a', 0x44, {11, 5}, "\x1b[48;2;170;0;0ma"},
  };
  Renderer renderer{TerminalProfile{}};
  renderer.begin_session();
  TextScreen screen = mode_set_screen();
  screen.cursor = {10, 5};
  std::string out;
  renderer.render(screen, true, out);
  // Light grey on black is in the pen once a grey letter has been written.
  screen.cells[5 * SCREEN_COLUMNS + 70] = make_cell('x', 0x07);
  out.clear();
  renderer.render(screen, true, out);
  for (const Case& c : cases) {
    if (c.x >= 0) screen.cells[c.y * SCREEN_COLUMNS + c.x] = make_cell(c.character, c.attribute);
    screen.cursor = c.cursor;
    out.clear();
    renderer.render(screen, true, out);
    EXPECT_EQ(out, c.bytes) << c.name;
  }
}

TEST_P(RendererOnTerminal, NoCellReachesTheTerminalAsAControlCode) {
  begin();
  TextScreen screen = mode_set_screen();
  for (int index = 0; index < SCREEN_CELLS; ++index)
    screen.cells[index] = make_cell(static_cast<std::uint8_t>(index), static_cast<std::uint8_t>(0x07 + (index / 256)));
  std::string out = present(screen);
  EXPECT_TRUE(shows_text_screen(terminal, as_shown(screen), profile()));
  ScannedOutput scan = scan_output(out);
  for (char c : scan.text) {
    auto byte = static_cast<std::uint8_t>(c);
    bool deliberate_move = c == '\r' || c == '\n' || c == '\b';
    EXPECT_TRUE(byte >= 0x20 || deliberate_move) << "control byte " << int{byte};
    EXPECT_NE(byte, 0x7F);
    if (profile().glyphs == Glyphs::cp437) {
      EXPECT_NE(byte, 0xFF) << "a raw 0xFF";
    }
  }
  if (profile().glyphs == Glyphs::utf8) {
    // No C1 control: in UTF-8 those are C2 80 to C2 9F.
    for (std::size_t k = 0; k + 1 < scan.text.size(); ++k)
      EXPECT_FALSE(scan.text[k] == '\xC2' && static_cast<std::uint8_t>(scan.text[k + 1]) < 0xA0)
          << "C1 control at " << k;
  }
}

// Colour by attribute: 30-37, 40-47, 90-97, 38/48 with 2;r;g;b or 5;n, 0 to
// reset; bold (1) only where bold is brightness (bbs), and never a blink.
TEST_P(RendererOnTerminal, ColoursNeverBlinkNorRelyOnBold) {
  std::mt19937 random(7);
  begin();
  TextScreen screen = mode_set_screen();
  std::string all;
  for (int round = 0; round < 10; ++round) {
    scramble(screen, random, 600);
    all += present(screen);
  }
  for (const EscapeSequence& sequence : scan_output(all).sequences) {
    if (!sequence.csi || sequence.final != 'm') continue;
    std::vector<int> parameters;
    int value = 0;
    for (char c : sequence.parameters) {
      if (c == ';') {
        parameters.push_back(value);
        value = 0;
      } else {
        value = value * 10 + (c - '0');
      }
    }
    parameters.push_back(value);
    for (std::size_t k = 0; k < parameters.size(); ++k) {
      int p = parameters[k];
      if (p == 38 || p == 48) {
        k += parameters.at(k + 1) == 2 ? 4 : 2;
        continue;
      }
      bool colour = (p >= 30 && p <= 37) || (p >= 40 && p <= 47) || (p >= 90 && p <= 97);
      bool allowed = p == 0 || colour || (p == 1 && profile().colours == Colours::bbs);
      EXPECT_TRUE(allowed) << "SGR parameter " << p << " in " << sequence.bytes.substr(1);
    }
  }
}

TEST_P(RendererOnTerminal, RepaintsInFullAfterInvalidate) {
  std::mt19937 random(99);
  begin();
  TextScreen screen = mode_set_screen();
  scramble(screen, random, 3000);
  present(screen);
  // Whatever else came over the terminal meanwhile is painted over.
  feed("\x1b[44m\x1b[2J\x1b[10;10Hsomething else");
  renderer.invalidate();
  present(screen, true, true);
  expect_shows(screen, true);
}

TEST_P(RendererOnTerminal, SessionSetsAutowrapOffAndGivesItBack) {
  begin();
  // While the session runs, a glyph on the last column never wraps.
  feed("\x1b[1;80Hxy\x1b[H");
  EXPECT_EQ(terminal.glyph(0, 79), U'y');
  EXPECT_EQ(terminal.glyph(1, 0), U' ');
  TextScreen screen = mode_set_screen();
  screen.cells[0] = make_cell('y', 0x07);
  screen.cells[79] = make_cell('y', 0x07);
  screen.cursor = {3, 12};
  present(screen, false, true);
  EXPECT_FALSE(terminal.cursor_visible());
  feed(renderer.end_session());
  EXPECT_TRUE(terminal.cursor_visible());
  EXPECT_EQ(terminal.cursor(), (CursorPos{3, 12}));
  EXPECT_TRUE(shows_text_screen(terminal, as_shown(screen), profile())) << "the last screen stays on view";
  feed("\x1b[2;80Hab");
  EXPECT_EQ(terminal.glyph(2, 0), U'b') << "autowrap is on again";
}

}  // namespace
