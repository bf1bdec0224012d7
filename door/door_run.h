// One caller's session from the door's start to its end, in one process:
// the settings and the drop file read, a seat taken, the session's
// directory made, the application run on the caller's line, the end logged
// and the host's on_arrival started for what was saved.
#pragma once

// main() of morvex-door; returns its exit status: the application's, or
// 75 (every line busy), 2 (settings, a drop file or options wrong) or 1
// (no ANSI terminal, nowhere to keep the session).
int run_door(int argc, char** argv);
