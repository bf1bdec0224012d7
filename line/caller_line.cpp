#include "line/caller_line.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <string>

#include "screen/console.h"
#include "line/caller_environment.h"
#include "session/drop_file.h"
#include "line/fd_output.h"

CallerLine caller_line_from_environment() {
  std::string path(environment("MORVEX_DROPFILE"));
  if (path.empty()) return {};
  return caller_line_of(read_drop_file(path), path);
}

CallerLine caller_line_of(const DropFile& drop, const std::string& path) {
  CallerLine standard_io;
  standard_io.ansi = drop.ansi;
  // A negative handle names no socket: Synchronet writes comm type 0 with
  // it, ENiGMA comm type 2, and either runs the door on standard I/O.
  if (drop.standard_io) return standard_io;
  switch (drop.comm_type) {
    case CommType::local:
      return standard_io;
    case CommType::serial:
      throw DropFileError(path + ": comm type 1 (a serial port) is not supported; a door on a serial line "
                                 "runs on its standard input and output");
    case CommType::telnet:
      break;
  }
  // A socket handed down is the caller's line: their own TCP connection,
  // on which telnet is spoken, or a local one the BBS relays it on.
  struct stat about {};
  bool socket = drop.handle > STDERR_FILENO && fstat(drop.handle, &about) == 0 && S_ISSOCK(about.st_mode);
  int domain = 0;
  socklen_t length = sizeof domain;
  bool tcp = socket && getsockopt(drop.handle, SOL_SOCKET, SO_DOMAIN, &domain, &length) == 0 &&
             (domain == AF_INET || domain == AF_INET6);
  if (socket) return {drop.handle, drop.handle, tcp, drop.ansi};
  // Anything else is a BBS that runs the door on standard input and output
  // and relays the line itself, writing a handle of its own there: its
  // node's socket, which the door was not given, or the door's standard
  // output (Mystic on Unix gives 1).
  return standard_io;
}

int refuse_plain_terminal(const CallerLine& line, std::string_view why) {
  bool same = same_file(line.output_fd, STDERR_FILENO);
  write_plainly(STDERR_FILENO, "morvex-apply: " + std::string(why) + "\n");
  // The host's own terminal has just been told, in full. A caller's gets a
  // plain line: CR LF, since a plain terminal knows no other way to a new
  // line, and ASCII, since it may know no code page either.
  if (!same) write_plainly(line.output_fd, "\r\nSorry, this door needs an ANSI terminal.\r\n");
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
