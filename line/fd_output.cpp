#include "line/fd_output.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum class Step { progress, full, hung_up };

Step write_some(int fd, std::string_view& bytes) {
  ssize_t written = write(fd, bytes.data(), bytes.size());
  if (written > 0) {
    bytes.remove_prefix(static_cast<std::size_t>(written));
    return Step::progress;
  }
  if (written < 0 && errno == EINTR) return Step::progress;
  if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Step::full;
  return Step::hung_up;
}

}  // namespace

WriteResult write_all(int fd, std::string_view& bytes, int wake_fd, int timeout_ms) {
  while (!bytes.empty()) {
    Step step = write_some(fd, bytes);
    if (step == Step::hung_up) return WriteResult::hung_up;
    if (step == Step::progress) continue;
    pollfd fds[2] = {{fd, POLLOUT, 0}, {wake_fd, POLLIN, 0}};
    int ready = poll(fds, wake_fd >= 0 ? 2 : 1, timeout_ms);
    if (ready < 0 && errno != EINTR) return WriteResult::hung_up;
    if (ready <= 0) return WriteResult::woken;  // EINTR: a signal came; 0: the timeout
    if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) return WriteResult::hung_up;
    if (wake_fd >= 0 && (fds[1].revents & POLLIN)) return WriteResult::woken;
  }
  return WriteResult::written;
}

WriteResult write_now(int fd, std::string_view& bytes) {
  while (!bytes.empty()) {
    Step step = write_some(fd, bytes);
    if (step == Step::hung_up) return WriteResult::hung_up;
    if (step == Step::full) return WriteResult::full;
  }
  return WriteResult::written;
}

NonBlockingOutput::NonBlockingOutput(int fd) : fd_(fd) {
  saved_flags_ = fcntl(fd, F_GETFL);
  if (saved_flags_ < 0 || (saved_flags_ & O_NONBLOCK)) return;
  changed_ = true;
  enter();
}

NonBlockingOutput::~NonBlockingOutput() { leave(); }

void NonBlockingOutput::enter() {
  if (changed_ && !entered_) entered_ = fcntl(fd_, F_SETFL, saved_flags_ | O_NONBLOCK) == 0;
}

void NonBlockingOutput::leave() {
  if (entered_) fcntl(fd_, F_SETFL, saved_flags_);
  entered_ = false;
}

void write_plainly(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

bool same_file(int a, int b) {
  struct stat first {}, second {};
  return fstat(a, &first) == 0 && fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}
