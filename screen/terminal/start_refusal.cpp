#include "screen/terminal/start_refusal.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace {

void write_all_or_give_up(int fd, std::string_view bytes) {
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

}  // namespace

int refuse_to_start(std::string_view why, int status) {
  // CR LF and no escape sequence: the terminal is still as the caller's
  // software left it, which may be a BBS's raw line.
  std::string screen = "\r\nmorvex-apply cannot start:\r\n";
  screen.append(why);
  screen += "\r\n";
  if (!same_file(STDOUT_FILENO, STDERR_FILENO)) write_all_or_give_up(STDERR_FILENO, "morvex-apply: " + std::string(why) + "\n");
  write_all_or_give_up(STDOUT_FILENO, screen);
  return status;
}
