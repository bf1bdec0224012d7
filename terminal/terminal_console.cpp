// The console on a real terminal: start-up (raw mode, the probe, the
// profile chosen), the terminal given back on every way out, and the run on
// it. The class is terminal_console_class.h; the input pump and the output
// are console_input.cpp and console_output.cpp.
#include "terminal/terminal_console.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "line/caller_environment.h"
#include "line/caller_line.h"
#include "line/standard_descriptors.h"
#include "session/run_mode.h"
#include "terminal/limit_line.h"
#include "terminal/locale_charset.h"
#include "terminal/terminal_console_class.h"

TerminalConsole::TerminalConsole(int input_fd, int output_fd, const CallerTerminal& caller, const RunLimits& limits)
    : input_fd_(input_fd),
      output_fd_(output_fd),
      caller_(caller),
      raw_mode_(input_fd),
      // On the keys' own terminal raw mode has turned output processing
      // off already; a second set of settings there would undo raw mode.
      screen_mode_(same_terminal(input_fd, output_fd) ? -1 : output_fd, RawMode::Use::screen_only),
      nonblocking_output_(output_fd),
      renderer_(TerminalProfile{}),
      decoder_({caller.charset != Charset::cp437, raw_mode_.erase_character(),
                caller.remote ? REMOTE_ESCAPE_TIMEOUT_MS : LOCAL_ESCAPE_TIMEOUT_MS}),
      limits_(limits, monotonic_now_ms()),
      idle_ms_(limits.idle_ms) {
  if (caller.telnet) telnet_.emplace();
}

void TerminalConsole::start() {
  raw_mode_.enter();
  screen_mode_.enter();
  started_ = true;
  arm_crash_restore();
  if (telnet_) telnet_->open();  // goes out with the first bytes
  if (caller_.plain) {
    // No probe: its question is an escape sequence. Keys from a terminal
    // that said nothing are taken as they are from a pipe.
    decoder_.set_utf8((caller_.charset == Charset::ask_terminal ? charset_from_probe(0) : caller_.charset) ==
                      Charset::utf8);
    return;
  }
  Charset charset = caller_.charset == Charset::ask_terminal ? probe_charset() : caller_.charset;
  TerminalChoice choice =
      choose_terminal_profile(charset == Charset::utf8, isatty(output_fd_) == 1, caller_.term, caller_.colorterm,
                              caller_.terminfo.erase_takes_background, caller_.terminfo.colours);
  renderer_ = Renderer(choice.profile, caller_.placement);
  decoder_.set_utf8(choice.utf8);
  std::string out = renderer_.begin_session();
  arm_crash_restore();
  size_ = current_size();
  renderer_.resize(size_.columns, size_.rows);
  sized_ = true;
  if (renderer_.fits_no_screen()) out += renderer_.notice(size_.columns, size_.rows);
  send(out);
}

// Sleeps out the pauses still due (the farewell's last frames may have
// sent nothing), shows `last` (what the text memory holds at the end: the
// farewell draws and places the cursor without waiting again), leaves it
// on view with the cursor at the model's cursor, then gives the tty its
// settings back. A terminating signal during those pauses cuts them short;
// its status is returned. Never throws: it runs on the way out, whatever
// the way.
std::optional<int> TerminalConsole::finish(const TextScreen* last) {
  if (!started_) return std::nullopt;
  std::optional<int> cut_short;
  if (!output_gone_ && !terminating_status_ && !limit_reached_) {
    try {
      sleep_out_pauses();
    } catch (const ProgramEnd& end) {
      if (terminating_status_) cut_short = end.status;
    }
  }
  started_ = false;
  ConsoleSignals::disarm_crash_restore();
  if (!output_gone_) {
    std::string out = std::exchange(unsent_, {});
    if (caller_.plain) {
      if (limit_reached_) out += "\r\n" + limit_end_text(*limit_reached_, idle_ms_) + "\r\n";
    } else {
      // A warning still up when the run ends otherwise has nothing left to warn of.
      if (last != nullptr && !terminating_status_)
        renderer_.render(limit_reached_ ? with_limit_line_if_any(*last, true) : *last, true, out);
      out += renderer_.end_session();
    }
    if (std::optional<int> status = send_last(out)) cut_short = status;
  }
  raw_mode_.leave();
  nonblocking_output_.leave();
  screen_mode_.leave();
  return cut_short;
}

// ------------------------------------------------------------ the probe

