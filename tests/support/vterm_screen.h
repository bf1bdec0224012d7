// A real terminal emulator (libvterm) in memory: tests feed it what the
// program writes and read back what a terminal would show, cell by cell.
// Also the comparison of such a screen with the text memory, printed as text
// art when the two differ.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "terminal/palette.h"
#include "terminal/renderer.h"
#include "screen/text_memory.h"

struct VTerm;
struct VTermScreen;

// A colour as the terminal holds it: its default colour, an entry of its
// 256-colour table, or 24-bit.
struct TerminalColour {
  enum class Kind { default_colour, indexed, rgb } kind = Kind::default_colour;
  std::uint8_t index = 0;  // when indexed
  Rgb rgb{0, 0, 0};        // always: the colour as the emulator would paint it
};

struct TerminalCell {
  char32_t glyph = U' ';  // an empty cell reads as a space
  TerminalColour fg, bg;
  bool bold = false, blink = false, reverse = false, underline = false;
};

// How the terminal modelled differs from libvterm's own ways: what its
// erases and its ICH and DCH fill with, and its theme's default colours.
struct TerminalModel {
  // The entry's bce: ED, EL, ECH, IL and DL (and ICH and DCH) fill with the
  // pen's background; without it with the default one.
  bool erase_takes_background = true;
  // ICH and DCH open their cells in the default colours even where erases
  // take the pen's, as Konsole does (KDE/konsole src/Screen.cpp:
  // Screen::insertChars inserts Character(' '), the default character;
  // Screen::deleteChars shortens the line, whose missing cells show the
  // default character).
  bool shifts_open_default_cells = false;
  // The default colours are the theme's, which are no PC colours (a light
  // background, a dark foreground; Konsole's dark grey): cells in them are
  // read as those colours. Otherwise they count as libvterm's.
  bool theme_colours = false;
  Rgb theme_background{0xF4, 0xF1, 0xE8};
  Rgb theme_foreground{0x20, 0x20, 0x20};
  // The entry's colors: 8 or 16 ignore 256-colour and 24-bit colours (read
  // as no PC colour); 0, a terminal without colour, shows every cell in the
  // default colours.
  int colours = 256;
};

class VtermScreen {
 public:
  explicit VtermScreen(int rows = SCREEN_ROWS, int columns = SCREEN_COLUMNS, TerminalModel model = {});
  ~VtermScreen();
  VtermScreen(const VtermScreen&) = delete;
  VtermScreen& operator=(const VtermScreen&) = delete;

  // Bytes from the program to a terminal that reads UTF-8.
  void feed(std::string_view bytes);
  // Bytes to a terminal that takes raw code page 437 (a BBS caller's): the
  // bytes 0x80-0xFF become their CP437 characters, all others pass as they are.
  void feed_cp437(std::string_view bytes);
  void resize(int rows, int columns);

  int rows() const { return rows_; }
  int columns() const { return columns_; }

  TerminalCell cell(int row, int column) const;
  char32_t glyph(int row, int column) const { return cell(row, column).glyph; }
  Rgb fg_rgb(int row, int column) const { return cell(row, column).fg.rgb; }
  Rgb bg_rgb(int row, int column) const { return cell(row, column).bg.rgb; }

  CursorPos cursor() const;
  bool cursor_visible() const { return cursor_visible_; }

  // The glyphs of one row as UTF-8, trailing blanks kept; all rows; and all
  // rows joined by line feeds.
  std::string row_text(int row) const;
  std::vector<std::string> text_rows() const;
  std::string text() const;
  // Whether `utf8` appears within one row.
  bool shows(std::string_view utf8) const;

  // What the terminal answered (replies to status queries), taken away.
  std::string take_replies();

 private:
  void feed_modelled(std::string_view bytes);

  VTerm* vt_;
  VTermScreen* screen_;
  TerminalModel model_;
  int rows_;
  int columns_;
  bool cursor_visible_ = true;
  std::string replies_;

  friend struct VtermCallbacks;
};

// The PC colour a terminal colour stands for under `profile` (-1 when none):
// exact VGA values for truecolor, our 256-colour entries, the ANSI order for
// 16 colours, bold + 30-37 as bright for bbs. The terminal's default colours
// count as light grey (foreground) and black (background) where the profile
// uses the 16 ANSI colours, as a BBS terminal shows them.
int pc_colour_of(const TerminalColour& colour, bool foreground, bool bold, const TerminalProfile& profile);

// The character a cell of the text memory should show under `profile`.
char32_t expected_glyph(std::uint8_t character, const TerminalProfile& profile);

// Whether the terminal's cell looks like the text memory's cell. A blank's
// foreground and a full block's background cannot be seen, so they do not
// count; no cell may blink, and outside the bbs colours none may be bold.
bool visibly_equal(const TerminalCell& shown, Cell cell, const TerminalProfile& profile);

// Empty when every cell of `terminal` looks like the same cell of `expected`
// (the terminal must be at least 80x25), or, given `left_out_row`, when a
// terminal of at least 80x24 shows every row but that one, the rows below it
// one row up; otherwise the differing rows (numbered as in memory) as text
// art, the text memory and the terminal side by side: a glyph line, then a
// foreground and a background line (PC colours as hex digits, '?' for a
// colour that is none of them, '.' for one that cannot be seen), with the
// differing cells marked. The screen is looked for with its top-left cell
// at `origin` of the terminal.
std::string screen_differences(const VtermScreen& terminal, const TextScreen& expected,
                               const TerminalProfile& profile, int left_out_row = -1, CursorPos origin = {});

// For EXPECT_TRUE / ASSERT_TRUE.
::testing::AssertionResult shows_text_screen(const VtermScreen& terminal, const TextScreen& expected,
                                             const TerminalProfile& profile, int left_out_row = -1,
                                             CursorPos origin = {});

// Empty when every cell of `terminal` outside the screen of `rows` rows at
// `origin` (its margins) is a blank on black under `profile`; otherwise the
// first few cells that are not, and what they show.
std::string margin_differences(const VtermScreen& terminal, CursorPos origin, int rows,
                               const TerminalProfile& profile);
