#include "screen/terminal/caller_line.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <string>

#include "screen/console.h"
#include "screen/terminal/caller_environment.h"
#include "screen/terminal/drop_file.h"

CallerLine caller_line_from_environment() {
  std::string path(environment("MORVEX_DROPFILE"));
  if (path.empty()) return {};
  DropFile drop = read_drop_file(path);
  CallerLine standard_io;
  standard_io.ansi = drop.ansi;
  switch (drop.comm_type) {
    case CommType::local:
      return standard_io;
    case CommType::serial:
      throw DropFileError(path + ": comm type 1 (a serial port) is not supported; a door on a serial line "
                                 "runs on its standard input and output");
    case CommType::telnet:
      break;
  }
  struct stat about {};
  bool socket = fstat(drop.handle, &about) == 0 && S_ISSOCK(about.st_mode);
  // The caller's own TCP connection speaks telnet. Anything else is the
  // BBS's relay, which has dealt with telnet already.
  int domain = 0;
  socklen_t length = sizeof domain;
  bool tcp = socket && getsockopt(drop.handle, SOL_SOCKET, SO_DOMAIN, &domain, &length) == 0 &&
             (domain == AF_INET || domain == AF_INET6);
  if (tcp) return {drop.handle, drop.handle, true, drop.ansi};
  // Mystic on Unix names its door's standard output there: the line is
  // relayed on standard input and output, as for any stdio door.
  if (drop.handle == STDIN_FILENO || drop.handle == STDOUT_FILENO) return standard_io;
  if (!socket)
    throw DropFileError(path + ": the socket handle " + std::to_string(drop.handle) +
                        " is no socket this program was given (is the door run as a socket door?)");
  return {drop.handle, drop.handle, false, drop.ansi};
}

namespace {

void write_all_or_give_up(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

int refuse_plain_terminal(const CallerLine& line, std::string_view why) {
  struct stat caller {}, log {};
  bool same = fstat(line.output_fd, &caller) == 0 && fstat(STDERR_FILENO, &log) == 0 && caller.st_dev == log.st_dev &&
              caller.st_ino == log.st_ino;
  write_all_or_give_up(STDERR_FILENO, "morvex-apply: " + std::string(why) + "\n");
  // The host's own terminal has just been told, in full. A caller's gets a
  // plain line: CR LF, since a plain terminal knows no other way to a new
  // line, and ASCII, since it may know no code page either.
  if (!same) write_all_or_give_up(line.output_fd, "\r\nSorry, this door needs an ANSI terminal.\r\n");
  return EXIT_INPUT_ENDED;
}

void fill_closed_standard_descriptors() {
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int null = open("/dev/null", O_RDWR);
    if (null < 0) return;
    // The lowest free number, which is this one: those below are open.
    if (null != fd) {
      dup2(null, fd);
      close(null);
    }
  }
}
