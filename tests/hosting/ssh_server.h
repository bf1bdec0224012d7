// A real OpenSSH server of the test's own: sshd on 127.0.0.1 on a free port,
// with its own host key, the test's user let in by a key of its own, and the
// shipped drop-in (hosting/ssh/morvex-apply.conf) applied to that user instead
// of `apply`, its door wrapper the one just built and its spool a temporary
// one. Nothing of the system's ssh configuration is read or touched.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

class SshServer {
 public:
  // Starts sshd and waits until it listens; throws, with sshd's log, when
  // it cannot. `door_environment` ("NAME=value" each) goes to the door
  // wrapper besides the spool.
  SshServer(const std::filesystem::path& directory, const std::filesystem::path& spool,
            const std::vector<std::string>& door_environment = {});
  // Stops sshd (and with it every session still open).
  ~SshServer();
  SshServer(const SshServer&) = delete;
  SshServer& operator=(const SshServer&) = delete;

  int port() const { return port_; }
  // The options an ssh client needs to reach this server as the test's
  // user, with its verbose log in `client_log` (where the client writes the
  // bytes it sent and received at its end); the destination goes last.
  std::vector<std::string> ssh_arguments(const std::filesystem::path& client_log) const;
  // For sftp, which takes the port as -P.
  std::vector<std::string> sftp_arguments() const;
  std::string destination() const;
  std::string log() const;

 private:
  std::vector<std::string> common_client_options() const;

  std::filesystem::path directory_;
  std::string user_;
  int port_ = 0;
  pid_t pid_ = -1;
};

// The client programs' environment: a UTF-8 terminal whose locale ssh sends on.
std::vector<std::string> ssh_client_environment(const std::filesystem::path& home);
