#include "door/door_run.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

#include "door/arrival.h"
#include "door/caller_address.h"
#include "door/caller_notice.h"
#include "door/door_log.h"
#include "door/door_options.h"
#include "door/seats.h"
#include "door/session_directory.h"
#include "door/session_facts.h"
#include "review/caller_note.h"
#include "screen/console.h"
#include "line/caller_line.h"
#include "session/drop_file.h"
#include "line/fd_output.h"
#include "session/run_limits.h"
#include "session/run_mode.h"
#include "line/standard_descriptors.h"
#include "line/start_refusal.h"
#include "terminal/terminal_console.h"
#include "settings/host_settings.h"
#include "shell/main_loop.h"

namespace fs = std::filesystem;

namespace {

// A caller over a cap is told so, and the door ends with this (EX_TEMPFAIL):
// the host may take the call again later.
constexpr int EXIT_BUSY = 75;
constexpr int EXIT_NO_ROOM = 1;
constexpr int LARGEST_COUNT = 10000;

std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// A whole number from 1 to 10000 of the environment, the setting's value
// when unset. Leading zeros are refused, as the door has always refused them.
std::optional<int> count_from(const char* name, int otherwise) {
  const std::string value = variable(name);
  if (value.empty()) return otherwise;
  bool good = value.size() <= 5 && value.front() != '0' && value.find_first_not_of("0123456789") == std::string::npos;
  if (good && std::stoi(value) <= LARGEST_COUNT) return std::stoi(value);
  write_plainly(STDERR_FILENO, std::string("morvex-door: ") + name + " must be a whole number from 1 to 10000, not '" +
                                   log_clean(value, 40) + "'\n");
  return std::nullopt;
}

// Whether standard error is a log of the host's rather than the caller's
// screen: not a terminal, not the caller's line, and not sshd's, which
// gives it to the caller even without a terminal. A BBS gives its doors a
// pipe or a file there.
bool stderr_is_hosts(const CallerLine& line) {
  if (!variable("SSH_CLIENT").empty() || !variable("SSH_CONNECTION").empty()) return false;
  struct stat about {};
  if (fstat(STDERR_FILENO, &about) != 0 || isatty(STDERR_FILENO) == 1) return false;
  return !same_file(STDERR_FILENO, line.output_fd) && !same_file(STDERR_FILENO, line.input_fd);
}

// The descriptor a DOOR32.SYS that could not be read whole names for the
// caller's socket, so that even its refusal reaches them: lines 1 and 2
// as a socket door's, naming a socket this door holds. Else standard output.
int line_of_a_wrong_drop_file(const std::string& path) {
  DropFileKind kind{};
  if (!drop_file_kind(path, kind) || kind != DropFileKind::door32_sys) return STDOUT_FILENO;
  std::string head(64, '\0');
  FILE* file = std::fopen(path.c_str(), "re");
  if (file == nullptr) return STDOUT_FILENO;
  head.resize(std::fread(head.data(), 1, head.size(), file));
  std::fclose(file);
  unsigned comm = 0;
  int handle = -1;
  if (std::sscanf(head.c_str(), "%u %d", &comm, &handle) != 2 || comm != 2 || handle <= STDERR_FILENO)
    return STDOUT_FILENO;
  struct stat about {};
  return fstat(handle, &about) == 0 && S_ISSOCK(about.st_mode) ? handle : STDOUT_FILENO;
}

// The BBS's node: the drop file's, else MORVEX_NODE when it is one.
int node_of(const std::optional<DropFile>& drop) {
  if (drop) return drop->node;
  const std::string said = variable("MORVEX_NODE");
  if (said.empty() || said.size() > 5 || said.find_first_not_of("0123456789") != std::string::npos) return 0;
  return std::stoi(said);
}

// Signals that would end the door between the application and the log's
// last word: the caller has gone by then, and the word must still be given.
void ignore_the_line() {
  for (int signal_number : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE}) ::signal(signal_number, SIG_IGN);
}

}  // namespace

