// Terminals of 24 rows: which row of the screen is left out, and the notice
// where none can be.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "terminal/renderer.h"
#include "terminal/row_map.h"
#include "tests/support/vterm_screen.h"

namespace {

// Every row holds text, so no row is blank until a case makes it so.
TextScreen full_screen() {
  // Each cell's letter is its index modulo 26. A row is 80 cells and 80 % 26 is 2, so row 0 starts
  // at 'a' and row 1 at 'c': neighbouring rows differ, and a row drawn one place off does not pass
  // for the right one.
  TextScreen screen{};
  for (int index = 0; index < SCREEN_CELLS; ++index)
    screen.cells[index] = make_cell(static_cast<std::uint8_t>('a' + index % 26), 0x07);
  return screen;
}

// Overwrites one whole row of the text memory. The row is not range-checked, so callers pass 0 to
// 24.
void fill_row(TextScreen& screen, int row, Cell cell) {
  for (int x = 0; x < SCREEN_COLUMNS; ++x) screen.cells[row * SCREEN_COLUMNS + x] = cell;
}

TEST(RowChoice, TheLowestRowThatShowsNothingButBlackAndHasNoShownCursor) {
  const CellLooks looks{TerminalProfile::Glyphs::utf8};
  struct Case {
    const char* name;
    int columns, rows;
    int blank_row;        // filled with `blank`, -1: none
    Cell blank;
    int second_blank;     // another row of spaces on black, -1: none
    int cursor_row;       // RowMap::NONE: hidden
    // Three outcomes share this field: a row number is the row dropped, RowMap::NONE means a map
    // that drops no row, and nullopt means that no map is returned at all.
    std::optional<int> left_out;  // nothing: the notice
  };
  const Cell space = make_cell(' ', 0x07);
  const Case cases[] = {
      {"80x25 shows every row", 80, 25, -1, space, -1, RowMap::NONE, RowMap::NONE},
      {"taller and wider too", 200, 60, -1, space, -1, RowMap::NONE, RowMap::NONE},
      {"the one blank row", 80, 24, 24, space, -1, RowMap::NONE, 24},
      {"the lowest of two", 80, 24, 23, space, 7, RowMap::NONE, 23},
      {"wider terminals alike", 132, 24, 10, space, -1, RowMap::NONE, 10},
      {"NUL and 0xFF are blank", 80, 24, 5, make_cell(0xFF, 0x0F), -1, RowMap::NONE, 5},
      {"black on black shows nothing", 80, 24, 5, make_cell('x', 0x00), -1, RowMap::NONE, 5},
      {"a black full block shows nothing", 80, 24, 5, make_cell(0xDB, 0x70), -1, RowMap::NONE, 5},
      {"a blank on grey is seen", 80, 24, 24, make_cell(' ', 0x70), -1, RowMap::NONE, std::nullopt},
      {"dark grey on black is seen", 80, 24, 24, make_cell(0xFA, 0x08), -1, RowMap::NONE, std::nullopt},
      {"a shown cursor keeps its row", 80, 24, 24, space, 3, 24, 3},
      {"a hidden one does not", 80, 24, 24, space, 3, RowMap::NONE, 24},
      {"no blank row", 80, 24, -1, space, -1, RowMap::NONE, std::nullopt},
      {"23 rows", 80, 23, 24, space, 3, RowMap::NONE, std::nullopt},
      {"79 columns", 79, 25, -1, space, -1, RowMap::NONE, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextScreen screen = full_screen();
    if (c.blank_row >= 0) fill_row(screen, c.blank_row, c.blank);
    // The second row is filled with the plain space whatever `blank` is. With row 24 blank under a
    // shown cursor and row 3 blank as well, the choice must pass over 24 and fall on 3.
    if (c.second_blank >= 0) fill_row(screen, c.second_blank, space);
    std::optional<RowMap> map = choose_row_map(screen, c.cursor_row, c.columns, c.rows, looks);
    // An assertion rather than an expectation, because both optionals are dereferenced below. It
    // ends the whole test, so the cases after a failing one do not run.
    ASSERT_EQ(map.has_value(), c.left_out.has_value());
    if (map) {
      EXPECT_EQ(map->left_out(), *c.left_out);
    }
  }
}

TEST(RowChoice, RowsBelowTheLeftOutOneMoveUp) {
  // With row 10 dropped, rows 0 to 9 keep their place and rows 11 to 24 land on 10 to 23, which
  // fills 24 terminal rows without a gap.
  RowMap map = RowMap::leaving_out(10);
  EXPECT_EQ(map.terminal_rows(), 24);
  EXPECT_EQ(map.terminal_row(9), 9);
  EXPECT_EQ(map.terminal_row(10), RowMap::NONE);
  EXPECT_EQ(map.terminal_row(11), 10);
  EXPECT_EQ(map.terminal_row(24), 23);
  // terminal_row() has no answer for the dropped row, but cursor_row() must still give a place on
  // the terminal: with row 24 dropped, a cursor there goes to 23, the last terminal row.
  EXPECT_EQ(RowMap::leaving_out(24).cursor_row(24), 23);
}

// Pairs a renderer with an emulator one row shorter than the text memory. Both keep their state
// between frames, so every byte the renderer produces has to be fed to the emulator for the two to
// stay in step.
class TwentyFourRows : public ::testing::Test {
 protected:
  // Starts from an empty string, so the result holds the bytes of this frame alone and can be
  // compared with "" to show that nothing was sent.
  std::string render(const TextScreen& screen, bool cursor_visible = true) {
    std::string out;
    renderer.render(screen, cursor_visible, out);
    terminal.feed(out);
    return out;
  }
  Renderer renderer{TerminalProfile{}};
  // Rows come first here, while Renderer::resize() takes columns first.
  VtermScreen terminal{24, 80};
};

TEST_F(TwentyFourRows, ANewLeftOutRowRepaintsAndTheNoticeIsSentOnce) {
  renderer.resize(80, 24);
  terminal.feed(renderer.begin_session());
  TextScreen screen = full_screen();
  // Row 24 is now the sole blank row, so it is the one left out. The cursor on row 2 lies above it
  // and keeps its row.
  fill_row(screen, 24, make_cell(' ', 0x00));
  screen.cursor = {5, 2};
  render(screen);
  EXPECT_TRUE(shows_text_screen(terminal, screen, TerminalProfile{}, 24));
  EXPECT_EQ(terminal.cursor(), (CursorPos{5, 2}));

  // Row 24 gets text, row 12 is blanked: row 12 is left out now.
  fill_row(screen, 24, make_cell('z', 0x0C));
  fill_row(screen, 12, make_cell(' ', 0x07));
  // Row 20 lies below the dropped row 12, so the terminal must show the cursor one row higher, on
  // 19.
  screen.cursor = {5, 20};
  render(screen);
  EXPECT_EQ(renderer.row_map().left_out(), 12);
  EXPECT_TRUE(shows_text_screen(terminal, screen, TerminalProfile{}, 12));
  EXPECT_EQ(terminal.cursor(), (CursorPos{5, 19}));

  // No blank row: the notice, once; nothing more while it stands.
  fill_row(screen, 12, make_cell('q', 0x07));
  EXPECT_NE(render(screen).find("80x25"), std::string::npos);
  EXPECT_TRUE(renderer.showing_notice());
  // A changed cell would normally be sent. It must stay unsent under the notice, yet appear once
  // the screen is back, which the comparison with row 3 left out checks.
  screen.cells[0] = make_cell('!', 0x0F);
  EXPECT_EQ(render(screen), "");

  // A blank row again: the screen comes back whole, the notice gone.
  fill_row(screen, 3, make_cell(0, 0x00));
  render(screen);
  EXPECT_FALSE(renderer.showing_notice());
  EXPECT_TRUE(shows_text_screen(terminal, screen, TerminalProfile{}, 3));
  EXPECT_FALSE(terminal.shows("80x25"));
}

}  // namespace
