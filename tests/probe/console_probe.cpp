// A small program on the real console, for the end-to-end tests of the
// terminal layer: it draws, reads keys and logs each one on the screen as
// C<code> or E<scan code>, and a few control keys make it sweep, sweep where
// nothing changes on view, pause, read a line, ring the bell, crash or end.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "screen/colour_sweep.h"
#include "screen/console.h"
#include "terminal/terminal_console.h"
#include "screen/text_memory.h"

namespace {

constexpr int CTRL_A = 0x01, CTRL_B = 0x02, CTRL_D = 0x04, CTRL_E = 0x05, CTRL_F = 0x06, CTRL_L = 0x0C, CTRL_P = 0x10, CTRL_Q = 0x11;
// Sweeps of a blank row: a blank shows no foreground, so none of their
// frames changes what is on view, and they pause 170 frames each all the same.
constexpr int BLANK_SWEEPS = 5;
// Ten closing pauses: 8 s at their real length.
constexpr int LONG_PAUSES = 10;
constexpr int LOG_FIRST_ROW = 3, LOG_ROWS = 8;

void show(int row, const std::string& text, int attribute = WHITE) {
  for (int k = 0; k < SCREEN_COLUMNS; ++k)
    CHARPUT(k < static_cast<int>(text.size()) ? static_cast<std::uint8_t>(text[k]) : ' ', attribute,
            static_cast<unsigned>(k), static_cast<unsigned>(row));
}

std::string entry(char kind, int code) {
  char text[8];
  std::snprintf(text, sizeof text, "%c%02X ", kind, code);
  return text;
}

void probe() {
  SETMODE(3);
  show(0, "console probe");
  std::string log;
  int keys = 0, sweeps = 0, pauses = 0;
  for (;;) {
    show(1, "keys " + std::to_string(keys) + " sweeps " + std::to_string(sweeps) + " pauses " + std::to_string(pauses));
    // The log keeps its last lines only.
    std::size_t room = LOG_ROWS * SCREEN_COLUMNS;
    std::string tail = log.size() > room ? log.substr(log.size() - room) : log;
    for (int row = 0; row < LOG_ROWS; ++row)
      show(LOG_FIRST_ROW + row, tail.size() > static_cast<std::size_t>(row * SCREEN_COLUMNS)
                                    ? tail.substr(static_cast<std::size_t>(row * SCREEN_COLUMNS), SCREEN_COLUMNS)
                                    : "", LIGHT_GREY);
    CURSOR_AT(10, 1);
    int code = getch();
    ++keys;
    log += code == 0 ? entry('E', getch()) : entry('C', code);
    switch (code) {
      case CTRL_Q: CURSOR_AT(0, 22); end_program(0);
      case CTRL_B: bell(); break;
      case CTRL_A: std::abort();
      case CTRL_D: {
        SweepLine line = make_sweep_line("the sweep runs through this line", 20);
        FANCY_LINE(line.data(), 12 * SCREEN_COLUMNS);
        ++sweeps;
        break;
      }
      case CTRL_E: {
        show(1, "blank sweeps");
        SweepLine line = make_sweep_line("", 0);
        for (int k = 0; k < BLANK_SWEEPS; ++k) FANCY_LINE(line.data(), 13 * SCREEN_COLUMNS);
        ++sweeps;
        break;
      }
      case CTRL_F: {  // the same, and the end at once, as the farewell ends
        show(1, "blank sweeps, then the end");
        SweepLine line = make_sweep_line("", 0);
        for (int k = 0; k < BLANK_SWEEPS; ++k) FANCY_LINE(line.data(), 13 * SCREEN_COLUMNS);
        show(2, "the end");
        end_program(0);
      }
      case CTRL_P:  // closing pauses, long enough to be sure a signal comes during them
        show(1, "pausing");
        for (int k = 0; k < LONG_PAUSES; ++k) closing_pause();
        ++pauses;
        break;
      case CTRL_L: {
        char buffer[20];
        show(20, "", DARK_GREY);
        CURSOR_AT(0, 20);
        read_line(buffer, sizeof buffer);
        show(21, std::string("line [") + buffer + "]");
        break;
      }
      default: break;
    }
  }
}

}  // namespace

int main() { return run_on_terminal(probe); }
