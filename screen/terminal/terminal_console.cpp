// Placeholder until the terminal layer lands: runs with no console.
#include "screen/terminal/terminal_console.h"

#include "screen/console_backend.h"

int run_on_terminal(void (*program)()) {
  try {
    program();
  } catch (const ProgramEnd& end) {
    return end.status;
  }
  return 0;
}
