// The standard peer: ncurses, wide-character build, as a program would use it
// to show our cells. Each cell becomes a cchar_t of the cell's Unicode form
// (the blanks 0x00 and 0xFF given as a space, as they look) in a colour pair
// of the nearest 256-colour entries, the same colours our renderer sends in
// its indexed256 form; each presentation is one doupdate. Only cells that
// changed since the last presentation are handed to ncurses, as a program
// that knows its own changes would do; ncurses compares them with what the
// terminal shows and works out the bytes itself.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "bench/frame_encoder.h"
#include "screen/terminal/cp437.h"
#include "screen/terminal/palette.h"

// Last, and without its function-like macros (clear, move, erase ...),
// which would take over names of the standard library.
#define NCURSES_NOMACROS 1
#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>

namespace {

class NcursesEncoder : public FrameEncoder {
 public:
  explicit NcursesEncoder(bool count_bytes) : count_bytes_(count_bytes) {
    std::setlocale(LC_ALL, "C.UTF-8");
    // Not a terminal: ncurses takes its size from the environment.
    setenv("LINES", "25", 1);
    setenv("COLUMNS", "80", 1);
    fd_ = count_bytes ? memfd_create("ncurses-out", 0) : open("/dev/null", O_WRONLY);
    out_ = fdopen(fd_, "w");
    in_ = std::fopen("/dev/null", "r");
    if (out_ == nullptr || in_ == nullptr) throw std::runtime_error("cannot open the output for ncurses");
  }
  ~NcursesEncoder() override {
    if (screen_ != nullptr) {
      endwin();
      delscreen(screen_);
    }
    std::fclose(out_);
    std::fclose(in_);
  }

  std::size_t begin() override {
    screen_ = newterm("xterm-256color", out_, in_);
    if (screen_ == nullptr) throw std::runtime_error("ncurses has no xterm-256color");
    set_term(screen_);
    start_color();
    use_default_colors();
    for (int attribute = 0; attribute < 128; ++attribute)
      init_pair(static_cast<short>(attribute + 1), VGA_INDEX256[attribute & 0x0F], VGA_INDEX256[(attribute >> 4) & 0x07]);
    noecho();
    raw();
    std::fill(std::begin(previous_), std::end(previous_), Cell{0xFFFF});
    return written();
  }

  std::size_t encode(const RecordedFrame& frame) override {
    std::size_t before = written();
    for (int index = 0; index < SCREEN_CELLS; ++index) {
      Cell cell = frame.screen.cells[index];
      if (cell == previous_[index]) continue;
      previous_[index] = cell;
      std::uint8_t code = cell_character(cell);
      wchar_t text[2] = {static_cast<wchar_t>(cp437_is_blank(code) ? U' ' : CP437_TO_UNICODE[code]), 0};
      cchar_t wide;
      setcchar(&wide, text, A_NORMAL, static_cast<short>(cell_attribute(cell) + 1), nullptr);
      mvwadd_wch(stdscr, index / SCREEN_COLUMNS, index % SCREEN_COLUMNS, &wide);
    }
    bool visible = frame.cursor_visible();
    if (visible != cursor_shown_) {
      curs_set(visible ? 1 : 0);
      cursor_shown_ = visible;
    }
    leaveok(stdscr, visible ? FALSE : TRUE);
    if (visible) wmove(stdscr, frame.screen.cursor.y, frame.screen.cursor.x);
    wnoutrefresh(stdscr);
    doupdate();
    return written() - before;
  }

 private:
  std::size_t written() {
    std::fflush(out_);
    if (!count_bytes_) return 0;
    return static_cast<std::size_t>(lseek(fd_, 0, SEEK_CUR));
  }

  bool count_bytes_;
  int fd_ = -1;
  FILE* out_ = nullptr;
  FILE* in_ = nullptr;
  SCREEN* screen_ = nullptr;
  bool cursor_shown_ = true;
  Cell previous_[SCREEN_CELLS];
};

}  // namespace

std::unique_ptr<FrameEncoder> make_ncurses_encoder(bool count_bytes) {
  return std::make_unique<NcursesEncoder>(count_bytes);
}
