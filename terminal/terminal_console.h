// Runs the program on the real terminal: standard input and output, raw mode,
// the renderer and the key decoder behind the console services, and the
// terminal given back on every way out.
#pragma once

#include <optional>

#include "line/caller_line.h"
#include "session/run_limits.h"
#include "session/run_mode.h"

// Installs the terminal as the console backend, runs `program` until it ends
// the run (ProgramEnd), restores the terminal and returns the exit status.
// `limits` end the run as a hang-up would, after a warning (run_limits.h).
// A caller whose terminal takes no ANSI (the drop file says so, or TERM
// cannot place the cursor) gets the plain run, or with NonAnsi::refuse one
// line that turns them away (status 1); MORVEX_MODE=plain asks for the
// plain run whatever the terminal. chosen_run_mode() says which it was.
// `line` is the caller's line as the door found it; without one it comes
// from the environment (MORVEX_DROPFILE), as for a program run on its own.
int run_on_terminal(void (*program)(), const RunLimits& limits = {}, NonAnsi non_ansi = NonAnsi::plain,
                    std::optional<CallerLine> line = {});
