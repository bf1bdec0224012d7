// The door's command line and environment, as every hosting recipe gives
// them (sshd's ForceCommand or a login shell, telnetd -E, the web bridge,
// a BBS's door menu). An option wins over its environment variable, so
// that a recipe whose server clears the environment (telnetd, some BBSes)
// still says which board it serves.
//
//   --cp437, --utf8   what the callers' terminals take (MORVEX_CHARSET)
//   --dropfile PATH   the drop file the BBS wrote (MORVEX_DROPFILE)
//   --config FILE     the board's settings (MORVEX_CONFIG; default
//                     /etc/morvex-apply/morvex-apply.conf)
//   --spool DIR       where its sessions go (MORVEX_SPOOL; default
//                     /var/lib/morvex-apply/applications)
//   --plain           the plain, line-by-line run (MORVEX_MODE=plain)
//   -c COMMAND        as a login shell is run: the command is ignored, and
//                     the application runs all the same
#pragma once

#include <stdexcept>
#include <string>

inline constexpr const char* DEFAULT_SPOOL = "/var/lib/morvex-apply/applications";

struct DoorOptions {
  std::string charset;    // "cp437", "utf8", or empty: as the environment says
  std::string drop_file;  // absolute, or empty
  std::string config;     // empty: the default file
  std::string spool;
  bool plain = false;
};

// What is wrong with the command line, for the usage message.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

DoorOptions parse_door_options(int argc, char** argv);

// The usage line.
inline constexpr const char* DOOR_USAGE =
    "usage: morvex-door [--cp437 | --utf8] [--dropfile PATH] [--config FILE] [--spool DIR] [--plain]";