// Asks the terminal whether it speaks UTF-8: one two-byte UTF-8 character
// at the home position, then where the cursor went. Keys typed meanwhile
// wait in the decoder for the program; the report, whenever it comes, is
// taken out of them. The clear of the first frame erases the character.
Charset TerminalConsole::probe_charset() {
  struct stat input{};
  bool can_answer = raw_mode_.is_terminal() ||
                    (fstat(input_fd_, &input) == 0 && S_ISSOCK(input.st_mode));
  if (!can_answer) return charset_from_probe(0);  // keys from a pipe or a file
  decoder_.await_cursor_report();
  send("\x1b[H\xc3\xa9\x1b[6n");
  std::int64_t deadline = monotonic_now_ns() + PROBE_TIMEOUT_MS * NS_PER_MS;
  for (;;) {
    handle_signals();
    if (std::optional<CursorReport> report = decoder_.cursor_report()) return charset_from_probe(report->column);
    std::int64_t left = deadline - monotonic_now_ns();
    if (input_ended_ || left <= 0) return charset_from_probe(0);
    wait_once(left);
  }
}

// What a crash must write to give the terminal back. It is worked out on a
// copy of the renderer, so that the real one's idea of the terminal stays.
void TerminalConsole::arm_crash_restore() {
  Renderer copy = renderer_;
  crash_restore_ = caller_.plain ? std::string() : copy.end_session();
  CrashRestore restore;
  if (raw_mode_.is_terminal()) restore.ttys[0] = {input_fd_, raw_mode_.saved()};
  if (screen_mode_.is_terminal()) restore.ttys[1] = {output_fd_, screen_mode_.saved()};
  restore.output_fd = output_fd_;
  restore.output_flags = nonblocking_output_.saved_flags();
  ConsoleSignals::arm_crash_restore(restore, crash_restore_);
}

int run_on_terminal(void (*program)(), const RunLimits& limits, NonAnsi non_ansi, std::optional<CallerLine> given_line) {
  note_run_mode(std::nullopt);
  // The host's set-up, checked before anything reaches the caller.
  CallerLine line;
  std::optional<Charset> forced_charset;
  bool plain_requested = false;
  try {
    line = given_line ? *given_line : caller_line_from_environment();
    forced_charset = charset_from_setting(environment("MORVEX_CHARSET"));
    plain_requested = plain_run_requested(environment("MORVEX_MODE"));
  } catch (const std::exception& error) {
    fill_closed_standard_descriptors();
    std::fprintf(stderr, "morvex-apply: %s\n", error.what());
    return EXIT_BAD_SETUP;
  }
  if (!line.standard_io()) {
    fill_closed_standard_descriptors();
  } else if (std::optional<int> status = check_standard_descriptors()) {
    return *status;
  }
  CallerTerminal caller;
  caller.term = environment("TERM");
  caller.colorterm = environment("COLORTERM");
  // A screen recorder or a script that reads the screen from the corner
  // may want it there.
  if (environment("MORVEX_PLACE") == "top-left") caller.placement = Placement::top_left;
  // Why the caller's terminal is taken to know no ANSI, if it is. The BBS
  // knows its caller's terminal: one of plain text would show the screen as
  // garbage. A door's pipes carry no TERM worth believing (nor does a BBS
  // that hands the door its socket); a terminal that says it cannot place
  // the cursor would show only garbage too.
  if (line.standard_io() && isatty(STDOUT_FILENO) == 1) caller.terminfo = terminfo_facts(caller.term);
  std::string no_ansi;
  if (!line.ansi) {
    no_ansi = "the drop file says the caller's terminal takes no ANSI";
  } else if (caller.terminfo.addressing == CursorAddressing::no) {
    std::string shown;  // TERM came from outside: no control bytes of it go out
    for (char c : caller.term.substr(0, 64)) shown += c >= 0x20 && c < 0x7F ? c : '?';
    no_ansi = "this program needs a full-screen ANSI terminal (TERM=" + shown + " cannot place the cursor)";
  }
  // Such a caller gets the plain run, unless the host turns them away.
  if (!no_ansi.empty() && non_ansi == NonAnsi::refuse && !plain_requested)
    return refuse_plain_terminal(line, no_ansi);
  caller.plain = plain_requested || !no_ansi.empty();
  note_run_mode(caller.plain ? RunMode::plain : RunMode::full_screen);
  // The locale is loaded either way.
  Charset from_locale = charset_of_locale();
  caller.charset = forced_charset.value_or(from_locale);
  caller.remote = caller_is_remote(line.input_fd);
  caller.telnet = line.telnet;
  TerminalConsole console(line.input_fd, line.output_fd, caller, limits);
  int status = 0;
  try {
    console.start();
    install_console_backend(&console);
    program();
  } catch (const ProgramEnd& end) {
    status = end.status;
  }
  install_console_backend(nullptr);
  if (std::optional<int> cut_short = console.finish(&text_screen)) status = *cut_short;
  return status;
}
