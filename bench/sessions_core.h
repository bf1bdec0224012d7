// The core a benchmark's sessions share.
#pragma once

// The last core this process may use, which the benchmark then leaves to
// the sessions: the process itself keeps to the others, where there are
// others.
int sessions_core();
