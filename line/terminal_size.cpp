#include "line/terminal_size.h"

#include <sys/ioctl.h>

TerminalSize query_terminal_size(int fd) {
  winsize size{};
  if (fd < 0 || ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return {};
  return {size.ws_col, size.ws_row};
}
