#include "screen/terminal/fd_output.h"

#include <errno.h>
#include <poll.h>
#include <unistd.h>

WriteResult write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd wait_writable{fd, POLLOUT, 0};
      if (poll(&wait_writable, 1, -1) < 0 && errno != EINTR) return WriteResult::hung_up;
      if (wait_writable.revents & (POLLERR | POLLHUP | POLLNVAL)) return WriteResult::hung_up;
      continue;
    }
    return WriteResult::hung_up;
  }
  return WriteResult::written;
}
