#include "session/drop_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <span>
#include <vector>

namespace {

// Larger than any drop file a BBS writes by far; anything bigger is no drop
// file and is not read into memory.
constexpr std::size_t MAX_DROP_FILE_BYTES = 64 * 1024;

// ---- The layouts ---------------------------------------------------------

// What a line of a drop file is to the door; the lines not listed in a
// layout are read by nobody here.
enum class Field {
  comm_type,          // 0 local, 1 serial, 2 telnet socket
  handle,             // the descriptor of comm type 1 or 2
  node,               // the node the caller is on
  alias,              // the caller's handle
  real_name,          // the caller's real name
  first_name,         // the caller's name in two halves ...
  last_name,          // ... joined by a blank
  bbs,                // the BBS's name, or its software's
  seconds_left,       // time left on this call, in seconds
  minutes_left,       // the same in minutes
  emulation_number,   // 0 plain ASCII (TTY), 1 ANSI, 2 Avatar, 3 RIP, 4 MaxGraphics, or its name
  graphics_code,      // GR ANSI, NG none, 7E 7-bit none, RIP
  ansi_flag,          // 1 ANSI, 0 none
};

struct LayoutLine {
  int line;          // counted from 1, as the published layouts count
  Field field;
  const char* what;  // the layout's own name for it, for the sysop
  bool required = true;  // an older, shorter variant of the kind may stop before it
};

// DOOR32.SYS: eleven lines.
constexpr LayoutLine DOOR32_SYS[] = {
    {1, Field::comm_type, "comm type"},
    {2, Field::handle, "comm or socket handle"},
    // 3: baud rate
    {4, Field::bbs, "BBSID"},  // the BBS software's name and version
    // 5: user record position
    {6, Field::real_name, "user's real name"},
    {7, Field::alias, "user's handle"},
    // 8: security level
    {9, Field::minutes_left, "time left in minutes"},
    // A number, or its name: Maximus NG writes ANSI or ASCII.
    {10, Field::emulation_number, "emulation"},
    {11, Field::node, "current node number"},
};

// DOOR.SYS, GAP's 52 lines; older, shorter ones stop before the alias.
constexpr LayoutLine DOOR_SYS[] = {
    // 1: COM port, COM0: for a local caller; 2: baud rate; 3: data bits
    {4, Field::node, "node number"},
    // 5: DTE rate; 6-9: screen, printer, page bell, caller alarm (Y/N)
    {10, Field::real_name, "user's full name"},
    // 11: calling from; 12-13: phones; 14: password; 15: security level;
    // 16: times on; 17: last date called
    {18, Field::seconds_left, "seconds remaining"},
    {19, Field::minutes_left, "minutes remaining"},
    {20, Field::graphics_code, "graphics mode"},
    // 21: screen length; 22: expert mode; 23-24: conferences; 25: expiry;
    // 26: user record; 27: protocol; 28-31: transfers; 32: birth date;
    // 33-34: paths; 35: sysop's name
    {36, Field::alias, "user's alias", false},
    // 37-52: event time, error correction, ANSI in NG mode, record
    // locking, colour, credits, dates and times, file counts, comment,
    // doors opened, messages left
};

// DORINFOx.DEF: thirteen lines (the last, a FOSSIL flag, often left out).
// The node is the x of its name. It has one name for the caller, whichever
// the BBS shows: kept as the real name.
constexpr LayoutLine DORINFO_DEF[] = {
    {1, Field::bbs, "BBS name"},
    // 2-3: sysop's first and last name; 4: COM port, COM0 local;
    // 5: baud, parity, data and stop bits; 6: network type
    {7, Field::first_name, "user's first name"},
    {8, Field::last_name, "user's last name"},
    // 9: location
    {10, Field::emulation_number, "graphics"},  // 0 TTY, 1 ANSI, 2 Avatar
    // 11: security level
    {12, Field::minutes_left, "time remaining in minutes"},
    // 13: -1 when a FOSSIL is used
};

// WWIV's CHAIN.TXT: 31 lines, the node added as the 32nd later.
constexpr LayoutLine CHAIN_TXT[] = {
    // 1: user number
    {2, Field::alias, "user's alias"},
    {3, Field::real_name, "user's real name"},
    // 4: call sign; 5: age; 6: sex; 7: gold; 8: last logon;
    // 9-10: columns, lines; 11: security level; 12: co-sysop; 13: sysop
    {14, Field::ansi_flag, "ANSI"},  // 1 or 0
    // 15: remote
    {16, Field::seconds_left, "seconds left"},  // may have a fraction
    // 17-21: paths, log name, baud rate (0 local), COM port
    {22, Field::bbs, "system name"},
    // 23: sysop's name; 24-31: logon time, time on, transfers, parity, baud
    {32, Field::node, "node number", false},
};

struct Kind {
  DropFileKind kind;
  const char* name;
  std::span<const LayoutLine> layout;
};

constexpr Kind KINDS[] = {
    {DropFileKind::door32_sys, "DOOR32.SYS", DOOR32_SYS},
    {DropFileKind::door_sys, "DOOR.SYS", DOOR_SYS},
    {DropFileKind::dorinfo_def, "DORINFOx.DEF", DORINFO_DEF},
    {DropFileKind::chain_txt, "CHAIN.TXT", CHAIN_TXT},
};

const Kind& kind_of(DropFileKind kind) {
  for (const Kind& k : KINDS)
    if (k.kind == kind) return k;
  return KINDS[0];
}

// ---- Lines and values ----------------------------------------------------

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Blanks round a value, and the stray CRs of a file whose CR LF went
// through a text-mode write once more (CR CR LF).
std::string_view trimmed(std::string_view value) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!value.empty() && blank(value.front())) value.remove_prefix(1);
  while (!value.empty() && blank(value.back())) value.remove_suffix(1);
  return value;
}

