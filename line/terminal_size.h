// The terminal's size in cells.
#pragma once

struct TerminalSize {
  int columns = 80;
  int rows = 25;
};

// The size the terminal on `fd` reports. A terminal that reports nothing, or
// 0 for either side (a serial line, some emulators at start-up), and a
// descriptor that is no terminal at all, count as 80x25.
TerminalSize query_terminal_size(int fd);
