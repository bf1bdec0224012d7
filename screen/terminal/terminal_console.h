// Runs the program on the real terminal: standard input and output, raw mode,
// the renderer and the key decoder behind the console services, and the
// terminal given back on every way out.
#pragma once

#include <optional>

#include "screen/terminal/caller_line.h"
#include "screen/terminal/run_limits.h"

// Installs the terminal as the console backend, runs `program` until it ends
// the run (ProgramEnd), restores the terminal and returns the exit status.
// `limits` end the run as a hang-up would, after a warning (run_limits.h).
// `line` is the caller's line as the door found it; without one it comes
// from the environment (MORVEX_DROPFILE), as for a program run on its own.
int run_on_terminal(void (*program)(), const RunLimits& limits = {}, std::optional<CallerLine> line = {});
