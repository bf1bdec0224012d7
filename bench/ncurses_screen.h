// libncursesw on TERM=xterm-256color, writing to a memory file whose length
// gives the bytes it sent. It has a translation unit of its own: curses.h
// declares getch() with C linkage, and the program's console.h declares its
// own, so nothing that reaches the console may meet it.
#pragma once

#include <cstddef>
#include <memory>

class NcursesScreen {
 public:
  // `count_bytes` false writes to /dev/null instead, for timing.
  explicit NcursesScreen(bool count_bytes);
  ~NcursesScreen();
  NcursesScreen(const NcursesScreen&) = delete;
  NcursesScreen& operator=(const NcursesScreen&) = delete;

  // Starts the screen (newterm, a colour pair for each PC attribute 0-127,
  // default colours, raw mode); the bytes that sent.
  std::size_t begin();
  // One cell into the window: `glyph` in the colours of PC attribute
  // `attribute`. Nothing is sent before refresh().
  void put(int row, int column, char32_t glyph, int attribute);
  // Where the cursor is left after the next refresh, and whether it is shown.
  void place_cursor(bool visible, int row, int column);
  // One doupdate; the bytes it sent.
  std::size_t refresh();

 private:
  struct State;
  std::unique_ptr<State> state_;
};
