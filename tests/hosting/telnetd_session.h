// inetutils telnetd started for one connection as inetd and systemd's socket
// activation start it: the accepted socket as its standard input, output and
// error, the command line of the shipped unit's ExecStart, with the door
// wrapper the one just built and its spool a temporary one.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/pty_harness.h"

// ExecStart of hosting/telnet/morvex-apply-telnet@.service, split into words.
std::vector<std::string> shipped_telnetd_command();
// The program and arguments of the telnet line of hosting/telnet/inetd.conf.
std::vector<std::string> shipped_inetd_command();

class TelnetdSession {
 public:
  // Takes over `accepted_socket`.
  TelnetdSession(int accepted_socket, const std::filesystem::path& spool);
  // Kills telnetd if it still runs.
  ~TelnetdSession();
  TelnetdSession(const TelnetdSession&) = delete;
  TelnetdSession& operator=(const TelnetdSession&) = delete;

  std::optional<ExitStatus> wait_for_exit(std::chrono::milliseconds timeout);

 private:
  pid_t pid_ = -1;
  std::optional<ExitStatus> status_;
};