// What a value looks like in a message: printable ASCII, and not too much
// of it, since it came from a file anybody may have written.
std::string shown(std::string_view value) {
  std::string out;
  for (char c : value.substr(0, 40)) out += c >= 0x20 && c < 0x7F ? c : '?';
  return out;
}

// A name kept for the group: the BBS's bytes, code page and all, but no
// control byte, which would reach whoever reads it as a command, and no more
// than any BBS allows.
std::string text_value(std::string_view value) {
  std::string out;
  for (char c : value.substr(0, 80)) {
    auto byte = static_cast<unsigned char>(c);
    out += byte < 0x20 || byte == 0x7F ? '?' : c;
  }
  return out;
}

// A whole number of digits alone, up to `largest`.
int bounded_number(std::string_view value, const std::string& place, long largest) {
  long number = 0;
  bool digits = !value.empty();
  for (char c : value) {
    if (!std::isdigit(static_cast<unsigned char>(c))) {
      digits = false;
      break;
    }
    number = number * 10 + (c - '0');
    if (number > largest) break;
  }
  if (!digits || number > largest)
    throw DropFileError(place + " must be a whole number up to " + std::to_string(largest) + ", not '" +
                        shown(value) + "'");
  return static_cast<int>(number);
}

// A descriptor as the BBSes write it: a whole number up to `largest`, or a
// negative one (INVALID_SOCKET printed with %d), which names none and is
// held as -1.
int handle_number(std::string_view value, const std::string& place, long largest) {
  bool negative = value.size() > 1 && value.front() == '-';
  try {
    int number = bounded_number(negative ? value.substr(1) : value, place, largest);
    return negative ? -1 : number;
  } catch (const DropFileError&) {
    throw DropFileError(place + " must be a whole number up to " + std::to_string(largest) + ", or -1, not '" +
                        shown(value) + "'");
  }
}

// The emulations by the names a BBS may write instead of their numbers.
struct EmulationName {
  const char* name;
  bool ansi;
};
constexpr EmulationName EMULATION_NAMES[] = {
    {"ASCII", false}, {"TTY", false}, {"ANSI", true}, {"AVATAR", true}, {"RIP", true},
};

bool emulation_is_ansi(std::string_view value, const std::string& place) {
  std::string upper;
  for (char c : value.substr(0, 16)) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const EmulationName& known : EMULATION_NAMES)
    if (upper == known.name) return known.ansi;
  if (value.empty() || !std::isdigit(static_cast<unsigned char>(value.front())))
    throw DropFileError(place + " must be a number or ASCII, ANSI, AVATAR or RIP, not '" + shown(value) + "'");
  // Whatever it is beyond 0, Avatar, RIP and the rest take ANSI.
  return bounded_number(value, place, 99) != 0;
}

