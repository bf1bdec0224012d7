/*
 * Checks the routines that write the 80 by 25 text screen by reading its cells back through
 * FARPTR. Cells and cursor are shared by the tests and outlive them, so each test first calls
 * SETMODE or overwrites all the cells. Apart from SETMODE, which homes it, the drawing routines
 * checked here must leave the cursor where it was.
 */
#include "screen/text_memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

void fill(Cell cell) { std::fill(FARPTR, FARPTR + SCREEN_CELLS, cell); }

TEST(TextMemory, SetModeBlanksEveryCellAndHomesTheCursor) {
  fill(make_cell('#', 0x4F));
  CURSOR_AT(40, 20);
  SETMODE(3);
  for (int i = 0; i < SCREEN_CELLS; ++i) ASSERT_EQ(FARPTR[i], make_cell(' ', 0x07)) << i;
  EXPECT_EQ(text_screen.cursor, (CursorPos{0, 0}));
}

TEST(TextMemory, PutArrayCopiesRunsAcrossRowEndsAndDropsWhatFallsOffTheScreen) {
  struct Case {
    const char* name;
    int size, offset;
    int first_written, last_written;  // -1: nothing
  };
  // The send-to picture starts at cell 960, so 1040 of its 1800 cells fit before 2000 and 760 are
  // dropped. The 200 cells from 1140 end at 1339, which is row 16, column 59.
  const Case cases[] = {
      {"the menu: rows 0-22 exactly", 1840, 0, 0, cell_index(22, 79)},
      {"200 cells from row 14 column 20", 200, cell_index(14, 20), cell_index(14, 20), cell_index(16, 59)},
      {"the last row", 80, cell_index(24, 0), cell_index(24, 0), cell_index(24, 79)},
      {"the send-to picture: 760 cells past the end dropped", 1800, cell_index(12, 0), cell_index(12, 0), cell_index(24, 79)},
      {"wholly past the end", 10, 2000, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SETMODE(3);
    CURSOR_AT(5, 5);
    std::vector<Cell> image(static_cast<std::size_t>(c.size));
    for (int k = 0; k < c.size; ++k) image[k] = make_cell(static_cast<std::uint8_t>('A' + k % 26), 0x0C);
    PUTARRAY(image.data(), c.size, c.offset);
    for (int i = 0; i < SCREEN_CELLS; ++i) {
      bool written = c.first_written >= 0 && i >= c.first_written && i <= c.last_written;
      ASSERT_EQ(FARPTR[i], written ? image[i - c.offset] : make_cell(' ', 0x07)) << i;
    }
    EXPECT_EQ(text_screen.cursor, (CursorPos{5, 5}));
  }
}

TEST(TextMemory, CharPutStoresOneCellAndGetCharacterReadsBackUnderTheCursor) {
  SETMODE(3);
  CURSOR_AT(3, 4);
  CHARPUT('x', 0x104, 79, 24);  // only the attribute's low byte counts
  EXPECT_EQ(FARPTR[1999], make_cell('x', 0x04));
  EXPECT_EQ(text_screen.cursor, (CursorPos{3, 4}));

  CURSOR_AT(79, 24);
  EXPECT_EQ(GETCHARACTER(), 'x');
  FARPTR[cell_index(12, 7)] = make_cell(0xDB, 0x08);  // a store through the pointer
  CURSOR_AT(7, 12);
  EXPECT_EQ(GETCHARACTER(), 0xDB);
  // A cell holding character 0 has to read back as 0, not as a blank.
  FARPTR[cell_index(12, 8)] = make_cell(0, 0);
  CURSOR_AT(8, 12);
  EXPECT_EQ(GETCHARACTER(), 0);
}

TEST(TextMemory, ClearBottomBlanksRowsNineToTheEndInBlackAndKeepsTheRest) {
  // The character is the index modulo 256, so neighbouring cells differ and a shifted or partly
  // cleared row would show. Row 9 starts at cell 720.
  for (int i = 0; i < SCREEN_CELLS; ++i) FARPTR[i] = make_cell(static_cast<std::uint8_t>(i), 0x4C);
  CURSOR_AT(10, 2);
  CLEAR_BOTTOM();
  for (int i = 0; i < 720; ++i) ASSERT_EQ(FARPTR[i], make_cell(static_cast<std::uint8_t>(i), 0x4C)) << i;
  for (int i = 720; i < SCREEN_CELLS; ++i) ASSERT_EQ(FARPTR[i], make_cell(' ', 0x00)) << i;
  EXPECT_EQ(text_screen.cursor, (CursorPos{10, 2}));
}

}  // namespace
