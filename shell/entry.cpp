#include "screen/terminal/terminal_console.h"
#include "shell/main_loop.h"

int main() { return run_on_terminal(MAIN); }
