/*
 * Runs a program as a child on its own pseudo-terminal and exchanges bytes with it through a
 * non-blocking master. After start_pty_session() the caller repeats drain() and
 * write_pending_keys() until the master turns -1, then calls reap() for the exit status and
 * resource use. PtySession carries the state between these calls.
 */
#include "bench/pty_session.h"

#include <fcntl.h>
#include <pty.h>
#include <sched.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

std::int64_t now_ns() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

double PtySession::cpu_seconds() const {
  auto seconds = [](timeval t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

PtySession start_pty_session(const std::vector<std::string>& argv, const std::string& dir, const PtyStart& how) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  PtySession session;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  session.started_ns = now_ns();
  session.pid = forkpty(&session.master, nullptr, nullptr, &size);
  if (session.pid < 0) throw std::runtime_error("forkpty failed (too many pseudo-terminals or files open?)");
  if (session.pid == 0) {
    if (how.cpu >= 0) {
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(how.cpu, &one);
      // 126 marks a failed set-up and 127 a failed exec. _exit keeps the child from running exit
      // handlers and flushing stdio buffers copied from the parent.
      if (sched_setaffinity(0, sizeof one, &one) != 0) _exit(126);
    }
    if (how.gate_read >= 0) {
      // The read sees the end of the pipe only when no process holds the write end, so the child
      // must drop its own copy or wait forever.
      close(how.gate_write);
      char byte;
      while (read(how.gate_read, &byte, 1) < 0 && errno == EINTR) {
      }
      close(how.gate_read);
    }
    if (chdir(dir.c_str()) != 0) _exit(126);
    setenv("TERM", "xterm-256color", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    unsetenv("COLORTERM");
    execv(args[0], args.data());
    _exit(127);
  }
  fcntl(session.master, F_SETFL, fcntl(session.master, F_GETFL) | O_NONBLOCK);
  fcntl(session.master, F_SETFD, FD_CLOEXEC);  // the sessions started after it must not hold it
  return session;
}

void drain(PtySession& session) {
  char buffer[65536];
  while (session.master >= 0) {
    ssize_t got = read(session.master, buffer, sizeof buffer);
    if (got > 0) {
      std::int64_t now = now_ns();
      if (session.bytes_out == 0) session.first_output_ns = now;
      session.bytes_out += static_cast<std::uint64_t>(got);
      if (session.on_output) session.on_output(std::string_view(buffer, static_cast<std::size_t>(got)), now);
      continue;
    }
    // Nothing to read now, or interrupted: the session stays open for the next call.
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) return;
    // EIO: every holder of the terminal's slave side has gone.
    session.hung_up_ns = now_ns();
    close(session.master);
    session.master = -1;
  }
}

void write_pending_keys(PtySession& session) {
  while (session.master >= 0 && !session.pending_keys.empty()) {
    ssize_t put = write(session.master, session.pending_keys.data(), session.pending_keys.size());
    if (put <= 0) return;  // the terminal's input is full: later
    // A write may take only part of the keys; the rest stays in order for the next round.
    session.pending_keys.erase(0, static_cast<std::size_t>(put));
  }
}

// Blocks until the child exits, so it belongs after the hang-up. Death by a signal gives 128 plus
// its number: SIGKILL, 9, gives 137.
void reap(PtySession& session) {
  int status = 0;
  if (wait4(session.pid, &status, 0, &session.usage) == session.pid)
    session.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
