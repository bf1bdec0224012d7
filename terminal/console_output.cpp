// What the console sends: the frames, paced by the delays' schedule, the
// bell and the program's own text; the size they are drawn for; and the run's
// limits, whose warnings ride on the frames.
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "terminal/limit_line.h"
#include "terminal/terminal_console_class.h"

void TerminalConsole::present(const TextScreen& screen, WaitKind kind) {
  last_screen_ = &screen;
  cursor_visible_ = kind != WaitKind::delay;
  // A resize noted meanwhile redraws this screen, not the one before it.
  handle_signals();
  watch_limits();
  if (caller_.plain) return;  // the program writes its lines itself
  if (schedule_.presented(monotonic_now_ns())) draw();
}

// Once in a burst of keys: a paste that overflows a field rings once, not
// once for every character that did not fit.
void TerminalConsole::ring_bell() {
  if (bell_rung_) return;
  bell_rung_ = true;
  write_output("\a");
}

// A pause until an absolute deadline, chained to the delays before it
// (frame_schedule.h): a sweep takes 170 frame lengths however late each
// wake-up is, and a frame whose time has passed before it could be drawn
// is not sent.
//
// The pause is not slept here but when it matters: before the next bytes
// are written, a key is awaited, or the run ends. A sweep frame that
// changes nothing on view (a third of them) thus costs no wake-up; the
// pauses add up to one deadline and are slept out in one go.
void TerminalConsole::delay(DelayKind kind) {
  handle_signals();
  if (caller_.plain) return;  // nothing is animated, nothing waits
  std::int64_t length_ns = (kind == DelayKind::sweep_frame ? SWEEP_FRAME_MS : CLOSING_PAUSE_MS) * NS_PER_MS;
  if (schedule_.delayed(length_ns, monotonic_now_ns())) draw_held();
}

// ------------------------------------------------------------ limits

// Ends the run at a limit reached, as a hang-up would (every answer is on
// disk, an essay being written is saved); puts up a warning that is due.
void TerminalConsole::watch_limits() {
  if (!limits_.any()) return;
  std::int64_t now = monotonic_now_ms();
  if (std::optional<Limit> reached = limits_.reached(now)) {
    limit_reached_ = reached;
    throw ProgramEnd{*reached == Limit::idle ? EXIT_IDLE : EXIT_TIME_UP};
  }
  if (limits_.update(now)) {
    warning_changed_ = true;
    warning_bell_ = true;
  }
}

// What the terminal is to show of `screen`: it, with the line of a limit
// over it while a warning stands or once a limit has ended the run.
TextScreen TerminalConsole::with_limit_line_if_any(const TextScreen& screen, bool cursor_visible) const {
  std::string text;
  if (limit_reached_) {
    text = limit_end_text(*limit_reached_, idle_ms_);
  } else if (const std::optional<LimitWarning>& warning = limits_.warning()) {
    text = limit_warning_text(*warning);
  } else {
    return screen;
  }
  int cursor_row = cursor_visible ? screen.cursor.y : RowMap::NONE;
  return with_limit_line(screen, text, cursor_row, size_.rows, CellLooks(renderer_.profile().glyphs));
}

// The screen presented last, as the terminal is to show it; the bell of a
// warning just put up goes with the frame that shows it.
void TerminalConsole::render_into(std::string& out) {
  if (limits_.warning() || limit_reached_) {
    renderer_.render(with_limit_line_if_any(*last_screen_, cursor_visible_), cursor_visible_, out);
  } else {
    renderer_.render(*last_screen_, cursor_visible_, out);
  }
  if (std::exchange(warning_bell_, false)) out += '\a';
}