int run_door(int argc, char** argv) {
  // The group reads the applications; nobody else has any business with them.
  umask(027);
  DoorOptions options;
  try {
    options = parse_door_options(argc, argv);
  } catch (const UsageError& error) {
    write_plainly(STDERR_FILENO, "morvex-door: " + log_clean(error.what()) + "\n" + DOOR_USAGE + "\n");
    return EXIT_BAD_SETTINGS;
  }
  // The program reads them, and checks them before it shows anything.
  if (!options.charset.empty()) setenv("MORVEX_CHARSET", options.charset.c_str(), 1);
  if (options.plain) setenv("MORVEX_MODE", "plain", 1);

  // The BBS's drop file, which may name the caller's line.
  std::optional<DropFile> drop;
  CallerLine line;
  if (!options.drop_file.empty()) {
    try {
      drop = read_drop_file(options.drop_file);
      line = caller_line_of(*drop, options.drop_file);
    } catch (const DropFileError& error) {
      fill_closed_standard_descriptors();
      const int caller = line_of_a_wrong_drop_file(options.drop_file);
      line.output_fd = line.input_fd = caller;
      const bool hosts = stderr_is_hosts(line) || caller != STDOUT_FILENO;
      if (hosts) write_plainly(STDERR_FILENO, "morvex-door: " + log_clean(error.what(), 400) + "\n");
      tell_caller(caller, notice::BAD_DROP_FILE);
      DoorLog(false).system_only(LogLevel::err, std::string("refused, status 2: ") + error.what());
      return EXIT_BAD_SETTINGS;
    }
  }
  // Nothing is opened before the standard descriptors are as they should
  // be: a closed one would be taken by a seat or the log.
  if (!line.standard_io()) {
    fill_closed_standard_descriptors();
  } else if (std::optional<int> status = check_standard_descriptors()) {
    return *status;
  }
  DoorLog log(stderr_is_hosts(line));
  const CallerAddress address = find_caller_address(line.standard_io() ? -1 : line.input_fd);
  const int node = node_of(drop);
  const std::string caller = caller_words(address) + (node > 0 ? ", node " + std::to_string(node) : "");

  HostSettings settings;
  try {
    settings = load_host_settings(true, options.config);
  } catch (const SettingsError& error) {
    // The host's file and what is wrong in it are the host's business alone.
    if (log.to_stderr()) write_plainly(STDERR_FILENO, "morvex-door: " + settings_error_line(error) + "\n");
    tell_caller(line.output_fd, notice::CLOSED);
    log.system_only(LogLevel::err, "refused, status 2: " + settings_error_line(error));
    return EXIT_BAD_SETTINGS;
  }
  const std::optional<int> max_sessions = count_from("MORVEX_MAX_SESSIONS", settings.max_sessions);
  const std::optional<int> arrival_timeout = count_from("MORVEX_ARRIVAL_TIMEOUT", 60);
  if (!max_sessions || !arrival_timeout) return EXIT_BAD_SETTINGS;

  RunLimits limits;
  limits.idle_ms = std::int64_t{settings.idle_seconds} * 1000;
  limits.idle_warning_ms = std::int64_t{settings.idle_warning_seconds} * 1000;
  try {
    // The time a BBS has left for its caller: its drop file's, or what a
    // BBS without one says in the environment.
    limits.time_ms = drop ? std::int64_t{drop->time_left_seconds} * 1000
                          : time_limit_ms_from_setting(variable("MORVEX_TIME_LIMIT_SECONDS"));
  } catch (const std::invalid_argument& error) {
    return refuse_to_start(error.what(), EXIT_BAD_SETUP);
  }
  if (const std::int64_t longest = std::int64_t{settings.max_session_minutes} * 60'000;
      longest > 0 && (limits.time_ms == 0 || longest < limits.time_ms))
    limits.time_ms = longest;

  // The BBS knows its caller's terminal. One of plain text gets the plain
  // run, unless the host turns such callers away.
  if (drop && !drop->ansi && settings.refuse_non_ansi && !options.plain) {
    const int status = refuse_plain_terminal(line, "the drop file says the caller's terminal takes no ANSI");
    log.line(LogLevel::info, "refused: no ANSI terminal, status " + std::to_string(status) + ", " + caller);
    return status;
  }

  const fs::path spool = options.spool;
  auto no_room = [&](const std::string& why) {
    if (log.to_stderr()) write_plainly(STDERR_FILENO, "morvex-door: " + log_clean(why, 400) + "\n");
    tell_caller(line.output_fd, notice::NO_ROOM);
    log.system_only(LogLevel::err, "refused, status 1: " + why);
    return EXIT_NO_ROOM;
  };
  std::error_code made;
  fs::create_directories(spool, made);
  if (made || access(spool.c_str(), W_OK | X_OK) != 0) return no_room("the spool directory " + spool.string() + " cannot be written");

  // The seats live in the spool, which every recipe shares, so the cap holds
  // across sshd, telnetd, the web bridge and a BBS.
  std::optional<Seat> seat, address_seat;
  try {
    seat = take_seat(spool / ".seats", *max_sessions);
    if (seat && !address.address.empty() && settings.max_sessions_per_address > 0) {
      address_seat = take_seat(address_seats(spool / ".seats", address.address), settings.max_sessions_per_address);
      if (!address_seat) {
        tell_caller(line.output_fd, notice::BUSY);
        log.line(LogLevel::info, "busy: " + std::to_string(settings.max_sessions_per_address) + " sessions from " +
                                     address.address + " already, status 75, " + caller);
        return EXIT_BUSY;
      }
    }
  } catch (const SeatError& error) {
    return no_room(error.what());
  }
  if (!seat) {
    tell_caller(line.output_fd, notice::BUSY);
    log.line(LogLevel::info, "busy: every seat of " + spool.string() + " is taken, status 75, " + caller);
    return EXIT_BUSY;
  }

  ArrivalWork arrivals;
  arrivals.command = settings.on_arrival;
  arrivals.timeout_seconds = *arrival_timeout;
  arrivals.caller_address = address.address;
  arrivals.node = node > 0 ? std::to_string(node) : "";
  arrivals.spool = spool.string();
  arrivals.config = options.config;

  // Sessions whose door died without giving its last word get it now.
  for (const Unfinished& unfinished : claim_unfinished(spool)) {
    ArrivalWork late = arrivals;
    late.session = unfinished.session;
    late.session_ending = "ended without word";
    late.caller_address.clear();
    late.node.clear();
    late.applications = applications_of(unfinished.session);
    log.line(LogLevel::warning, "session " + unfinished.session.string() + " ended without word: " +
                                    (unfinished.caller.empty() ? "caller unknown" : unfinished.caller) + "; " +
                                    applications_words(late.applications));
    start_arrivals(late);
    settle_unfinished(spool, unfinished);
  }

  std::optional<SessionDirectory> session;
  try {
    // Only a drop file's node names the session.
    session.emplace(spool, drop ? drop->node : 0, caller, drop ? review::caller_note_text(*drop) : "");
  } catch (const std::runtime_error& error) {
    return no_room(error.what());
  }
  if (chdir(session->path().c_str()) != 0) {
    session->close();
    return no_room("cannot enter the session directory " + session->path().string());
  }

  // From here on nothing of the log reaches the caller.
  const std::time_t started = std::time(nullptr);
  const bool plain_foreseen = options.plain || (drop && !drop->ansi);
  log.line(LogLevel::info, "session " + session->path().string() + " started: " + caller +
                               (plain_foreseen ? ", mode plain" : ""));
  // The caller is on the far end of a link: the program waits longer before
  // it takes a lone Esc.
  setenv("MORVEX_REMOTE", "1", 1);
  install_run_settings(settings);
  const int status =
      run_on_terminal(MAIN, limits, settings.refuse_non_ansi ? NonAnsi::refuse : NonAnsi::plain, line);
  const bool plain = chosen_run_mode() == RunMode::plain;

  ignore_the_line();
  if (chdir("/") != 0) {
    // Nothing in what follows needs the working directory.
  }
  arrivals.session = session->path();
  arrivals.applications = applications_of(session->path());
  arrivals.session_ending = ending_words(status, arrivals.applications, session->changed());
  log.line(LogLevel::info, "session " + session->path().string() + " ended: " + arrivals.session_ending + ", status " +
                               std::to_string(status) + ", " + std::to_string(std::time(nullptr) - started) + " s, " +
                               caller + (plain ? ", mode plain" : "") + "; " + applications_words(arrivals.applications));
  start_arrivals(arrivals);
  session->close();
  return status;
}