// A time left: whole, perhaps negative, perhaps with a fraction (CHAIN.TXT
// writes one), held at `ceiling` however many digits there are.
long time_number(std::string_view value, const std::string& place, long ceiling) {
  std::string_view digits = value;
  bool negative = !digits.empty() && digits.front() == '-';
  if (negative) digits.remove_prefix(1);
  if (std::size_t point = digits.find('.'); point != std::string_view::npos) {
    std::string_view fraction = digits.substr(point + 1);
    for (char c : fraction)
      if (!std::isdigit(static_cast<unsigned char>(c))) digits = {};
    digits = digits.substr(0, point);
  }
  long number = 0;
  bool ok = !digits.empty();
  for (char c : digits) {
    if (!std::isdigit(static_cast<unsigned char>(c))) ok = false;
    if (ok && number <= ceiling) number = number * 10 + (c - '0');
  }
  if (!ok) throw DropFileError(place + " must be a number, not '" + shown(value) + "'");
  return negative ? -number : number;
}

// A time left of 1 second or more, no more than the cap however much more
// the BBS gave.
int time_left(long seconds) {
  return seconds > MAX_TIME_LEFT_SECONDS ? MAX_TIME_LEFT_SECONDS : static_cast<int>(seconds);
}

bool graphics_is_ansi(std::string_view code, const std::string& place) {
  std::string upper;
  for (char c : code) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (upper == "GR" || upper == "RIP") return true;
  if (upper == "NG" || upper == "7E") return false;
  throw DropFileError(place + " must be GR, NG, 7E or RIP, not '" + shown(code) + "'");
}

}  // namespace

// ---- Reading -------------------------------------------------------------

