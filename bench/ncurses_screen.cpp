#include "bench/ncurses_screen.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "terminal/palette.h"

// Without its function-like macros (clear, move, erase ...), which would take
// over names of the standard library.
#define NCURSES_NOMACROS 1
#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>

struct NcursesScreen::State {
  bool count_bytes = false;
  int fd = -1;
  FILE* out = nullptr;
  FILE* in = nullptr;
  SCREEN* screen = nullptr;
  bool cursor_shown = true;

  // Flushes first, since bytes still in the stdio buffer have not moved the file offset. That
  // offset starts at 0 and nothing here seeks it elsewhere, so it equals the total written.
  std::size_t written() {
    std::fflush(out);
    if (!count_bytes) return 0;
    return static_cast<std::size_t>(lseek(fd, 0, SEEK_CUR));
  }
};

NcursesScreen::NcursesScreen(bool count_bytes) : state_(std::make_unique<State>()) {
  std::setlocale(LC_ALL, "C.UTF-8");
  // Not a terminal: ncurses takes its size from the environment.
  setenv("LINES", "25", 1);
  setenv("COLUMNS", "80", 1);
  state_->count_bytes = count_bytes;
  state_->fd = count_bytes ? memfd_create("ncurses-out", 0) : open("/dev/null", O_WRONLY);
  state_->out = fdopen(state_->fd, "w");
  state_->in = std::fopen("/dev/null", "r");
  if (state_->out == nullptr || state_->in == nullptr) throw std::runtime_error("cannot open the output for ncurses");
}

NcursesScreen::~NcursesScreen() {
  // Null when begin() never succeeded. endwin() may still write, so the streams are closed last.
  if (state_->screen != nullptr) {
    endwin();
    delscreen(state_->screen);
  }
  std::fclose(state_->out);
  std::fclose(state_->in);
}

std::size_t NcursesScreen::begin() {
  state_->screen = newterm("xterm-256color", state_->out, state_->in);
  if (state_->screen == nullptr) throw std::runtime_error("ncurses has no xterm-256color");
  set_term(state_->screen);
  start_color();
  use_default_colors();
  // Pair 0 is reserved for the default colours, so an attribute takes the pair one above it: 0x1F
  // becomes pair 32, palette entry 15 on entry 1.
  for (int attribute = 0; attribute < 128; ++attribute)
    init_pair(static_cast<short>(attribute + 1), VGA_INDEX256[attribute & 0x0F], VGA_INDEX256[(attribute >> 4) & 0x07]);
  noecho();
  raw();
  return state_->written();
}

void NcursesScreen::put(int row, int column, char32_t glyph, int attribute) {
  wchar_t text[2] = {static_cast<wchar_t>(glyph), 0};
  cchar_t wide;
  setcchar(&wide, text, A_NORMAL, static_cast<short>(attribute + 1), nullptr);
  mvwadd_wch(stdscr, row, column, &wide);
}

void NcursesScreen::place_cursor(bool visible, int row, int column) {
  if (visible != state_->cursor_shown) {
    curs_set(visible ? 1 : 0);
    state_->cursor_shown = visible;
  }
  // While the cursor is hidden its place does not matter, so ncurses may leave it wherever the
  // update ends.
  leaveok(stdscr, visible ? FALSE : TRUE);
  if (visible) wmove(stdscr, row, column);
}

std::size_t NcursesScreen::refresh() {
  std::size_t before = state_->written();
  wnoutrefresh(stdscr);
  doupdate();
  return state_->written() - before;
}
