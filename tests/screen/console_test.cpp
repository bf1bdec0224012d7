/*
 * Checks the keyboard, bell and line input against a scripted console, which supplies the keys and
 * counts bells and presentations. The calls reach it without being passed it, so a test creates it
 * before calling getch or read_line. Echo and cursor are read from the shared text screen, which
 * SETMODE resets first wherever cells or the cursor are checked.
 */
#include "screen/console.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "screen/scripted_console.h"
#include "screen/text_memory.h"
#include "tests/support/screen_rows.h"

namespace {


TEST(Getch, AnExtendedKeyIsZeroThenItsScanCode) {
  ScriptedConsole console;
  console.key('a').extended(scan::RIGHT).key(KEY_ESC);
  EXPECT_EQ(getch(), 'a');
  EXPECT_EQ(getch(), 0);
  EXPECT_EQ(getch(), 0x4D);
  EXPECT_EQ(getch(), 27);
  // Four calls but three presentations: the scan code 0x4D is already there after the zero, so
  // fetching it involves no wait.
  EXPECT_EQ(console.presentations, 3) << "the screen is brought up to date before every wait for a key";
  EXPECT_THROW(getch(), ProgramEnd);
}

TEST(Bell, ChangesNeitherACellNorTheCursor) {
  ScriptedConsole console;
  SETMODE(3);
  CHARPUT('q', 0x0C, 3, 3);
  CURSOR_AT(9, 9);
  bell();
  EXPECT_EQ(console.bells, 1);
  EXPECT_EQ(FARPTR[243], make_cell('q', 0x0C));
  EXPECT_EQ(text_screen.cursor, (CursorPos{9, 9}));
}

struct LineCase {
  const char* name;
  std::string keys;
  std::size_t capacity;
  std::string stored;
  std::string shown;  // row 15 from column 20: the echo over a field of dots
  CursorPos cursor;
  int bells;
};

TEST(ReadLine, EchoesIntoTheCellsKeepingTheirColourAndStoresTheLine) {
  // The capacity includes the terminating zero: with 4, "abc" is stored and d, e and f ring once
  // each. Enter puts the cursor at column 0 of the next row, hence {0, 16} for a line typed in row
  // 15.
  const LineCase cases[] = {
      {"plain", "annie\r", 40, "annie", "annie.....", {0, 16}, 0},
      {"empty", "\r", 40, "", "..........", {0, 16}, 0},
      {"Backspace takes back and blanks", "anx\bnie\r", 40, "annie", "annie.....", {0, 16}, 0},
      {"Backspace at the start does nothing", "\b\ba\r", 40, "a", "a.........", {0, 16}, 0},
      {"a key past the capacity is refused with the bell", "abcdef\r", 4, "abc", "abc.......", {0, 16}, 3},
      {"control codes and DEL are not text", std::string("a\x01\x09\x1b\x7f") + "b\r", 40, "ab", "ab........", {0, 16}, 0},
      {"the upper half of the code page is text", "\x82t\xe9\r", 40, "\x82t\xe9", "\x82t\xe9.......", {0, 16}, 0},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedConsole console;
    SETMODE(3);
    for (int x = 20; x < 60; ++x) CHARPUT('.', 0x08, static_cast<unsigned>(x), 15);
    CURSOR_AT(20, 15);
    console.type(c.keys);
    char buffer[64];
    std::memset(buffer, '#', sizeof buffer);
    read_line(buffer, c.capacity);
    EXPECT_EQ(std::string(buffer), c.stored);
    for (std::size_t k = c.capacity; k < sizeof buffer; ++k) ASSERT_EQ(buffer[k], '#') << "written beyond the buffer at " << k;
    EXPECT_EQ(screen_row_text(15, 20, 10), c.shown);
    for (int x = 20; x < 60; ++x) EXPECT_EQ(cell_attribute(FARPTR[cell_index(15, x)]), 0x08) << "colour kept at " << x;
    EXPECT_EQ(text_screen.cursor, c.cursor);
    EXPECT_EQ(console.bells, c.bells);
  }
}

TEST(ReadLine, RunsOnFromColumn79ToTheNextRowAndBackspaceFollows) {
  ScriptedConsole console;
  SETMODE(3);
  CURSOR_AT(78, 3);
  console.type("abc");
  // Takes back the c, which had run on to column 0 of row 4; Enter then moves from there to row 5.
  console.type("\b\r");
  char buffer[8];
  read_line(buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "ab");
  EXPECT_EQ(screen_row_text(3, 78, 2), "ab");
  EXPECT_EQ(screen_row_text(4, 0, 1), " ");
  EXPECT_EQ(text_screen.cursor, (CursorPos{0, 5}));
}

TEST(ReadLine, AtTheLastCellOfTheScreenBackspaceStaysInsideTheLine) {
  ScriptedConsole console;
  SETMODE(3);
  CHARPUT('k', 0x07, 78, 24);  // not part of the line
  CURSOR_AT(79, 24);
  // Two characters are typed but the line has one cell on the screen, 1999. The second Backspace
  // must empty the buffer without stepping back to the k in 1998.
  console.type("xy\b\b\r");
  char buffer[8];
  read_line(buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(FARPTR[1998], make_cell('k', 0x07));
  EXPECT_EQ(text_screen.cursor, (CursorPos{0, 24}));
}

TEST(ReadLine, TheSecondHalfOfAnExtendedKeyIsNoText) {
  ScriptedConsole console;
  SETMODE(3);
  console.extended(scan::DOWN).type("ok\r");
  // 0x50 is a printable code, so a filter on the value alone would let it through and store "Pok".
  EXPECT_EQ(getch(), 0);  // the scan code 0x50 ("P") is left pending
  char buffer[8];
  read_line(buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "ok");
}

}  // namespace
