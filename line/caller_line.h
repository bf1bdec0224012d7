// Which descriptors reach the caller: the standard input and output, as a
// stdio door and every hosting recipe have it, or the caller's socket that
// a BBS hands a socket door, named by the drop file in MORVEX_DROPFILE.
#pragma once

#include <unistd.h>

#include <string>
#include <string_view>

struct CallerLine {
  int input_fd = STDIN_FILENO;
  int output_fd = STDOUT_FILENO;
  bool telnet = false;  // the caller's telnet connection itself
  bool ansi = true;     // false: the drop file says the caller's terminal is plain text
  bool standard_io() const { return input_fd == STDIN_FILENO && output_fd == STDOUT_FILENO; }
};

// The line MORVEX_DROPFILE's drop file names, or standard input and output
// without one. A DOOR32.SYS of comm type 2 names a descriptor: the
// caller's TCP connection (telnet spoken on it), a local socket the BBS
// relays the line on, or the door's own standard input or output; a
// negative handle names none, whatever the comm type, and leaves the door on
// standard input and output. A drop file that cannot be used throws
// DropFileError with the reason.
CallerLine caller_line_from_environment();
// The same for a drop file read already (`path` names it in messages).
struct DropFile;
CallerLine caller_line_of(const DropFile& drop, const std::string& path);

// A caller whose terminal takes no ANSI: the host is told `why` on stderr
// and, when that is not the caller's line too, the caller one plain ASCII
// line on theirs; nothing else is sent. Returns the status to end with.
int refuse_plain_terminal(const CallerLine& line, std::string_view why);

// On a socket door the standard descriptors are the BBS's, not the caller's,
// and may be closed: /dev/null takes their place, so that no file opened
// later gets one of their numbers (and with it what goes to stderr).
void fill_closed_standard_descriptors();
