#include "door/door_log.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "line/fd_output.h"

namespace {

// A line's length at most: a system log takes 1 KiB with its header.
constexpr std::size_t LOG_LINE_BYTES = 900;

int priority_of(LogLevel level) {
  switch (level) {
    case LogLevel::err: return LOG_ERR;
    case LogLevel::warning: return LOG_WARNING;
    case LogLevel::info: return LOG_INFO;
  }
  return LOG_INFO;
}

// Whether a system log listens where syslog(3) writes.
bool system_log_present() { return access("/dev/log", W_OK) == 0; }

}  // namespace

std::string log_clean(std::string_view text, std::size_t longest) {
  std::string clean;
  for (char c : text.substr(0, longest)) clean += c >= 0x20 && c < 0x7F ? c : '?';
  return clean;
}

DoorLog::DoorLog(bool to_stderr) : to_stderr_(to_stderr) {
  if (const char* path = std::getenv("MORVEX_LOG_SOCKET"); path != nullptr && *path != '\0') {
    socket_path_ = path;
    socket_fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  } else if (system_log_present()) {
    openlog("morvex-door", LOG_PID, LOG_DAEMON);
    syslog_open_ = true;
  }
}

DoorLog::~DoorLog() {
  if (socket_fd_ >= 0) close(socket_fd_);
  if (syslog_open_) closelog();
}

void DoorLog::line(LogLevel level, std::string_view text) {
  const std::string clean = log_clean(text, LOG_LINE_BYTES);
  send(level, clean);
  if (to_stderr_) write_plainly(STDERR_FILENO, "morvex-door: " + clean + "\n");
}

void DoorLog::system_only(LogLevel level, std::string_view text) { send(level, log_clean(text, LOG_LINE_BYTES)); }

void DoorLog::send(LogLevel level, const std::string& text) {
  const int priority = LOG_DAEMON | priority_of(level);
  if (syslog_open_) {
    syslog(priority, "%s", text.c_str());
    return;
  }
  if (socket_fd_ < 0) return;
  // As syslog(3) writes to a local socket: "<PRI>Mmm dd hh:mm:ss tag[pid]: text".
  char stamp[32];
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(stamp, sizeof stamp, "%b %e %H:%M:%S", &local);
  const std::string datagram = "<" + std::to_string(priority) + ">" + stamp + " morvex-door[" +
                               std::to_string(getpid()) + "]: " + text;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (socket_path_.size() >= sizeof address.sun_path) return;
  std::memcpy(address.sun_path, socket_path_.c_str(), socket_path_.size() + 1);
  // A log that is gone, or has stopped reading, loses the line and holds
  // nobody up: the caller is waiting for their session.
  [[maybe_unused]] ssize_t sent = sendto(socket_fd_, datagram.data(), datagram.size(), MSG_NOSIGNAL | MSG_DONTWAIT,
                                         reinterpret_cast<const sockaddr*>(&address), sizeof address);
}