bool drop_file_kind(std::string_view name, DropFileKind& kind) {
  if (std::size_t slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
  std::string folded;
  for (char c : name) folded += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (folded == "DOOR32.SYS") {
    kind = DropFileKind::door32_sys;
  } else if (folded == "DOOR.SYS") {
    kind = DropFileKind::door_sys;
  } else if (folded == "CHAIN.TXT") {
    kind = DropFileKind::chain_txt;
  } else if (folded.starts_with("DORINFO") && folded.ends_with(".DEF") &&
             (folded.size() == 11 || dorinfo_node(name) > 0)) {
    kind = DropFileKind::dorinfo_def;
  } else {
    return false;
  }
  return true;
}

const char* drop_file_kind_name(DropFileKind kind) { return kind_of(kind).name; }

int dorinfo_node(std::string_view name) {
  if (std::size_t slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
  if (name.size() < 12 || name.size() > 15) return 0;
  const std::string_view prefix = name.substr(0, 7), x = name.substr(7, name.size() - 11);
  auto is_lower = [](char c) { return c >= 'a' && c <= 'z'; };
  auto is_upper = [](char c) { return c >= 'A' && c <= 'Z'; };
  std::string folded;
  for (char c : name) folded += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (!folded.starts_with("DORINFO") || !folded.ends_with(".DEF")) return 0;
  if (x.size() == 1) {
    const char c = x.front();
    if (c >= '1' && c <= '9') return c - '0';
    // ENiGMA: node 10 is 0, 11 on are a, b, ... after an upper-case DORINFO.
    const bool enigma = std::all_of(prefix.begin(), prefix.end(), is_upper);
    if (c == '0') return 10;
    if (enigma && c >= 'a' && c <= '~') return c - 'a' + 11;
    // Synchronet's hex, upper case or all in lower case, and the letters on.
    if (is_upper(c)) return c - 'A' + 10;
    if (is_lower(c)) return c - 'a' + 10;
    return 0;
  }
  // Past node 15 Synchronet's %X takes more digits: DORINFO10.DEF is node 16.
  int node = 0;
  for (char c : x) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return 0;
    node = node * 16 + (std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::toupper(c) - 'A' + 10);
  }
  return node <= MAX_NODE ? node : 0;
}

DropFile parse_drop_file(DropFileKind kind, std::string_view text, int node_of_name) {
  const std::vector<std::string_view> lines = lines_of(text);
  DropFile drop;
  drop.kind = kind;
  drop.node = node_of_name;
  std::string first_name, last_name;
  long seconds = 0, minutes = 0;
  constexpr long CEILING = MAX_TIME_LEFT_SECONDS + 1L;  // anything more is held here
  for (const LayoutLine& line : kind_of(kind).layout) {
    const std::string place = "line " + std::to_string(line.line) + " (" + line.what + ")";
    if (static_cast<std::size_t>(line.line) > lines.size()) {
      if (line.required) throw DropFileError(place + " is missing");
      continue;
    }
    const std::string_view value = trimmed(lines[static_cast<std::size_t>(line.line) - 1]);
    switch (line.field) {
      case Field::comm_type:
        drop.comm_type = static_cast<CommType>(bounded_number(value, place, 2));
        break;
      case Field::handle:
        // Descriptors are small numbers; a larger one is a mistake, not a socket.
        drop.handle = handle_number(value, place, 1 << 20);
        break;
      case Field::node:
        drop.node = bounded_number(value, place, MAX_NODE);
        break;
      case Field::alias:
        drop.alias = text_value(value);
        break;
      case Field::real_name:
        drop.real_name = text_value(value);
        break;
      case Field::first_name:
        first_name = text_value(value);
        break;
      case Field::last_name:
        last_name = text_value(value);
        break;
      case Field::bbs:
        drop.bbs = text_value(value);
        break;
      case Field::seconds_left:
        seconds = time_number(value, place, CEILING);
        break;
      case Field::minutes_left:
        minutes = time_number(value, place, CEILING);
        break;
      case Field::emulation_number:
        drop.ansi = emulation_is_ansi(value, place);
        break;
      case Field::graphics_code:
        drop.ansi = graphics_is_ansi(value, place);
        break;
      case Field::ansi_flag:
        drop.ansi = bounded_number(value, place, 1) == 1;
        break;
    }
  }
  if (kind == DropFileKind::dorinfo_def)
    drop.real_name = text_value(last_name.empty() ? first_name : first_name + " " + last_name);
  // A DOOR32.SYS on a socket names it; a negative handle names none, and the
  // BBS runs the door on its standard input and output whatever line 1 says.
  if (kind == DropFileKind::door32_sys)
    drop.standard_io = drop.comm_type == CommType::local || drop.handle < 0;
  // DOOR.SYS gives both; its seconds are the finer, its minutes the fallback.
  // Nothing left (0, or less, in whichever unit the layout counts) is what a
  // BBS writes for less than its unit: under a minute, the seconds where the
  // layout has them and they say less.
  if (seconds > 0 && (seconds < 60 || minutes > 0 || kind == DropFileKind::chain_txt)) {
    drop.time_left_seconds = time_left(seconds);
  } else if (minutes > 0) {
    drop.time_left_seconds = time_left(minutes * 60);
  } else {
    drop.time_left_seconds = UNDER_A_MINUTE_SECONDS;
    drop.under_a_minute = true;
  }
  return drop;
}

DropFile parse_door32(std::string_view text) { return parse_drop_file(DropFileKind::door32_sys, text); }

DropFile read_drop_file(const std::string& path) {
  DropFileKind kind{};
  if (!drop_file_kind(path, kind))
    throw DropFileError(path + ": not a drop file this door reads (DOOR32.SYS, DOOR.SYS, DORINFOx.DEF or CHAIN.TXT)");
  // DORINFO1.DEF is node 1's; past 9 the BBSes name nodes each their own way.
  const int node_of_name = kind == DropFileKind::dorinfo_def ? dorinfo_node(path) : 0;

  // Non-blocking, so that a pipe in its place cannot hold the start up.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw DropFileError(path + ": " + std::strerror(errno));
  struct stat about {};
  if (fstat(fd, &about) != 0 || !S_ISREG(about.st_mode)) {
    close(fd);
    throw DropFileError(path + ": not a regular file");
  }
  std::string text;
  char buffer[4096];
  for (;;) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      int error = errno;
      close(fd);
      throw DropFileError(path + ": " + std::strerror(error));
    }
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
    if (text.size() > MAX_DROP_FILE_BYTES) {
      close(fd);
      throw DropFileError(path + ": too large for a drop file");
    }
  }
  close(fd);
  try {
    return parse_drop_file(kind, text, node_of_name);
  } catch (const DropFileError& error) {
    throw DropFileError(path + ": " + error.what());
  }
}
