// The door's log: a line when a session starts, one when it ends, one for
// each refusal and each arrival, for the host and never for the caller.
//
// Lines go to the system log through syslog(3) (ident morvex-door, facility
// daemon, with the process id), or to the datagram socket MORVEX_LOG_SOCKET
// names in syslog's own format; and to standard error as well when that is
// the host's (a BBS keeps a log of what its doors write there), which on a
// host without a system log is where they go alone. Every line is plain
// printable ASCII by the time it is sent: no byte from outside can end a
// line early or make one of its own.
//
//   session /spool/20261224T184500Z-4242 started: caller 192.0.2.7 port 52144, node 3
//   session /spool/20261224T184500Z-4242 ended: complete, status 0, 312 s, caller ...; writer ab complete
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

enum class LogLevel { err, warning, info };

// `text` as printable ASCII, every other byte a '?', `longest` bytes at most.
std::string log_clean(std::string_view text, std::size_t longest = 120);

class DoorLog {
 public:
  // `to_stderr`: standard error is the host's, not the caller's line.
  explicit DoorLog(bool to_stderr);
  ~DoorLog();
  DoorLog(const DoorLog&) = delete;
  DoorLog& operator=(const DoorLog&) = delete;

  // The line in the system log and, where it is the host's, on stderr.
  void line(LogLevel level, std::string_view text);
  // The line in the system log alone: stderr has had it in words of its own.
  void system_only(LogLevel level, std::string_view text);
  bool to_stderr() const { return to_stderr_; }

 private:
  void send(LogLevel level, const std::string& text);

  bool to_stderr_;
  std::string socket_path_;  // MORVEX_LOG_SOCKET, else empty
  int socket_fd_ = -1;
  bool syslog_open_ = false;
};
