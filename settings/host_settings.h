// The host's settings: the group's own words on the closing screens and the
// limits of a hosted run, from one `key = value` file that a sysop edits
// (default /etc/morvex-apply/morvex-apply.conf, MORVEX_CONFIG to name
// another). The program, the door wrapper (through morvex-review) and the
// reader all take them from here, so that a value is checked one way only.
//
// At home (no MORVEX_HOSTED=1 and no MORVEX_CONFIG) nothing is read and the
// build's own settings stand, as they always have.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Cells each text has on the send-to screen; a shorter text is padded there.
inline constexpr std::size_t BOARD_NAME_CELLS = 16;
inline constexpr std::size_t BOARD_LABEL_CELLS = 10;
inline constexpr std::size_t LOGON_CELLS = 6;  // the user name and the password
// The portfolio's address stands on a row of its own, with a margin.
inline constexpr std::size_t PORTFOLIO_TO_CELLS = 76;

inline constexpr const char* DEFAULT_SETTINGS_FILE = "/etc/morvex-apply/morvex-apply.conf";

// The program and the reader end with this when the settings are wrong.
inline constexpr int EXIT_BAD_SETTINGS = 2;

struct HostSettings {
  bool hosted = false;  // run by the door wrapper (MORVEX_HOSTED=1)
  // The contact block: printable ASCII, at most as long as its field; the
  // phone is three digits, a separator, three digits, a separator, four digits.
  std::string board_name;
  std::string board_label;
  std::string board_phone;
  std::string logon_user;
  std::string logon_password;
  std::string portfolio_to;  // where artists send their work; empty: nowhere
  int idle_seconds = 0;           // a caller idle this long is hung up on; 0: never
  int idle_warning_seconds = 60;  // warned this long before; 0: no warning
  int max_sessions = 32;          // the door wrapper's sessions at once
  int max_sessions_per_address = 0;  // of those, from one caller address; 0: no cap of its own
  int max_session_minutes = 0;       // the longest session; 0: none (a BBS's time left may be shorter)
  std::string on_arrival;         // a command run for each saved application; empty: none
  // A caller whose terminal takes no ANSI is turned away (non_ansi = refuse)
  // instead of given the plain run (non_ansi = plain).
  bool refuse_non_ansi = false;
};

// The build's contact block, and the limits a hosted run has by default (an
// idle limit of 600 s, an hour a session, four sessions an address) or a run
// at home (none).
HostSettings default_host_settings(bool hosted);

// What is wrong, and where: line 0 is the file as a whole. what() reads
// "FILE:LINE: problem", or "FILE: problem".
class SettingsError : public std::runtime_error {
 public:
  SettingsError(const std::string& file, int line, const std::string& problem);
  const std::string& file() const { return file_; }
  int line() const { return line_; }
  const std::string& problem() const { return problem_; }

 private:
  std::string file_;
  int line_;
  std::string problem_;
};

// The host's line for `error`, FILE:LINE: what is wrong, every byte that is
// not printable ASCII (and the backslash) written as \xNN: the one text that
// the program's stderr, the door's log and `morvex-review settings --check`
// give. Never the caller's: see refuse_bad_settings.
std::string settings_error_line(const SettingsError& error);

// `defaults` with what `text`, the contents of `file`, sets; the first thing
// wrong throws SettingsError.
HostSettings parse_host_settings(std::string_view text, const std::string& file, HostSettings defaults);

// The settings of a run: `hosted` as MORVEX_HOSTED=1 says, `config_file` as
// MORVEX_CONFIG names it (empty: unset). A file named there must exist; the
// default file may be missing (all defaults). Throws SettingsError.
HostSettings load_host_settings(bool hosted, const std::string& config_file);
// The same, from the environment.
HostSettings load_host_settings_from_environment();

// Every key with its value as a file would give it ("" for none), in the
// order of the sample file.
struct SettingLine {
  std::string_view key;
  std::string value;
};
std::vector<SettingLine> setting_lines(const HostSettings& settings);

// The settings this run goes by: installed once at start, before the first
// screen; the build's defaults at home until then.
const HostSettings& run_settings();
void install_run_settings(HostSettings settings);