// How long a wait may be before the limits have news; -1: for ever.
int TerminalConsole::ms_until_limits_change() const {
  std::int64_t now = monotonic_now_ms();
  std::optional<std::int64_t> change = limits_.next_change(now);
  if (!change) return -1;
  return static_cast<int>(std::min<std::int64_t>(*change - now, 1'000'000'000));
}

// A warning put up or taken back while a key is awaited, shown at once.
void TerminalConsole::redraw_now() {
  if (caller_.plain) {
    say_limit_warning();
    return;
  }
  if (last_screen_ == nullptr) return;
  draw_held();
  render_into(unsent_);
  send_unsent();
}

// The plain run's warning: a line of its own, with the bell, when it comes
// up; a key that takes it back needs no word.
void TerminalConsole::say_limit_warning() {
  if (!std::exchange(warning_bell_, false)) return;
  if (const std::optional<LimitWarning>& warning = limits_.warning())
    send("\r\n" + limit_warning_text(*warning) + "\r\n\a");
}

// ------------------------------------------------------------ size

// Drawn at once, pauses pending or not: what the terminal shows is gone.
// The renderer decides whether the screen fits (a terminal of 24 rows
// shows all but one blank row) or the notice stands instead.
void TerminalConsole::resized() {
  if (caller_.plain) return;
  ++redraws_;
  size_ = current_size();
  renderer_.resize(size_.columns, size_.rows);
  std::string out;
  if (last_screen_ != nullptr)
    render_into(out);
  else if (renderer_.fits_no_screen())
    out = renderer_.notice(size_.columns, size_.rows);
  schedule_.drawn();
  unsent_.clear();  // worked out against what the terminal showed before
  send(out);
}

// While the notice stands in for the screen, a key would act on what the
// applicant cannot see: keys are refused, with the bell (once for all
// those that came together). A lone Esc still goes through, as the way
// out: it ends the run at the menu (and, elsewhere, leaves the essay
// without it or a closing screen), so nobody is kept in a program they
// cannot see.
bool TerminalConsole::refused_unseen(KeyEvent key) {
  if (caller_.plain || !renderer_.showing_notice() || key == ESC_KEY) return false;
  ring_bell();
  return true;
}

TerminalSize TerminalConsole::current_size() const {
  if (telnet_) return telnet_->window().value_or(TerminalSize{});
  if (isatty(output_fd_)) return query_terminal_size(output_fd_);
  if (raw_mode_.is_terminal()) return query_terminal_size(input_fd_);
  return {};  // a door on pipes: the caller's terminal is taken as 80x25
}

// ------------------------------------------------------------ output

// A frame that sends nothing leaves the pending pauses pending.
void TerminalConsole::draw() {
  if (last_screen_ == nullptr) return;
  render_into(unsent_);
  if (unsent_.empty()) return;
  std::optional<std::int64_t> due = schedule_.pending();
  std::uint64_t redraws = redraws_;
  try {
    sleep_out_pauses();
  } catch (const ProgramEnd&) {
    // The run ends here, and the frame goes out all the same: the renderer
    // counts it as shown when it draws the last one.
    if (redraws == redraws_ && !output_gone_) {
      std::string wire;
      std::string_view rest = on_the_line(unsent_, wire);
      if (write_now(output_fd_, rest) == WriteResult::hung_up) output_gone_ = true;
    }
    unsent_.clear();
    throw;
  }
  // A resize or a resume meanwhile has drawn this screen in full already
  // (and dropped these bytes, worked out against what it showed before).
  if (redraws != redraws_) return;
  // Woken so late that the next frame is due as well: this one would not
  // be seen. Its bytes wait to go out in one write with the latest state.
  if (due && schedule_.overslept(*due, monotonic_now_ns())) return;
  send_unsent();
}

// A frame held back because it came late (frame_schedule.h), drawn now:
// its deadline has passed already.
void TerminalConsole::draw_held() {
  if (!schedule_.holding()) return;
  schedule_.drawn();
  if (last_screen_ != nullptr) render_into(unsent_);
  send_unsent();
}

// The bytes the renderer has counted as sent, in one write. The buffer
// stays for the next frame's: a frame costs no allocation.
void TerminalConsole::send_unsent() {
  if (unsent_.empty()) return;
  try {
    send(unsent_);
  } catch (const ProgramEnd&) {
    unsent_.clear();
    throw;
  }
  unsent_.clear();
}

// Bytes in their turn: after the screen they follow and the pauses before
// them.
void TerminalConsole::write_output(std::string_view bytes) {
  draw_held();
  sleep_out_pauses();
  send(bytes);
}

// Bytes now, whatever pauses are pending. While the terminal takes no
// more, a signal that ends the run still ends it.
void TerminalConsole::send(std::string_view bytes) {
  if (output_gone_) throw ProgramEnd{EXIT_INPUT_ENDED};
  std::string wire;
  bytes = on_the_line(bytes, wire);
  for (;;) {
    WriteResult result = write_all(output_fd_, bytes, signals_.wake_fd(), ms_until_limits_change());
    if (result == WriteResult::written) return;
    if (result == WriteResult::hung_up) {
      output_gone_ = true;
      throw ProgramEnd{EXIT_INPUT_ENDED};
    }
    take_signals();
    // The time limit holds for a caller who has stopped reading too.
    watch_limits();
  }
}

// The run's last bytes. Once a signal is ending the run they go out as far
// as the terminal takes them at once; a terminal that has stopped reading
// must not keep the process. Returns the status of a signal that came
// while they were waiting.
std::optional<int> TerminalConsole::send_last(std::string_view bytes) {
  std::string wire;
  bytes = on_the_line(bytes, wire);
  for (;;) {
    // So do they when a limit has ended it: the caller may be long gone.
    WriteResult result = terminating_status_ || limit_reached_ ? write_now(output_fd_, bytes)
                                                               : write_all(output_fd_, bytes, signals_.wake_fd());
    if (result != WriteResult::woken) return std::nullopt;
    try {
      take_signals();
    } catch (const ProgramEnd& end) {
      return end.status;
    }
  }
}

// The bytes as they go down the caller's line: on a telnet socket after
// the answers due, with every 0xFF doubled (code page 437's non-breaking
// space is telnet's IAC). `wire` holds them then.
std::string_view TerminalConsole::on_the_line(std::string_view bytes, std::string& wire) {
  if (!telnet_) return bytes;
  wire = telnet_->encode(bytes);
  return wire;
}
