// The real program on a pseudo-terminal of its own, 80x25, as a caller's
// terminal would run it: keys written to the master side, everything it
// sends drained from there, and its resource use taken when it exits.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

std::int64_t now_ns();

struct PtySession {
  pid_t pid = -1;
  int master = -1;               // non-blocking; -1 once the program has hung up
  std::int64_t started_ns = 0;   // just before the fork
  std::int64_t first_output_ns = 0;
  std::int64_t hung_up_ns = 0;   // when the master read its end
  std::uint64_t bytes_out = 0;
  std::string pending_keys;      // written as the terminal takes them
  rusage usage{};                // of the program, once reaped
  int status = -1;               // its exit status, once reaped
  // Called with what each read brings, and when.
  std::function<void(std::string_view, std::int64_t)> on_output;

  double cpu_seconds() const;
};

struct PtyStart {
  int cpu = -1;  // the one core the program runs on (as taskset -c would), or any
  // The read end of a pipe the program waits on before it is executed: the
  // sessions of one run start together when its write end is closed. The
  // write end, given too, is closed in the child.
  int gate_read = -1;
  int gate_write = -1;
};

// Starts the program `argv` (argv[0] its path) on a new pseudo-terminal in
// directory `dir`, with TERM=xterm-256color and a UTF-8 locale.
PtySession start_pty_session(const std::vector<std::string>& argv, const std::string& dir, const PtyStart& how = {});
// Reads whatever the program has sent; on its end closes the master.
void drain(PtySession& session);
// Writes as many pending keys as the terminal takes now.
void write_pending_keys(PtySession& session);
// Waits for the program to exit and takes its exit status and resource use.
void reap(PtySession& session);
