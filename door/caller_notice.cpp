#include "door/caller_notice.h"

#include <errno.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "line/fd_output.h"

void tell_caller(int fd, std::string_view words) {
  write_plainly(fd, "\r\n" + std::string(words) + "\r\n");
  if (isatty(fd) == 1) {
    timespec second{1, 0};
    while (nanosleep(&second, &second) != 0 && errno == EINTR) {
    }
  }
}
