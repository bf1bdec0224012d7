// inetutils telnetd started for one connection as inetd and systemd's socket
// activation start it: the accepted socket as its standard input, output and
// error, the command line of the shipped unit's ExecStart (telnetd under the
// guard that closes a connection that never starts the program), with the
// guard from the source tree, the door wrapper the one just built and its
// spool a temporary one.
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
// How long the shipped guard lets a connection go without starting the program.
int telnet_guard_seconds();

class TelnetdSession {
 public:
  // Takes over `accepted_socket`. `door_environment` ("NAME=value" each)
  // goes to the door wrapper besides the spool.
  TelnetdSession(int accepted_socket, const std::filesystem::path& spool,
                 const std::vector<std::string>& door_environment = {});
  // Kills the guard and telnetd if they still run.
  ~TelnetdSession();
  TelnetdSession(const TelnetdSession&) = delete;
  TelnetdSession& operator=(const TelnetdSession&) = delete;

  std::optional<ExitStatus> wait_for_exit(std::chrono::milliseconds timeout);

 private:
  pid_t pid_ = -1;
  std::optional<ExitStatus> status_;
};
