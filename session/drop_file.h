// The drop file a BBS writes for a door: where the caller is (a socket
// door's descriptor), who they are, on which node, for how long, and whether
// their terminal takes ANSI. Four kinds are read, each told by its name:
// DOOR32.SYS, DOOR.SYS, DORINFOx.DEF and WWIV's CHAIN.TXT.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

// Line 1 of DOOR32.SYS. The older kinds name a DOS serial port, which means
// nothing to a door on Unix: the BBS runs them on standard input and output,
// and they read as local.
enum class CommType {
  local = 0,   // the door's own standard input and output
  serial = 1,  // a serial port's handle
  telnet = 2,  // a socket speaking telnet
};

enum class DropFileKind { door32_sys, door_sys, dorinfo_def, chain_txt };

// What a DropFile holds before a file has said anything: the hour door
// toolkits give a door that was told no time at all.
constexpr int DEFAULT_TIME_LEFT_SECONDS = 60 * 60;
// A time left of 0 is what a BBS that rounds down to whole minutes writes
// for a caller with less than one (Synchronet's tleft/60): a minute at most,
// never more than the file says.
constexpr int UNDER_A_MINUTE_SECONDS = 60;
// And never more than this: time left is a 16-bit count of seconds in
// Synchronet and the DOS-era toolkits, and "unlimited" written as a huge
// number must not overflow ours.
constexpr int MAX_TIME_LEFT_SECONDS = 0x7fff;
// Nodes are counted from 1; more than this is a mistake, not a node.
constexpr int MAX_NODE = 65535;

struct DropFile {
  DropFileKind kind = DropFileKind::door32_sys;
  CommType comm_type = CommType::local;
  // The socket's (or port's) descriptor, inherited from the BBS; 0 on a
  // local line, where it means nothing; -1 where the BBS wrote a negative
  // one (Synchronet's and ENiGMA's INVALID_SOCKET), which names none.
  int handle = 0;
  // The caller is on the door's standard input and output: comm type 0, a
  // negative handle whatever the comm type, and every kind but DOOR32.SYS.
  bool standard_io = true;
  int node = 0;  // 0: the file names none (or names node 0, the sysop's console)
  // As the BBS wrote them, in its code page, control bytes made '?'. Empty
  // where the kind has no such field: DOOR.SYS has no BBS name, DORINFOx.DEF
  // one name for the caller, and DOOR32.SYS the BBS's software, not its name.
  std::string alias;
  std::string real_name;
  std::string bbs;
  int time_left_seconds = DEFAULT_TIME_LEFT_SECONDS;  // 1 to MAX_TIME_LEFT_SECONDS
  // The file's time was 0 or less: under a minute (or its seconds) left.
  bool under_a_minute = false;
  bool ansi = true;  // the caller's terminal takes ANSI (Avatar and RIP ones do)
};

// What is wrong with a drop file, in words for the sysop's log.
class DropFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// DOOR32.SYS, DOOR.SYS, DORINFO.DEF, DORINFO1.DEF ... or CHAIN.TXT in any
// case, the path's directory left out; nothing for any other name.
bool drop_file_kind(std::string_view name, DropFileKind& kind);

// The node a DORINFOx.DEF's name gives, as well as the name can tell the
// BBSes' ways of naming nodes past 9 apart: Synchronet's hex (DORINFOA.DEF
// is node 10, DORINFO10.DEF node 16, in lower case when so set), ENiGMA's
// 0 for node 10 and a lower-case letter from node 11 on (DORINFOa.DEF), and
// the letters going on past F. 0 for DORINFO.DEF, and for a name that is no
// DORINFOx.DEF.
int dorinfo_node(std::string_view name);
// The kind's name as a sysop knows it: "DOOR32.SYS" ...
const char* drop_file_kind_name(DropFileKind kind);

// A drop file's text: lines ended by CR LF or LF, blanks round a value
// ignored. `node_of_name` is the node a DORINFOx.DEF's name gives (its x),
// 0 for the others. Throws DropFileError.
DropFile parse_drop_file(DropFileKind kind, std::string_view text, int node_of_name = 0);

// DOOR32.SYS's text. Throws DropFileError.
DropFile parse_door32(std::string_view text);

// The drop file at `path`, read whole (it is small: a larger one is none),
// its kind told by its name, whatever its case. Throws DropFileError.
DropFile read_drop_file(const std::string& path);
