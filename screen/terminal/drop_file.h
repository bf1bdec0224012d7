// The drop file a BBS writes for a door, which says where the caller is.
// DOOR32.SYS only for now: its first two lines, the kind of line and the
// descriptor of a socket door. Its other lines (the caller's names, time
// left, emulation, node) and the older formats belong here as they are
// read.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

// Line 1 of DOOR32.SYS.
enum class CommType {
  local = 0,   // the door's own standard input and output
  serial = 1,  // a serial port's handle
  telnet = 2,  // a socket speaking telnet
};

struct DropFile {
  CommType comm_type = CommType::local;
  // Line 2: the socket's (or port's) descriptor, inherited from the BBS; 0
  // on a local line, where it means nothing.
  int handle = 0;
};

// What is wrong with a drop file, in words for the sysop's log.
class DropFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// DOOR32.SYS's text: lines ended by CR LF or LF, blanks round a value
// ignored. Throws DropFileError.
DropFile parse_door32(std::string_view text);

// The drop file at `path`, read whole (it is small: a larger one is none),
// its kind told by its name, whatever its case. Throws DropFileError.
DropFile read_drop_file(const std::string& path);
