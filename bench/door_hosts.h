// The real servers a caller reaches the door through, as the shipped
// recipes run them: telnetd for one connection under the telnet unit's
// guard, and an sshd of the run's own with the ssh drop-in.
#pragma once

#include <sys/types.h>

#include <filesystem>

#include "bench/door_callers.h"

// A listening TCP socket on 127.0.0.1, its port in `port`.
int loopback_listener(int& port);

// telnetd for one connection, as systemd's socket activation starts it:
// the accepted socket on its standard descriptors, the environment cleared
// (the door's settings go through env(1) on its command line, as a host's
// own must). The caller's end, connected to `listener`, is the bench's.
Caller start_under_telnetd(const Door& door, const Scratch& scratch, int session, const SweepPlan& plan,
                           int listener, int port);

// A real sshd of the run's own on 127.0.0.1, the shipped drop-in applied to
// this user with the door given, its settings by SetEnv (one file for all).
class SshHost {
 public:
  SshHost(const Door& door, const Scratch& scratch);
  ~SshHost();
  SshHost(const SshHost&) = delete;
  SshHost& operator=(const SshHost&) = delete;

  pid_t pid() const { return pid_; }
  // `ssh -tt` on a pseudo-terminal of its own, as a caller's terminal.
  Caller start_caller(const SweepPlan& plan) const;
  // Until the sessions its callers left have ended, the log drained.
  void wait_for_sessions(Scratch& scratch) const;

 private:
  std::filesystem::path dir_;
  int port_ = 0;
  pid_t pid_ = -1;
};
