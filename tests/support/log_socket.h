// A system log of the test's own: a Unix datagram socket that logger (given
// it as MORVEX_LOG_SOCKET) writes to, as it writes to /dev/log, read back
// message by message.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct LogMessage {
  int priority = -1;  // facility * 8 + severity
  std::string tag;    // before the process id
  std::string text;   // after "tag[pid]: "
};

class LogSocket {
 public:
  explicit LogSocket(std::filesystem::path path);
  ~LogSocket();
  LogSocket(const LogSocket&) = delete;
  LogSocket& operator=(const LogSocket&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The next message, or nothing when none comes within `timeout`.
  std::optional<LogMessage> next(std::chrono::milliseconds timeout = std::chrono::milliseconds(10'000));
  // Every message that comes until none has for `quiet`.
  std::vector<LogMessage> drain(std::chrono::milliseconds quiet = std::chrono::milliseconds(300));

 private:
  std::filesystem::path path_;
  int fd_ = -1;
};
