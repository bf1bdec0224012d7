#include "line/start_refusal.h"

#include <unistd.h>

#include <string>

#include "line/fd_output.h"

int refuse_to_start(std::string_view why, int status) {
  // CR LF and no escape sequence: the terminal is still as the caller's
  // software left it, which may be a BBS's raw line.
  std::string screen = "\r\nmorvex-apply cannot start:\r\n";
  screen.append(why);
  screen += "\r\n";
  if (!same_file(STDOUT_FILENO, STDERR_FILENO)) write_plainly(STDERR_FILENO, "morvex-apply: " + std::string(why) + "\n");
  write_plainly(STDOUT_FILENO, screen);
  return status;
}

int refuse_bad_settings(const SettingsError& error, int caller_fd) {
  if (!same_file(caller_fd, STDERR_FILENO)) write_plainly(STDERR_FILENO, "morvex-apply: " + settings_error_line(error) + "\n");
  // As refuse_to_start: plain words on a line of their own.
  write_plainly(caller_fd, "\r\n" + std::string(SETTINGS_CLOSED_NOTICE) + "\r\n");
  return EXIT_BAD_SETTINGS;
}
